#pragma once
// The graph cell of a binary signal: the level in force at the cursor (and the compared
// signal's level) in the value area, and a dot on the level when the cursor sits on a
// transition.

#include <QStringList>

#include "widgets/q_graph.h"

namespace orv::widgets {

class QGraphDigital : public QGraph {
    Q_OBJECT

public:
    using QGraph::QGraph;

    // What the value area shows: the level at the cursor ("0", "1", "x" for no level) and, when
    // compared with a binary signal, that signal's; empty for a step its file has not given yet.
    QStringList value_texts() const;

protected:
    void paint_values(QPainter& painter) override;
    void paint_actstp_marker(QPainter& painter) override;
};

} // namespace orv::widgets
