#pragma once
// The plot windows of the signal context menu, which belong to the window's command layer: a
// time plot, an X-Y plot and a spectrum of the selected signals, and the checks on the selection
// that decide which of them the menu offers. The main window hands its command layer to the
// table; the menu reaches the commands through it.

#include <algorithm>
#include <vector>

#include "model/abstract_signal.h"

namespace orv::widgets {

class PlotCommands {
public:
    virtual ~PlotCommands() = default;
    // Under a wait cursor, open a plot window of the signals with the main window as parent.
    virtual void dlg_show_pyplot(const std::vector<model::SignalPtr>& selected) = 0;
    virtual void dlg_show_pyplotxy(const std::vector<model::SignalPtr>& selected) = 0;
    virtual void dlg_show_pyplotspectrum(const std::vector<model::SignalPtr>& selected) = 0;

    // Whether the list holds an analog / a binary signal.
    static bool has_analog(const std::vector<model::SignalPtr>& siglist) {
        return std::any_of(siglist.begin(), siglist.end(),
                           [](const model::SignalPtr& s) { return s && !s->isdigital(); });
    }
    static bool has_binary(const std::vector<model::SignalPtr>& siglist) {
        return std::any_of(siglist.begin(), siglist.end(),
                           [](const model::SignalPtr& s) { return s && s->isdigital(); });
    }
};

} // namespace orv::widgets
