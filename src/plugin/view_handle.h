#pragma once
// The view a plug-in receives: a handle on one main window's SigView that a plug-in may keep
// for later (a context-menu entry). It never touches a view that is gone: every use first
// checks that the window is still open, and refuses with SignalError once it has closed.

#include <functional>
#include <vector>

#include <QPointer>
#include <QString>

#include "model/abstract_signal.h"
#include "view/sig_view.h"

namespace orv::plugin {

// What the handle reaches of the main window around the view; the main window supplies it.
struct WindowHooks {
    // Whether the window still shows the view (false once it has closed).
    std::function<bool()> alive;
    // The main window's sw_update(text): an update record handed in by a plug-in.
    std::function<void(const QString&)> sw_update;
};

class ViewHandle {
public:
    ViewHandle(view::SigView* view, WindowHooks hooks);

    // Whether the window is still open.
    bool alive() const;
    // The view; SignalError "the window of this view has been closed" once it is gone.
    view::SigView& view() const;
    // Hands the text to the window's sw_update (SignalError once the window is gone).
    void sw_update(const QString& text) const;

private:
    QPointer<view::SigView> view_;
    WindowHooks hooks_;
};

// The context menu is being built for `selected` in the window of `view`: the plug-ins'
// PluginActionManager shows them to its entries as `selected` and `view`.
void set_menu_context(view::SigView* view, WindowHooks hooks,
                      std::vector<model::SignalPtr> selected);

} // namespace orv::plugin
