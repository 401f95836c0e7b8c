#include "render/g_digital.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QPainter>
#include <QPen>

#include "model/bsig.h"

namespace orv::render {

std::pair<std::size_t, std::size_t>
paint_start_end(const model::Transitions& data, std::int64_t zoom_start, std::int64_t zoom_end) {
    const model::ValIdxEdge first = model::val_idx_edge(data, zoom_start);
    const model::ValIdxEdge last = model::val_idx_edge(data, zoom_end);
    const std::size_t start = first.index.value_or(0);
    const std::size_t end = last.index ? *last.index + 1 : 0;
    return {start, std::max(start, end)};
}

void GDigital::draw_me(QPainter& painter) {
    paint_compare(painter);
    _paint_digital(painter);
    paint_shadow(painter);
    paint_markers(painter);
    paint_local_markers(painter);
    paint_expected_text(painter);
    paint_annotations(painter);
    paint_marker_notes(painter);
}

void GDigital::paint_shadow(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRect(0, 0, 124, h);
}

void GDigital::_paint_digital(QPainter& painter) {
    // What is known: a recording read in order has given its transitions up to some step, and
    // the rest of the row is hatched.
    const auto paint = [&](const model::Bsig& s, int offset) {
        const model::Bsig::Known known = s.known();
        if (known.until >= s.nbsteps()) {
            _paint_digitalx(painter, known.transitions, offset);
            return;
        }
        _paint_digitalx(painter, known.transitions, offset, known.until);
        if (known.until < zoom_end()) {
            const double x = x_from_step(static_cast<double>(std::max(known.until, zoom_start())));
            paint_incomplete(painter, std::clamp(px0(x), 0, w), w);
        }
    };
    paint(static_cast<const model::Bsig&>(sig()), 0);
    if (const auto& other = sig().cmp_obj(); other && other->isdigital()) {
        paint(static_cast<const model::Bsig&>(*other), 19);
    }
}

namespace {

// Levels as drawn: 0 low, 1 high (2 counts as 1), NaN missing, anything else not drawn.
enum class Lv { Low, High, Missing, Other };

Lv level_of(const model::Level& l) {
    const double v = l.value();
    if (std::isnan(v)) {
        return Lv::Missing;
    }
    if (v == 0.0) {
        return Lv::Low;
    }
    if (v == 1.0 || v == 2.0) {
        return Lv::High;
    }
    return Lv::Other;
}

// One drawing call of a run, an edge or a dot.
struct Prim {
    bool point = false;
    int pen = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool same(const Prim& o) const {
        return point == o.point && pen == o.pen && x1 == o.x1 && y1 == o.y1 && x2 == o.x2 &&
               y2 == o.y2;
    }
};

enum { LOW_PEN, LEVEL_PEN, RED4 };

// Draws primitives, setting the pen only when it changes.
class PrimPainter {
public:
    PrimPainter(QPainter& painter, const QPen* pens)
        : painter_(painter)
        , pens_(pens) {}
    void draw(const Prim& p) {
        if (p.pen != current_pen_) {
            painter_.setPen(pens_[p.pen]);
            current_pen_ = p.pen;
        }
        if (p.point) {
            painter_.drawPoint(p.x1, p.y1);
        } else {
            painter_.drawLine(p.x1, p.y1, p.x2, p.y2);
        }
    }

private:
    QPainter& painter_;
    const QPen* pens_;
    int current_pen_ = -1;
};

} // namespace

void GDigital::_paint_digitalx(QPainter& painter, const model::Transitions& data, int offset,
                               std::optional<std::int64_t> known_until) {
    if (data.empty()) {
        return;
    }
    const auto [start, end] = paint_start_end(data, zoom_start(), zoom_end());
    const std::int64_t zs = zoom_start();
    const double pps = pixperstep_x;
    const auto xpx = [&](std::int64_t step) {
        return px0(OFFSET_W + static_cast<double>(step - zs) * pps);
    };
    const int thick = line_thick();
    const int high = h - 18 - offset;
    const int low = h - thick - 1 - offset;
    const QPen missing_pen(QBrush(QColor(250, 120, 150, 150)), 1);
    const QPen red4(QBrush(QColor(250, 30, 30)), 4);
    const QPen low_pen(QBrush(Qt::black), thick);
    const QPen level_pen(QBrush(line_color()), thick);

    // The missing transitions of the visited range (usually none), found in one pass.
    std::vector<std::size_t> missing;
    for (std::size_t i = start; i < end; ++i) {
        if (data[i].value.is_nan()) {
            missing.push_back(i);
        }
    }
    // Missing stretches: a full-height mark, once per column.
    painter.setPen(missing_pen);
    int last_x = std::numeric_limits<int>::min(); // column of the last mark (none yet)
    for (const std::size_t i : missing) {
        const int x = xpx(data[i].step);
        if (last_x != x) {
            painter.drawLine(x, 0, x, h);
            last_x = x;
        }
    }
    // Recovery dots where a missing stretch ends.
    painter.setPen(red4);
    last_x = std::numeric_limits<int>::min();
    for (const std::size_t i : missing) {
        const model::Transition& next = i + 1 < data.size() ? data[i + 1] : data[i];
        const double v = next.value.value();
        if (v != 1.0 && v != 0.0) {
            continue;
        }
        const int x = xpx(next.step);
        if (last_x == x) {
            continue;
        }
        painter.drawPoint(x, v == 1.0 ? high : low);
        last_x = x;
    }

    // Runs and edges: per transition a run to the next one, an edge, and (from 4 pixels per
    // step) a dot.
    const QPen pens[] = {low_pen, level_pen, red4};
    PrimPainter out(painter, pens);
    const bool dots = pps >= 4;
    const auto column = [&](std::size_t i) { return std::clamp(xpx(data[i].step), 0, w); };
    // The drawing calls of transition i, in order; returns their number (0 ... 3).
    const auto prims_of = [&](std::size_t i, Prim* p) {
        const model::Transition& cur = data[i];
        const std::size_t ni = i + 1 < data.size() ? i + 1 : i;
        const Lv v = level_of(cur.value);
        const Lv n = level_of(data[ni].value);
        const int x = column(i);
        const int xx = column(ni);
        const bool run = n == Lv::Low || n == Lv::High || n == Lv::Missing;
        int k = 0;
        if (v == Lv::Low) {
            if (run) {
                p[k++] = {false, LOW_PEN, x, low, xx, low};
            }
            if (n == Lv::High) {
                p[k++] = {false, LEVEL_PEN, xx, low, xx, high};
            }
        } else if (v == Lv::High) {
            if (run) {
                p[k++] = {false, LEVEL_PEN, x, high, xx, high};
            }
            if (n == Lv::Low) {
                p[k++] = {false, LEVEL_PEN, xx, high, xx, low};
            }
        }
        if (dots && (v == Lv::High || v == Lv::Low)) {
            p[k++] = {true, RED4, x, v == Lv::High ? high : low, x, v == Lv::High ? high : low};
        }
        return k;
    };
    const auto draw_plain = [&](std::size_t i) {
        Prim p[3];
        const int k = prims_of(i, p);
        for (int j = 0; j < k; ++j) {
            out.draw(p[j]);
        }
    };
    if (!merge_column_strokes || line_color().alpha() != 255) {
        for (std::size_t i = start; i < end; ++i) {
            draw_plain(i);
        }
    } else {
        // Transitions i ... b - 2 of a burst inside one pixel column X draw only inside X: zero
        // length runs, edges and dots at X, each of a handful of kinds. With opaque pens and no
        // antialiasing a drawing call sets its own pixels to its pen's colour, so of identical
        // calls only the last one decides any pixel: drawing just the last call of each kind,
        // in the order of those last calls, gives exactly the same pixels as drawing them all.
        std::size_t i = start;
        while (i < end) {
            const int x = column(i);
            // b: the first index after i in another column (or end), by galloping search.
            std::size_t lo = i;
            std::size_t step = 1;
            std::size_t hi = i + 1;
            while (hi < end && column(hi) == x) {
                lo = hi;
                step *= 2;
                hi = std::min(end, i + step);
            }
            while (hi - lo > 1) {
                const std::size_t mid = lo + (hi - lo) / 2;
                if (column(mid) == x) {
                    lo = mid;
                } else {
                    hi = mid;
                }
            }
            const std::size_t b = hi;
            if (b - i > 3) {
                // Last calls of each kind, found from the end of the burst backwards.
                const int kinds = dots ? 6 : 4;
                Prim last[6];
                int found = 0;
                for (std::size_t k = b - 1; k-- > i && found < kinds;) {
                    Prim p[3];
                    for (int j = prims_of(k, p); j-- > 0 && found < 6;) {
                        bool seen = false;
                        for (int f = 0; f < found && !seen; ++f) {
                            seen = last[f].same(p[j]);
                        }
                        if (!seen) {
                            last[found++] = p[j];
                        }
                    }
                }
                while (found-- > 0) {
                    out.draw(last[found]);
                }
            } else {
                for (std::size_t k = i; k + 1 < b; ++k) {
                    draw_plain(k);
                }
            }
            // The burst's last transition runs on into the next column.
            draw_plain(b - 1);
            i = b;
        }
    }
    // The last transition of the whole list holds to the right edge (or to where the known
    // transitions end).
    const model::Transition& final_t = data.back();
    const int xs = std::clamp(px0(OFFSET_W + static_cast<double>(final_t.step - zs) * pps), 0, w);
    const int xe = known_until ? std::clamp(xpx(*known_until), xs, w) : w + OFFSET_W;
    switch (level_of(final_t.value)) {
    case Lv::High:
        painter.setPen(level_pen);
        painter.drawLine(xs, high, xe, high);
        break;
    case Lv::Low:
        painter.setPen(low_pen);
        painter.drawLine(xs, low, xe, low);
        break;
    default:
        break;
    }
}

} // namespace orv::render
