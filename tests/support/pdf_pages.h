#pragma once
// PDF files written by Qt, as tests read them: the number of pages (its "/Type /Page" objects,
// not the "/Type /Pages" tree; -1 when the file cannot be read), and a page rendered to an image
// by poppler's pdftoppm, where that tool is installed.

#include <optional>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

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

// Whether pdf_page_image can render pages.
inline bool can_render_pdf() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// Page `page` (from 1) of a PDF file at `dpi` dots per inch, as pdftoppm draws it; nothing when
// pdftoppm is missing or fails.
inline std::optional<QImage> pdf_page_image(const QString& path, int page, int dpi) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    QTemporaryDir dir;
    if (tool.isEmpty() || !dir.isValid()) {
        return std::nullopt;
    }
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess run;
    run.start(tool, {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                     QString::number(page), QStringLiteral("-l"), QString::number(page),
                     QStringLiteral("-singlefile"), QStringLiteral("-png"), path, prefix});
    if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit ||
        run.exitCode() != 0) {
        return std::nullopt;
    }
    QImage image(prefix + QStringLiteral(".png"));
    if (image.isNull()) {
        return std::nullopt;
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace orv::test
