#pragma once
// The name cell of a table row: the signal's name and note on two lines, in the signal's
// name-cell colours, carrying the signal and the row's graph cell.

#include <QTableWidgetItem>

#include "model/abstract_signal.h"
#include "view/view_ports.h"

namespace orv::widgets {

class QGraph;

// The least row height: 1 + 2 line heights of the default table-item font at 8 points, in
// (fractional) pixels; worked out once, on first use.
double CELL_MIN_HEIGHT();

class SigNameTableWidgetItem : public QTableWidgetItem, public view::NameCellPort {
public:
    explicit SigNameTableWidgetItem(model::SignalPtr sig);

    // The cell's text for a signal: name and note on two lines.
    static QString text_of(const model::MetaInfo& info);
    // Takes the signal's name, note and tool tip anew when its name or note changed; returns
    // whether they had.
    bool refresh();

    // The row's signal.
    model::SignalPtr sig;
    // The row's graph cell, set right after the cell is made.
    QGraph* graphwidget = nullptr;
};

} // namespace orv::widgets
