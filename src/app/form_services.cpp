// The main window's Run plugin, Preferences and About actions and its sw_update.
#include <pybind11/pybind11.h>

#include <QApplication>
#include <QPointer>
#include <fftw3.h>
#include <hdf5.h>
#include <spdlog/version.h>

#include "app/form.h"
#include "app/functions.h"
#include "base/version.h"
#include "dialogs/about_dialog.h"
#include "dialogs/preferences_dlg.h"
#include "dialogs/qcp.h"
#include "dialogs/update_dialog.h"
#include "widgets/event_guard.h"

namespace orv::app {

namespace {

// The components the program runs on, for the About dialog's Build tab. A required one whose
// version cannot be told gives its name and the error.
QStringList build_info() {
    QStringList lines;
    // The version is fetched inside the try, so a component that throws costs only its own entry:
    // a failing HDF5 query gives "HDF5: version not available" and the list goes on.
    const auto line = [&lines](const char* name, const std::function<std::string()>& version) {
        try {
            lines << QStringLiteral("%1: %2").arg(QString::fromLatin1(name),
                                                  QString::fromStdString(version()));
        } catch (const std::exception& e) {
            lines << QStringLiteral("%1: %2").arg(QString::fromLatin1(name),
                                                  QString::fromUtf8(e.what()));
        }
    };
    line("Python", [] { return std::string(Py_GetVersion()); });
    // These macros are fixed at compile time, so they tell which headers the program was built
    // with.
    line("pybind11", [] {
        return std::to_string(PYBIND11_VERSION_MAJOR) + "." +
               std::to_string(PYBIND11_VERSION_MINOR) + "." +
               std::to_string(PYBIND11_VERSION_PATCH);
    });
    // Needs no guard, as qVersion() just returns the version string of the Qt library in use at
    // run time.
    lines << QStringLiteral("Qt: %1").arg(QString::fromLatin1(qVersion()));
    line("numpy", [] {
        // Importing a module needs the interpreter lock. It is declared outside the try, so it is
        // still held while the Python exception is read and destroyed; only plain text leaves in
        // the runtime_error.
        pybind11::gil_scoped_acquire gil;
        try {
            return pybind11::module_::import("numpy").attr("__version__").cast<std::string>();
        } catch (pybind11::error_already_set& e) {
            throw std::runtime_error(e.what());
        }
    });
    line("HDF5", [] {
        unsigned major = 0;
        unsigned minor = 0;
        unsigned release = 0;
        // Asks the linked library rather than the headers; a negative result is HDF5's sign of
        // failure.
        if (H5get_libversion(&major, &minor, &release) < 0) {
            throw std::runtime_error("version not available");
        }
        return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release);
    });
    line("QCustomPlot", [] { return std::string(QCUSTOMPLOT_VERSION_STR); });
    line("FFTW", [] { return std::string(fftw_version); });
    line("spdlog", [] {
        return std::to_string(SPDLOG_VER_MAJOR) + "." + std::to_string(SPDLOG_VER_MINOR) + "." +
               std::to_string(SPDLOG_VER_PATCH);
    });
    return lines;
}

} // namespace

void Form::connect_service_actions() {
    connect(ui.actionRun_plugin, &QAction::triggered, fun, [this] { fun->run_plugin(); });
    // The dialogs are shown without blocking, so they must live on the heap: the handler returns
    // while they are still open.
    connect(ui.actionPreferences, &QAction::triggered, this, [this] {
        widgets::guarded("preferences", [this] { (new dialogs::PreferencesDlg(this))->show(); });
    });
    connect(ui.actionAbout, &QAction::triggered, this, [this] {
        // Passes build_info itself, not its result, so no version is queried at this point.
        widgets::guarded("about", [this] { (new dialogs::AboutDialog(this, build_info))->show(); });
    });
}

void Form::sw_update(const QString& text) {
    // The dialog judges the record against the running version while being constructed. If it has
    // nothing to offer, it is deleted through the event loop; otherwise it stays open after this
    // returns.
    auto* dialog = new dialogs::UpdateDialog(this, text, QString::fromLatin1(sw_version));
    if (!dialog->offered()) {
        dialog->deleteLater();
    }
}

} // namespace orv::app
