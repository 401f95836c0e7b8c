#include "base/system.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

#include "base/log.h"
#include "base/prompt.h"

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

#if defined(Q_OS_MACOS)
const char* const opener_program = "open";
constexpr bool exit_code_tells = true;
#elif defined(Q_OS_WIN)
const char* const opener_program = "explorer";
// explorer answers 1 also when it opened the path.
constexpr bool exit_code_tells = false;
#else
const char* const opener_program = "xdg-open";
constexpr bool exit_code_tells = true;
#endif

// The opener in a session of its own: a viewer it starts is not ended by an interrupt typed
// at this program's console, nor when this program ends.
class OpenerProcess : public QProcess {
protected:
    void setupChildProcess() override {
#if defined(Q_OS_UNIX)
        ::setsid();
#endif
    }
};

void report_not_opened(const QString& argument, const QString& reason) {
    log::get("system")->info("{} not opened: {}", argument.toStdString(), reason.toStdString());
    MessageRequest request;
    request.icon = MessageIcon::Warning;
    request.title = QStringLiteral("error");
    request.text = QStringLiteral("No program could open\n%1\n(%2)").arg(argument, reason);
    prompt().message_async(request, [](Button) {});
}

} // namespace

void openfile_system(const QString& path) {
    const QString argument = opener_argument(path);
    const QString opener = QString::fromLatin1(opener_program);
    // No parent: the process object lives until the opener ends, also past the window that
    // asked, and is never destroyed (which would kill the opener) when the program ends.
    auto* process = new OpenerProcess;
    process->setProgram(opener);
    process->setArguments({argument});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::errorOccurred, [process, opener, argument](auto error) {
        if (error == QProcess::FailedToStart) {
            report_not_opened(argument, QStringLiteral("%1 could not be started").arg(opener));
            process->deleteLater();
        }
    });
    QObject::connect(
        process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished),
        [process, opener, argument](int code, QProcess::ExitStatus status) {
            if (status == QProcess::CrashExit) {
                report_not_opened(argument, QStringLiteral("%1 crashed").arg(opener));
            } else if (code != 0 && exit_code_tells) {
                report_not_opened(
                    argument, QStringLiteral("%1 ended with exit code %2").arg(opener).arg(code));
            }
            process->deleteLater();
        });
    process->start();
}

} // namespace orv
