#include "formats/vcd_reader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/log.h"
#include "base/physical_memory.h"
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

// Slots handed to a thread at a time when signals are made.
constexpr std::size_t slot_block = 256;

unsigned thread_count(const VcdOptions& o) {
    if (o.threads > 0) {
        return o.threads;
    }
    return static_cast<unsigned>(worker_threads());
}

// Runs task(i) for every i in [0, n) on up to `threads` threads, while this thread calls tick()
// to keep the progress display alive. The first failure of a task or of tick() sets `stop`, so
// the running tasks end at their next check, and is rethrown once every thread has ended.
// The threads take `block` indexes at a time (for many small tasks, so that they do not wait
// for each other to take the next).
template <class Task, class Tick>
void run_tasks(std::size_t n, unsigned threads, std::atomic<bool>& stop, const Task& task,
               const Tick& tick, std::size_t block = 1) {
    WorkItems items((n + block - 1) / block);
    const auto stopping = [&](auto&& f) {
        try {
            f();
        } catch (...) {
            stop = true;
            throw;
        }
    };
    run_parallel(
        std::min<std::size_t>(threads, (n + block - 1) / block),
        [&](std::size_t) {
            stopping([&] {
                for (auto b = items.next(); b && !stop; b = items.next()) {
                    for (std::size_t i = *b * block; i < std::min(n, (*b + 1) * block); ++i) {
                        task(i);
                    }
                }
            });
        },
        &items, [&] { stopping(tick); });
}

[[noreturn]] void fail_at(std::string_view text, std::size_t pos, const std::string& what) {
    throw ValueError(fmt::format("line {}: {}", line_of(text, pos), what));
}

// Maps the whole pages of a block of the file in one call (MADV_POPULATE_READ) rather than
// one fault per page. Blocks below 64 KiB are left alone.
void populate_read(const void* data, std::size_t bytes) {
    constexpr std::size_t min_bytes = std::size_t(64) << 10;
    if (bytes < min_bytes) {
        return;
    }
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t a = (from + page - 1) / page * page;
    const std::uintptr_t b = (from + bytes) / page * page;
    if (b > a) {
        ::madvise(reinterpret_cast<void*>(a), b - a, MADV_POPULATE_READ); // a hint only
    }
}

// Chunks for the file: a few per thread, so that every thread has work to the end and the
// progress bar moves; the per-chunk state (some hundred bytes per code, and a page for each
// code that changes) is not multiplied without need for files of very many codes.
std::size_t chunk_count(const Header& h, std::size_t body_bytes, unsigned threads,
                        const VcdOptions& o) {
    if (o.chunks > 0) {
        return o.chunks;
    }
    constexpr std::size_t min_chunk = std::size_t(8) << 20;
    const std::size_t n =
        std::clamp<std::size_t>(body_bytes / min_chunk, 1, 4 * std::size_t(threads));
    const std::size_t per_chunk =
        h.slots.size() * 400 + std::size_t(h.nbits) / 4 + std::size_t(h.nreals) * 40 + 1;
    const std::size_t by_memory = std::max<std::size_t>(1, (std::size_t(256) << 20) / per_chunk);
    return std::min(n, by_memory);
}

struct Parsed {
    std::vector<ChunkSpan> spans;
    std::vector<ChunkResult> chunks;
    bool parsed_again = false;
};

// The value changes of every chunk (those of the real slots in keep_reals), and every error
// of the file.
Parsed parse_changes(const Header& h, std::string_view text, const std::vector<bool>& keep_reals,
                     const VcdOptions& options, unsigned threads, const Progress& f_update) {
    const std::size_t body_bytes = text.size() - std::min(text.size(), h.body_offset);
    Parsed parsed;
    parsed.spans = split_chunks(text, h.body_offset, chunk_count(h, body_bytes, threads, options));
    for (;;) {
        std::vector<ChunkSpan>& spans = parsed.spans;
        std::vector<ChunkResult> chunks(spans.size());
        PassControl control;
        control.fixed_bytes =
            h.memory.bytes() + static_cast<double>(spans.size()) * chunk_state_bytes(h);
        run_tasks(
            spans.size(), threads, control.stop,
            [&](std::size_t i) {
                if (spans.size() > 1) {
                    // Map the chunk's pages in one call rather than one fault per page.
                    populate_read(text.data() + spans[i].begin, spans[i].end - spans[i].begin);
                }
                parse_chunk(h, text, spans[i], keep_reals, chunks[i], control);
            },
            [&] {
                if (f_update) {
                    f_update(reading_message, static_cast<std::int64_t>(control.done.load()),
                             static_cast<std::int64_t>(body_bytes), true);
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
            parsed.chunks = std::move(chunks);
            return parsed;
        }
        if (sound) {
            spans = std::move(joined);
        } else {
            logger()->debug("chunk border inside a block: parsing the value changes in one piece");
            parsed.parsed_again = true;
            spans = {ChunkSpan{h.body_offset, text.size(), true, true}};
        }
    }
}

// The chunks' changes of every bit slot joined into one block of memory: per slot its
// chunks' pages one after the other, each chunk's first change rebased on the last change
// before it. Returns the shared changes per slot (null for other slots). Refuses the dump
// when the joined changes with the `held` bytes (the signals, the chunks, the reals'
// samples) would not fit in memory.
std::vector<model::BitChangesPtr> join_changes(const Header& h,
                                               const std::vector<ChunkResult>& chunks, double held,
                                               std::uint64_t value_changes, unsigned threads,
                                               std::atomic<bool>& stop,
                                               const std::function<void()>& tick) {
    const std::size_t nslots = h.slots.size();
    // Sizes first: a rebased first change may take fewer bytes than before.
    std::vector<std::uint64_t> offset(nslots + 1, 0);
    for (std::size_t si = 0; si < nslots; ++si) {
        std::uint64_t size = 0;
        if (h.slots[si].kind == VarKind::Bits) {
            const std::uint32_t width = h.slots[si].width;
            std::int64_t before = -1;
            for (const ChunkResult& c : chunks) {
                const CodeStream& cs = c.codes[si];
                if (cs.first_step < 0) {
                    continue;
                }
                size += cs.bytes();
                if (before >= 0) {
                    std::uint8_t head[10];
                    const std::uint8_t* in = cs.first->data();
                    const std::uint8_t* read = in;
                    const std::uint8_t* end = model::BitChanges::rebase(
                        head, in, width, static_cast<std::uint64_t>(before));
                    size -= static_cast<std::uint64_t>(in - read);
                    size += static_cast<std::uint64_t>(end - head);
                }
                before = cs.last_step;
            }
        }
        offset[si + 1] = offset[si] + size;
    }
    const std::uint64_t total = offset[nslots];
    require_memory(held + static_cast<double>(total),
                   fmt::format("a dump of {} and {}", counted(h.memory.signals(), "signal"),
                               counted(value_changes, "value change")));
    std::shared_ptr<std::uint8_t[]> block = allocate_bytes(std::max<std::uint64_t>(total, 1));
    std::uint8_t* base = block.get();
    std::shared_ptr<const void> owner = block;

    std::vector<model::BitChangesPtr> out(nslots);
    run_tasks(
        nslots, threads, stop,
        [&](std::size_t si) {
            const Slot& s = h.slots[si];
            if (s.kind != VarKind::Bits) {
                return;
            }
            std::uint8_t* to = base + offset[si];
            std::int64_t before = -1;
            for (const ChunkResult& c : chunks) {
                const CodeStream& cs = c.codes[si];
                if (cs.first_step < 0) {
                    continue;
                }
                for (const Page* p = cs.first; p != nullptr; p = p->next) {
                    const std::uint8_t* from = p->data();
                    if (p == cs.first && before >= 0) {
                        to = model::BitChanges::rebase(to, from, s.width,
                                                       static_cast<std::uint64_t>(before));
                    }
                    const auto n = static_cast<std::size_t>(p->data() + p->used - from);
                    std::memcpy(to, from, n);
                    to += n;
                }
                before = cs.last_step;
            }
            const auto size = static_cast<std::size_t>(offset[si + 1] - offset[si]);
            out[si] = std::make_shared<model::BitChanges>(s.width, base + offset[si], size, owner);
        },
        tick, slot_block);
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

// The time of the last line of the text that is a time marker "#<digits>" (0 when none is):
// the last time of the dump, unless a comment at its end holds such a line.
std::int64_t last_time_hint(std::string_view text, std::size_t body_offset) {
    std::size_t end = text.size();
    while (end > body_offset) {
        const std::size_t nl = text.rfind('\n', end - 1);
        const std::size_t begin =
            nl == std::string_view::npos || nl < body_offset ? body_offset : nl + 1;
        std::size_t d = begin + 1;
        std::int64_t t = 0;
        while (d < end && d - begin <= 18 && text[d] >= '0' && text[d] <= '9') {
            t = t * 10 + (text[d] - '0');
            ++d;
        }
        if (begin < end && text[begin] == '#' && d > begin + 1 &&
            (d == end || static_cast<unsigned char>(text[d]) <= ' ')) {
            return t;
        }
        if (begin == body_offset) {
            break;
        }
        end = begin - 1;
    }
    return 0;
}

// The declarations of every real slot.
std::vector<std::uint32_t> real_declarations(const Header& h) {
    std::vector<std::uint32_t> n(h.nreals, 0);
    for (const Declaration& d : h.decls) {
        if (const Slot& s = h.slots[d.slot]; s.kind == VarKind::Real) {
            ++n[s.first];
        }
    }
    return n;
}

// Which real slots get analog signals: in file order, while the budget lasts. Every name of a
// slot has its own samples.
std::vector<bool> reals_in_budget(const Header& h, std::int64_t nbsteps, const VcdOptions& o,
                                  VcdStats& stats) {
    std::vector<bool> keep(h.nreals, false);
    std::uint64_t left = o.real_budget_bytes;
    const auto bytes = static_cast<std::uint64_t>(nbsteps) * sizeof(double);
    const std::vector<std::uint32_t> names = real_declarations(h);
    for (const Slot& s : h.slots) {
        if (s.kind != VarKind::Real) {
            continue;
        }
        const std::uint64_t all = names[s.first];
        if (bytes == 0 || all <= left / bytes) {
            keep[s.first] = true;
            left -= all * bytes;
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
    const Header h = parse_header(text, filename.size());
    const unsigned threads = thread_count(options);
    // The reals are kept while parsing only when they will fit the budget, judged from the
    // last time marker of the file; should the dump end at another time, and more of them
    // fit, it is parsed again keeping those.
    VcdStats scratch;
    const std::vector<bool> keep_hint = reals_in_budget(
        h, last_time_hint(text, h.body_offset) / h.time_divisor + 1, options, scratch);
    Parsed parsed = parse_changes(h, text, keep_hint, options, threads, f_update);
    const std::int64_t nbsteps = parsed.chunks.back().last_time / h.time_divisor + 1;
    VcdStats stats;
    const std::vector<bool> keep_real = reals_in_budget(h, nbsteps, options, stats);
    for (std::size_t r = 0; r < keep_real.size(); ++r) {
        if (keep_real[r] && !keep_hint[r]) {
            parsed.chunks.clear();
            parsed = parse_changes(h, text, keep_real, options, threads, f_update);
            break;
        }
    }
    std::vector<ChunkResult>& chunks = parsed.chunks;
    if (mapped && !text.empty()) {
        // Every change is copied out of the text: hand its pages back.
        ::madvise(const_cast<char*>(text.data()), text.size(), MADV_DONTNEED);
    }

    stats.parsed_again = parsed.parsed_again;
    for (const auto& c : chunks) {
        stats.value_changes += c.value_changes;
    }

    std::atomic<std::size_t> slots_done{0};
    const auto tick = [&] {
        if (f_update) {
            f_update(building_message, static_cast<std::int64_t>(slots_done.load()),
                     static_cast<std::int64_t>(h.slots.size()), true);
        }
    };
    // Held while the changes are joined: the signals to be made, the chunks with their changes,
    // and the samples of the reals kept (one copy per name).
    double held = h.memory.bytes();
    const double chunk_state = chunk_state_bytes(h);
    for (const ChunkResult& c : chunks) {
        held += chunk_state + static_cast<double>(c.arena->bytes());
        for (const auto& list : c.reals) {
            held += static_cast<double>(list.capacity() * sizeof(RealChange));
        }
    }
    const std::vector<std::uint32_t> real_names = real_declarations(h);
    for (std::size_t r = 0; r < keep_real.size(); ++r) {
        if (keep_real[r]) {
            held +=
                static_cast<double>(real_names[r]) * static_cast<double>(nbsteps) * sizeof(double);
        }
    }
    std::atomic<bool> stop{false};
    const std::vector<model::BitChangesPtr> changes =
        join_changes(h, chunks, held, stats.value_changes, threads, stop, tick);
    for (ChunkResult& c : chunks) {
        // The pages are copied: return them now, before the analog signals are made.
        c.arena.reset();
    }

    // Per slot its declarations in file order; every declaration of a bit slot, and every bit
    // of it, reads the one shared copy of the slot's changes.
    std::vector<std::vector<std::uint32_t>> decls_of(h.slots.size());
    for (std::uint32_t d = 0; d < h.decls.size(); ++d) {
        decls_of[h.decls[d].slot].push_back(d);
    }
    std::vector<std::vector<model::SignalPtr>> signals(h.decls.size());
    run_tasks(
        h.slots.size(), threads, stop,
        [&](std::size_t si) {
            const Slot& s = h.slots[si];
            const auto& decls = decls_of[si];
            if (s.kind == VarKind::Bits) {
                for (const std::uint32_t d : decls) {
                    auto& list = signals[d];
                    list.reserve(s.width);
                    for (std::uint32_t j = 0; j < s.width; ++j) {
                        list.push_back(std::make_shared<model::Bsig>(
                            nbsteps, changes[si], j, h.decls[d].bit_name(j, s.width), "",
                            h.period));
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
            slots_done.fetch_add(1, std::memory_order_relaxed);
        },
        tick, slot_block);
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
