#pragma once
// The block edits of the graph cells on analog signals (copy, cut, paste, insert and delete of
// a block of samples) and CLIP, the one block buffer of the whole program that they share. The
// buffer is not the desktop clipboard: it holds doubles (NaN for missing samples) and lives as
// long as the program, across loads. No edit changes a signal's length or moves a marker.

#include <cstdint>
#include <span>
#include <vector>

#include "model/asig.h"

namespace orv::widgets {

class BlockBuffer {
public:
    // Whether a copy or cut has filled the buffer (an empty block counts).
    bool filled() const { return filled_; }
    std::span<const double> samples() const { return samples_; }
    void set(std::vector<double> samples);
    // Back to never filled.
    void clear();

private:
    std::vector<double> samples_;
    bool filled_ = false;
};

// The program-wide block buffer.
extern BlockBuffer CLIP;

// The range edits take the steps s0 ... s1 - 1 (bounds limited to the samples).

// CLIP becomes a copy of the block.
void copy(const model::Asig& sig, std::int64_t s0, std::int64_t s1);
// CLIP becomes a copy of the block; the block is removed, the later samples move left and the
// end is padded with copies of the new last sample. Taints.
void cut(model::Asig& sig, std::int64_t s0, std::int64_t s1);
// As cut, without touching CLIP (the name avoids the C++ keyword).
void delete_(model::Asig& sig, std::int64_t s0, std::int64_t s1);
// CLIP's samples overwrite the samples from `step` on; those past the end are dropped. Taints.
void paste(model::Asig& sig, std::int64_t step);
// CLIP's samples are inserted before `step`; the samples pushed past the end are dropped.
// Taints.
void insert(model::Asig& sig, std::int64_t step);

} // namespace orv::widgets
