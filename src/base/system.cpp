#include "base/system.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "base/log.h"

namespace orv {

bool is_frozen() {
#ifdef ORV_PACKAGED
    return true;
#else
    return false;
#endif
}

namespace {

// A web, mail or file address goes to the opener as it is; anything else is a path and is made
// absolute, so it can never be taken for an option of the opener (a name starting with "-").
QString opener_argument(const QString& path) {
    const QUrl url(path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == "http" || scheme == "https" || scheme == "ftp" ||
                          scheme == "mailto" || scheme == "file")) {
        return path;
    }
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

void openfile_system(const QString& path) {
    const QString argument = opener_argument(path);
#if defined(Q_OS_MACOS)
    const QString opener = QStringLiteral("open");
#elif defined(Q_OS_WIN)
    const QString opener = QStringLiteral("explorer");
#else
    const QString opener = QStringLiteral("xdg-open");
#endif
    const int rc = QProcess::execute(opener, {argument});
    if (rc != 0) {
        log::get("system")->debug("{} {} returned {}", opener.toStdString(), argument.toStdString(),
                                  rc);
    }
}

} // namespace orv
