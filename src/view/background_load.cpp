#include "view/background_load.h"

#include <algorithm>
#include <set>

#include "base/error_report.h"
#include "base/log.h"
#include "view/sig_view.h"

namespace orv::view {

namespace {

// Samples read in one go before the clock is looked at again (a few milliseconds of work).
constexpr std::size_t kSlice = std::size_t{1} << 18;
// Rows are repainted at most this often while their samples arrive.
constexpr qint64 kRepaintMs = 250;
// The window paints the new rows before the reading starts.
constexpr int kStartDelayMs = 150;

bool loading_signal(const model::SignalPtr& sig) {
    return sig && !sig->destroyed() && sig->loading();
}

} // namespace

BackgroundLoad::BackgroundLoad(SigView* view, QObject* parent)
    : QObject(parent)
    , view_(view) {
    connect(&timer_, &QTimer::timeout, this, &BackgroundLoad::tick);
    if (view != nullptr) {
        // Queued: a load announces its new signals before they are all in place.
        connect(view, &SigView::changed, this, &BackgroundLoad::start, Qt::QueuedConnection);
    }
}

std::vector<model::SignalPtr> BackgroundLoad::loading_signals() const {
    std::vector<model::SignalPtr> out;
    if (view_ == nullptr) {
        return out;
    }
    for (const auto& sig : view_->signals()) {
        if (loading_signal(sig)) {
            out.push_back(sig);
        }
        if (sig && loading_signal(sig->cmp_obj())) {
            out.push_back(sig->cmp_obj());
        }
    }
    return out;
}

double BackgroundLoad::fraction() const {
    double total = 0;
    double there = 0;
    const auto add = [&](const model::SignalPtr& sig) {
        if (!sig || sig->destroyed()) {
            return;
        }
        const auto n = static_cast<double>(sig->len());
        total += n;
        there += n * sig->loaded_fraction();
    };
    std::set<const model::AbstractSignal*> counted;
    for (const auto& w : work_) {
        if (const model::SignalPtr sig = w.lock()) {
            add(sig);
            counted.insert(sig.get());
        }
    }
    // Signals that arrived since the work stopped count too.
    for (const auto& sig : loading_signals()) {
        if (!counted.contains(sig.get())) {
            add(sig);
        }
    }
    return total > 0 ? there / total : 1.0;
}

void BackgroundLoad::start() {
    const auto sigs = loading_signals();
    if (sigs.empty()) {
        return;
    }
    if (!timer_.isActive()) {
        work_.clear();
        since_repaint_.start();
        since_tick_.start();
        repainted_ = false;
        paint_cost_ms_ = 0;
        timer_.start(kStartDelayMs);
    }
    for (const auto& sig : sigs) {
        const bool known =
            std::any_of(work_.begin(), work_.end(), [&](const auto& w) { return w.lock() == sig; });
        if (!known) {
            work_.push_back(sig);
        }
    }
}

void BackgroundLoad::stop() {
    if (!timer_.isActive()) {
        return;
    }
    timer_.stop();
    Q_EMIT stopped(fraction());
}

void BackgroundLoad::tick() {
    // A slot: nothing may escape it. A signal's read errors are handled where its samples are
    // read (they become missing samples, logged); anything else stops the work.
    timer_.setInterval(0);
    if (repainted_) {
        // The time from the last tick to this one went mostly to painting the rows (held
        // within reason: a window left alone for a while says nothing of painting).
        paint_cost_ms_ = std::min<qint64>(since_tick_.elapsed(), 1000);
        repainted_ = false;
    }
    try {
        // What was read may have shown that the file has other signals than those shown.
        if (view_ != nullptr) {
            view_->show_loading_signals();
        }
        const auto sigs = loading_signals();
        if (sigs.empty()) {
            timer_.stop();
            if (view_ != nullptr) {
                view_->update();
            }
            Q_EMIT finished();
            return;
        }
        // The signals in turn, a slice each, so that every row moves on (signals of one text
        // file share its reading: one slice of one signal reads the others' rows too).
        QElapsedTimer clock;
        clock.start();
        for (bool more = true; more && clock.elapsed() < TICK_MS;) {
            more = false;
            for (const auto& sig : sigs) {
                if (loading_signal(sig) && !sig->load_more(kSlice)) {
                    more = true;
                }
                if (clock.elapsed() >= TICK_MS) {
                    break;
                }
            }
        }
        for (const auto& sig : sigs) {
            if (unpainted_seen_.insert(sig.get()).second) {
                unpainted_.push_back(sig);
            }
        }
        const bool done =
            std::none_of(sigs.begin(), sigs.end(), [](const auto& s) { return loading_signal(s); });
        // Rows full of data take long to paint: they are repainted less often then, so that
        // painting takes at most about a quarter of the time.
        const qint64 every = std::max(kRepaintMs, 4 * paint_cost_ms_);
        if (view_ != nullptr && (done || since_repaint_.elapsed() >= every)) {
            since_repaint_.restart();
            repainted_ = true;
            // Every row worked on since the last repaint, also those that got all their data.
            for (const auto& w : unpainted_) {
                const model::SignalPtr sig = w.lock();
                if (sig && !sig->destroyed()) {
                    sig->update(); // new data: the cached pictures of the row are stale
                    view_->repaint(sig);
                }
            }
            unpainted_.clear();
            unpainted_seen_.clear();
        }
        Q_EMIT progress(fraction());
        since_tick_.restart();
    } catch (...) {
        timer_.stop();
        repainted_ = false;
        log::exception(log::get("load"), log::Level::Error, "reading samples in the background",
                       std::current_exception());
        Q_EMIT stopped(fraction());
    }
}

} // namespace orv::view
