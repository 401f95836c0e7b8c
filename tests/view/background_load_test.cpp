// Reading samples in the background: every signal ends complete and exact, progress is told,
// and stopping leaves the signals shown with what they have (the rest read when needed).
#include "view/background_load.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "model/asig.h"
#include "model/pending_samples.h"
#include "view/sig_view.h"
#include "view_doubles.h"

namespace orv::view {
namespace {

// Samples computed on request, optionally slowly (a disk far away).
class SlowSource : public model::SampleSource {
public:
    // The delay counts for each unit: 1 << 20 samples are 1024 units, which at 200 microseconds
    // take at least 0.2 s per signal.
    explicit SlowSource(std::chrono::microseconds per_unit)
        : per_unit_(per_unit) {}
    // Static, so a test can work out the expected value from the index alone: sample 1001 is 0.5.
    // Multiples of 0.5 are exact in a double, which allows comparison with EXPECT_EQ.
    static double sample(std::size_t i) { return static_cast<double>(i % 1000) * 0.5; }
    // Writes at absolute sample positions, not packed: unit 2 fills 2048 to 3071. Whole units are
    // written, so the storage length must be a multiple of 1024, as both tests choose it.
    void read_units(std::span<const std::size_t> units, double* storage) override {
        for (const std::size_t u : units) {
            std::this_thread::sleep_for(per_unit_);
            for (std::size_t i = u * unit(); i < (u + 1) * unit(); ++i) {
                storage[i] = sample(i);
            }
        }
    }
    std::size_t unit() const override { return 1024; }
    std::string describe() const override { return "slow"; }

private:
    std::chrono::microseconds per_unit_;
};

// Storage starts as zeros, so a unit that was not read shows up as zeros where sample() gives
// other values. The two signals have separate sources.
model::SignalContainer pending_file(std::size_t n, std::chrono::microseconds per_unit) {
    model::SignalContainer c;
    for (const char* name : {"a", "b"}) {
        auto pending = std::make_unique<model::PendingSamples>(
            n, std::make_unique<SlowSource>(per_unit), std::nullopt);
        c.add_signal(std::make_shared<model::Asig>(
            static_cast<std::int64_t>(n), model::SampleBuffer::zeros(n), std::move(pending), name,
            "", model::SamplePeriod{}));
    }
    return c;
}

// The cast relies on the view holding only signals from pending_file(), which are all Asig.
bool loading(const SigView& view) {
    for (const auto& s : view.signals()) {
        if (static_cast<const model::Asig&>(*s).loading()) {
            return true;
        }
    }
    return false;
}

// Runs the event loop until `done` or two seconds passed.
template <class F>
void run_until(F done) {
    // A timeout ends the loop without a failure, so callers must check their condition afterwards.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

TEST(BackgroundLoad, ReadsEverySignalAndTellsItsProgress) {
    SigView view;
    BackgroundLoad load(&view);
    std::vector<double> progress;
    int finished = 0;
    // Connected before the load starts, so the first report cannot be missed.
    QObject::connect(&load, &BackgroundLoad::progress, [&](double f) { progress.push_back(f); });
    QObject::connect(&load, &BackgroundLoad::finished, [&] { ++finished; });
    view.load_allsig(pending_file(1 << 22, std::chrono::microseconds(0)));
    run_until([&] { return finished > 0; });
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(loading(view));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);
    const auto& a = static_cast<const model::Asig&>(*view.at(0));
    // 4099 is four units plus 3 samples, so the probe lands at a shifting place inside the units
    // while it crosses the whole signal.
    for (std::size_t i = 0; i < a.storage().size(); i += 4099) {
        ASSERT_EQ(a.storage()[i], SlowSource::sample(i)) << i;
    }
}

TEST(BackgroundLoad, StoppingKeepsTheSignalsAndReadsTheRestWhenNeeded) {
    SigView view;
    BackgroundLoad load(&view);
    std::optional<double> stopped;
    QObject::connect(&load, &BackgroundLoad::stopped, [&](double f) { stopped = f; });
    // Stops from within the first progress report. The slow source makes the whole load last at
    // least 0.4 s, which leaves work undone at that moment.
    QObject::connect(&load, &BackgroundLoad::progress, &load, &BackgroundLoad::stop);
    view.load_allsig(pending_file(1 << 20, std::chrono::microseconds(200)));
    run_until([&] { return stopped.has_value(); });
    ASSERT_TRUE(stopped.has_value());
    EXPECT_GT(*stopped, 0.0);
    EXPECT_LT(*stopped, 1.0);
    EXPECT_FALSE(load.running());
    EXPECT_TRUE(loading(view));
    EXPECT_EQ(view.size(), 2u);
    const auto& b = static_cast<const model::Asig&>(*view.at(1));
    // The last index is 1048575, so the expected value is 575 * 0.5 = 287.5; untouched storage
    // would give 0.
    const std::int64_t last = b.len() - 1;
    EXPECT_EQ(b.get(last), SlowSource::sample(static_cast<std::size_t>(last)));
    // The tolerance leaves room for what get() just read: one unit of the 2048 in both signals is
    // about 0.0005.
    EXPECT_NEAR(load.fraction(), *stopped, 0.01);
}

} // namespace
} // namespace orv::view
