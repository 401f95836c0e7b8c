#pragma once
// The graph cell of a binary signal: the level in force at the cursor (and the compared
// signal's level) in the value area, and a dot on the level when the cursor sits on a
// transition.

#include "widgets/q_graph.h"

namespace orv::widgets {

class QGraphDigital : public QGraph {
    Q_OBJECT

public:
    using QGraph::QGraph;

protected:
    void paint_values(QPainter& painter) override;
    void paint_actstp_marker(QPainter& painter) override;
};

} // namespace orv::widgets
