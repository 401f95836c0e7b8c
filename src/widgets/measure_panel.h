#pragma once
// The "Measurements" dock of the main window: for every signal shown in the table, the
// measurements over one span (see MeasureModel), refreshed whenever the cursor, the selected
// range, the time-difference reference or the shown signals change, and copied as
// tab-separated text. The span is the selected range of a graph cell when there is one
// (the focused cell's first; a range of no steps selects nothing), otherwise the time-difference
// button's reference step to the cursor, otherwise the cursor alone.

#include <QDockWidget>
#include <QPointer>

#include "widgets/measure_model.h"

class QLabel;
class QTableView;

namespace orv::view {
class SigView;
}

namespace orv::widgets {

class Ctablewidget;
class TimediffButton;

class MeasurePanel : public QDockWidget {
    Q_OBJECT

public:
    explicit MeasurePanel(QWidget* parent = nullptr);

    // Wires the panel to the window's view, table and time-difference button.
    void attach(view::SigView* view, Ctablewidget* table, TimediffButton* button);

    MeasureSpan current_span() const;
    // Measures again (rows are measured when shown); nothing while the panel is hidden.
    void refresh();
    // The measurements as tab-separated text, to the clipboard.
    void copy();

    MeasureModel* model() const { return model_; }
    QTableView* table_view() const { return view_table_; }
    QLabel* span_label() const { return span_label_; }

private:
    QPointer<view::SigView> view_;
    QPointer<Ctablewidget> table_;
    QPointer<TimediffButton> button_;
    MeasureModel* model_;
    QTableView* view_table_;
    QLabel* span_label_;
};

} // namespace orv::widgets
