// Cost of raising and catching the application's errors, which record their call trace, next
// to a plain standard error, at a realistic call depth.
#include <stdexcept>

#include <benchmark/benchmark.h>

#include "base/errors.h"

namespace {

template <class E>
[[gnu::noinline]] void raise_at_depth(int depth) {
    if (depth == 0) {
        throw E("bad value");
    }
    raise_at_depth<E>(depth - 1);
    benchmark::ClobberMemory();
}

template <class E>
void BM_RaiseAndCatch(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    for (auto _ : state) {
        try {
            raise_at_depth<E>(depth);
        } catch (const std::exception& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
}

BENCHMARK_TEMPLATE(BM_RaiseAndCatch, std::runtime_error)->Arg(5)->Arg(30);
BENCHMARK_TEMPLATE(BM_RaiseAndCatch, orv::ValueError)->Arg(5)->Arg(30);

} // namespace

BENCHMARK_MAIN();
