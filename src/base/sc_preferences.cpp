/*
 * Keeps one QSettings object open from construction on, so that logo(), set_logo() and sync() work
 * on the same store and a written value can be read back before a sync.
 */
#include "base/sc_preferences.h"

#include "base/settings.h"

namespace orv {

ScPreferences::ScPreferences()
    : settings_(settings::open(settings::Store::Preferences)) {}

int ScPreferences::logo() const {
    return settings::read_int(*settings_, settings::key::startuplogo.name,
                              settings::defaults::startuplogo);
}

void ScPreferences::set_logo(int value) {
    settings_->setValue(QString::fromLatin1(settings::key::startuplogo.name), value);
}

void ScPreferences::sync() {
    settings_->sync();
}

} // namespace orv
