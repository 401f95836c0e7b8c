#pragma once
// The preferences accessor: one instance per process (Singleton<ScPreferences>::instance()),
// holding the "preferences" store open for its whole life.

#include <memory>

#include <QSettings>

namespace orv {

class ScPreferences {
public:
    ScPreferences();

    // The "preferences" store, opened once when the instance is made.
    QSettings& settings() { return *settings_; }

    // "startuplogo": non-zero shows the splash image at start (default 1).
    int logo() const;
    void set_logo(int value);

    // Writes pending changes of the store to its backing storage.
    void sync();

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace orv
