#include "render/spectrum.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include <fftw3.h>

namespace orv::render {

namespace {

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
struct PlanDestroy {
    void operator()(fftw_plan_s* p) const { fftw_destroy_plan(p); }
};

} // namespace

Spectrum magnitude_spectrum(std::span<const double> samples, double rate) {
    Spectrum out;
    if (samples.empty()) {
        out.problem = "no samples";
        return out;
    }
    if (!(rate > 0.0) || !std::isfinite(rate)) {
        out.problem = "no sample rate (the sample period is 0)";
        return out;
    }
    if (std::any_of(samples.begin(), samples.end(), [](double v) { return std::isnan(v); })) {
        out.problem = "a missing sample (NaN)";
        return out;
    }
    const auto n = static_cast<std::ptrdiff_t>(samples.size());
    const std::size_t bins = samples.size() / 2 + 1;
    std::unique_ptr<fftw_complex, FftwFree> spectrum(fftw_alloc_complex(bins));
    if (!spectrum) {
        throw std::bad_alloc();
    }
    // An out-of-place real-to-complex transform leaves its input as it is, so the signal's own
    // samples are the input; an estimated plan costs no trial runs.
    fftw_iodim64 dim{n, 1, 1};
    std::unique_ptr<fftw_plan_s, PlanDestroy> plan(
        fftw_plan_guru64_dft_r2c(1, &dim, 0, nullptr, const_cast<double*>(samples.data()),
                                 spectrum.get(), FFTW_ESTIMATE | FFTW_PRESERVE_INPUT));
    if (!plan) {
        out.problem = "the transform could not be planned";
        return out;
    }
    fftw_execute(plan.get());
    out.bin_width = rate / static_cast<double>(n);
    out.db.resize(bins);
    const fftw_complex* x = spectrum.get();
    for (std::size_t k = 0; k < bins; ++k) {
        // 20 log10 of the magnitude; hypot keeps tiny and huge bins exact.
        out.db[k] = 20.0 * std::log10(std::hypot(x[k][0], x[k][1]));
    }
    return out;
}

} // namespace orv::render
