#pragma once
// The magnitude spectrum of an analog signal: the one-sided discrete Fourier transform of its
// samples (no window, no normalisation), in decibels, with FFTW.

#include <span>
#include <string>
#include <vector>

namespace orv::render {

struct Spectrum {
    // Bin k lies at k x bin_width Hz (bin_width = rate / n).
    double bin_width = 0.0;
    // 20 log10 |X_k| for the n / 2 + 1 bins; a bin of magnitude 0 is -inf.
    std::vector<double> db;
    // Why there is no spectrum ("no samples", "a missing sample (NaN)", ...); empty when there
    // is one.
    std::string problem;
};

// The spectrum of real samples taken `rate` times a second. No samples, a rate that is not
// a positive finite number, or a NaN sample give no bins and say why in `problem`.
Spectrum magnitude_spectrum(std::span<const double> samples, double rate);

} // namespace orv::render
