#pragma once
// The initial texts of the signal editor's script pages and the help beside its Script page.
// The analog editor starts its Python page with src_sinus and its Script page with
// script_analog(...); the binary editor uses src_pulses and script_binary(...).

#include <cstdint>
#include <string>

#include "model/decimal.h"

namespace orv::scripting::sniplets {

// Python page, analog: every step i set to sin(i / 10).
extern const char* const src_sinus;
// Python page, binary: level 0 for 20 steps, then 1 for 20 steps, and so on.
extern const char* const src_pulses;
// Script page, analog and binary, at their own times: they end at 64 s and at 20 s.
extern const std::string src_script;
extern const std::string src_bin;

// The Script page's text for a signal of `steps` steps at `period` seconds: src_script or
// src_bin when the signal is long enough, otherwise the same script with every time
// multiplied by the largest of 0.5, 0.2, 0.1, 0.05, ... with which it ends within the signal
// (and, analog, its ramps take at least one step), so the initial text runs on any signal.
std::string script_analog(std::int64_t steps, const model::Decimal& period);
std::string script_binary(std::int64_t steps, const model::Decimal& period);

// Rich-text help beside the Script page of the analog and of the binary editor.
extern const char* const help_analog;
extern const char* const help_binary;

} // namespace orv::scripting::sniplets
