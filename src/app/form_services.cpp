// The main window's Run plugin, Preferences and About actions and its sw_update.
#include "app/form.h"
#include "app/functions.h"
#include "widgets/event_guard.h"

namespace orv::app {

void Form::connect_service_actions() {
    connect(ui.actionRun_plugin, &QAction::triggered, fun, [this] { fun->run_plugin(); });
}

void Form::sw_update(const QString& text) {
    (void)text;
}

} // namespace orv::app
