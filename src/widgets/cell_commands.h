#pragma once
// The commands the graph cells and the signal menu start that belong to the window's command
// layer: the jump dialog (J key), the signal editor ("Edit" in the cell menu) and the picture of
// signals (export -> "Picture"). The main window hands its command layer to the table; without
// one these entries do nothing.

#include <vector>

#include "model/abstract_signal.h"

namespace orv::widgets {

class CellCommands {
public:
    virtual ~CellCommands() = default;
    virtual void dlg_jump_to() = 0;
    // Checks the selection (exactly one signal) and opens the signal's editor.
    virtual void dlg_signal_editor(const std::vector<model::SignalPtr>& selected) = 0;
    // Opens the picture dialog (without blocking) for the signals; none: the table selection.
    virtual void dlg_screenshot(const std::vector<model::SignalPtr>& selected) = 0;
};

} // namespace orv::widgets
