#pragma once
// The X-Y plot: every further selected analog signal against the first one, sample by sample,
// as curves in sample order on one axes; "YX" swaps the axes. Long signals are thinned with an
// even stride (said in the window), as pairs of samples cannot be reduced per pixel column.

#include <vector>

#include <QString>

#include "dialogs/abstract_view_widget.h"

class QCheckBox;

namespace orv::dialogs {

class XYViewWidget : public AbstractViewWidget {
    Q_OBJECT

public:
    // X is the first signal of `selected`. Not shown yet.
    XYViewWidget(QWidget* parent, const std::vector<model::SignalPtr>& selected,
                 const QString& title = {});

    bool swapped() const { return swap_; }
    // The "YX" check box: toggles the swap and draws again.
    void toggle_swap();

    // Points of all curves together; longer signals are thinned so that each of the curves
    // keeps its share. A redraw costs about 200 ns per point.
    static constexpr std::size_t kMaxPoints = 200'000;

    QCheckBox* swap_box = nullptr;

protected:
    void draw() override;

private:
    std::vector<Held> selected_;
    bool swap_ = false;
};

} // namespace orv::dialogs
