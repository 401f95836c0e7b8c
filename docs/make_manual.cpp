// Builds the user manual "manual.pdf" from its Markdown source at build time:
//   orv_make_manual docs/manual.md build/src/app/manual.pdf
#include <cstdio>

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include "base/product.h"

// Exits with 2 on a wrong argument count and 1 when the source cannot be opened. The application
// object comes first because Qt's fonts and text layout need it.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s manual.md manual.pdf\n", argv[0]);
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(source.readAll()));
    // Works on a copy of the document's font, so only the size changes; the copy has to be set
    // back to take effect.
    QFont font = document.defaultFont();
    font.setPointSize(10);
    document.setDefaultFont(font);

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setTitle(QString::fromLatin1(orv::product::application_name) + " user manual");
    writer.setCreator(QString::fromLatin1(orv::product::application_name));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // A4 is 210 x 297 mm, so these margins leave a paint area of 170 x 257 mm.
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    document.print(&writer);
    return 0;
}
