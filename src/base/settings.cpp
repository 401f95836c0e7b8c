/*
 * Reads and writes the application's settings through QSettings objects that live for one call. A
 * getter opens the key's store, fetches the value and converts it, with a default or an empty
 * result when the key is absent. A setter goes through put(), whose change is written when its
 * store object is destroyed, or at once on request. Numbers pass through read_int() and
 * read_double(), which also serve callers that hold a store open themselves.
 */
#include "base/settings.h"

#include <cmath>
#include <limits>

#include "base/log.h"

namespace orv::settings {

const char* store_name(Store store) {
    switch (store) {
    case Store::Preferences:
        return "preferences";
    case Store::MainWindow:
        return "mainwindow";
    case Store::Data:
        break;
    }
    return "data";
}

std::unique_ptr<QSettings> open(Store store) {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(organisation),
                                       QString::fromLatin1(store_name(store)));
}

namespace {

void warn_unreadable(const QSettings& store, const char* name, const QVariant& value) {
    // open() passes the store name as the application name, so applicationName() tells which store
    // holds the unreadable value.
    log::get("settings")
        ->warn("setting \"{}\" of \"{}\" is not a number: {}", name,
               store.applicationName().toStdString(), value.toString().toStdString());
}

} // namespace

int read_int(const QSettings& store, const char* name, int fallback) {
    const QVariant value = store.value(QString::fromLatin1(name));
    if (!value.isValid()) {
        return fallback;
    }
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok) {
        return number;
    }
    // A whole number written in floating-point form, e.g. "2.0".
    const double real = value.toString().trimmed().toDouble(&ok);
    // "2.0" passes as 2, while "2.5" fails the trunc() test and gives the fallback. The range test
    // has to come before the cast, because casting a double beyond the range of int is undefined.
    if (ok && std::isfinite(real) && real == std::trunc(real) &&
        std::abs(real) <= std::numeric_limits<int>::max()) {
        return static_cast<int>(real);
    }
    warn_unreadable(store, name, value);
    return fallback;
}

double read_double(const QSettings& store, const char* name, double fallback) {
    const QVariant value = store.value(QString::fromLatin1(name));
    if (!value.isValid()) {
        return fallback;
    }
    bool ok = false;
    // Text comes first so that blanks around a stored number are tolerated; the direct conversion
    // below is for values whose text is no number, such as a bool.
    const double number = value.toString().trimmed().toDouble(&ok);
    if (ok) {
        return number;
    }
    const double direct = value.toDouble(&ok);
    if (ok) {
        return direct;
    }
    warn_unreadable(store, name, value);
    return fallback;
}

namespace {

int get_int(const Key& k, int fallback) {
    // The temporary store lives until the end of the full expression, so it is still open while
    // read_int() uses it.
    return read_int(*open(k.store), k.name, fallback);
}

double get_double(const Key& k, double fallback) {
    return read_double(*open(k.store), k.name, fallback);
}

QVariant get(const Key& k) {
    return open(k.store)->value(QString::fromLatin1(k.name));
}

void put(const Key& k, const QVariant& value, bool sync_now = false) {
    auto store = open(k.store);
    store->setValue(QString::fromLatin1(k.name), value);
    if (sync_now) {
        store->sync();
    }
}

} // namespace

QString logfile() {
    const QVariant value = get(key::logfile);
    return value.isValid() ? value.toString() : QString::fromLatin1(defaults::logfile);
}
void set_logfile(const QString& value) {
    put(key::logfile, value);
}

int qt_dialogs() {
    return get_int(key::qt_dialogs, defaults::qt_dialogs);
}
void set_qt_dialogs(int value) {
    put(key::qt_dialogs, value);
}

int hdf5compression(int absent) {
    // The caller's value replaces only a missing or unreadable entry; a stored number wins over
    // it.
    return get_int(key::hdf5compression, absent);
}
void set_hdf5compression(int value) {
    put(key::hdf5compression, value);
}

double tolerance_ana1() {
    return get_double(key::tolerance_ana1, defaults::tolerance_ana1);
}
void set_tolerance_ana1(double value) {
    put(key::tolerance_ana1, value);
}

double tolerance_ana2() {
    return get_double(key::tolerance_ana2, defaults::tolerance_ana2);
}
void set_tolerance_ana2(double value) {
    put(key::tolerance_ana2, value);
}

QByteArray geometry() {
    // An absent key gives an invalid QVariant, which converts to an empty array.
    return get(key::geometry).toByteArray();
}
void set_geometry(const QByteArray& value) {
    put(key::geometry, value);
}

QByteArray window_state() {
    return get(key::window_state).toByteArray();
}
void set_window_state(const QByteArray& value) {
    put(key::window_state, value);
}

QStringList recent() {
    // A list of one path may come back as plain text; toStringList() takes both.
    return get(key::recent).toStringList();
}
void set_recent(const QStringList& value) {
    put(key::recent, value, true);
}

QString lastver() {
    const QVariant value = get(key::lastver);
    // Only an absent key becomes "0"; a stored blank text is returned as it is.
    return value.isValid() ? value.toString() : QString::fromLatin1(defaults::lastver);
}
void set_lastver(const QString& value) {
    put(key::lastver, value, true);
}

} // namespace orv::settings
