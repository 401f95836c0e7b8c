#include "formats/vcd_reader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/log.h"
#include "formats/file_ext.h"
#include "formats/large_buffer.h"
#include "formats/parallel.h"
#include "formats/vcd_chunk.h"
#include "formats/vcd_header.h"
#include "model/asig.h"
#include "model/bsig.h"

namespace orv::formats {

namespace {

using namespace vcd;

constexpr const char* reading_message = "reading value change dump";
constexpr const char* building_message = "building signals";

auto logger() {
    return log::get("vcd");
}

unsigned thread_count(const VcdOptions& o) {
    if (o.threads > 0) {
        return o.threads;
    }
    return static_cast<unsigned>(worker_threads());
}

// Runs task(i) for every i in [0, n) on up to `threads` threads, while this thread calls tick()
// to keep the progress display alive. The first failure of a task or of tick() sets `stop`, so
// the running tasks end at their next check, and is rethrown once every thread has ended.
template <class Task, class Tick>
void run_tasks(std::size_t n, unsigned threads, std::atomic<bool>& stop, const Task& task,
               const Tick& tick) {
    WorkItems items(n);
    const auto stopping = [&](auto&& f) {
        try {
            f();
        } catch (...) {
            stop = true;
            throw;
        }
    };
    run_parallel(
        std::min<std::size_t>(threads, n),
        [&](std::size_t) {
            stopping([&] {
                for (auto i = items.next(); i && !stop; i = items.next()) {
                    task(*i);
                }
            });
        },
        &items, [&] { stopping(tick); });
}

[[noreturn]] void fail_at(std::string_view text, std::size_t pos, const std::string& what) {
    throw ValueError(fmt::format("line {}: {}", line_of(text, pos), what));
}

// Maps the whole pages of a block of memory in one call (MADV_POPULATE_READ or _WRITE), and
// backs a large block with huge pages. Fresh memory costs one page fault per 4 KiB otherwise,
// which is what filling large lists costs most. Blocks below 64 KiB are left alone.
void populate(const void* data, std::size_t bytes, int advice) {
    constexpr std::size_t min_bytes = std::size_t(64) << 10;
    constexpr std::size_t huge = std::size_t(2) << 20;
    if (bytes < min_bytes) {
        return;
    }
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t a = (from + page - 1) / page * page;
    const std::uintptr_t b = (from + bytes) / page * page;
    if (b <= a) {
        return;
    }
    if (advice == MADV_POPULATE_WRITE && b - a >= 2 * huge) {
        ::madvise(reinterpret_cast<void*>(a), b - a, MADV_HUGEPAGE);
    }
    ::madvise(reinterpret_cast<void*>(a), b - a, advice); // a hint: failure changes nothing
}

// Chunks for the file: a few per thread, so that every thread has work to the end and the
// progress bar moves; the per-chunk state (some 30 bytes per bit) is not multiplied without
// need for files of very many bits.
std::size_t chunk_count(const Header& h, std::size_t body_bytes, unsigned threads,
                        const VcdOptions& o) {
    if (o.chunks > 0) {
        return o.chunks;
    }
    constexpr std::size_t min_chunk = std::size_t(8) << 20;
    const std::size_t n =
        std::clamp<std::size_t>(body_bytes / min_chunk, 1, 4 * std::size_t(threads));
    const std::size_t per_chunk = std::size_t(h.nbits) * 48 + std::size_t(h.nreals) * 40 + 1;
    const std::size_t by_memory = std::max<std::size_t>(1, (std::size_t(256) << 20) / per_chunk);
    return std::min(n, by_memory);
}

struct Counted {
    std::vector<ChunkSpan> spans;
    std::vector<ChunkResult> chunks;
    bool parsed_again = false;
};

// The first pass: counts per chunk, and every error of the file.
Counted count_changes(const Header& h, std::string_view text, const VcdOptions& options,
                      unsigned threads, const Progress& f_update) {
    const std::size_t body_bytes = text.size() - std::min(text.size(), h.body_offset);
    Counted counted;
    counted.spans = split_chunks(text, h.body_offset, chunk_count(h, body_bytes, threads, options));
    for (;;) {
        std::vector<ChunkSpan>& spans = counted.spans;
        std::vector<ChunkResult> chunks(spans.size());
        PassControl control;
        run_tasks(
            spans.size(), threads, control.stop,
            [&](std::size_t i) {
                if (spans.size() > 1) {
                    // Map the chunk's pages in one call rather than one fault per page.
                    populate(text.data() + spans[i].begin, spans[i].end - spans[i].begin,
                             MADV_POPULATE_READ);
                }
                count_chunk(h, text, spans[i], chunks[i], control);
            },
            [&] {
                if (f_update) {
                    f_update(reading_message, static_cast<std::int64_t>(control.done.load()),
                             static_cast<std::int64_t>(2 * body_bytes), true);
                }
            });
        // A chunk's parse is sound when it starts where a sound parse of the chunk before
        // ended; its errors are then real. A chunk that ends inside a block (a comment that
        // holds a line like a time marker) makes the next start unsound: parse in one piece.
        bool sound = true;
        std::vector<ChunkSpan> joined;
        for (std::size_t k = 0; k < chunks.size() && sound; ++k) {
            const ChunkResult& c = chunks[k];
            if (k > 0 && c.saw_time && c.first_time < chunks[k - 1].last_time) {
                fail_at(text, c.first_time_pos,
                        fmt::format("time goes backwards: #{} after #{}", c.first_time,
                                    chunks[k - 1].last_time));
            }
            if (c.error) {
                fail_at(text, c.error->pos, c.error->what);
            }
            sound = !c.misplaced;
            // A time marker repeated across a border: its changes belong to one step, which
            // the chunks cannot share; join the two.
            if (k > 0 && c.first_time == chunks[k - 1].last_time) {
                joined.back().end = spans[k].end;
                joined.back().last = spans[k].last;
            } else {
                joined.push_back(spans[k]);
            }
        }
        if (sound && joined.size() == spans.size()) {
            counted.chunks = std::move(chunks);
            return counted;
        }
        if (sound) {
            spans = std::move(joined);
        } else {
            logger()->debug("chunk border inside a block: parsing the value changes in one piece");
            counted.parsed_again = true;
            spans = {ChunkSpan{h.body_offset, text.size(), true, true}};
        }
    }
}

const model::Level levels[3] = {model::Level(0), model::Level(1), model::Level::nan()};

// Reserves room for n transitions, mapped in one call rather than page by page.
void reserve(model::Transitions& list, std::size_t n) {
    list.reserve(n);
    populate(list.data(), n * sizeof(model::Transition), MADV_POPULATE_WRITE);
}

// The list of a bit from its packed transitions.
model::Transitions unpack(const PackedTransition* packed, std::size_t n) {
    model::Transitions out;
    reserve(out, n);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back({packed_step(packed[i]), levels[packed_level(packed[i])]});
    }
    return out;
}

model::Transitions copy_list(const model::Transitions& from) {
    model::Transitions out;
    reserve(out, from.size());
    out.assign(from.begin(), from.end());
    return out;
}

// The dense samples of a real variable: NaN until its first value, each value held up to the
// next change.
model::SampleBufferPtr merge_real(std::vector<ChunkResult>& chunks, std::uint32_t index,
                                  std::int64_t nbsteps) {
    const auto n = static_cast<std::size_t>(nbsteps);
    std::shared_ptr<double[]> block = allocate_doubles(n);
    double* data = block.get();
    std::size_t filled = 0;
    double value = std::numeric_limits<double>::quiet_NaN();
    for (auto& c : chunks) {
        for (const RealChange& ch : c.reals[index]) {
            const auto at = std::min(static_cast<std::size_t>(ch.step), n);
            std::fill(data + filled, data + at, value);
            filled = std::max(filled, at);
            value = ch.value;
        }
        std::vector<RealChange>().swap(c.reals[index]);
    }
    std::fill(data + filled, data + n, value);
    return model::SampleBuffer::adopt(data, n, std::move(block));
}

// Which real slots get an analog signal: in file order, while the budget lasts.
std::vector<bool> reals_in_budget(const Header& h, std::int64_t nbsteps, const VcdOptions& o,
                                  VcdStats& stats) {
    std::vector<bool> keep(h.nreals, false);
    std::uint64_t left = o.real_budget_bytes;
    const auto bytes = static_cast<std::uint64_t>(nbsteps) * sizeof(double);
    for (const Slot& s : h.slots) {
        if (s.kind != VarKind::Real) {
            continue;
        }
        if (bytes <= left) {
            keep[s.first] = true;
            left -= bytes;
        }
    }
    for (const Declaration& d : h.decls) {
        const Slot& s = h.slots[d.slot];
        if (s.kind == VarKind::Real && !keep[s.first]) {
            stats.skipped.push_back(d.name);
        }
    }
    return keep;
}

std::string gib(std::uint64_t bytes) {
    return fmt::format("{:.2f} GiB", static_cast<double>(bytes) / double(1 << 30));
}

} // namespace

namespace {

// `mapped`: the text is a read-only file mapping, whose pages are handed back once parsed.
VcdStats read_dump(std::string_view text, bool mapped, const std::string& filename,
                   model::SignalContainer& all_sig, const Progress& f_update,
                   const VcdOptions& options) {
    const Header h = parse_header(text);
    const unsigned threads = thread_count(options);
    Counted counted = count_changes(h, text, options, threads, f_update);
    std::vector<ChunkResult>& chunks = counted.chunks;
    const std::vector<ChunkSpan>& spans = counted.spans;

    VcdStats stats;
    stats.parsed_again = counted.parsed_again;
    for (const auto& c : chunks) {
        stats.value_changes += c.value_changes;
    }
    const std::int64_t nbsteps = chunks.back().last_time / h.time_divisor + 1;
    const std::vector<bool> keep_real = reals_in_budget(h, nbsteps, options, stats);
    const std::size_t body_bytes = text.size() - std::min(text.size(), h.body_offset);
    const auto tick = [&](std::size_t done) {
        if (f_update) {
            f_update(reading_message, static_cast<std::int64_t>(body_bytes + done),
                     static_cast<std::int64_t>(2 * body_bytes), true);
        }
    };

    // A packed array per bit in its exact length; the second pass fills them, every chunk
    // from its own offset.
    const Layout l = layout(h, chunks);
    std::vector<std::unique_ptr<PackedTransition[]>> packed(h.nbits);
    std::atomic<bool> stop{false};
    run_tasks(
        h.nbits, threads, stop,
        [&](std::size_t b) {
            const auto n = static_cast<std::size_t>(l.length[b]);
            packed[b] = std::make_unique_for_overwrite<PackedTransition[]>(n);
            populate(packed[b].get(), n * sizeof(PackedTransition), MADV_POPULATE_WRITE);
        },
        [&] { tick(0); });
    PassControl control;
    run_tasks(
        spans.size(), threads, control.stop,
        [&](std::size_t k) {
            std::vector<PackedTransition*> dest(h.nbits);
            for (std::uint32_t b = 0; b < h.nbits; ++b) {
                dest[b] = packed[b].get() + l.offset[k][b];
            }
            write_chunk(h, text, spans[k], l.start[k].data(), dest.data(), control);
        },
        [&] { tick(control.done.load()); });
    if (mapped && !text.empty()) {
        ::madvise(const_cast<char*>(text.data()), text.size(), MADV_DONTNEED);
    }
    for (const std::int64_t n : l.length) {
        stats.transitions += static_cast<std::uint64_t>(n);
    }

    // Per slot its declarations in file order: the last one takes the list, the others
    // (aliases) get copies.
    std::vector<std::vector<std::uint32_t>> decls_of(h.slots.size());
    for (std::uint32_t d = 0; d < h.decls.size(); ++d) {
        decls_of[h.decls[d].slot].push_back(d);
    }
    std::vector<std::vector<model::SignalPtr>> signals(h.decls.size());
    std::atomic<std::size_t> slots_done{0};
    run_tasks(
        h.slots.size(), threads, stop,
        [&](std::size_t si) {
            const Slot& s = h.slots[si];
            const auto& decls = decls_of[si];
            if (s.kind == VarKind::Bits) {
                for (const std::uint32_t d : decls) {
                    signals[d].resize(s.width);
                }
                for (std::uint32_t j = 0; j < s.width; ++j) {
                    const std::uint32_t b = s.first + j;
                    model::Transitions list =
                        unpack(packed[b].get(), static_cast<std::size_t>(l.length[b]));
                    packed[b].reset();
                    for (std::size_t k = 0; k < decls.size(); ++k) {
                        const Declaration& d = h.decls[decls[k]];
                        model::Transitions data =
                            k + 1 == decls.size() ? std::move(list) : copy_list(list);
                        signals[decls[k]][j] = model::Bsig::create(
                            nbsteps, std::move(data), d.bit_name(j, s.width), "", h.period);
                    }
                }
            } else if (s.kind == VarKind::Real && keep_real[s.first]) {
                model::SampleBufferPtr samples = merge_real(chunks, s.first, nbsteps);
                for (std::size_t k = 0; k < decls.size(); ++k) {
                    const Declaration& d = h.decls[decls[k]];
                    model::SampleBufferPtr data =
                        k + 1 == decls.size() ? std::move(samples)
                                              : model::SampleBuffer::copy_of(samples->span());
                    signals[decls[k]].push_back(
                        model::Asig::create(nbsteps, std::move(data), d.name, "", h.period));
                }
            }
            ++slots_done;
        },
        [&] {
            if (f_update) {
                f_update(building_message, static_cast<std::int64_t>(slots_done.load()),
                         static_cast<std::int64_t>(h.slots.size()), true);
            }
        });
    chunks.clear();

    model::SignalContainer result;
    result.set_period(h.period);
    std::int64_t column = 0;
    for (auto& list : signals) {
        for (auto& sig : list) {
            sig->set_origin(filename, "vcd", column++);
            result.add_signal(std::move(sig));
        }
    }
    if (!stats.skipped.empty()) {
        std::string names;
        for (const auto& n : stats.skipped) {
            names += (names.empty() ? "" : ", ") + n;
        }
        logger()->warn("{}: {} real variables skipped: one value per step over {} steps would "
                       "need {} each, more than the {} allowed for them: {}",
                       filename, stats.skipped.size(), nbsteps,
                       gib(static_cast<std::uint64_t>(nbsteps) * sizeof(double)),
                       gib(options.real_budget_bytes), names);
    }
    fill_container(all_sig, result);
    return stats;
}

} // namespace

VcdStats read_vcd_text(std::string_view text, const std::string& filename,
                       model::SignalContainer& all_sig, const Progress& f_update,
                       const VcdOptions& options) {
    return read_dump(text, false, filename, all_sig, f_update, options);
}

namespace {

// The file mapped read-only into memory.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            fail(path);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
            ::close(fd);
            errno = err;
            fail(path);
        }
        size_ = static_cast<std::size_t>(st.st_size);
        if (size_ > 0) {
            void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED) {
                const int err = errno;
                ::close(fd);
                errno = err;
                fail(path);
            }
            data_ = static_cast<const char*>(p);
            ::madvise(p, size_, MADV_WILLNEED);
        }
        ::close(fd);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() {
        if (data_ != nullptr) {
            ::munmap(const_cast<char*>(data_), size_);
        }
    }
    std::string_view text() const { return {data_ == nullptr ? "" : data_, size_}; }

private:
    [[noreturn]] static void fail(const std::string& path) {
        const int err = errno;
        throw OSError(fmt::format("[Errno {}] {}: '{}'", err, std::strerror(err), path));
    }

    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace

VcdStats read_vcd(const std::string& filename, model::SignalContainer& all_sig,
                  const Progress& f_update, const VcdOptions& options) {
    const MappedFile file(filename);
    return read_dump(file.text(), true, filename, all_sig, f_update, options);
}

void read_vcd_file(const std::string& filename, model::SignalContainer& all_sig,
                   const Progress& f_update) {
    read_vcd(filename, all_sig, f_update);
}

} // namespace orv::formats
