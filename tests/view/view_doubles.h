/*
 * Stands in for the widgets that a SigView drives, so its logic can be checked without real ones.
 * A call from the view overwrites a stored last value, changes a counter or edits a list, and a
 * test reads those public fields afterwards. State also flows the other way: a test can fill
 * selected, reorder shown or set fail_add, and the view meets that through the port methods.
 */
#pragma once
// Recording doubles of the widgets around SigView.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "view/sig_view.h"
#include "view/view_ports.h"

namespace orv::view::test {

struct Cell : GraphCellPort {
    int redraws = 0;
    void redraw_actualstep() override { ++redraws; }
};

struct Table : TablePort {
    SigView* view = nullptr;
    std::vector<model::SignalPtr> rows;  // in the order added
    std::vector<model::SignalPtr> shown; // on-screen order; equals rows unless moved
    std::vector<model::SignalPtr> selected;
    std::vector<model::SignalPtr> doubled;
    Cell cell;
    int repaints = 0;
    // modif_start calls not yet closed by modif_end: 0 after balanced use, below 0 if closed too
    // often.
    int brackets = 0;
    bool updates = true;
    bool fail_add = false; // add_signal throws, as a row that cannot be built would

    void set_view(SigView* v) override { view = v; }
    void add_signal(const model::SignalPtr& s) override {
        // Throwing before the lists or the hidden flag change leaves the table as it was.
        if (fail_add) {
            throw std::runtime_error("row not built");
        }
        rows.push_back(s);
        shown.push_back(s);
        s->set_hidden(false);
    }
    void remove_signal(const model::SignalPtr& s) override {
        std::erase(rows, s);
        std::erase(shown, s);
    }
    void clear_tablewidget() override {
        rows.clear();
        shown.clear();
    }
    std::vector<model::SignalPtr> get_signallist() const override { return shown; }
    std::vector<model::SignalPtr> get_selected_signals() const override { return selected; }
    std::vector<GraphCellPort*> zoznam_visible() const override {
        // The same cell is returned even for an empty table. The const_cast is needed because a
        // const method must hand out mutable pointers.
        return {const_cast<Cell*>(&cell)};
    }
    GraphCellPort* get_graphwidget(const model::SignalPtr&) const override { return nullptr; }
    NameCellPort* get_item(const model::SignalPtr&) const override { return nullptr; }
    void navigateto(const model::SignalPtr&) override {}
    void repaint_signal(const model::SignalPtr&) override { ++repaints; }
    void repaint_graphs() override { ++repaints; }
    void refresh_names() override {}
    void double_binary(const model::SignalPtr& s) override { doubled.push_back(s); }
    void modif_start() override { ++brackets; }
    void modif_end() override { --brackets; }
    void set_updates_enabled(bool on) override { updates = on; }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& s : shown) {
            out.push_back(s->name());
        }
        return out;
    }
};

struct Ruler : RulerPort {
    SigView* view = nullptr;
    // -1 shows that set_zoom_ruler has not run, whereas 0 could be a real window start.
    std::int64_t start = -1;
    std::int64_t stop = -1;
    int repaints = 0;
    int offset = -1;
    int width = -1;
    void set_view(SigView* v) override { view = v; }
    void set_zoom_ruler(std::int64_t s, std::int64_t e) override {
        start = s;
        stop = e;
    }
    void set_size(int o, int w) override {
        offset = o;
        width = w;
    }
    void repaint_ruler() override { ++repaints; }
};

struct Bar : ScrollBarPort {
    ScrollBarSetup setup;
    int applied = 0;
    int max_width = -1;
    // Empty until on_value_changed runs, and calling it then throws std::bad_function_call. A test
    // can call it with a position to play a user moving the bar; apply does not call it.
    std::function<void(int)> handler;
    void apply(const ScrollBarSetup& s) override {
        setup = s;
        ++applied;
    }
    void set_maximum_width(int w) override { max_width = w; }
    void on_value_changed(std::function<void(int)> h) override { handler = std::move(h); }
};

struct Form : FormPort {
    Bar bar;
    QString title;
    QString path;
    bool modified = false;
    std::vector<std::int64_t> times;
    // Points into this Form, which must stay alive and in place while the pointer is used.
    ScrollBarPort* horizontal_scroll_bar() override { return &bar; }
    void set_window_title(const QString& t) override { title = t; }
    void set_window_file_path(const QString& p) override { path = p; }
    void set_window_modified(bool m) override { modified = m; }
    void update_time(std::int64_t step) override { times.push_back(step); }
    QWidget* widget() override { return nullptr; }
};

struct TimeDiff : TimeDiffPort {
    int updates = 0;
    void update_time() override { ++updates; }
};

} // namespace orv::view::test
