#pragma once
// The graph cell of an analog signal: the value and unit at the cursor (and the compared
// signal's value) in the value area, and a dot on the trace at the cursor while focused.

#include "widgets/q_graph.h"

namespace orv::widgets {

class QGraphAnalog : public QGraph {
    Q_OBJECT

public:
    using QGraph::QGraph;

protected:
    void paint_values(QPainter& painter) override;
    void paint_actstp_marker(QPainter& painter) override;
};

} // namespace orv::widgets
