#include "widgets/timediff_text.h"

#include <cmath>
#include <cstdio>

namespace orv::widgets {

namespace {

// printf's %g (or %+g); NaN without the sign bit's minus.
QString g_text(double v, bool sign) {
    if (std::isnan(v)) {
        return sign ? QStringLiteral("+nan") : QStringLiteral("nan");
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, sign ? "%+g" : "%g", v);
    return QString::fromLatin1(buf);
}

} // namespace

QString timediff_text(double t, double dt, std::int64_t d) {
    return QStringLiteral(" t=%1s\n \u0394%2 s    %3 steps")
        .arg(g_text(t, false), g_text(dt, true), QString::number(d));
}

} // namespace orv::widgets
