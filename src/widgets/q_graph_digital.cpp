/*
 * Shows the level at the cursor as text and marks it with a dot when the cursor stands on a
 * transition. The texts are built apart from their painting, so they can be read without a
 * painter. Unlike the analog cell, the dot does not depend on focus.
 */
#include "widgets/q_graph_digital.h"

#include <QPainter>

#include "model/bsig.h"
#include "render/common.h"

namespace orv::widgets {

QStringList QGraphDigital::value_texts() const {
    const auto& sig = static_cast<const model::Bsig&>(*sigobj());
    const std::int64_t step = actualstep();
    // A step its file has not given yet (read in order, not that far yet) shows no level.
    const auto text = [step](const model::Bsig& s) {
        return s.known_at(step) ? QString::fromStdString(model::level_text(s.get(step)))
                                : QString();
    };
    // The first text is present even if empty, so paint_values can index it unchecked.
    QStringList out{text(sig)};
    if (const auto& other = sig.cmp_obj(); other && other->isdigital()) {
        out.append(text(static_cast<const model::Bsig&>(*other)));
    }
    return out;
}

void QGraphDigital::paint_values(QPainter& painter) {
    const QStringList texts = value_texts();
    painter.setFont(value_font());
    painter.setPen(Qt::black);
    painter.drawText(0, h - 7, texts[0]);
    if (texts.size() > 1) {
        painter.drawText(0, h - 24, texts[1]);
    }
}

void QGraphDigital::paint_actstp_marker(QPainter& painter) {
    QGraph::paint_actstp_marker(painter);
    const auto& sig = static_cast<const model::Bsig&>(*sigobj());
    // Bound and transitions come from one call, so they belong together.
    const model::Bsig::Known known = sig.known();
    if (actualstep() >= known.until) {
        return;
    }
    const model::ValIdxEdge at = model::val_idx_edge(known.transitions, actualstep());
    if (!at.edge || !at.value) {
        return;
    }
    const double v = at.value->value();
    int y = 0;
    // Levels 1 and 2 share the upper line. With h = 30 and line_thick = 2 the dot is at y = 12 for
    // them and y = 27 for 0; other levels get none.
    if (v == 1 || v == 2) {
        y = h - 18;
    } else if (v == 0) {
        y = h - sig.info().line_thick - 1;
    } else {
        return;
    }
    painter.setPen(QPen(QColor(0, 230, 0), 4));
    painter.drawPoint(render::px0(cursor_x()), y);
}

} // namespace orv::widgets
