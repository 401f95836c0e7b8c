#pragma once
// The span chooser of the signal editor: From and To in seconds (3 decimals), a button beside
// each that takes the cursor, and "select all". The span itself is the range selector of the
// signal's graph cell; the boxes and the selector follow each other. Times typed into the boxes
// become steps in exact decimal arithmetic (the box's text divided by the period, truncated),
// so a time on a step's start always gives that step; a span set in the graph, by the cursor
// buttons or by "select all" keeps its exact steps while the boxes show rounded times. Edges are
// kept within the signal's steps. A box sets its own edge only: an edge moved past the other
// one takes the other along, so From and To typed in either order give what was typed.

#include <cstdint>
#include <memory>

#include <QFrame>
#include <QPointer>

#include "model/abstract_signal.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace orv::dialogs {

class AbstractSignalEditor;

// The step a time text falls into: the text as an exact decimal divided by the period in
// seconds, truncated toward zero, limited to 0 ... nbsteps - 1. A ValueError for text that is
// not a number, a ZeroDivisionError for a period of 0.
std::int64_t step_of_time_text(const QString& seconds, const model::AbstractSignal& sig);

class TimeFrame : public QFrame {
    Q_OBJECT

public:
    explicit TimeFrame(QWidget* parent = nullptr);

    // Hooks the frame to the editor's selector and signal: the boxes show the selector's span,
    // the span is painted in the graph cell, To's maximum is the last step's time.
    void setup(AbstractSignalEditor* editor, const model::SignalPtr& sig);

    // The cursor buttons: the lower (upper) edge becomes the cursor step.
    void constant_from();
    void constant_to();
    // Edges 0 and the last step.
    void select_all();
    // From (To) changed in the dialog: the lower (upper) edge becomes the step of its time.
    void from_changed();
    void to_changed();
    // The selector's span changed: the boxes show its times (without running time_update).
    void selector_update();
    // Writes both boxes without running time_update.
    void updatetime(double t0, double t1);
    // Sets To's maximum to the time of the signal's last step.
    void update_maximum();
    // A time still being typed (no Return yet, the box not left) counts: Make by F9 takes it.
    void commit_typed();

    QLabel* label = nullptr;
    QDoubleSpinBox* doubleSpinBox_time_from = nullptr;
    QPushButton* pushButton_actual_from = nullptr;
    QDoubleSpinBox* doubleSpinBox_time_to = nullptr;
    QPushButton* pushButton_actual_to = nullptr;
    QPushButton* pushButton_all = nullptr;

private:
    // Sets both edges (limited to the steps, `first` <= `last`) and enables the selector.
    void set_span(std::int64_t first, std::int64_t last);
    // Moves the lower (upper) edge to `step`; the other edge follows where it is passed.
    void set_first(std::int64_t step);
    void set_last(std::int64_t step);
    // The step of a box's time.
    std::int64_t step_of_box(const QDoubleSpinBox* box) const;

    QPointer<AbstractSignalEditor> editor_;
    std::weak_ptr<model::AbstractSignal> sigobj_;
};

} // namespace orv::dialogs
