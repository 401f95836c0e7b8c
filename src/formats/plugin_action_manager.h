#pragma once
// The extra actions plug-ins add to the signal context menu, shared by the whole program, and
// the signals the menu was last built for. The menu turns each entry into a menu action.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/abstract_signal.h"

namespace orv::formats {

struct PluginAction {
    std::string text;
    std::function<void()> trigger;
    // An icon file or resource path; empty for none.
    std::string icon = {};
};

class PluginActionManager {
public:
    static PluginActionManager& instance();

    // Appends the action unless one with the same text is listed (plug-ins may add it again).
    void add_action(std::shared_ptr<PluginAction> action);
    // Stores the signals the context menu is about and returns the action list.
    const std::vector<std::shared_ptr<PluginAction>>&
    get_actions(std::vector<model::SignalPtr> selected);
    const std::vector<model::SignalPtr>& selected() const { return selected_; }
    const std::vector<std::shared_ptr<PluginAction>>& actions() const { return actions_; }

private:
    std::vector<std::shared_ptr<PluginAction>> actions_;
    std::vector<model::SignalPtr> selected_;
};

} // namespace orv::formats
