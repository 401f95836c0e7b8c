#pragma once
// The commands of the signal context menu that belong to the window's command layer, besides
// the editor and the picture (CellCommands) and the plot windows (PlotCommands): the data view,
// threshold, shift, export and signal options dialogs, and the entries plug-ins add.

#include <functional>
#include <vector>

#include <QString>

#include "model/abstract_signal.h"

namespace orv::widgets {

// One entry a plug-in adds to the signal context menu. `run` may fail; the menu reports it.
struct PluginEntry {
    QString text;
    // An icon file or resource path; empty for none.
    QString icon;
    std::function<void()> run;
};

class SignalCommands {
public:
    virtual ~SignalCommands() = default;
    // The raw data of the first signal.
    virtual void dlg_data_view(const std::vector<model::SignalPtr>& selected) = 0;
    // The threshold highlight of the first signal (an analog one).
    virtual void dlg_threshold(const std::vector<model::SignalPtr>& selected) = 0;
    // Shifts the signals in time; none: every signal of the view.
    virtual void dlg_shift(const std::vector<model::SignalPtr>& selected) = 0;
    // Writes the signals to a new file.
    virtual void export_selected(const std::vector<model::SignalPtr>& selected) = 0;
    // The options of one signal.
    virtual void dlg_sig_properties(const std::vector<model::SignalPtr>& selected) = 0;
    // The entries plug-ins offer for the signals (they learn the selection here).
    virtual std::vector<PluginEntry>
    plugin_entries(const std::vector<model::SignalPtr>& selected) = 0;
};

} // namespace orv::widgets
