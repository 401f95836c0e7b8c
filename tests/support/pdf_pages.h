#pragma once
// The number of pages of a PDF file written by Qt: its "/Type /Page" objects (not the
// "/Type /Pages" tree); -1 when the file cannot be read.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace orv::test {

inline int pdf_pages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray bytes = f.readAll();
    const QByteArray key = "/Type /Page";
    int pages = 0;
    for (int at = bytes.indexOf(key); at >= 0; at = bytes.indexOf(key, at + 1)) {
        const int next = at + key.size();
        pages += next < bytes.size() && bytes[next] != 's';
    }
    return pages;
}

} // namespace orv::test
