#pragma once
// The initial texts of the signal editor's script pages and the help beside its Script page.
// The analog editor starts its Python page with src_sinus and its Script page with src_script;
// the binary editor uses src_pulses and src_bin.

namespace orv::scripting::sniplets {

// Python page, analog: every step i set to sin(i / 10).
extern const char* const src_sinus;
// Python page, binary: level 0 for 20 steps, then 1 for 20 steps, and so on.
extern const char* const src_pulses;
// Script page, analog.
extern const char* const src_script;
// Script page, binary.
extern const char* const src_bin;

// Rich-text help beside the Script page of the analog and of the binary editor.
extern const char* const help_analog;
extern const char* const help_binary;

} // namespace orv::scripting::sniplets
