#pragma once
// Demonstration data for analog signals, so the main window is never empty at start-up. Each
// generator writes into the signal's existing samples and never changes its length.

#include <string_view>

#include "base/product.h"

namespace orv::model {

class Asig;

// The product's web address, used as annotation text.
inline constexpr std::string_view DEMO_WEB_ADDRESS = product::web_address;

// 0.2 * i * sin(i / 100), clipped at 160 from above; an annotation with the web address at
// 1 s, 35 %. Taints.
void set_demo_data(Asig& sig);
// The first 50 samples log10(|-25 + 40 s| + 15) with s = sin((i + i*i/1000) / 100), the rest
// sin((i + i/1000) / 100). Uses the signal's step count (samples beyond the stored ones are
// skipped).
void set_demo_sinus(Asig& sig);
// A castle outline of 369 values written to samples 50 to 418, with two annotations. Taints.
void set_demo_data_bratislava(Asig& sig);

} // namespace orv::model
