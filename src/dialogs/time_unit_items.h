#pragma once
// The unit choices of the period and shift dialogs: "ps" to "h", the shortest first.

#include <QString>
#include <QStringList>

#include "model/sample_period.h"

namespace orv::dialogs {

inline QStringList time_unit_items() {
    QStringList items;
    for (auto it = model::TIME_UNITS.rbegin(); it != model::TIME_UNITS.rend(); ++it) {
        items << QString::fromLatin1(it->key.data(), static_cast<int>(it->key.size()));
    }
    return items;
}

} // namespace orv::dialogs
