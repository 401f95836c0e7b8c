// The program's start-up to the first painted main window, as one process: the same start
// sequence as the program (application object, images, logging with the message window,
// prompt service, Python interpreter, main window with its dummy signals, "Fusion" style,
// show) without the splash screen and the version-change notice, then exit as soon as a graph
// row has been painted. It prints the seconds from entering main() to that paint; time the
// whole process from outside with
//
//   xvfb-run -a farm-bench -n 10 -- build/bench/app_startup
//
// Settings live in a private HOME, so the run changes nothing of the user's.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QTemporaryDir>

#include "app/form.h"
#include "app/start_sequence.h"
#include "app/start_up.h"
#include "base/prompt.h"
#include "base/settings.h"
#include "base/version.h"
#include "orv_resources.h"
#include "scripting/interpreter.h"
#include "widgets/application.h"
#include "widgets/q_graph.h"
#include "widgets/qt_prompt.h"

namespace {

class FirstRowPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<orv::widgets::QGraph*>(object)) {
            painted = true;
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::system_clock::now();
    QTemporaryDir home(QDir::tempPath() + "/orvalis-startup-XXXXXX");
    const QByteArray home_path = home.path().toLocal8Bit();
    ::setenv("HOME", home_path.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_path + "/.config").constData(), 1);

    orv::widgets::Application app(argc, argv);
    orv::resources::init();
    orv::app::configure_logging(app);
    orv::set_prompt(std::make_shared<orv::widgets::QtPrompt>());
    orv::scripting::Interpreter python;
    QApplication::setWindowIcon(QIcon(":/icons/ikony/signal.png"));
    // No splash screen (not shown here), no version-change notice.
    orv::settings::set_lastver(QString::fromLatin1(orv::sw_version));

    FirstRowPaint watch;
    app.installEventFilter(&watch);
    orv::app::start_main_window(QApplication::arguments().mid(0, 1), nullptr, started);
    QElapsedTimer limit;
    limit.start();
    while (!watch.painted && limit.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now() - started).count();
    std::printf("first painted row %.3f s after entering main()%s\n", seconds,
                watch.painted ? "" : " (no paint seen)");
    orv::app::release_main_windows();
    return watch.painted ? 0 : 1;
}
