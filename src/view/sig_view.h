#pragma once
// The per-window owner of the loaded signals and of how they are looked at: the zoom window,
// the cursor, the decoder display mode, the lock and modified flags, the file name, the scroll
// bar's mapping and the cache of rendered row pixmaps. It reaches the widgets around it only
// through the ports of view_ports.h.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPixmap>
#include <QString>

#include "base/no_events.h"
#include "model/signal_container.h"
#include "render/graph_view.h"
#include "view/pixmap_cache_view.h"
#include "view/view_ports.h"

namespace orv::view {

class SigView : public QObject, public render::GraphView {
    Q_OBJECT

public:
    explicit SigView(QObject* parent = nullptr);
    ~SigView() override;

    // Wiring, called once by the main window (and the button).
    void set_ruler(RulerPort* ruler);
    void set_form(FormPort* form);
    void set_tablewidget(TablePort* table);
    void set_timediffbutton(TimeDiffPort* button);

    // The view's container (always the same object).
    model::SignalContainer& allsig() { return allsig_; }
    const model::SignalContainer& allsig() const { return allsig_; }
    // Container access.
    bool contains(std::string_view name) const { return allsig_.contains(name); }
    bool contains(const model::AbstractSignal& sig) const { return allsig_.contains(sig); }
    const model::SignalContainer::Signals& signals() const { return allsig_.signals(); }
    model::SignalPtr at(std::int64_t position) const { return allsig_.at(position); }
    model::SignalPtr get(std::string_view name) const { return allsig_.get(name); }
    std::size_t size() const { return allsig_.size(); }
    std::int64_t nbsteps() const { return allsig_.nbsteps(); }
    const model::SamplePeriod& period() const { return allsig_.period(); }
    bool locked() const { return allsig_.locked(); }
    void set_locked(bool flag) { allsig_.set_locked(flag); }
    double time_from_step(std::int64_t step) const { return allsig_.time_from_step(step); }
    std::int64_t step_from_time(double seconds) const { return allsig_.step_from_time(seconds); }
    double get_lenght() const { return allsig_.get_lenght(); }
    const std::vector<model::Marker>& get_stepsmarkers() const override;
    const std::vector<model::Marker>& get_stepsmarkers2() const override;
    void add_stepsmarker2(model::Marker marker) { allsig_.add_stepsmarker2(std::move(marker)); }
    const model::Cinfo& get_sim_info() const { return allsig_.get_sim_info(); }
    model::Cinfo& fileinfo() { return allsig_.fileinfo(); }
    model::SignalContainer unload_allsig() const { return allsig_.unload_allsig(); }

    // Loading and contents.
    void load_allsig(const model::SignalContainer& other);
    void reset();
    void clear();
    void add_signal(const model::SignalPtr& sig);
    void hide(const std::vector<model::SignalPtr>& signals);
    void delete_signals(const std::vector<model::SignalPtr>& signals);
    void set_lenght(std::optional<std::int64_t> steps, std::optional<double> seconds = {});
    void set_period(const model::SamplePeriod& period);
    void resample(const model::SamplePeriod& newperiod);
    void add_to_compare(model::SignalContainer& other);
    // A file still being read to its end may change which signals it has
    // (model/loading_file.h): this shows them as they now are, keeping the zoom window and the
    // cursor, and lets the file go once it is complete (called as its reading goes on).
    void show_loading_signals();
    // Reads such a file to its end and shows its final signals: commands that change, save or
    // compare the view's signals call it first, so that they never work on signals the file may
    // still replace. Nothing for any other file.
    void settle_signals();
    // The same, and these signals as they are then: one the file gave anew in its place is
    // found by its name (left out when there is none).
    std::vector<model::SignalPtr> settle_signals(const std::vector<model::SignalPtr>& signals);
    void save_view(const QString& path) const;
    void restore_view(const QString& path);
    void destroy();

    // Cursor and zoom.
    std::int64_t actualstep() const { return actualstep_; }
    void set_actualstep(std::int64_t step);
    void set_actualstep_str(const std::string& command);
    // After a key or a search moved the cursor: when it left the zoom window, the window moves
    // (keeping its width) so that the cursor is in its middle. Mouse moves do not call it.
    void keep_cursor_in_sight();
    std::int64_t zoom_start() const override { return zoom_start_; }
    // 0 while absent (before the first load).
    std::int64_t zoom_end() const override { return zoom_end_.value_or(0); }
    bool has_zoom_end() const { return zoom_end_.has_value(); }
    void set_zoom(std::optional<std::int64_t> start = {}, std::optional<std::int64_t> end = {});
    std::pair<std::int64_t, std::int64_t> get_zoom() const { return {zoom_start(), zoom_end()}; }
    void set_zoom_str(const std::string& text, std::int64_t centre);
    void shift_horizontal(double percent);
    void graf_resize(int offset, int width);
    // The scroll bar was moved to `value`.
    void on_scroll(int value);
    double factor() const { return factor_; }

    // Display.
    QPixmap get_pixmap(const model::SignalPtr& sig, int w, int h);
    // Redraws every row. Analog signals whose samples were written from outside without
    // taint() (numpy arrays) get their value range and min/max summary anew first; name cells
    // follow renames.
    void update();
    // The name cells show the signals' names and notes as they are now (after a rename).
    void refresh_names();
    void repaint(const model::SignalPtr& sig);
    void cycle_protodecoder_mode();
    render::ProtoDecMode protodecoder() const override { return protodecoder_; }
    std::vector<model::SignalPtr> twselected() const;
    void twnavigateto(const model::SignalPtr& sig);
    GraphCellPort* get_graphwidget(const model::SignalPtr& sig) const;
    NameCellPort* get_namewidget(const model::SignalPtr& sig) const;
    // Table rebuilds are bracketed by these two (wait cursor, table updates off, no events run
    // in between: see base/no_events.h); code that can throw between them uses ModifScope.
    void modif_start();
    void modif_end();
    // A graph cell's selected range changed (announced as selection_changed).
    void notify_selection() { Q_EMIT selection_changed(); }

    // State flags.
    const std::optional<QString>& filename() const { return filename_; }
    bool modified() const { return modified_; }
    // Marks the window modified. Every edit that changes what a saved file holds (samples,
    // transitions, names, length, period) calls it, so closing the window asks before the
    // edit is lost; display-only changes (note, unit, colours, range, hidden) do not.
    void mark_modified() { set_modified(true); }
    void setfilename(std::optional<QString> filename, std::optional<bool> modified = {});
    // Asks to unlock a locked view; callers test locked() afterwards.
    void dlg_unlock();

Q_SIGNALS:
    // After clear, add_signal, hide, delete_signals and destroy, and at both ends of a load
    // (when the old signals are gone and when the new ones are in place).
    void changed();
    // After the cursor moved to another step.
    void cursor_moved(std::int64_t step);
    // After update() and repaint(): shown data may have changed.
    void redrawn();
    // After a graph cell's selected range changed.
    void selection_changed();
    // Before the view's signals are released or replaced (a load, a clear, a file that gives
    // other signals, the window's close) and after the new ones are in place, also when the
    // replacement failed. Whoever keeps the signals (a model) lets them go at the first and takes
    // the new ones at the second; no events run in between.
    void signals_replacing();
    void signals_replaced();

private:
    class ReplaceScope;
    void reset_variables();
    void adjust_scroll_bar();
    void set_modified(bool modified);
    void release_signals(const model::SignalContainer* keep);
    // Drops the compared signals no signal of the view is paired with any more.
    void prune_compared();
    QWidget* parent_widget() const;

    model::SignalContainer allsig_;
    // The signals of compared files that the view's signals are paired with: a signal holds its
    // partner weakly, so the view keeps them.
    std::vector<model::SignalPtr> compared_;
    std::int64_t zoom_start_ = 0;
    std::optional<std::int64_t> zoom_end_;
    std::int64_t actualstep_ = 0;
    std::int64_t last_actualstep_ = 0;
    render::ProtoDecMode protodecoder_ = render::ProtoDecMode::NONE;
    std::optional<QString> filename_;
    bool modified_ = false;
    double factor_ = 1.0;
    RulerPort* ruler_ = nullptr;
    FormPort* form_ = nullptr;
    TablePort* table_ = nullptr;
    TimeDiffPort* timediffbutton_ = nullptr;
    std::unique_ptr<PixmapCacheView> cache_;
    // One per modif_start() not yet ended.
    std::vector<std::unique_ptr<NoEventsScope>> rebuilds_;
};

// modif_start() now and modif_end() at the end of the scope, also when an exception leaves it,
// so a failure never leaves the table with updates off.
class ModifScope {
public:
    explicit ModifScope(SigView& view)
        : view_(view) {
        view_.modif_start();
    }
    ~ModifScope() { view_.modif_end(); }
    ModifScope(const ModifScope&) = delete;
    ModifScope& operator=(const ModifScope&) = delete;

private:
    SigView& view_;
};

} // namespace orv::view
