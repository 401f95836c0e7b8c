#pragma once
// Reading one signal file for a main window with visible progress: checks the path, shows the
// window's progress dialog, hands the file to the file registry with a throttled progress
// callback (the window keeps painting during long reads), turns every failure into a logged
// report, and always restores the cursor and closes the progress dialog. Also the two dummy
// signals every new main window shows until a file is opened.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "formats/signal_file.h"
#include "model/abstract_signal.h"
#include "model/signal_container.h"

class QProgressDialog;
class QWidget;

namespace orv::formats {
class FileManager;
}

namespace orv::dialogs {

// The progress dialog of file operations: parent `parent`, a Cancel button, minimum duration
// 50 ms, minimum width 400, title "Operation in progress...". It is window-modal, so the window
// under it keeps painting but takes no commands while a file is read.
QProgressDialog* make_progress_dialog(QWidget* parent);

// Whoever supplies the progress dialog (the main window makes one on first request).
class ProgressHost {
public:
    virtual ~ProgressHost() = default;
    virtual QProgressDialog* pdialog() = 0;
};

class Cfile {
public:
    // Wall-clock seconds.
    using Clock = std::function<double()>;

    // `host` supplies the progress dialog; without one the reader makes its own on first use,
    // with `parent` as parent.
    explicit Cfile(QWidget* parent, ProgressHost* host = nullptr);

    // The read file, or nothing when there is no name, no file, an unknown type, a read error
    // (all logged), no signal in the file or a read cancelled by the user (not shown). The
    // progress dialog is on screen with its text before the reader starts. Events run during a
    // read, so a command may ask for another read meanwhile: that one is refused with a warning
    // and gives nothing, and the running read goes on undisturbed.
    //
    // A click on Cancel is recorded as the read's state, whenever the events bring it (also
    // while the dialog comes up, before the reader runs); that state decides the outcome, also
    // for a reader that went on after the cancel. The reader is only asked to stop at its own
    // reports (update_progress throws there), so the error starts at a place the reader chose
    // and passes its frames only.
    std::optional<formats::SignalFile> fileopen(const QString& filename);
    bool reading() const { return reading_; }

    // The progress callback handed to the readers. Shows the message and the count at most
    // every 0.3 s, or whenever `force` is set, and then processes pending events. A total of 0
    // shows a busy indication. Between shown updates pending events are processed every
    // 0.05 s, so a click on Cancel is seen at once; once the read is cancelled, the callback
    // throws CancelledError, which ends the reader (whatever it read is freed as the error
    // passes). Only the GUI thread touches the dialog: a report from another thread is
    // ignored (the cancel reaches the reader at its next report on its own thread), and so is
    // one inside a paint, a model reset or a table rebuild, where no events may run
    // (base/no_events.h).
    void update_progress(const std::string& message, std::int64_t current = 0,
                         std::int64_t total = 0, bool force = false);

    // For tests: another registry than the program's, another clock than the wall clock.
    void set_registry(const formats::FileManager* registry) { registry_ = registry; }
    void set_clock(Clock clock) { clock_ = std::move(clock); }

    QProgressDialog* progress_dialog();
    QWidget* parent() const { return parent_; }

    // Time of the last progress update shown; 0 at the start.
    double lastupdateprog = 0;
    // Events are processed at least this often (seconds) while a reader reports progress.
    static constexpr double EVENTS_EVERY = 0.05;

private:
    // Shows the report and runs events as update_progress() does; never throws.
    void show_progress(const std::string& message, std::int64_t current, std::int64_t total,
                       bool force);
    // Whether the running read is cancelled: a click on the dialog's Cancel, kept once seen.
    bool read_cancelled();
    // CancelledError once the running read is cancelled.
    void stop_if_cancelled();

    QWidget* parent_;
    ProgressHost* host_;
    QProgressDialog* own_dialog_ = nullptr;
    const formats::FileManager* registry_ = nullptr;
    Clock clock_;
    bool reading_ = false;
    bool cancelled_ = false; // the user cancelled the running read
    double last_events_ = 0;
};

// The two dummy signals: "sig1", analog with the demo data, and "sig2", binary with the demo
// transitions; both 1400 steps (70 s) at 50 ms.
std::vector<model::SignalPtr> create_dummy_signals();
// A new container holding the dummy signals, "sig1" first.
model::SignalContainer make_dummy();

} // namespace orv::dialogs
