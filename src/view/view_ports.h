#pragma once
// The narrow interfaces through which SigView reaches the widgets around it: the signal table
// with its graph cells, the ruler, the main window with its horizontal scroll bar, and the
// time-difference button. The widget layer implements them; tests use recording doubles.

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

#include "model/abstract_signal.h"
#include "view/view_math.h"

class QWidget;

namespace orv::view {

class SigView;

// A graph cell of the table (one row's waveform widget).
class GraphCellPort {
public:
    virtual ~GraphCellPort() = default;
    // Repaints the strips of the old and new cursor line.
    virtual void redraw_actualstep() = 0;
};

// A name cell of the table.
class NameCellPort {
public:
    virtual ~NameCellPort() = default;
};

class TablePort {
public:
    virtual ~TablePort() = default;
    virtual void set_view(SigView* view) = 0;
    virtual void add_signal(const model::SignalPtr& sig) = 0;
    virtual void remove_signal(const model::SignalPtr& sig) = 0;
    virtual void clear_tablewidget() = 0;
    // The signals of all rows in the order shown on screen.
    virtual std::vector<model::SignalPtr> get_signallist() const = 0;
    // The signals whose name cells are selected.
    virtual std::vector<model::SignalPtr> get_selected_signals() const = 0;
    // The graph cells of the rows on screen.
    virtual std::vector<GraphCellPort*> zoznam_visible() const = 0;
    virtual GraphCellPort* get_graphwidget(const model::SignalPtr& sig) const = 0;
    virtual NameCellPort* get_item(const model::SignalPtr& sig) const = 0;
    virtual void navigateto(const model::SignalPtr& sig) = 0;
    virtual void repaint_signal(const model::SignalPtr& sig) = 0;
    virtual void repaint_graphs() = 0;
    // Name cells whose signal's name or note changed show them anew (a rename).
    virtual void refresh_names() = 0;
    virtual void double_binary(const model::SignalPtr& sig) = 0;
    virtual void modif_start() = 0;
    virtual void modif_end() = 0;
    // Painting updates on or off (off when the window closes).
    virtual void set_updates_enabled(bool enabled) = 0;
};

class RulerPort {
public:
    virtual ~RulerPort() = default;
    virtual void set_view(SigView* view) = 0;
    virtual void set_zoom_ruler(std::int64_t start, std::int64_t stop) = 0;
    virtual void set_size(int offset_start, int gwidth) = 0;
    // Repaint (after a cursor move).
    virtual void repaint_ruler() = 0;
};

class ScrollBarPort {
public:
    virtual ~ScrollBarPort() = default;
    // Range, page step, value and visibility at once, without notifying value changes.
    virtual void apply(const ScrollBarSetup& setup) = 0;
    virtual void set_maximum_width(int width) = 0;
    // Calls `handler` with the new value whenever the user moves the bar.
    virtual void on_value_changed(std::function<void(int)> handler) = 0;
};

class FormPort {
public:
    virtual ~FormPort() = default;
    virtual ScrollBarPort* horizontal_scroll_bar() = 0;
    virtual void set_window_title(const QString& title) = 0;
    virtual void set_window_file_path(const QString& path) = 0;
    virtual void set_window_modified(bool modified) = 0;
    // Refreshes the status readouts for the cursor step.
    virtual void update_time(std::int64_t step) = 0;
    // Parent for message boxes.
    virtual QWidget* widget() = 0;
};

class TimeDiffPort {
public:
    virtual ~TimeDiffPort() = default;
    virtual void update_time() = 0;
};

} // namespace orv::view
