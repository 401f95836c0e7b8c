/*
 * Guesses the dialect of a CSV text from a sample, and whether its first row is a header. sniff()
 * looks at quoted fields first, since the characters around them show the delimiter directly; only
 * when neither the caller nor the quotes give one does it count characters per line. has_header()
 * takes a finished dialect, splits the sample with CsvRowReader and lets the columns vote by
 * comparing the first row with the rows below it. No state is kept between calls.
 */
#include "formats/csv_sniffer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formats/csv_tokens.h"

namespace orv::formats {

namespace {

// In order of choice, for when several characters fit the lines equally well.
constexpr std::string_view preferred = ",\t; :";

// The lines are views into the sample, which must outlive them. Blank lines are left out, and with
// them the empty piece between the two characters of a \r\n.
std::vector<std::string_view> sample_lines(std::string_view sample) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < sample.size()) {
        std::size_t end = sample.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = sample.size();
        }
        if (end > start) {
            lines.push_back(sample.substr(start, end - start));
        }
        start = end + 1;
    }
    return lines;
}

// Bytes from 0x80 on count as parts of words, so a UTF-8 letter is never taken for a delimiter.
// The parameter is unsigned because isalnum() is undefined for negative values other than EOF.
bool is_word_char(unsigned char c) {
    return std::isalnum(c) != 0 || c == '_' || c >= 0x80;
}

// A field enclosed in quote characters: the quote at a field start (line start or after a
// delimiter-like character, optionally a blank) and the same quote before a field end.
struct QuoteGuess {
    char quote = 0;
    std::optional<char> delimiter;
    bool skipinitialspace = false;
    bool doublequote = false;
};

// Counts the quoted fields line by line, and for each the delimiter beside it. In 1, "a", "b" both
// quotes follow a comma and a blank, which gives two quoted fields, two commas and two blanks: the
// delimiter is a comma and skipinitialspace is set.
QuoteGuess guess_quote(std::string_view sample, std::optional<char> forced) {
    std::map<char, int> quotes;
    std::map<char, int> delims;
    int spaces = 0;
    for (const std::string_view line : sample_lines(sample)) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char q = line[i];
            if (q != '"' && q != '\'') {
                continue;
            }
            // What precedes the opening quote: line start, or delimiter [+ blank].
            char delim = 0;
            bool space = false;
            if (i > 0) {
                std::size_t j = i - 1;
                if (line[j] == ' ' && j > 0 && !is_word_char(line[j - 1]) && line[j - 1] != '"' &&
                    line[j - 1] != '\'') {
                    space = true;
                    --j;
                }
                const auto d = static_cast<unsigned char>(line[j]);
                // A quote right after a word character opens no field, as the apostrophe in don't.
                if (is_word_char(d) || d == '"' || d == '\'') {
                    continue;
                }
                delim = line[j];
            }
            const std::size_t close = line.find(q, i + 1);
            if (close == std::string_view::npos) {
                break;
            }
            const bool at_end = close + 1 == line.size();
            const char after = at_end ? 0 : line[close + 1];
            if (!at_end && (is_word_char(static_cast<unsigned char>(after)) || after == '"' ||
                            after == '\'')) {
                continue;
            }
            // A field at the line start has no delimiter before it, so the one after it counts:
            // "a";"b" gives a semicolon.
            if (delim == 0 && !at_end) {
                delim = after;
            }
            ++quotes[q];
            // With a forced delimiter, fields beside other characters still count for the quote
            // character, but not for the delimiter. A blank alone is never taken as the delimiter
            // here.
            if (delim != 0 && delim != ' ' && (!forced || *forced == delim)) {
                ++delims[delim];
                if (space) {
                    ++spaces;
                }
            }
            // Goes on after the closing quote, so that it is not tried as an opening one.
            i = close;
        }
    }
    QuoteGuess g;
    if (quotes.empty()) {
        return g;
    }
    // On a tie the first key of the map wins, which is the double quote.
    g.quote = std::max_element(quotes.begin(), quotes.end(), [](auto& a, auto& b) {
                  return a.second < b.second;
              })->first;
    if (!delims.empty()) {
        const auto best = std::max_element(delims.begin(), delims.end(),
                                           [](auto& a, auto& b) { return a.second < b.second; });
        g.delimiter = best->first;
        g.skipinitialspace = best->second == spaces;
    }
    // A quote doubled inside a quoted field means doubled quotes escape quotes.
    const std::string twice(2, g.quote);
    for (const std::string_view line : sample_lines(sample)) {
        const std::size_t first = line.find(g.quote);
        if (first != std::string_view::npos &&
            line.find(twice, first + 1) != std::string_view::npos) {
            g.doublequote = true;
            break;
        }
    }
    return g;
}

// Looks for a character that occurs equally often on nearly all lines. Its score is the number of
// lines with its most common count less the number of other lines: with 2 commas on 29 of 30 lines
// the score is 28, and 28 / 30 = 0.93 is enough; with 9 of 10 lines it is 8 / 10 = 0.8, below the
// limit of 0.9.
std::optional<char> guess_delimiter(const std::vector<std::string_view>& lines) {
    if (lines.empty()) {
        return std::nullopt;
    }
    const double total = static_cast<double>(lines.size());
    struct Mode {
        int frequency;
        int score;
    };
    std::array<std::optional<Mode>, 128> modes{};
    std::vector<int> counts(lines.size());
    for (int c = 1; c < 127; ++c) {
        const auto ch = static_cast<unsigned char>(c);
        // Characters that belong to values are never delimiters.
        if (std::isalnum(ch) != 0 || ch == '.' || ch == '-' || ch == '+' || ch == '"' ||
            ch == '\'' || ch == '\n' || ch == '\r' || ch == '_') {
            continue;
        }
        // Maps a count of the character per line to the number of lines with that count.
        std::map<int, int> freq_of_freq;
        for (const std::string_view line : lines) {
            ++freq_of_freq[static_cast<int>(std::count(line.begin(), line.end(), ch))];
        }
        if (freq_of_freq.size() == 1 && freq_of_freq.begin()->first == 0) {
            continue;
        }
        auto mode = std::max_element(freq_of_freq.begin(), freq_of_freq.end(),
                                     [](auto& a, auto& b) { return a.second < b.second; });
        int others = 0;
        for (const auto& [f, n] : freq_of_freq) {
            if (f != mode->first) {
                others += n;
            }
        }
        modes[c] = Mode{mode->first, mode->second - others};
    }
    std::vector<char> found;
    // Lowers the demand in steps and stops at the first that any character meets, so less regular
    // characters do not compete. The 1e-9 keeps the step at 0.9 despite the rounding of repeated
    // subtraction.
    for (double consistency = 1.0; found.empty() && consistency >= 0.9 - 1e-9;
         consistency -= 0.01) {
        for (int c = 1; c < 127; ++c) {
            // A frequency of 0 means that most lines lack the character, however regular that is.
            if (modes[c] && modes[c]->frequency > 0 && modes[c]->score > 0 &&
                modes[c]->score / total >= consistency) {
                found.push_back(static_cast<char>(c));
            }
        }
    }
    if (found.empty()) {
        return std::nullopt;
    }
    if (found.size() == 1) {
        return found.front();
    }
    // For lines such as "12:30:00, 5" the comma, the blank and the colon are all regular; the
    // comma comes first.
    for (const char p : preferred) {
        if (std::find(found.begin(), found.end(), p) != found.end()) {
            return p;
        }
    }
    // Nothing preferred: the most consistent, then the most frequent.
    return *std::max_element(found.begin(), found.end(), [&](char a, char b) {
        const Mode& ma = *modes[static_cast<unsigned char>(a)];
        const Mode& mb = *modes[static_cast<unsigned char>(b)];
        return std::pair(ma.score, ma.frequency) < std::pair(mb.score, mb.frequency);
    });
}

// Whether every delimiter of the line has a blank after it: true for "a, b, c", false for "a, b,c"
// and for a line that ends with the delimiter. With a blank as the delimiter the question has no
// meaning.
bool first_line_skips_space(std::string_view line, char delim) {
    std::size_t n = 0;
    std::size_t with_space = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == delim) {
            ++n;
            if (i + 1 < line.size() && line[i + 1] == ' ') {
                ++with_space;
            }
        }
    }
    return n > 0 && n == with_space && delim != ' ';
}

} // namespace

CsvDialect CsvSniffer::sniff(std::string_view sample, std::optional<char> delimiter) {
    const QuoteGuess q = guess_quote(sample, delimiter);
    CsvDialect d;
    d.quotechar = q.quote != 0 ? q.quote : '"';
    d.doublequote = q.doublequote;
    const auto lines = sample_lines(sample);
    if (delimiter) {
        d.delimiter = *delimiter;
        d.skipinitialspace = !lines.empty() && first_line_skips_space(lines.front(), *delimiter);
        return d;
    }
    if (q.delimiter) {
        d.delimiter = *q.delimiter;
        d.skipinitialspace = q.skipinitialspace;
        return d;
    }
    // A sample cut from a longer file ends inside a line; that line says nothing about counts.
    auto counted = lines;
    // A lone unfinished line is kept, as there is nothing else to count.
    if (counted.size() > 1 && sample.back() != '\n' && sample.back() != '\r') {
        counted.pop_back();
    }
    const auto delim = guess_delimiter(counted);
    if (!delim) {
        throw ValueError("Could not determine delimiter");
    }
    d.delimiter = *delim;
    // lines.front() exists here: guess_delimiter() gives no delimiter for an empty list.
    d.skipinitialspace = first_line_skips_space(lines.front(), *delim);
    return d;
}

bool CsvSniffer::has_header(std::string_view sample, const CsvDialect& dialect) {
    CsvRowReader reader(sample, dialect);
    std::vector<std::string> header;
    // Outside the try block below, so a ValueError in the first row reaches the caller.
    if (!reader.next(header)) {
        return false;
    }
    const std::size_t columns = header.size();
    // Per column: the kind of its values below the first row, -1 = number, n >= 0 = text of
    // length n; a column whose kind changes is left out of the vote.
    std::vector<std::optional<long>> kinds(columns);
    std::vector<bool> dropped(columns, false);
    std::vector<std::string> row;
    int checked = 0;
    // Rows beyond the sample's end may be cut short; they are skipped by the length test.
    while (checked <= 20) {
        try {
            if (!reader.next(row)) {
                break;
            }
        } catch (const ValueError&) {
            break; // the sample may end inside a quoted field
        }
        ++checked;
        if (row.size() != columns) {
            continue;
        }
        for (std::size_t c = 0; c < columns; ++c) {
            if (dropped[c]) {
                continue;
            }
            // A text's length is never negative, so -1 cannot be mistaken for one.
            const long kind = is_number(row[c]) ? -1 : static_cast<long>(row[c].size());
            if (!kinds[c]) {
                kinds[c] = kind;
            } else if (*kinds[c] != kind) {
                dropped[c] = true;
            }
        }
    }
    // Each steady column votes once. Numbers under the name "time" give +1, numbers under a number
    // -1; texts of length 3 give +1 under a first field of another length, -1 under one of length
    // 3. A tie means no header.
    int votes = 0;
    for (std::size_t c = 0; c < columns; ++c) {
        if (dropped[c] || !kinds[c]) {
            continue;
        }
        if (*kinds[c] >= 0) {
            votes += static_cast<long>(header[c].size()) != *kinds[c] ? 1 : -1;
        } else {
            votes += is_number(header[c]) ? -1 : 1;
        }
    }
    return votes > 0;
}

} // namespace orv::formats
