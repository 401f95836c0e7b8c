#pragma once
// The binary signal: an ordered list of transitions (step, level) instead of one value per
// step. The level at a step is that of the last transition at or before it; before the first
// transition there is no level (none, distinct from 0, 1 and NaN).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/abstract_signal.h"
#include "model/bit_changes.h"
#include "model/transition_source.h"
#include "model/transitions.h"

namespace orv::model {

class TransitionSummary;

class Bsig : public AbstractSignal {
public:
    // The single transition (0, false).
    explicit Bsig(std::int64_t nb_steps, std::string name = "unknown", std::string note = "",
                  const SamplePeriod& period = {}, bool isstatus = false);
    // Keeps the given transitions as they are (not sorted). Pairs with the same step as the
    // pair before are logged: "Bsig <name> with duplicated time!".
    Bsig(std::int64_t nb_steps, Transitions data, std::string name = "unknown",
         std::string note = "", const SamplePeriod& period = {}, bool isstatus = false);
    // As above; absent levels become NaN and are logged: "<count> missing values in Bsig <name>".
    Bsig(std::int64_t nb_steps, const std::vector<RawTransition>& data,
         std::string name = "unknown", std::string note = "", const SamplePeriod& period = {},
         bool isstatus = false);
    // The transitions of bit j (0 the leftmost) of a variable's compact changes, which other
    // signals may share. They are decoded into this signal's own list the first time anything
    // needs the list (get_data() and every read or edit through it); until then the shared
    // changes answer the counts. An edit never reaches the other signals.
    Bsig(std::int64_t nb_steps, BitChangesPtr changes, std::uint32_t j, std::string name,
         std::string note = "", const SamplePeriod& period = {}, bool isstatus = false);
    // Transitions that arrive from a recording read in order (model/transition_source.h): until
    // every one is there, whatever needs the whole list reads the rest first, while painting
    // and get() of a step already read use what is known.
    Bsig(std::int64_t nb_steps, std::shared_ptr<TransitionSource> pending, std::string name,
         std::string note = "", const SamplePeriod& period = {}, bool isstatus = false);

    template <class... Args>
    static std::shared_ptr<Bsig> create(Args&&... args) {
        return std::make_shared<Bsig>(std::forward<Args>(args)...);
    }

    const char* class_name() const override { return "Bsig"; }
    bool isdigital() const override { return true; }

    // The transition list itself (changes through it must end with taint()); decoded from the
    // shared changes first when it is not yet.
    Transitions& get_data();
    const Transitions& get_data() const;
    // The shared compact changes the list is still to be decoded from, or null once it is
    // (or when the signal never had any).
    BitChangesPtr shared_changes() const;

    // Transitions still to come from the recording (see the constructor).
    bool loading() const override;
    double loaded_fraction() const override;
    bool load_more(std::size_t steps) const override;
    // What is known without reading more: the transitions of the steps before `until` (every
    // transition, and the step count, once nothing is to come). For painting.
    struct Known {
        const Transitions& transitions;
        std::int64_t until;
    };
    Known known() const;
    // Replaces the transitions and taints.
    void set_data(Transitions data);

    // The declared step count.
    std::int64_t len() const override { return nbsteps_; }
    std::int64_t data_length() const override;

    // The level in force at a step, or none before the first transition. A step not read yet
    // reads the rest first.
    std::optional<Level> get(std::int64_t step) const;
    // Whether get(step) is answered without reading more.
    bool known_at(std::int64_t step) const;
    // Sets the level from this step on: a transition exactly at the step takes the value (none
    // removes it); otherwise a new transition is inserted when the value differs from the level
    // in force. Taints.
    void set(std::int64_t step, std::optional<Level> value);
    // Deleting a step is not supported: NotImplementedError.
    [[noreturn]] void del_item(std::int64_t step);

    // The transitions describing [start_step, end_step), starting at start_step.
    Transitions get_changes_between(std::int64_t start_step, std::int64_t end_step) const;
    // Removes every transition strictly between sfrom and sto (no taint).
    void clean_digital_range(std::int64_t sfrom, std::int64_t sto);

    void set_nbsteps(std::int64_t nbsteps) override;
    // Only the step count changes; the transitions stay.
    void expand_or_shrink(std::int64_t nbsteps) override;
    // The number of transitions; the limit is ignored.
    std::int64_t count_transitions(std::optional<std::int64_t> maxlimit = {}) const override;
    bool is_interesting() const override;
    // Always (0, 2).
    MinMax get_min_and_max(bool real = false) override;
    MinMax cached_min_max() const override { return {0.0, 2.0}; }

    // Every step moved by nbsteps; nothing clamped, no taint.
    void shift(std::int64_t nbsteps) override;

    // A few pulses for the start-up signal: (0,0) (10,1) (20,0) (30,1) (40,1) (50,1) (300,0)
    // (670,1).
    void set_demo_data();

    void destroy() override;
    void taint() override;

    // Edge counts, time high and pulses over step ranges (for measurements), built on first
    // use and again after any change of the transitions.
    const TransitionSummary& transition_summary() const;

protected:
    // Every step moved to the same time in the new period (rescale_step()).
    void resample_data(const SamplePeriod& newperiod, std::int64_t nbstepsnew,
                       const ResampledSamples& prepared) override;

private:
    void log_locked_write() const;
    void normalise(const std::vector<RawTransition>* raw);

    void transitions_changed() { ++generation_; }
    // The list, decoded or read to its end first when it is not yet.
    Transitions& list() const {
        if (lazy_.load(std::memory_order_acquire)) {
            decode();
        }
        return data_;
    }
    void decode() const;
    // Takes the whole list from the recording once it is read to its end.
    void take_pending() const;
    // Drops the shared changes without decoding (the list is replaced).
    void drop_changes();

    // Until the list is decoded: the changes and the bit it is decoded from (lazy_ set).
    mutable BitChangesPtr changes_;
    std::uint32_t bit_ = 0;
    // Until the list is read to its end: where it comes from (lazy_ set).
    mutable std::shared_ptr<TransitionSource> pending_;
    mutable std::atomic<bool> lazy_{false};
    mutable Transitions data_;
    std::uint64_t generation_ = 0;
    mutable std::shared_ptr<const TransitionSummary> summary_;
    mutable std::uint64_t summary_generation_ = 0;
};

using BsigPtr = std::shared_ptr<Bsig>;

} // namespace orv::model
