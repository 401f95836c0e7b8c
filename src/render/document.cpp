/*
 * Lays signals out on pages once, at construction, and later draws that stored layout on a
 * printer. The Document constructor offers each signal to the last page and opens another when it
 * is refused; the numbers follow when the page count is known. Printing then walks the pages with
 * one painter and draws each row at its stored top and height.
 */
#include "render/document.h"

#include <algorithm>

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

#include "base/errors.h"
#include "render/common.h"
#include "render/print_view.h"
#include "render/row_painter.h"

namespace orv::render {

int print_height(const model::AbstractSignal& sig) {
    return sig.isdigital() ? PRINT_BINARY_H : PRINT_ANALOG_H;
}

Page::Page(int w_, int h_)
    : w(w_)
    , h(h_) {}

bool Page::add_signal(const model::SignalPtr& sig) {
    int row_h = print_height(*sig);
    // With h = 500, binary rows start at 25, 140, 255 and 370 and bring ww to 485; a fifth would
    // need 600, so the page is full.
    if (ww + PRINT_GAP + row_h > h) {
        if (!siglst.empty()) {
            // With h = 200 an analog row gets 200 - 25 - 35 = 140 pixels and ww becomes 200, so no
            // later row fits.
            return true;
        }
        // Taller than an empty page: alone on it, as high as the page holds, which fills it.
        row_h = std::max(1, h - PRINT_TOP - PRINT_GAP);
    }
    siglst.push_back({sig, ww, row_h});
    ww += PRINT_GAP + row_h;
    return false;
}

void Page::set_number(int n, int total) {
    pagenumber = QStringLiteral("page: %1 / %2").arg(n).arg(total);
}

int Page::row_width() const {
    return std::max(w, OFFSET_W + 50);
}

void Page::printpage(QPainter& painter) const {
    // Every page number alike, whatever the previous page's names left in the painter.
    painter.resetTransform();
    painter.setPen(QPen(Qt::black));
    painter.setFont(QFont());
    painter.drawText(10, 10, pagenumber);
    PrintView view;
    RowPainter rows;
    const int row_w = row_width();
    for (const Row& row : siglst) {
        // The view is shared by the rows, so its end is set anew for each signal before rendering.
        view.set_zoom_end(row.sig->nbsteps());
        // Replaces the previous row's shift instead of adding to it, as y counts from the top of
        // the page.
        painter.setTransform(QTransform::fromTranslate(0, row.y));
        rows.render(painter, row.sig, view, row_w, row.h);
        draw_row_name(painter, QString::fromStdString(row.sig->name()), 50, 30);
    }
    painter.resetTransform();
}

Document::Document(const std::vector<model::SignalPtr>& all_sig, int w, int h) {
    pagelst.emplace_back(w, h);
    for (const model::SignalPtr& sig : all_sig) {
        if (!sig || !sig->is_interesting()) {
            continue;
        }
        if (pagelst.back().add_signal(sig)) {
            pagelst.emplace_back(w, h);
            // The result can be ignored: an empty page takes any signal, shortened if need be.
            pagelst.back().add_signal(sig);
        }
    }
    const int total = static_cast<int>(pagelst.size());
    for (int i = 0; i < total; ++i) {
        pagelst[static_cast<std::size_t>(i)].set_number(i + 1, total);
    }
}

Document::Document(const std::vector<model::SignalPtr>& all_sig, const QPaintDevice& printer)
    : Document(all_sig, printer.width(), printer.height()) {}

void Document::print(QPagedPaintDevice& printer) const {
    QPainter painter;
    if (!painter.begin(&printer)) {
        throw OSError("the printer cannot start printing");
    }
    for (std::size_t i = 0; i < pagelst.size(); ++i) {
        // Opening the painter has already started the first page, so a new one is requested from
        // the second on.
        if (i > 0 && !printer.newPage()) {
            throw OSError("the printer cannot start a new page");
        }
        pagelst[i].printpage(painter);
    }
    if (!painter.end()) {
        throw OSError("the printer cannot finish printing");
    }
}

} // namespace orv::render
