#pragma once
// The time plot of signals: analog signals on one axes and binary ones as staircases on a
// second axes below it (heights 4 : 1, one shared time axis, aligned left margins), the file
// markers as dashed green lines on both. The curves follow the time range on screen, so even
// signals of 100 million samples plot at once and hold little memory.

#include <vector>

#include <QString>

#include "dialogs/abstract_view_widget.h"
#include "model/marker.h"

namespace orv::dialogs {

class ViewWidget : public AbstractViewWidget {
    Q_OBJECT

public:
    // Draws the signals with the markers (at steps of the first signal's period); `title`
    // becomes the figure's title when it is not empty. Not shown yet.
    ViewWidget(QWidget* parent, const std::vector<model::SignalPtr>& siglist,
               std::vector<model::Marker> markers, const QString& title);

    // The axes of the analog and of the binary signals (null when there is none).
    QCPAxisRect* analog_axes() const { return analog_axes_; }
    QCPAxisRect* binary_axes() const { return binary_axes_; }
    // Fits the time axis to the signals, the analog values to their range and the binary axes
    // to -0.1 ... 1.1 (Home).
    void home();

protected:
    void draw() override;

private:
    // Markers as vertical lines on one axes.
    void draw_markers(QCPAxisRect* axes, double period);
    // The binary axes follow the analog axes' time range and the other way round.
    void share_time_axis();

    std::vector<Held> siglist_;
    std::vector<model::Marker> markers_;
    QString title_;
    QPointer<QCPAxisRect> analog_axes_;
    QPointer<QCPAxisRect> binary_axes_;
};

} // namespace orv::dialogs
