/*
 * Makes, stores and checks summaries of float64 datasets: the least and greatest value and a NaN
 * flag per block, at a fine and a coarse block size. compute_stored_summary() scans the samples on
 * worker threads and write_stored_summaries() stores the levels with two checksums, one of the
 * samples and one of the levels. StoredSummaryReader gives them back whole through read() or piece
 * by piece through open(), and turns a mismatch into a reason instead of an error. Neither
 * compares the samples' checksum; verify_samples() does that once the samples are in memory.
 */
#include "formats/stored_summary.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include <cerrno>

#include <fcntl.h>
#include <fmt/format.h>
#include <libdeflate.h>
#include <unistd.h>

#include "base/errors.h"
#include "base/log.h"
#include "formats/parallel.h"
#include "model/minmax_summary.h"
#include "model/pending_samples.h"

namespace orv::formats {

static_assert(std::endian::native == std::endian::little,
              "stored checksums are of the samples' little-endian bytes");

namespace {

// Samples per work item of the parallel passes: 8 MB, a whole number of coarse blocks.
constexpr std::size_t part_samples = std::size_t{1} << 20;
// Parts must start on a block boundary: a block then belongs to one worker, and
// compute_stored_summary() can get a block's number by dividing the sample index.
static_assert(part_samples % summary_coarse_block == 0);

std::size_t part_count(std::size_t n) {
    // Rounds up: 0 samples give 0 parts, and 2^20 + 1 samples give 2, the second with a single
    // sample.
    return (n + part_samples - 1) / part_samples;
}

// --- CRC-32 combination (the reflected polynomial of zlib) ---

constexpr std::uint32_t crc_poly = 0xedb88320u;

// a * b modulo the polynomial, both as reflected polynomials (x^0 is the top bit).
std::uint32_t multiply_mod_poly(std::uint32_t a, std::uint32_t b) {
    // The mask goes through a from x^0 upwards while b is multiplied by x each round, and p
    // gathers the b of each set bit. a must not be 0, or the loop would not end. The callers pass
    // a power of x as a, which is never 0 modulo this polynomial, and a CRC, which may be 0, as b.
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
        // In reflected form a shift to the right multiplies by x. A bit that drops out stands for
        // x^32 and is replaced by the lower terms of the polynomial.
        b = (b & 1) != 0 ? (b >> 1) ^ crc_poly : b >> 1;
    }
    return p;
}

// x^(2^k) modulo the polynomial for k = 0 .. 31.
const std::array<std::uint32_t, 32>& power_table() {
    // Built once, at the first call; C++ makes the initialization of a local static thread-safe.
    // Each entry is the square of the one before: x, x^2, x^4, x^8.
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
        // Multiplies the powers for the set bits of the count: 5 bytes are binary 101, so table[3]
        // and table[5] give x^8 * x^32 = x^40. For 0 bytes the result stays x^0, which changes
        // nothing.
        if ((bytes & 1) != 0) {
            // The index may wrap because x^(2^32) equals x modulo this polynomial, so the powers
            // repeat after 32 entries.
            p = multiply_mod_poly(table[k % 32], p);
        }
    }
    return p;
}

std::uint32_t crc_of(std::uint32_t crc, const double* p, std::size_t n) {
    // Carries on from an earlier result; 0 starts a new checksum.
    return libdeflate_crc32(crc, p, n * sizeof(double));
}

// The CRC of the whole from the CRCs of consecutive parts of part_samples samples.
std::uint32_t combine_parts(const std::vector<std::uint32_t>& crcs, std::size_t n) {
    std::uint32_t crc = 0;
    for (std::size_t p = 0; p < crcs.size(); ++p) {
        // Only the last part can be shorter, and its true length must go into the combination: of
        // 2^20 + 10 samples, part 1 has 10.
        const std::size_t len = std::min(part_samples, n - p * part_samples);
        crc = crc32_combine(crc, crcs[p], len * sizeof(double));
    }
    return crc;
}

// The CRC of n samples made part by part on worker threads: `part` gives the CRC of samples
// [first, end) of one part (and may do more work on them while they are in the cache). With a
// `tick`, this thread calls it about every 50 ms meanwhile.
template <class Part>
std::uint32_t crc_by_parts(std::size_t n, const Part& part,
                           const std::function<void()>& tick = {}) {
    const std::size_t parts = part_count(n);
    // Each worker writes only the slots of the parts it took, so the list needs no lock and the
    // parts may finish in any order. They are combined by index afterwards. Without samples the
    // list is empty and the result is 0.
    std::vector<std::uint32_t> crcs(parts);
    WorkItems items(parts);
    run_parallel(
        std::min(worker_threads(), parts),
        [&](std::size_t) {
            for (auto p = items.next(); p; p = items.next()) {
                const std::size_t first = *p * part_samples;
                crcs[*p] = part(first, std::min(first + part_samples, n));
            }
        },
        &items, tick);
    return combine_parts(crcs, n);
}

// Stricter than ==: 0.0 and -0.0 differ here, while two NaNs with the same bits are the same.
bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The extremes lie in pairs, those of block k at 2k and 2k + 1. The level must already have its
// size, as empty_level() gives it.
void set_block(SummaryLevel& level, std::size_t k, const model::MinMaxNan& r) {
    level.mnmx[2 * k] = r.mn;
    level.mnmx[2 * k + 1] = r.mx;
    level.has_nan[k] = r.has_nan ? 1 : 0;
}

model::MinMaxNan block_of(const SummaryLevel& level, std::size_t k) {
    return {level.mnmx[2 * k], level.mnmx[2 * k + 1], level.has_nan[k] != 0};
}

// Only whole blocks get an entry: 250 samples in blocks of 100 would make 2 blocks, and the last
// 50 samples would be in neither.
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
    // Takes whole coarse blocks only. If 4 fine blocks made a coarse one, 10 fine blocks would
    // give 2 coarse blocks, and fine blocks 8 and 9 would count in none.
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
    // The order is fine extremes, fine flags, coarse extremes, coarse flags.
    // FileSummaryPieces::levels_crc() joins its partial checksums in the same order, so the two
    // must change together, and any change makes summaries already stored fail the check.
    std::uint32_t crc = 0;
    for (const SummaryLevel* l : {&s.fine, &s.coarse}) {
        crc = libdeflate_crc32(crc, l->mnmx.data(), l->mnmx.size() * sizeof(double));
        crc = libdeflate_crc32(crc, l->has_nan.data(), l->has_nan.size());
    }
    return crc;
}

constexpr const char* level_names[2][2] = {{"fine", "fine_nan"}, {"coarse", "coarse_nan"}};

// open_level() expects just this form: a matrix of blocks by 2 that carries the block size, and a
// flat list with one flag per block.
void write_level(h5::Group& entry, const SummaryLevel& level, const char* const names[2]) {
    auto ds = entry.write_double_matrix(names[0], level.mnmx.data(), level.blocks(), 2);
    ds.set_int_attribute("block", static_cast<std::int64_t>(level.block));
    entry.write_uint8s(names[1], level.has_nan.data(), level.blocks());
}

// Reasons a summary is ignored are reported, not thrown; this type carries one out of the
// checks below.
struct Ignored {
    // The type has no base class, so handlers for Error or std::exception do not catch it. Code
    // that calls the checks needs a handler of its own, as read(), open() and read_piece() have.
    std::string reason;
};

std::uint32_t crc_attribute(const h5::Group& entry, const char* name) {
    const std::int64_t v = entry.int_attribute(name);
    // The attribute is a signed 64-bit number. Without the range check, -1 would turn into the
    // valid-looking checksum 0xffffffff in the cast.
    if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) {
        throw Ignored{fmt::format("attribute {} is {}, not a CRC-32", name, v)};
    }
    return static_cast<std::uint32_t>(v);
}

// The two datasets of a level, with their block size and shapes checked.
struct LevelSets {
    h5::Dataset ext;
    h5::Dataset nan;
};

// Opens both datasets of a level and checks their form without reading a value, so open() can put
// off reading the fine level.
LevelSets open_level(const h5::Group& entry, const char* const names[2], std::size_t block,
                     std::uint64_t length) {
    // Rounds down as empty_level() does, so the shapes checked here fit the buffers that
    // read_level() makes.
    const std::size_t blocks = static_cast<std::size_t>(length / block);
    auto ext = entry.open_dataset(names[0]);
    auto nan = entry.open_dataset(names[1]);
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
    return {std::move(ext), std::move(nan)};
}

// Checks the stored values of blocks [first, first + n) of a level (`mnmx` and `flags` hold
// just those) and keeps their flags in `has_nan`.
void take_blocks(const char* level, std::size_t first, const double* mnmx,
                 const std::int64_t* flags, std::size_t n, std::uint8_t* has_nan) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = first + i;
        // The flags come in as 64-bit numbers, so that a stored 256 is refused here and not cut to
        // 0 by the cast to a byte below.
        if (flags[i] != 0 && flags[i] != 1) {
            throw Ignored{fmt::format("{} level block {} has NaN flag {}", level, k, flags[i])};
        }
        has_nan[i] = static_cast<std::uint8_t>(flags[i]);
        const double mn = mnmx[2 * i];
        const double mx = mnmx[2 * i + 1];
        // Has to come before the comparison of the two: with a NaN on either side mn > mx is
        // false, and the block would pass.
        if (std::isnan(mn) || std::isnan(mx)) {
            throw Ignored{fmt::format("{} level block {} has a NaN extreme", level, k)};
        }
        // A block without numbers is all NaN: +inf/-inf with the flag set.
        const bool without_numbers = mn == std::numeric_limits<double>::infinity() &&
                                     mx == -std::numeric_limits<double>::infinity();
        // Least above greatest is allowed in one case only, +inf and -inf with the flag set. The
        // same pair with flag 0 is refused, as is 3 above 2.
        if (mn > mx && !(without_numbers && flags[i] == 1)) {
            throw Ignored{
                fmt::format("{} level block {} has least {} above greatest {}", level, k, mn, mx)};
        }
    }
}

SummaryLevel read_level(const h5::Group& entry, const char* const names[2], std::size_t block,
                        std::uint64_t length) {
    // The shapes are checked before the buffers are made, so the reads below get as many values as
    // the buffers hold.
    const LevelSets sets = open_level(entry, names, block, length);
    SummaryLevel level = empty_level(block, static_cast<std::size_t>(length));
    sets.ext.read_doubles(level.mnmx.data(), level.mnmx.size());
    std::vector<std::int64_t> flags(level.blocks());
    sets.nan.read_int64(flags.data(), flags.size());
    take_blocks(names[0], 0, level.mnmx.data(), flags.data(), level.blocks(), level.has_nan.data());
    return level;
}

// The entry of one dataset with the checks of its attributes: length, dtype and checksums.
struct Entry {
    h5::Group group;
    std::uint64_t length;
    // Only carried along here, for a later comparison with the samples themselves.
    std::uint32_t crc32;     // of the samples
    std::uint32_t own_crc32; // of the levels
};

Entry open_entry(const h5::Group& summaries, const std::string& name, const h5::Dataset& ds) {
    const auto dims = ds.dims();
    // The dataset's own form is checked before the summary is looked for, since dims[0] below
    // needs exactly one dimension.
    if (dims.size() != 1 || ds.element_kind() != h5::NumberKind::Float ||
        ds.element_size() != sizeof(double)) {
        throw Ignored{"the dataset is not 1-D float64"};
    }
    const std::uint64_t length = dims[0];
    if (!summaries.has_member(name)) {
        throw Ignored{"no stored summary"};
    }
    auto entry = summaries.open_group(name);
    const std::int64_t stored_length = entry.int_attribute("length");
    // The sign is checked before the cast, which would turn -1 into a huge length.
    if (stored_length < 0 || static_cast<std::uint64_t>(stored_length) != length) {
        throw Ignored{
            fmt::format("summary of {} samples, the dataset holds {}", stored_length, length)};
    }
    const std::string dtype = entry.string_attribute("dtype").text;
    if (dtype != "float64") {
        throw Ignored{fmt::format("summary of dtype '{}', not float64", dtype)};
    }
    const std::uint32_t crc = crc_attribute(entry, "crc32");
    const std::uint32_t own = crc_attribute(entry, "summary_crc32");
    return {std::move(entry), length, crc, own};
}

// The fine level read a piece (the fine blocks under one coarse block) at a time. Each piece is
// checked as it is read; once all are read, the levels' checksum is checked from the pieces'
// checksums, so the fine level is read once and never needs to be in memory whole.
class FileSummaryPieces : public model::StoredSummarySource {
public:
    // Fine blocks per piece. Piece p starts at block p * per, and the last piece may have fewer.
    static constexpr std::size_t per = summary_coarse_block / summary_fine_block;

    FileSummaryPieces(LevelSets fine, SummaryLevel coarse, std::size_t fine_blocks,
                      std::uint32_t own_crc)
        : fine_(std::move(fine))
        , fine_blocks_(fine_blocks)
        , own_crc_(own_crc) {
        // Our files store the fine level contiguously: a piece is then two small reads of the
        // file's bytes, far cheaper than a selection through the library (which also clears a
        // conversion buffer of its own for every read).
        const auto ext_at = fine_.ext.contiguous_double_offset();
        const auto nan_at = fine_.nan.contiguous_uint8_offset();
        // Direct reads need both offsets and a descriptor. If one is missing, fd_ stays -1 and
        // read_piece() goes through the library.
        if (ext_at && nan_at) {
            if (const auto fd = fine_.ext.duplicate_file_descriptor()) {
                fd_ = *fd;
                ext_at_ = *ext_at;
                nan_at_ = *nan_at;
            }
        }
        coarse_.mnmx = std::move(coarse.mnmx);
        coarse_.has_nan = std::move(coarse.has_nan);
        // The coarse level is in memory already, so its checksum is made now, starting from 0, and
        // levels_crc() can append it to that of the fine level.
        coarse_crc_ =
            libdeflate_crc32(0, coarse_.mnmx.data(), coarse_.mnmx.size() * sizeof(double));
        coarse_crc_ = libdeflate_crc32(coarse_crc_, coarse_.has_nan.data(), coarse_.has_nan.size());
        // Rounds up, so fine blocks after the last whole coarse block form a shorter piece of
        // their own. There can thus be one piece more than coarse blocks.
        const std::size_t pieces = (fine_blocks + per - 1) / per;
        // Two checksums per piece, extremes at 2p and flags at 2p + 1. They stay apart because the
        // layout has all extremes before all flags.
        piece_crcs_.assign(2 * pieces, 0);
        piece_done_.assign(pieces, 0);
    }

    const model::StoredBlocks& coarse() const override { return coarse_; }

    // The caller gives room for two extremes and one flag per block of the piece. False means that
    // the piece does not exist, cannot be read or holds impossible values, or that it was the last
    // one missing and the checksum of the levels differs. In that last case earlier pieces have
    // already returned true, so the caller has to give up those as well. The counters have no
    // lock, so calls must not overlap.
    bool read_piece(std::size_t p, double* mnmx, std::uint8_t* has_nan) override {
        if (p >= piece_done_.size()) {
            return false;
        }
        const std::size_t first = p * per;
        const std::size_t n = std::min(per, fine_blocks_ - first);
        try {
            std::array<std::int64_t, per> flags{};
            if (fd_ >= 0) {
                std::array<std::uint8_t, per> bytes{};
                // A block has 16 bytes of extremes and one byte of flag: block 10 is at byte 160
                // of the extremes and at byte 10 of the flags.
                read_exactly(mnmx, 2 * n * sizeof(double), ext_at_ + 2 * first * sizeof(double));
                read_exactly(bytes.data(), n, nan_at_ + first);
                // Widens the bytes to the type that the library path delivers, so one check serves
                // both.
                std::copy_n(bytes.begin(), n, flags.begin());
            } else {
                fine_.ext.read_rows(first, n, mnmx);
                fine_.nan.read_rows(first, n, flags.data());
            }
            take_blocks(level_names[0][0], first, mnmx, flags.data(), n, has_nan);
        } catch (const Ignored& i) {
            log::get("hdf5")->debug("{}: stored summary ignored: {}", fine_.ext.path(), i.reason);
            return false;
        } catch (const std::exception& e) {
            log::get("hdf5")->debug("{}: stored summary unreadable: {}", fine_.ext.path(),
                                    e.what());
            return false;
        }
        // Taken from the caller's buffers just after they were filled, with the flags as single
        // bytes, the form in which levels_crc32() covers them.
        piece_crcs_[2 * p] = libdeflate_crc32(0, mnmx, 2 * n * sizeof(double));
        piece_crcs_[2 * p + 1] = libdeflate_crc32(0, has_nan, n);
        // A piece read again must not be counted again, or the count could reach the total while
        // other pieces are still unread.
        if (piece_done_[p] != 0) {
            return true;
        }
        piece_done_[p] = 1;
        // The levels' checksum can be made only when every piece has its own, so the comparison
        // waits for the last first-time read.
        if (++pieces_done_ == piece_done_.size() && levels_crc() != own_crc_) {
            log::get("hdf5")->debug("{}: stored summary ignored: the summary's own checksum "
                                    "differs",
                                    fine_.ext.path());
            return false;
        }
        return true;
    }

    ~FileSummaryPieces() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Not copyable, since two objects would close the same descriptor.
    FileSummaryPieces(const FileSummaryPieces&) = delete;
    FileSummaryPieces& operator=(const FileSummaryPieces&) = delete;

private:
    void read_exactly(void* out, std::size_t bytes, std::uint64_t at) const {
        auto* p = static_cast<char*>(out);
        while (bytes > 0) {
            const ssize_t got = ::pread(fd_, p, bytes, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // The end of the file is an error here, because the caller needs all the bytes.
            // read_piece() catches it and returns false.
            if (got <= 0) {
                throw OSError(fmt::format("{}: the stored summary cannot be read at byte {}",
                                          fine_.ext.path(), at));
            }
            p += got;
            at += static_cast<std::uint64_t>(got);
            bytes -= static_cast<std::size_t>(got);
        }
    }

    // The checksum of the levels in the order of the layout, from the pieces' checksums.
    std::uint32_t levels_crc() const {
        std::uint32_t ext = 0;
        std::uint32_t nan = 0;
        for (std::size_t p = 0; p < piece_done_.size(); ++p) {
            // The same count as in read_piece(): a combination is right only with the true length
            // of the piece appended.
            const std::size_t n = std::min(per, fine_blocks_ - p * per);
            ext = crc32_combine(ext, piece_crcs_[2 * p], 2 * n * sizeof(double));
            nan = crc32_combine(nan, piece_crcs_[2 * p + 1], n);
        }
        const std::uint64_t coarse_bytes =
            coarse_.mnmx.size() * sizeof(double) + coarse_.has_nan.size();
        // Appends the flags to the extremes and the coarse level to both. A flag takes one byte,
        // so the flags' length in bytes is the number of fine blocks.
        return crc32_combine(crc32_combine(ext, nan, fine_blocks_), coarse_crc_, coarse_bytes);
    }

    LevelSets fine_;
    std::size_t fine_blocks_;
    std::uint32_t own_crc_;
    int fd_ = -1; // the file, when the level is read directly
    // Byte offsets in the file of the fine extremes and, below, of the fine flags. They count only
    // while fd_ is not -1.
    std::uint64_t ext_at_ = 0;
    std::uint64_t nan_at_ = 0;
    model::StoredBlocks coarse_;
    std::uint32_t coarse_crc_ = 0;
    std::vector<std::uint32_t> piece_crcs_; // of the extremes and of the flags of each piece
    std::vector<std::uint8_t> piece_done_;
    // Counts different pieces, not calls.
    std::size_t pieces_done_ = 0;
};

} // namespace

// Putting bytes_b bytes after the first part multiplies its CRC by x^(8 * bytes_b), and the CRC of
// the second part is then added by XOR. The inversions at the start and the end of a CRC-32 cancel
// out, so finished CRCs can be joined as they are. With bytes_b and crc_b both 0 the result is
// crc_a.
std::uint32_t crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t bytes_b) {
    return multiply_mod_poly(shift_by_bytes(bytes_b), crc_a) ^ crc_b;
}

// The factor for a full part is worked out once, so joining such a part costs a single
// multiplication.
PartsCrc32::PartsCrc32(std::size_t parts, std::uint64_t part_bytes, std::uint64_t last_bytes)
    : parts_(parts)
    , last_bytes_(last_bytes)
    , shift_(shift_by_bytes(part_bytes)) {}

// Parts may come in any order but are joined in sequence: if 2 and 1 come first they wait, and the
// arrival of 0 joins 0, 1 and 2. Calls change shared members without a lock, so they must not
// overlap.
void PartsCrc32::add(std::size_t part, std::uint32_t crc) {
    if (part < next_ || part >= parts_) {
        return; // there already, or not a part
    }
    if (part != next_) {
        waiting_[part] = crc;
        return;
    }
    join(part, crc);
    // Stops at the first gap. This relies on waiting_ giving its parts in ascending order.
    for (auto it = waiting_.begin(); it != waiting_.end() && it->first == next_;
         it = waiting_.erase(it)) {
        join(it->first, it->second);
    }
}

void PartsCrc32::join(std::size_t part, std::uint32_t crc) {
    // The last part may have another length, so its factor is worked out from last_bytes_. A
    // single part is also the last one.
    crc_ = part + 1 == parts_ ? crc32_combine(crc_, crc, last_bytes_)
                              : multiply_mod_poly(shift_, crc_) ^ crc;
    next_ = part + 1;
}

// Works on the calling thread alone; samples_crc32() gets the same value from worker threads.
std::uint32_t crc32_of(std::span<const double> samples) {
    return crc_of(0, samples.data(), samples.size());
}

std::uint32_t samples_crc32(std::span<const double> samples, const std::function<void()>& tick) {
    return crc_by_parts(
        samples.size(),
        [&](std::size_t first, std::size_t end) {
            return crc_of(0, samples.data() + first, end - first);
        },
        tick);
}

StoredSummary compute_stored_summary(std::span<const double> samples) {
    const std::size_t n = samples.size();
    StoredSummary s;
    s.length = n;
    s.fine = empty_level(summary_fine_block, n);
    // The workers fill s.fine at the same time without a lock, since each part covers blocks of
    // its own.
    s.crc32 = crc_by_parts(n, [&](std::size_t first, std::size_t end) {
        const double* data = samples.data();
        std::uint32_t crc = 0;
        std::size_t i = first;
        // Each block is checksummed while it is still in the cache from its scan.
        for (; i + summary_fine_block <= end; i += summary_fine_block) {
            set_block(s.fine, i / summary_fine_block,
                      model::scan_minmax({data + i, summary_fine_block}));
            crc = crc_of(crc, data + i, summary_fine_block);
        }
        // Samples after the last whole block are in no block but still count in the checksum. Only
        // the last part can have such a rest; for the others the length here is 0.
        return crc_of(crc, data + i, end - i);
    });
    // Merged from the fine level after all workers are done, so the samples are not scanned twice.
    s.coarse = coarse_from_fine(s.fine, n);
    return s;
}

bool wants_stored_summary(std::size_t length) {
    // Below one fine block both levels would be empty, and open() refuses such a summary too.
    return length >= summary_fine_block;
}

void write_stored_summaries(h5::File& file,
                            const std::vector<std::pair<std::string, StoredSummary>>& entries) {
    // Without entries the group is not made, and a reader of the file then gives "no stored
    // summaries" as its reason.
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

// A missing, foreign or unreadable group is no failure: group_ stays empty, and read() and open()
// answer with reason_.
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
        const Entry entry = open_entry(*group_, name, ds);
        StoredSummary s;
        s.length = entry.length;
        s.crc32 = entry.crc32;
        s.fine = read_level(entry.group, level_names[0], summary_fine_block, entry.length);
        s.coarse = read_level(entry.group, level_names[1], summary_coarse_block, entry.length);
        // Covers both levels as stored; whether they agree with each other is checked next.
        if (levels_crc32(s) != entry.own_crc32) {
            throw Ignored{"the summary's own checksum differs"};
        }
        // Merges the fine level again and compares by bits, so a coarse level that differs from
        // the fine one is refused even when the stored checksum fits it.
        const SummaryLevel expected =
            coarse_from_fine(s.fine, static_cast<std::size_t>(entry.length));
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

// Checks the entry and reads the coarse level at once, while the fine one is only opened. The
// checksum of the levels is therefore not known to fit until the last piece is read.
LazySummaryCheck StoredSummaryReader::open(const std::string& name, const h5::Dataset& ds) const {
    if (!group_) {
        return {nullptr, 0, reason_};
    }
    try {
        const Entry entry = open_entry(*group_, name, ds);
        // Without a fine block there would be no piece, and the checksum, compared at the last
        // piece, would never be looked at.
        if (entry.length < summary_fine_block) {
            throw Ignored{"no whole block"};
        }
        LevelSets fine = open_level(entry.group, level_names[0], summary_fine_block, entry.length);
        SummaryLevel coarse =
            read_level(entry.group, level_names[1], summary_coarse_block, entry.length);
        const auto fine_blocks = static_cast<std::size_t>(entry.length / summary_fine_block);
        return {std::make_unique<FileSummaryPieces>(std::move(fine), std::move(coarse), fine_blocks,
                                                    entry.own_crc32),
                entry.crc32,
                {}};
    } catch (const Ignored& i) {
        return {nullptr, 0, i.reason};
    } catch (const Error& e) {
        return {nullptr, 0, fmt::format("summary unreadable: {}", e.what())};
    }
}

SummaryCheck verify_samples(SummaryCheck check, std::span<const double> samples,
                            const std::function<void()>& tick) {
    // A check that failed already goes back with its own reason.
    if (!check.valid()) {
        return check;
    }
    // Costs nothing compared with the checksum, and gives a clearer reason when the lengths
    // differ.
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
    // Opening the file, the group or the dataset is outside the reader's handlers, so such an
    // error is thrown and not returned as a reason.
    const auto file = h5::File::open_read_only(path);
    const auto ds = file.open_group("signals").open_dataset(name);
    SummaryCheck check = StoredSummaryReader(file).read(name, ds);
    // Returns before the samples are read, which may take long and need much memory.
    if (!check.valid()) {
        return check;
    }
    // open_entry() has compared this length with the dataset's, so the buffer fits the whole
    // dataset.
    std::vector<double> samples(static_cast<std::size_t>(check.summary->length));
    ds.read_doubles(samples.data(), samples.size());
    return verify_samples(std::move(check), samples);
}

std::shared_ptr<const model::MinMaxSummary> to_minmax_summary(const StoredSummary& stored) {
    // Only the fine level is passed on, with the number of samples, which can be more than the
    // blocks cover. Nothing is checked here, so the caller should have verified the summary
    // before.
    return std::make_shared<const model::MinMaxSummary>(model::MinMaxSummary::from_blocks(
        static_cast<std::size_t>(stored.length), stored.fine.block, stored.fine.mnmx,
        stored.fine.has_nan));
}

} // namespace orv::formats
