#pragma once
// The signal table: one row per shown signal, a name cell in column 0 and the signal's graph
// cell in column 1. It keeps its own list of name cells, works out which rows are on screen so
// that only those are repainted, sizes rows by the kind of signal, batches large changes,
// scrolls a page at a time and opens the signal context menu. It never changes signal data.

#include <functional>
#include <set>
#include <vector>

#include <QTableWidget>

#include "view/view_ports.h"
#include "widgets/q_graph.h"
#include "widgets/sig_name_table_widget_item.h"

namespace orv::view {
class SigView;
}

namespace orv::widgets {

class CellCommands;
class PlotCommands;

class Ctablewidget : public QTableWidget, public view::TablePort {
    Q_OBJECT

public:
    // Opens the context menu for whole signals: parent, view, the selected signals (never
    // empty) and the screen position.
    using SignalMenu = std::function<void(QWidget*, view::SigView*,
                                          const std::vector<model::SignalPtr>&, const QPoint&)>;

    explicit Ctablewidget(QWidget* parent = nullptr);
    ~Ctablewidget() override;

    void set_view(view::SigView* view) override;
    view::SigView* view() const { return view_; }
    // The window's command layer, for the cells' jump and editor commands.
    void set_commands(CellCommands* commands) { commands_ = commands; }
    CellCommands* commands() const { return commands_; }
    // The window's command layer, for the plot windows of the signal context menu.
    void set_plot_commands(PlotCommands* commands) { plot_commands_ = commands; }
    PlotCommands* plot_commands() const { return plot_commands_; }
    void set_signal_menu(SignalMenu menu) { signal_menu_ = std::move(menu); }

    void add_signal(const model::SignalPtr& sig) override;
    void remove_signal(const model::SignalPtr& sig) override;
    void clear_tablewidget() override;
    // The name cell of the signal's row (matched by identity), or null.
    SigNameTableWidgetItem* get_item(const model::SignalPtr& sig) const override;
    QGraph* get_graphwidget(const model::SignalPtr& sig) const override;
    // The selected name cells in the order the rows are shown (after rows were dragged), so
    // that every command taking "the first selected signal" takes the topmost one on screen.
    std::vector<SigNameTableWidgetItem*> get_selected_items() const;
    std::vector<model::SignalPtr> get_selected_signals() const override;
    // The signals of all rows in the order shown on screen (after rows were dragged).
    std::vector<model::SignalPtr> get_signallist() const override;
    std::vector<view::GraphCellPort*> zoznam_visible() const override;
    // The graph cells of the rows on screen.
    std::vector<QGraph*> visible_graphs() const;
    void repaint_signal(const model::SignalPtr& sig) override;
    void repaint_graphs() override;
    // Renamed signals' cells show the new text, and the name column widens when it no longer
    // fits (it never narrows: a width the user chose stays).
    void refresh_names() override;
    void double_binary(const model::SignalPtr& sig) override;
    void navigateto(const model::SignalPtr& sig) override;
    void modif_start() override;
    void modif_end() override;
    void set_updates_enabled(bool enabled) override;

    // The name cells in the order they were added.
    const std::vector<SigNameTableWidgetItem*>& items() const { return items_; }
    // The name cells in the order the rows are shown.
    std::vector<SigNameTableWidgetItem*> items_on_screen() const;
    // The rows on screen, found by probing every fifth pixel.
    std::set<int> _visible_rows() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void on_context_menu(const QPoint& pos);
    // The rows on screen, top to bottom.
    std::vector<int> rows_on_screen() const;

    view::SigView* view_ = nullptr;
    CellCommands* commands_ = nullptr;
    PlotCommands* plot_commands_ = nullptr;
    SignalMenu signal_menu_;
    std::vector<SigNameTableWidgetItem*> items_;
};

} // namespace orv::widgets
