#pragma once
// The program's version values. Every place that shows or compares the program version uses
// sw_version (splash, start log line, version-change notice, About dialog, update comparison).

namespace orv {

// The program version.
inline constexpr char sw_version[] = "1.1.0";
// The same text under its second name.
inline constexpr const char* version = sw_version;
// The application version handed to Qt; it is not compared with anything.
inline constexpr char qt_application_version[] = "0.9";

} // namespace orv
