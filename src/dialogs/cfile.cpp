#include "dialogs/cfile.h"

#include <chrono>
#include <climits>
#include <exception>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>
#include <QWindow>

#include "base/error_report.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/no_events.h"
#include "formats/file_manager.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/demo_data.h"
#include "view/wait_cursor.h"

namespace orv::dialogs {

namespace {

double wall_clock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The progress dialog takes the keyboard focus when it comes up. When it went again, keys
// kept going to it (the window seemed dead after a start with a file): the window system could
// still activate the hidden modal dialog, and did not always give the focus back. So the
// dialog's native window is released when it is hidden, and the window takes the focus back.
void hand_back_focus(QWidget* dialog) {
    if (QWidget* owner = dialog->parentWidget(); owner != nullptr && owner->isVisible()) {
        owner->window()->activateWindow();
    }
}

// Marks a read as running, and takes back the wait cursor and closes the progress dialog
// however the read ends.
class ReadScope {
public:
    ReadScope(QProgressDialog* dialog, bool& reading, bool& cancelled)
        : dialog_(dialog)
        , reading_(reading) {
        reading_ = true;
        cancelled = false;
    }
    ~ReadScope() {
        const bool had_focus = dialog_->isActiveWindow();
        dialog_->reset();
        dialog_->hide();
        if (QWindow* native = dialog_->windowHandle()) {
            native->destroy();
        }
        if (had_focus) {
            hand_back_focus(dialog_);
        }
        reading_ = false;
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    const view::WaitCursor wait_; // restored after the dialog is closed
    QProgressDialog* dialog_;
    bool& reading_;
};

// Shows the dialog and waits (a little) until the window system has it on screen, then paints
// it: the reader blocks the events from here on, and a dialog mapped a moment later would stay
// blank until the reader's next progress report.
void show_painted(QProgressDialog* dialog) {
    if (!events_allowed()) {
        return; // the read goes on without a display (see Cfile::show_progress)
    }
    dialog->show();
    process_events();
    QElapsedTimer waited;
    waited.start();
    while (dialog->windowHandle() != nullptr && !dialog->windowHandle()->isExposed() &&
           waited.elapsed() < 300) {
        process_events(QEventLoop::AllEvents, 10);
    }
    dialog->repaint();
}

bool is_cancel(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

QProgressDialog* make_progress_dialog(QWidget* parent) {
    auto* dialog = new QProgressDialog(parent);
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    dialog->setMinimumDuration(50);
    dialog->setMinimumWidth(400);
    dialog->setWindowTitle(QStringLiteral("Operation in progress..."));
    dialog->setWindowModality(Qt::WindowModal);
    // Made but not used yet: no automatic showing.
    dialog->reset();
    dialog->hide();
    return dialog;
}

Cfile::Cfile(QWidget* parent, ProgressHost* host)
    : parent_(parent)
    , host_(host)
    , clock_(wall_clock) {}

QProgressDialog* Cfile::progress_dialog() {
    if (host_ != nullptr) {
        return host_->pdialog();
    }
    if (own_dialog_ == nullptr) {
        own_dialog_ = make_progress_dialog(parent_);
    }
    return own_dialog_;
}

std::optional<formats::SignalFile> Cfile::fileopen(const QString& filename) {
    if (filename.isEmpty()) {
        return std::nullopt;
    }
    if (reading_) {
        // A second read would share (and close) the progress dialog of the running one.
        log::root()->warn("Cannot read {} while another file is being read",
                          filename.toStdString());
        return std::nullopt;
    }
    const QFileInfo info(filename);
    if (!info.exists()) {
        log::root()->warn("No such file: {}", info.absoluteFilePath().toStdString());
        return std::nullopt;
    }
    QProgressDialog* dialog = progress_dialog();
    const ReadScope scope(dialog, reading_, cancelled_);
    show_progress("please wait, opening file", 0, 0, true);
    show_painted(dialog);

    const formats::FileManager& registry =
        registry_ != nullptr ? *registry_ : formats::FileManager::instance();
    try {
        stop_if_cancelled(); // a click while the dialog came up
        formats::SignalFile file = registry.read_file(
            filename.toStdString(),
            [this](const std::string& msg, std::int64_t current, std::int64_t total, bool force) {
                update_progress(msg, current, total, force);
            });
        // The user's choice stands also when the reader did not stop (it took the error for
        // one of its own and went on, or ran the events itself after its last report).
        stop_if_cancelled();
        if (file.all_sig == nullptr || file.all_sig->empty()) {
            return std::nullopt;
        }
        return file;
    } catch (...) {
        const std::string path = info.absoluteFilePath().toStdString();
        if (read_cancelled() || is_cancel(std::current_exception())) {
            // The user's choice, also when the reader turned the cancel into an error of its
            // own on its way out (a reader in Python does): the read stopped, what it had read
            // is gone, nothing is shown.
            log::root()->info("Reading {} cancelled", path);
            return std::nullopt;
        }
        try {
            throw;
        } catch (const NotImplementedError& e) {
            // The registry's answer for an extension that no reader claims.
            log::root()->warn("{}", e.kind_and_message());
        } catch (...) {
            // The file's fault, not the program's: the message window shows the error and the
            // reading code's own calls; the log file keeps the whole trace.
            log::exception(log::root(), log::Level::Error, "Cannot read " + path,
                           std::current_exception(), true);
        }
    }
    return std::nullopt;
}

void Cfile::update_progress(const std::string& message, std::int64_t current, std::int64_t total,
                            bool force) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        return;
    }
    show_progress(message, current, total, force);
    stop_if_cancelled();
}

bool Cfile::read_cancelled() {
    cancelled_ = reading_ && (cancelled_ || progress_dialog()->wasCanceled());
    return cancelled_;
}

void Cfile::stop_if_cancelled() {
    if (read_cancelled()) {
        throw CancelledError("reading cancelled");
    }
}

void Cfile::show_progress(const std::string& message, std::int64_t current, std::int64_t total,
                          bool force) {
    // Inside a paint, a model reset or a table rebuild no events may run, and a modal progress
    // dialog runs them in setValue(): nothing is shown until the read is reported from outside.
    if (read_cancelled() || !events_allowed()) {
        return;
    }
    QProgressDialog* dialog = progress_dialog();
    const double now = clock_();
    if (!force && now - lastupdateprog > 0.3) {
        force = true;
    }
    if (force) {
        // The dialog counts in int: large counts are scaled down together.
        while (total > INT_MAX || current > INT_MAX) {
            total /= 1024;
            current /= 1024;
        }
        dialog->setMaximum(static_cast<int>(std::max<std::int64_t>(total, 0)));
        dialog->setValue(static_cast<int>(std::max<std::int64_t>(current, 0)));
        dialog->setLabelText(QString::fromStdString(message));
        lastupdateprog = now;
    } else if (now - last_events_ < EVENTS_EVERY) {
        return;
    }
    process_events();
    last_events_ = now;
    read_cancelled(); // a click the events brought
}

std::vector<model::SignalPtr> create_dummy_signals() {
    const std::int64_t steps = 20 * (0 * 3600 + 1 * 60 + 10);
    const model::SamplePeriod period(50, "ms");
    auto sig1 = model::Asig::create(steps, "sig1", "", period);
    model::set_demo_data(*sig1);
    auto sig2 = model::Bsig::create(steps, "sig2", "", period);
    sig2->set_demo_data();
    return {sig1, sig2};
}

model::SignalContainer make_dummy() {
    model::SignalContainer container;
    for (const model::SignalPtr& sig : create_dummy_signals()) {
        container.add_signal(sig);
    }
    return container;
}

} // namespace orv::dialogs
