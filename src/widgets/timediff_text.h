#pragma once
// The text of the time-difference readout.

#include <cstdint>

#include <QString>

namespace orv::widgets {

// " t=%gs\n Δ%+g s    %s steps": the reference time t, the signed time difference dt (both in
// seconds) and the difference in steps d.
QString timediff_text(double t, double dt, std::int64_t d);

} // namespace orv::widgets
