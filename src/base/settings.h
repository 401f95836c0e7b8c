#pragma once
// The settings store: Qt's settings under the organisation "Orvalis" and one of the three
// applications "preferences" (user options), "mainwindow" (window layout) and "data"
// (remembered data). This header holds the complete table of keys; no other key exists.
// Readers convert what is stored (often text) to the key's type, falling back to the key's
// default when the stored value cannot be converted.

#include <memory>

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace orv::settings {

inline constexpr char organisation[] = "Orvalis";

enum class Store { Preferences, MainWindow, Data };

// "preferences", "mainwindow" or "data".
const char* store_name(Store store);

// Opens a store. Stores are opened where they are needed; writes reach the disk at the latest
// when the returned object is destroyed, or at once with sync().
std::unique_ptr<QSettings> open(Store store);

struct Key {
    Store store;
    const char* name;
};

// The complete key table.
namespace key {
// integer; non-zero shows the splash image at start (the preferences dialog writes 0 or 2)
inline constexpr Key startuplogo{Store::Preferences, "startuplogo"};
// text; path of the log file, blank for none
inline constexpr Key logfile{Store::Preferences, "logfile"};
// integer; non-zero makes the file dialogs use Qt's own dialog (0 or 2)
inline constexpr Key qt_dialogs{Store::Preferences, "QtDialogs"};
// integer 0, 1 or 2: HDF5 analog data without compression, gzip level 1, gzip level 9
inline constexpr Key hdf5compression{Store::Preferences, "hdf5compression"};
// floating point, percent of the reference signal's range: the yellow compare threshold
inline constexpr Key tolerance_ana1{Store::Preferences, "tolerance_ana1"};
// floating point, percent: the orange compare threshold
inline constexpr Key tolerance_ana2{Store::Preferences, "tolerance_ana2"};
// byte array of Qt's window-geometry save
inline constexpr Key geometry{Store::MainWindow, "geometry"};
// byte array of Qt's main-window state save
inline constexpr Key window_state{Store::MainWindow, "windowState"};
// list of file paths, most recent first; not truncated when stored
inline constexpr Key recent{Store::Data, "recent"};
// text; the program version that last ran
inline constexpr Key lastver{Store::Data, "lastver"};
} // namespace key

// Defaults when a key is absent.
namespace defaults {
inline constexpr int startuplogo = 1;
inline constexpr char logfile[] = "";
inline constexpr int qt_dialogs = 0;
// The HDF5 writer's default; the preferences dialog shows hdf5compression_dialog instead.
inline constexpr int hdf5compression = 2;
inline constexpr int hdf5compression_dialog = 1;
inline constexpr double tolerance_ana1 = 0.1;
inline constexpr double tolerance_ana2 = 1.0;
inline constexpr char lastver[] = "0";
} // namespace defaults

// Conversions of a stored value: text and numbers are accepted; a value that does not convert
// gives the fallback (and a warning in the log).
int read_int(const QSettings& store, const char* name, int fallback);
double read_double(const QSettings& store, const char* name, double fallback);

// Typed accessors, one store opened per call. "startuplogo" is read and written through the
// preferences accessor ScPreferences::logo() (base/sc_preferences.h).
QString logfile();
void set_logfile(const QString& value);
int qt_dialogs();
void set_qt_dialogs(int value);
// `absent` is what a missing key means to the caller (the writer and the dialog differ).
int hdf5compression(int absent = defaults::hdf5compression);
void set_hdf5compression(int value);
double tolerance_ana1();
void set_tolerance_ana1(double value);
double tolerance_ana2();
void set_tolerance_ana2(double value);
// Empty when nothing was saved.
QByteArray geometry();
void set_geometry(const QByteArray& value);
QByteArray window_state();
void set_window_state(const QByteArray& value);
// Synced at once when written.
QStringList recent();
void set_recent(const QStringList& value);
QString lastver();
void set_lastver(const QString& value);

} // namespace orv::settings
