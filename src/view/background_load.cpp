#include "view/background_load.h"

#include <algorithm>

#include "base/error_report.h"
#include "base/log.h"
#include "model/asig.h"
#include "view/sig_view.h"

namespace orv::view {

namespace {

// Samples read in one go before the clock is looked at again (a few milliseconds of work).
constexpr std::size_t kSlice = std::size_t{1} << 18;
// Rows are repainted at most this often while their samples arrive.
constexpr qint64 kRepaintMs = 250;
// The window paints the new rows before the reading starts.
constexpr int kStartDelayMs = 150;

model::Asig* loading_asig(const model::SignalPtr& sig) {
    if (!sig || sig->isdigital() || sig->destroyed()) {
        return nullptr;
    }
    auto* a = static_cast<model::Asig*>(sig.get());
    return a->loading() ? a : nullptr;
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
        if (loading_asig(sig) != nullptr) {
            out.push_back(sig);
        }
        if (sig && loading_asig(sig->cmp_obj()) != nullptr) {
            out.push_back(sig->cmp_obj());
        }
    }
    return out;
}

double BackgroundLoad::fraction() const {
    double total = 0;
    double there = 0;
    const auto add = [&](const model::SignalPtr& sig) {
        if (!sig || sig->isdigital() || sig->destroyed()) {
            return;
        }
        const auto& a = static_cast<const model::Asig&>(*sig);
        const auto n = static_cast<double>(a.len());
        total += n;
        there += n * a.loaded_fraction();
    };
    for (const auto& w : work_) {
        add(w.lock());
    }
    // Signals that arrived since the work stopped count too.
    for (const auto& sig : loading_signals()) {
        const bool known =
            std::any_of(work_.begin(), work_.end(), [&](const auto& w) { return w.lock() == sig; });
        if (!known) {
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
    try {
        const auto sigs = loading_signals();
        if (sigs.empty()) {
            timer_.stop();
            if (view_ != nullptr) {
                view_->update();
            }
            Q_EMIT finished();
            return;
        }
        QElapsedTimer clock;
        clock.start();
        std::vector<model::SignalPtr> worked;
        for (const auto& sig : sigs) {
            const auto* a = static_cast<const model::Asig*>(sig.get());
            while (clock.elapsed() < TICK_MS) {
                worked.push_back(sig);
                if (a->load_more(kSlice)) {
                    break;
                }
            }
            if (clock.elapsed() >= TICK_MS) {
                break;
            }
        }
        const bool done = std::none_of(worked.begin(), worked.end(),
                                       [](const auto& s) { return loading_asig(s) != nullptr; });
        if (view_ != nullptr && (done || since_repaint_.elapsed() >= kRepaintMs)) {
            since_repaint_.restart();
            worked.erase(std::unique(worked.begin(), worked.end()), worked.end());
            for (const auto& sig : worked) {
                sig->update(); // new samples: the cached pictures of the row are stale
                view_->repaint(sig);
            }
        }
        Q_EMIT progress(fraction());
    } catch (...) {
        timer_.stop();
        log::exception(log::get("load"), log::Level::Error, "reading samples in the background",
                       std::current_exception());
        Q_EMIT stopped(fraction());
    }
}

} // namespace orv::view
