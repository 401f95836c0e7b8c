/*
 * Keeps one program-wide list of actions with distinct texts, and the signals of the latest
 * get_actions() call, which selected() returns until the next one.
 */
#include "formats/plugin_action_manager.h"

#include <algorithm>

namespace orv::formats {

PluginActionManager& PluginActionManager::instance() {
    static PluginActionManager manager;
    return manager;
}

void PluginActionManager::add_action(std::shared_ptr<PluginAction> action) {
    // Only the text is compared, so a second action with a listed text but another trigger is
    // dropped. The action must not be null.
    const bool listed = std::any_of(actions_.begin(), actions_.end(),
                                    [&](const auto& a) { return a->text == action->text; });
    if (!listed) {
        actions_.push_back(std::move(action));
    }
}

const std::vector<std::shared_ptr<PluginAction>>&
PluginActionManager::get_actions(std::vector<model::SignalPtr> selected) {
    selected_ = std::move(selected);
    return actions_;
}

} // namespace orv::formats
