#pragma once
// A small stand-in for the main window, for the widget benchmark and the manual test window:
// the time-difference button, the ruler, the signal table and the horizontal scroll bar, laid
// out as the main window lays them out, and the window's side of the view.

#include <cstdint>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "view/sig_view.h"
#include "view/view_ports.h"
#include "widgets/ctablewidget.h"
#include "widgets/horizontal_scroll_bar.h"
#include "widgets/ruler_widget.h"
#include "widgets/timediff_button.h"

namespace orv::bench {

class BenchWindow : public QWidget, public view::FormPort {
public:
    // With a status label the cursor step and time are shown in it (the manual window); the
    // benchmark only notes the step, so that its figures hold the table's work alone.
    explicit BenchWindow(bool with_status = false) {
        auto* top = new QHBoxLayout;
        timediff_label = new QLabel(QStringLiteral("t diff"));
        button = new widgets::TimediffButton(this, timediff_label);
        top->addWidget(button);
        top->addWidget(timediff_label);
        top->addStretch();
        if (with_status) {
            status = new QLabel;
            top->addWidget(status);
        }
        ruler = new widgets::RulerWidget;
        auto* ruler_row = new QHBoxLayout;
        ruler_row->addWidget(ruler);
        table = new widgets::Ctablewidget;
        bar = new widgets::HorizontalScrollBar;
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addLayout(ruler_row);
        layout->addWidget(table);
        // Right-aligned under the graph column: the view limits its width to the graph area.
        auto* bar_row = new QHBoxLayout;
        bar_row->addStretch(1);
        bar_row->addWidget(bar, 1000);
        bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addLayout(bar_row);
    }

    view::ScrollBarPort* horizontal_scroll_bar() override { return bar; }
    void set_window_title(const QString& title) override { setWindowTitle(title); }
    void set_window_file_path(const QString& path) override { setWindowFilePath(path); }
    void set_window_modified(bool modified) override { setWindowModified(modified); }
    void update_time(std::int64_t step) override {
        last_step = step;
        if (status != nullptr && view != nullptr) {
            status->setText(
                QStringLiteral("step %1   %2 s").arg(step).arg(view->time_from_step(step)));
        }
    }
    QWidget* widget() override { return this; }

    view::SigView* view = nullptr;
    QLabel* timediff_label;
    widgets::TimediffButton* button;
    QLabel* status = nullptr;
    widgets::RulerWidget* ruler;
    widgets::Ctablewidget* table;
    widgets::HorizontalScrollBar* bar;
    std::int64_t last_step = 0;
};

} // namespace orv::bench
