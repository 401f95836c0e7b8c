#pragma once
// The step range of one graph cell: pulled out by moving the cursor with Shift held, painted
// as a translucent band over the cell, set and watched by others (the signal editor). The
// range edits take the steps s0 ... s1 - 1.

#include <cstdint>
#include <functional>

class QMouseEvent;
class QPainter;

namespace orv::widgets {

class QGraph;

class MySelector {
public:
    explicit MySelector(QGraph* graph);

    // Sets the change callback (none removes it); a callback is called once at once.
    void register_(std::function<void()> fun);
    void enable(bool val = true);
    bool is_enabled() const { return _enabled; }
    // Disables the range and sets s0, then s1, to 0 (each a change).
    void remove();

    // The smaller and the larger end.
    std::int64_t s0() const;
    std::int64_t s1() const;
    void set_s0(std::int64_t step);
    void set_s1(std::int64_t step);
    // Calls the callback and repaints the cell.
    void change();

    // Shift tracking; the cell runs it before every cursor change it makes.
    void shift_detect();
    bool pulling() const { return pulling_; }

    void mousePressEvent(QMouseEvent* event);
    void mouseReleaseEvent(QMouseEvent* event);
    void mouseMoveEvent(QMouseEvent* event);
    void keyPress(int key, std::int64_t step);
    void paint(QPainter& painter);

    QGraph* graph;

private:
    void start_pull();
    void end_pull();
    // Tells the view that the range changed (the measurements follow it).
    void announce();

    bool _enabled = false;
    bool pulling_ = false;
    std::int64_t _s0 = 0;
    std::int64_t _s1 = 0;
    bool _old_shift = false;
    std::function<void()> _fun;
};

} // namespace orv::widgets
