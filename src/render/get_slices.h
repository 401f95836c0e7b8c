#pragma once
// Min/max decimation: one record per pixel column of an analog trace, holding the least and
// greatest sample of the column, whether it holds missing samples (NaN) and the last sample of
// the column before it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv::model {
class Asig;
class MinMaxSummary;
} // namespace orv::model

namespace orv::render {

struct SliceRecord {
    double mini;      // least non-missing sample, NaN when every sample is missing
    double maxi;      // greatest non-missing sample, NaN when every sample is missing
    bool naninside;   // the column holds a missing sample
    double lastvalue; // last sample of the previous column (NaN for column 0)
    // Part of the column's samples are still to come and nothing is known of them yet: the
    // record holds only what is known.
    bool incomplete = false;
};

struct Slices {
    std::vector<SliceRecord> records;
    bool any_nan = false;
    bool any_incomplete = false;
};

// The half-open step range of column i: from step_from + trunc(i * s) to
// step_from + trunc((i + 1) * s), with s = (step_to - step_from) / pixels as a double.
struct ColumnBounds {
    std::int64_t begin;
    std::int64_t end;
};
ColumnBounds column_bounds(std::int64_t step_from, double steps_per_column, std::int64_t column);

// Reduces data[step_from, step_to) to `pixels` column records. With a summary built from the
// same data, whole blocks inside each column come from the summary and only the partial blocks
// at the column's ends are read; the records are the same bit for bit as without it.
// Fails with ValueError "<idx> step_to <step_to> > <n> len(data)" when step_to is beyond the
// data, and with ValueError when step_from is negative or beyond step_to.
Slices get_slices(std::span<const double> data, int pixels, std::int64_t step_from,
                  std::int64_t step_to, const std::string& idx,
                  const model::MinMaxSummary* summary = nullptr);

// The records of an analog signal's samples, through the signal's min/max summary, labelled
// with the signal's text form. While the signal's samples are still arriving, only the samples
// at the columns' edges are read first; whole blocks inside come from what is known of them
// (their samples, or the summary stored with the file), and columns with blocks of which
// nothing is known yet are marked incomplete.
Slices get_slices(const model::Asig& sig, int pixels, std::int64_t step_from, std::int64_t step_to);

// The same records for columns of any widths: column i covers the steps [edges[i], edges[i + 1])
// (for columns that follow a plot's pixel grid). Fails with ValueError when an edge lies outside
// the data or before the edge ahead of it.
Slices get_slices_between(std::span<const double> data, std::span<const std::int64_t> edges,
                          const std::string& idx, const model::MinMaxSummary* summary = nullptr);
Slices get_slices_between(const model::Asig& sig, std::span<const std::int64_t> edges);

} // namespace orv::render
