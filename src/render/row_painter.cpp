/*
 * Draws one signal's row by choosing the digital or analog graph, binding the signal and view to
 * it and letting that graph paint. Both entry points pair the bind with a guard that clears the
 * binding on return or exception. The two graphs are members reused from call to call, so one
 * RowPainter serves one render at a time.
 */
#include "render/row_painter.h"

#include <QFont>
#include <QPainter>
#include <QPen>

namespace orv::render {

namespace {

// Releases the painter's signal and view when a render ends, also when it fails, so a shared
// painter never keeps a signal alive.
class Unbind {
public:
    explicit Unbind(AbstractSignalGraph& graph)
        : graph_(graph) {}
    ~Unbind() { graph_.gsigreset(nullptr, nullptr); }
    Unbind(const Unbind&) = delete;
    Unbind& operator=(const Unbind&) = delete;

private:
    AbstractSignalGraph& graph_;
};

// Saves the painter's state and restores it when the scope ends.
class SavedState {
public:
    explicit SavedState(QPainter& painter)
        : painter_(painter) {
        painter_.save();
    }
    ~SavedState() { painter_.restore(); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    QPainter& painter_;
};

} // namespace

AbstractSignalGraph& RowPainter::bind(const model::SignalPtr& sig, const GraphView& view) {
    // A null signal takes the analog branch. The casts give both branches one common type, which
    // the conditional needs.
    AbstractSignalGraph& graph = sig && sig->isdigital()
                                     ? static_cast<AbstractSignalGraph&>(digital_)
                                     : static_cast<AbstractSignalGraph&>(analog_);
    graph.gsigreset(sig, &view);
    return graph;
}

void RowPainter::render(QPainter& painter, const model::SignalPtr& sig, const GraphView& view,
                        int w, int h) {
    AbstractSignalGraph& graph = bind(sig, view);
    const Unbind unbind(graph);
    graph.w = w;
    graph.h = h;
    // Destroyed before the unbind guard, so the painter's state is back before the graph lets go.
    const SavedState saved(painter);
    // Intersecting narrows a clip the caller has set instead of replacing it.
    painter.setClipRect(0, 0, w, h, Qt::IntersectClip);
    graph.render(painter);
}

QPixmap RowPainter::mkpixmap(const model::SignalPtr& sig, const GraphView& view, int w, int h) {
    AbstractSignalGraph& graph = bind(sig, view);
    const Unbind unbind(graph);
    return graph.mkpixmap(w, h);
}

void draw_row_name(QPainter& painter, const QString& name, int x, int y) {
    painter.setFont(QFont(QStringLiteral("Arial"), 9));
    painter.setPen(QPen(QColor(0, 0, 100)));
    painter.drawText(x, y, name);
}

} // namespace orv::render
