#include "formats/stored_summary.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <libdeflate.h>

#include "base/errors.h"
#include "formats/parallel.h"
#include "model/minmax_summary.h"

namespace orv::formats {

static_assert(std::endian::native == std::endian::little,
              "stored checksums are of the samples' little-endian bytes");

namespace {

// Samples per work item of the parallel passes: 8 MB, a whole number of coarse blocks.
constexpr std::size_t part_samples = std::size_t{1} << 20;
static_assert(part_samples % summary_coarse_block == 0);

std::size_t part_count(std::size_t n) {
    return (n + part_samples - 1) / part_samples;
}

// --- CRC-32 combination (the reflected polynomial of zlib) ---

constexpr std::uint32_t crc_poly = 0xedb88320u;

// a * b modulo the polynomial, both as reflected polynomials (x^0 is the top bit).
std::uint32_t multiply_mod_poly(std::uint32_t a, std::uint32_t b) {
    std::uint32_t m = 1u << 31;
    std::uint32_t p = 0;
    for (;;) {
        if ((a & m) != 0) {
            p ^= b;
            if ((a & (m - 1)) == 0) {
                break;
            }
        }
        m >>= 1;
        b = (b & 1) != 0 ? (b >> 1) ^ crc_poly : b >> 1;
    }
    return p;
}

// x^(2^k) modulo the polynomial for k = 0 .. 31.
const std::array<std::uint32_t, 32>& power_table() {
    static const std::array<std::uint32_t, 32> table = [] {
        std::array<std::uint32_t, 32> t{};
        t[0] = 1u << 30; // x^1
        for (std::size_t k = 1; k < t.size(); ++k) {
            t[k] = multiply_mod_poly(t[k - 1], t[k - 1]);
        }
        return t;
    }();
    return table;
}

// x^(8 * bytes) modulo the polynomial.
std::uint32_t shift_by_bytes(std::uint64_t bytes) {
    const auto& table = power_table();
    std::uint32_t p = 1u << 31; // x^0
    std::size_t k = 3;          // 8 = 2^3 bits per byte
    for (; bytes != 0; bytes >>= 1, ++k) {
        if ((bytes & 1) != 0) {
            p = multiply_mod_poly(table[k % 32], p);
        }
    }
    return p;
}

std::uint32_t crc_of(std::uint32_t crc, const double* p, std::size_t n) {
    return libdeflate_crc32(crc, p, n * sizeof(double));
}

// The CRC of the whole from the CRCs of consecutive parts of part_samples samples.
std::uint32_t combine_parts(const std::vector<std::uint32_t>& crcs, std::size_t n) {
    std::uint32_t crc = 0;
    for (std::size_t p = 0; p < crcs.size(); ++p) {
        const std::size_t len = std::min(part_samples, n - p * part_samples);
        crc = crc32_combine(crc, crcs[p], len * sizeof(double));
    }
    return crc;
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void set_block(SummaryLevel& level, std::size_t k, const model::MinMaxNan& r) {
    level.mnmx[2 * k] = r.mn;
    level.mnmx[2 * k + 1] = r.mx;
    level.has_nan[k] = r.has_nan ? 1 : 0;
}

model::MinMaxNan block_of(const SummaryLevel& level, std::size_t k) {
    return {level.mnmx[2 * k], level.mnmx[2 * k + 1], level.has_nan[k] != 0};
}

SummaryLevel empty_level(std::size_t block, std::size_t samples) {
    SummaryLevel l;
    l.block = block;
    l.mnmx.resize(2 * (samples / block));
    l.has_nan.resize(samples / block);
    return l;
}

// The coarse level made by merging the fine blocks under each coarse block.
SummaryLevel coarse_from_fine(const SummaryLevel& fine, std::size_t samples) {
    SummaryLevel coarse = empty_level(summary_coarse_block, samples);
    constexpr std::size_t per = summary_coarse_block / summary_fine_block;
    for (std::size_t c = 0; c < coarse.blocks(); ++c) {
        model::MinMaxNan r = model::MinMaxNan::none();
        for (std::size_t k = c * per; k < (c + 1) * per; ++k) {
            r.merge(block_of(fine, k));
        }
        set_block(coarse, c, r);
    }
    return coarse;
}

// Checksum of the stored levels, in the order of the layout.
std::uint32_t levels_crc32(const StoredSummary& s) {
    std::uint32_t crc = 0;
    for (const SummaryLevel* l : {&s.fine, &s.coarse}) {
        crc = libdeflate_crc32(crc, l->mnmx.data(), l->mnmx.size() * sizeof(double));
        crc = libdeflate_crc32(crc, l->has_nan.data(), l->has_nan.size());
    }
    return crc;
}

constexpr const char* level_names[2][2] = {{"fine", "fine_nan"}, {"coarse", "coarse_nan"}};

void write_level(h5::Group& entry, const SummaryLevel& level, const char* const names[2]) {
    auto ds = entry.write_double_matrix(names[0], level.mnmx.data(), level.blocks(), 2);
    ds.set_int_attribute("block", static_cast<std::int64_t>(level.block));
    entry.write_uint8s(names[1], level.has_nan.data(), level.blocks());
}

// Reasons a summary is ignored are reported, not thrown; this type carries one out of the
// checks below.
struct Ignored {
    std::string reason;
};

std::uint32_t crc_attribute(const h5::Group& entry, const char* name) {
    const std::int64_t v = entry.int_attribute(name);
    if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) {
        throw Ignored{fmt::format("attribute {} is {}, not a CRC-32", name, v)};
    }
    return static_cast<std::uint32_t>(v);
}

SummaryLevel read_level(const h5::Group& entry, const char* const names[2], std::size_t block,
                        std::uint64_t length) {
    const std::size_t blocks = static_cast<std::size_t>(length / block);
    SummaryLevel level = empty_level(block, static_cast<std::size_t>(length));
    const auto ext = entry.open_dataset(names[0]);
    const auto nan = entry.open_dataset(names[1]);
    const std::int64_t stored_block = ext.int_attribute("block");
    if (stored_block != static_cast<std::int64_t>(block)) {
        throw Ignored{fmt::format("{} level has blocks of {} samples, not {}", names[0],
                                  stored_block, block)};
    }
    const auto ext_dims = ext.dims();
    const auto nan_dims = nan.dims();
    if (ext_dims != std::vector<std::uint64_t>{blocks, 2} ||
        nan_dims != std::vector<std::uint64_t>{blocks}) {
        throw Ignored{fmt::format("{} level holds ({}) extremes and ({}) flags, not {} blocks",
                                  names[0], fmt::join(ext_dims, ", "), fmt::join(nan_dims, ", "),
                                  blocks)};
    }
    ext.read_doubles(level.mnmx.data(), level.mnmx.size());
    std::vector<std::int64_t> flags(blocks);
    nan.read_int64(flags.data(), flags.size());
    for (std::size_t k = 0; k < blocks; ++k) {
        if (flags[k] != 0 && flags[k] != 1) {
            throw Ignored{fmt::format("{} level block {} has NaN flag {}", names[0], k, flags[k])};
        }
        level.has_nan[k] = static_cast<std::uint8_t>(flags[k]);
        const double mn = level.mnmx[2 * k];
        const double mx = level.mnmx[2 * k + 1];
        if (std::isnan(mn) || std::isnan(mx)) {
            throw Ignored{fmt::format("{} level block {} has a NaN extreme", names[0], k)};
        }
        // A block without numbers is all NaN: +inf/-inf with the flag set.
        const bool without_numbers = mn == std::numeric_limits<double>::infinity() &&
                                     mx == -std::numeric_limits<double>::infinity();
        if (mn > mx && !(without_numbers && flags[k] == 1)) {
            throw Ignored{fmt::format("{} level block {} has least {} above greatest {}", names[0],
                                      k, mn, mx)};
        }
    }
    return level;
}

} // namespace

std::uint32_t crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t bytes_b) {
    return multiply_mod_poly(shift_by_bytes(bytes_b), crc_a) ^ crc_b;
}

std::uint32_t samples_crc32(std::span<const double> samples, const std::function<void()>& tick) {
    const std::size_t n = samples.size();
    const std::size_t parts = part_count(n);
    std::vector<std::uint32_t> crcs(parts);
    WorkItems items(parts);
    run_parallel(
        std::min(worker_threads(), parts),
        [&](std::size_t) {
            for (auto p = items.next(); p; p = items.next()) {
                const std::size_t first = *p * part_samples;
                crcs[*p] = crc_of(0, samples.data() + first, std::min(part_samples, n - first));
            }
        },
        &items, tick);
    return combine_parts(crcs, n);
}

StoredSummary compute_stored_summary(std::span<const double> samples) {
    const std::size_t n = samples.size();
    StoredSummary s;
    s.length = n;
    s.fine = empty_level(summary_fine_block, n);
    const std::size_t parts = part_count(n);
    std::vector<std::uint32_t> crcs(parts);
    WorkItems items(parts);
    run_parallel(
        std::min(worker_threads(), parts),
        [&](std::size_t) {
            for (auto p = items.next(); p; p = items.next()) {
                const std::size_t first = *p * part_samples;
                const std::size_t end = std::min(first + part_samples, n);
                const double* data = samples.data();
                std::uint32_t crc = 0;
                std::size_t i = first;
                // Each block is checksummed while it is still in the cache from its scan.
                for (; i + summary_fine_block <= end; i += summary_fine_block) {
                    set_block(s.fine, i / summary_fine_block,
                              model::scan_minmax({data + i, summary_fine_block}));
                    crc = crc_of(crc, data + i, summary_fine_block);
                }
                crcs[*p] = crc_of(crc, data + i, end - i);
            }
        },
        &items);
    s.crc32 = combine_parts(crcs, n);
    s.coarse = coarse_from_fine(s.fine, n);
    return s;
}

bool wants_stored_summary(std::size_t length) {
    return length >= summary_fine_block;
}

void write_stored_summaries(h5::File& file,
                            const std::vector<std::pair<std::string, StoredSummary>>& entries) {
    if (entries.empty()) {
        return;
    }
    auto group = file.create_group(summary_group_name);
    group.set_int_attribute("layout", summary_layout);
    for (const auto& [name, s] : entries) {
        auto entry = group.create_group(name);
        entry.set_int_attribute("length", static_cast<std::int64_t>(s.length));
        entry.set_utf8_attribute("dtype", "float64");
        entry.set_int_attribute("crc32", s.crc32);
        entry.set_int_attribute("summary_crc32", levels_crc32(s));
        write_level(entry, s.fine, level_names[0]);
        write_level(entry, s.coarse, level_names[1]);
    }
}

StoredSummaryReader::StoredSummaryReader(const h5::File& file) {
    try {
        if (!file.has_member(summary_group_name)) {
            reason_ = "no stored summaries";
            return;
        }
        auto group = file.open_group(summary_group_name);
        const std::int64_t layout = group.int_attribute("layout");
        if (layout != summary_layout) {
            reason_ = fmt::format("stored summaries of layout {}, not {}", layout, summary_layout);
            return;
        }
        group_.emplace(std::move(group));
    } catch (const Error& e) {
        reason_ = fmt::format("stored summaries unreadable: {}", e.what());
    }
}

SummaryCheck StoredSummaryReader::read(const std::string& name, const h5::Dataset& ds) const {
    if (!group_) {
        return {std::nullopt, reason_};
    }
    try {
        const auto dims = ds.dims();
        if (dims.size() != 1 || ds.element_kind() != h5::NumberKind::Float ||
            ds.element_size() != sizeof(double)) {
            throw Ignored{"the dataset is not 1-D float64"};
        }
        const std::uint64_t length = dims[0];
        if (!group_->has_member(name)) {
            throw Ignored{"no stored summary"};
        }
        const auto entry = group_->open_group(name);
        const std::int64_t stored_length = entry.int_attribute("length");
        if (stored_length < 0 || static_cast<std::uint64_t>(stored_length) != length) {
            throw Ignored{
                fmt::format("summary of {} samples, the dataset holds {}", stored_length, length)};
        }
        const std::string dtype = entry.string_attribute("dtype").text;
        if (dtype != "float64") {
            throw Ignored{fmt::format("summary of dtype '{}', not float64", dtype)};
        }
        StoredSummary s;
        s.length = length;
        s.crc32 = crc_attribute(entry, "crc32");
        const std::uint32_t own_crc = crc_attribute(entry, "summary_crc32");
        s.fine = read_level(entry, level_names[0], summary_fine_block, length);
        s.coarse = read_level(entry, level_names[1], summary_coarse_block, length);
        if (levels_crc32(s) != own_crc) {
            throw Ignored{"the summary's own checksum differs"};
        }
        const SummaryLevel expected = coarse_from_fine(s.fine, static_cast<std::size_t>(length));
        for (std::size_t k = 0; k < 2 * expected.blocks(); ++k) {
            if (!same_bits(expected.mnmx[k], s.coarse.mnmx[k])) {
                throw Ignored{"the coarse level does not match the fine one"};
            }
        }
        if (expected.has_nan != s.coarse.has_nan) {
            throw Ignored{"the coarse level does not match the fine one"};
        }
        return {std::move(s), {}};
    } catch (const Ignored& i) {
        return {std::nullopt, i.reason};
    } catch (const Error& e) {
        return {std::nullopt, fmt::format("summary unreadable: {}", e.what())};
    }
}

SummaryCheck verify_samples(SummaryCheck check, std::span<const double> samples,
                            const std::function<void()>& tick) {
    if (!check.valid()) {
        return check;
    }
    if (check.summary->length != samples.size()) {
        return {std::nullopt, fmt::format("summary of {} samples, {} were read",
                                          check.summary->length, samples.size())};
    }
    if (samples_crc32(samples, tick) != check.summary->crc32) {
        return {std::nullopt, "the samples' checksum differs: they changed after the summary "
                              "was written"};
    }
    return check;
}

SummaryCheck check_stored_summary(const std::string& path, const std::string& name) {
    const auto file = h5::File::open_read_only(path);
    const auto ds = file.open_group("signals").open_dataset(name);
    SummaryCheck check = StoredSummaryReader(file).read(name, ds);
    if (!check.valid()) {
        return check;
    }
    std::vector<double> samples(static_cast<std::size_t>(check.summary->length));
    ds.read_doubles(samples.data(), samples.size());
    return verify_samples(std::move(check), samples);
}

std::shared_ptr<const model::MinMaxSummary> to_minmax_summary(const StoredSummary& stored) {
    return std::make_shared<const model::MinMaxSummary>(model::MinMaxSummary::from_blocks(
        static_cast<std::size_t>(stored.length), stored.fine.block, stored.fine.mnmx,
        stored.fine.has_nan));
}

} // namespace orv::formats
