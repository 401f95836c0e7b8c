/*
 * Reads update records handed in as text, orders version strings, and decides which links count as
 * web links and how a link is written out. parse_update_record() measures the raw text before
 * yaml-cpp sees it, then copies the known keys into an UpdateRecord; failures come back as an
 * empty optional with a reason. The version functions cut both texts into runs and compare them
 * position by position. The link functions share one test for direction controls, so what
 * is_web_link() refuses for them, shown_link() spells out.
 */
#include "dialogs/update_record.h"

#include <algorithm>
#include <variant>
#include <vector>

#include <QUrl>
#include <yaml-cpp/yaml.h>

#include "base/product.h"

namespace orv::dialogs {

namespace {

// Flow collections nest by brackets; yaml-cpp reads them recursively, so a record may not
// nest deeper than this (a real record does not nest at all).
constexpr int max_flow_depth = 16;

// Works on raw characters, so brackets inside quoted text count too. A closing bracket at depth 0
// is ignored: "]][" gives 1, where a negative depth would hide the opening one.
int flow_depth(const std::string& text) {
    int depth = 0;
    int deepest = 0;
    for (const char c : text) {
        if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// A version as runs: a digit run is its value without leading zeros, a letter run its text.
struct Run {
    bool digits;
    QString text;
};

// A run ends when the kind of character changes, and separators only end runs: "v1.02b" becomes
// "v", 1, 2, "b".
std::vector<Run> runs_of(const QString& version) {
    std::vector<Run> runs;
    QString current;
    int kind = 0; // 0 none, 1 digits, 2 letters
    const auto flush = [&] {
        if (kind == 1) {
            // Leaves at least one digit, so "000" becomes "0". compare_versions() relies on the
            // zeros being gone when it compares lengths.
            while (current.size() > 1 && current.front() == QLatin1Char('0')) {
                current.remove(0, 1);
            }
        }
        if (kind != 0) {
            runs.push_back({kind == 1, current});
        }
        current.clear();
        kind = 0;
    };
    for (const QChar c : version) {
        // Only ASCII digits form digit runs, while isLetter() takes letters of any script.
        const int k = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? 1 : c.isLetter() ? 2 : 0;
        if (k != kind) {
            flush();
        }
        if (k != 0) {
            current.append(c);
            kind = k;
        }
    }
    // No change of kind follows the last run, so it has to be stored here.
    flush();
    return runs;
}

// Rank of a position: letters 0, the end 1, digits 2.
int rank(const std::vector<Run>& runs, std::size_t i) {
    if (i >= runs.size()) {
        return 1;
    }
    return runs[i].digits ? 2 : 0;
}

// QString::compare() promises only the sign of its result; this reduces it to -1, 0 or 1.
int sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

std::optional<UpdateRecord> parse_update_record(const std::string& text, std::string* error) {
    const auto fail = [error](const std::string& why) -> std::optional<UpdateRecord> {
        if (error != nullptr) {
            *error = why;
        }
        return std::nullopt;
    };
    if (text.size() > static_cast<std::size_t>(max_record_bytes)) {
        return fail("update record longer than " + std::to_string(max_record_bytes) + " bytes");
    }
    // Has to come before YAML::Load(): running out of stack in a deep recursion is not an
    // exception that the handlers below could catch.
    if (flow_depth(text) > max_flow_depth) {
        return fail("update record nested too deeply");
    }
    YAML::Node root;
    try {
        root = YAML::Load(text);
    } catch (const std::exception& e) {
        return fail(std::string("update record does not parse: ") + e.what());
    } catch (...) {
        return fail("update record does not parse");
    }
    // Empty text ends here as well, since it loads as a null node.
    if (!root.IsMap()) {
        return fail("update record is not a mapping");
    }
    UpdateRecord record;
    // Set before the loop, so the default stays only if the key is absent; a "link" without a
    // value replaces it with empty text.
    record.link = default_download_link();
    try {
        for (const auto& item : root) {
            // Applies to unknown keys too: one nested value refuses the whole record, even under a
            // key that is not used. A null value is allowed and reads as empty text.
            if (!item.first.IsScalar() || !(item.second.IsScalar() || item.second.IsNull())) {
                return fail("update record holds more than scalars");
            }
            const std::string key = item.first.Scalar();
            const QString value =
                item.second.IsNull() ? QString() : QString::fromStdString(item.second.Scalar());
            if (key == "new") {
                record.new_version = value.trimmed();
            } else if (key == "now") {
                record.now = value.trimmed();
            } else if (key == "changelog") {
                // Not trimmed, unlike the other values, so the log keeps its own spacing and line
                // breaks.
                record.changelog = value;
            } else if (key == "link") {
                record.link = value.trimmed();
            }
        }
    } catch (const std::exception& e) {
        return fail(std::string("update record does not read: ") + e.what());
    }
    return record;
}

int compare_versions(const QString& a, const QString& b) {
    const std::vector<Run> ra = runs_of(a);
    const std::vector<Run> rb = runs_of(b);
    // Needs no bound: once one version has ended, either the ranks differ or both have ended. For
    // "2.0rc1" against "2.0", position 2 has rank 0 against 1, so the result is -1.
    for (std::size_t i = 0;; ++i) {
        const int ka = rank(ra, i);
        const int kb = rank(rb, i);
        if (ka != kb) {
            return ka < kb ? -1 : 1;
        }
        if (ka == 1) {
            return 0; // both ended
        }
        const QString& ta = ra[i].text;
        const QString& tb = rb[i].text;
        // Comparing lengths first avoids converting to an integer, so a run of any length cannot
        // overflow: "10" beats "9" on size alone.
        if (ka == 2 && ta.size() != tb.size()) {
            return ta.size() < tb.size() ? -1 : 1; // more digits, larger value
        }
        // Digit runs of equal length sort as text just as they do by value. Letter runs are
        // case-sensitive, so "RC" comes before "rc".
        const int c = sign(QString::compare(ta, tb, Qt::CaseSensitive));
        if (c != 0) {
            return c;
        }
    }
}

bool is_newer_version(const QString& candidate, const QString& running) {
    const auto has_digits = [](const QString& v) {
        return std::any_of(v.begin(), v.end(),
                           [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    // Without this test an empty running version would make "1.0" look newer, as a digit run
    // outranks the end.
    if (!has_digits(candidate) || !has_digits(running)) {
        return false;
    }
    return compare_versions(candidate, running) > 0;
}

namespace {

// The characters that embed, override or isolate a direction, and the direction marks.
bool is_direction_control(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

bool has_direction_controls(const QString& text) {
    const auto codes = text.toUcs4();
    return std::any_of(codes.begin(), codes.end(),
                       [](uint c) { return is_direction_control(static_cast<char32_t>(c)); });
}

} // namespace

bool is_web_link(const QString& link) {
    if (has_direction_controls(link)) {
        return false;
    }
    // StrictMode makes QUrl reject malformed input instead of repairing it, so the text judged is
    // the text given.
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QString shown_link(const QString& link) {
    if (is_web_link(link)) {
        return QString::fromLatin1(QUrl(link, QUrl::StrictMode).toEncoded());
    }
    QString out;
    for (const uint c : link.toUcs4()) {
        if (is_direction_control(static_cast<char32_t>(c))) {
            // Padding to four digits turns 0x61C into "<U+061C>"; toUpper() is needed because
            // arg() writes hexadecimal letters in lower case.
            out += QStringLiteral("<U+%1>").arg(c, 4, 16, QLatin1Char('0')).toUpper();
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

QString default_download_link() {
    return QString::fromLatin1(product::web_address) + QStringLiteral("/download");
}

} // namespace orv::dialogs
