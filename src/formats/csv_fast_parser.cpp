#include "formats/csv_fast_parser.h"

#include <charconv>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "base/physical_memory.h"
#include "formats/csv_tokens.h"
#include "formats/read_at.h"
#include "formats/utf8.h"

namespace orv::formats {

namespace {

// Bytes read at a time when counting: a block that stays in the cache between the read and
// the count (larger ones go to memory and back, and count at two thirds of the speed).
constexpr std::size_t count_block = std::size_t(1) << 20;

// Line feeds of the bytes, and whether they hold the quote character or a carriage return not
// followed by a line feed; `after` is the byte after them (or '\n' at the end of the range).
struct CheckedCount {
    std::size_t newlines = 0;
    bool general = false;
};

// The bytes [i, n) the plain way.
void count_tail(const char* p, std::size_t i, std::size_t n, char quote, char after,
                CheckedCount& out) {
    for (; i < n; ++i) {
        out.newlines += p[i] == '\n';
        if (p[i] == quote || (p[i] == '\r' && (i + 1 < n ? p[i + 1] : after) != '\n')) {
            out.general = true;
        }
    }
}

// With `check`, the quote character and lone carriage returns are looked for too. Line feeds are
// counted in byte counters (a match subtracts -1; four per round), summed every 63 rounds (at
// most 252 each); a stretch of 64
// bytes with a quote or a carriage return is looked at byte by byte for what it holds.
CheckedCount count_bytes(const char* p, std::size_t n, bool check, char quote, char after) {
    CheckedCount out;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i q = _mm_set1_epi8(quote);
    const __m128i zero = _mm_setzero_si128();
    while (i + 64 <= n) {
        __m128i counters = zero;
        for (int round = 0; round < 63 && i + 64 <= n; ++round, i += 64) {
            const auto* v = reinterpret_cast<const __m128i*>(p + i);
            const __m128i a = _mm_loadu_si128(v);
            const __m128i b = _mm_loadu_si128(v + 1);
            const __m128i c = _mm_loadu_si128(v + 2);
            const __m128i d = _mm_loadu_si128(v + 3);
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(a, nl));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(b, nl));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(c, nl));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(d, nl));
            if (check) {
                const auto odd = [&](__m128i x) {
                    return _mm_or_si128(_mm_cmpeq_epi8(x, q), _mm_cmpeq_epi8(x, cr));
                };
                const __m128i any =
                    _mm_or_si128(_mm_or_si128(odd(a), odd(b)), _mm_or_si128(odd(c), odd(d)));
                if (_mm_movemask_epi8(any) != 0) {
                    CheckedCount here;
                    count_tail(p, i, i + 64, quote, i + 64 < n ? p[i + 64] : after, here);
                    out.general = out.general || here.general;
                }
            }
        }
        const __m128i sums = _mm_sad_epu8(counters, zero);
        out.newlines += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
                        static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    CheckedCount tail;
    count_tail(p, i, n, check ? quote : '\n', after, tail);
    out.newlines += tail.newlines;
    out.general = out.general || (check && tail.general);
    return out;
}

std::size_t count_newlines(const char* p, std::size_t n) {
    return count_bytes(p, n, false, '\n', '\n').newlines;
}

CheckedCount count_checked(const char* p, std::size_t n, char quote, char after) {
    return count_bytes(p, n, true, quote, after);
}

} // namespace

// --- counting ---

std::uint64_t next_line_start(const InputFile& file, std::uint64_t at) {
    char buf[4096];
    while (at < file.size()) {
        const std::size_t got = file.read_at(buf, sizeof buf, at);
        if (got == 0) {
            break;
        }
        if (const void* nl = std::memchr(buf, '\n', got); nl != nullptr) {
            return at + static_cast<std::uint64_t>(static_cast<const char*>(nl) - buf) + 1;
        }
        at += got;
    }
    return file.size();
}

std::size_t count_rows(const InputFile& file, std::uint64_t begin, std::uint64_t end) {
    auto buf = std::make_unique_for_overwrite<char[]>(count_block);
    std::size_t rows = 0;
    std::uint64_t off = begin;
    char last = '\n';
    while (off < end) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(count_block, end - off));
        const std::size_t got = file.read_at(buf.get(), want, off);
        if (got < want) {
            throw ValueError("CSV file changed while it was read");
        }
        rows += count_newlines(buf.get(), got);
        last = buf[got - 1];
        off += got;
    }
    return rows + (last != '\n' ? 1 : 0);
}

RowCount count_rows_checked(const InputFile& file, std::uint64_t begin, std::uint64_t end,
                            char quotechar) {
    // One byte more than each block is read, so that a carriage return at a block's end sees
    // what follows it.
    auto buf = std::make_unique_for_overwrite<char[]>(count_block + 1);
    RowCount out;
    std::uint64_t off = begin;
    char last = '\n';
    while (off < end) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(count_block, end - off));
        const std::size_t extra = off + want < end ? 1 : 0;
        const std::size_t got = file.read_at(buf.get(), want + extra, off);
        if (got < want + extra) {
            throw ValueError("CSV file changed while it was read");
        }
        const CheckedCount c =
            count_checked(buf.get(), want, quotechar, extra != 0 ? buf[want] : '\n');
        out.rows += c.newlines;
        out.needs_general_path = out.needs_general_path || c.general;
        last = buf[want - 1];
        off += want;
    }
    out.rows += last != '\n' ? 1 : 0;
    return out;
}

// --- parsing ---

double string_bytes(std::size_t size) {
    // Beyond the short-string buffer (15 characters in libstdc++), the characters and the end.
    return size > 15 ? static_cast<double>(size + 1) : 0.0;
}

double table_bytes(std::size_t rows, std::size_t columns, double per_column, double other) {
    return static_cast<double>(rows) * static_cast<double>(columns) * sizeof(double) +
           static_cast<double>(columns) * per_column + other;
}

double check_memory(std::size_t rows, std::size_t columns, double per_column, double other) {
    const double bytes = table_bytes(rows, columns, per_column, other);
    require_memory(bytes, rows == 0 ? fmt::format("Reading the CSV file's {} columns", columns)
                                    : fmt::format("Reading the CSV file's {} rows x {} columns",
                                                  rows, columns));
    return bytes;
}

void fail_truncated(std::size_t fields, std::size_t columns) {
    throw ValueError(fmt::format("CSV file ends in the middle of a line: the last line has {} of "
                                 "{} fields",
                                 fields, columns));
}

void CsvPartParser::changed() {
    throw ValueError("CSV file changed while it was read");
}

void CsvPartParser::grow_check(std::size_t cap) const {
    require_memory(target_.held_bytes + 3.0 * static_cast<double>(cap),
                   fmt::format("Reading line {} of the CSV file, longer than {},",
                               target_.first_line + row_, byte_size_text(double(cap))));
}

double CsvPartParser::general_value(const char* p, const char* fe) const {
    const std::size_t n = static_cast<std::size_t>(fe - p);
    if (std::memchr(p, '\0', n) != nullptr) {
        throw ValueError("line contains NUL");
    }
    if (n > CsvRowReader::field_limit) {
        throw ValueError(
            fmt::format("field larger than field limit ({})", CsvRowReader::field_limit));
    }
    check_utf8(std::string_view(p, n), buf_offset_ + static_cast<std::uint64_t>(p - buf_start_));
    return parse_token(std::string_view(p, n)).value;
}

const char* CsvPartParser::parse_line(const char* p, const char* bound, bool& short_row,
                                      std::size_t& fields) const {
    const char delim = target_.dialect.delimiter;
    const char quote = target_.dialect.quotechar;
    const bool skip = target_.dialect.skipinitialspace;
    const std::size_t ncols = target_.ncols;
    std::size_t c = 0;
    while (true) {
        if (skip) {
            while (p < bound && *p == ' ') {
                ++p;
            }
        }
        if (p < bound && *p == quote) {
            throw NeedGeneralPath{};
        }
        double v = 0;
        const char* fe = nullptr;
        // The one-character fields 0 and 1 of binary columns, without the number parser.
        if (p + 1 < bound && (*p == '0' || *p == '1') &&
            (p[1] == delim || p[1] == '\n' || p[1] == '\r')) {
            v = *p - '0';
            fe = p + 1;
        } else if (const auto [ptr, ec] = std::from_chars(p, bound, v);
                   ec == std::errc() && v == v &&
                   (ptr == bound || *ptr == delim || *ptr == '\n' || *ptr == '\r')) {
            fe = ptr;
        } else {
            // Also NaN: the token rules give every "nan" the same bits ("nan(...)" is not a
            // number to them), never those of a field without a value.
            fe = p;
            while (fe < bound && *fe != delim && *fe != '\n' && *fe != '\r') {
                ++fe;
            }
            v = general_value(p, fe);
        }
        if (c < ncols) {
            target_.columns[c][row_] = v;
        }
        ++c;
        if (fe == bound) {
            p = bound;
            break;
        }
        const char ch = *fe;
        if (ch == delim) {
            p = fe + 1;
            continue;
        }
        if (ch == '\n') {
            p = fe + 1;
            break;
        }
        // '\r': the end of a "\r\n" line, or an old Mac line end the general path handles.
        if (fe + 1 == bound) {
            p = bound;
            break;
        }
        if (fe[1] == '\n') {
            p = fe + 2;
            break;
        }
        throw NeedGeneralPath{};
    }
    fields = c;
    short_row = c < ncols;
    // Fields a short row lacks have no value.
    for (; c < ncols; ++c) {
        target_.columns[c][row_] = missing_value;
    }
    return p;
}

} // namespace orv::formats
