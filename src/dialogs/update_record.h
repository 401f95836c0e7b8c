#pragma once
// Update records: a short YAML text (JSON text too) naming the newest version, the running
// one, a change log and a download link. A record comes from outside the program, so it is
// read defensively: at most max_record_bytes, only a mapping whose keys and values are all
// scalars, every parse error caught. Nothing in the program fetches records; they are handed
// to the main window's sw_update(text).

#include <optional>
#include <string>

#include <QString>

namespace orv::dialogs {

inline constexpr int max_record_bytes = 64 * 1024;

struct UpdateRecord {
    QString new_version; // "new"; empty: no update
    QString now;         // "now"; empty when absent
    QString changelog;   // "changelog"
    QString link;        // "link"; the product's download page when absent
};

// The record, or nothing (with the reason in `error`) for a text that is too long, does not
// parse, is not a mapping, or holds anything but scalars.
std::optional<UpdateRecord> parse_update_record(const std::string& text, std::string* error = {});

// The version order: each text is split into runs of digits, compared by value (so 1.10.0 is
// above 1.9.0, leading zeros do not count), and runs of letters, compared as text; everything
// else separates runs. At one position a digit run is above a letter run, and the end of a
// version lies between the two: 1.0a < 1.0 < 1.0.1. Returns -1, 0 or 1.
int compare_versions(const QString& a, const QString& b);

// Whether `candidate` is newer than `running`; false when in doubt (either has no digits).
bool is_newer_version(const QString& candidate, const QString& running);

// Whether a link may be opened: an http or https address with a host and without characters
// that turn the direction of the text around them (which can make a link read as another).
bool is_web_link(const QString& link);

// A link as it is shown and opened: a web link with its host in ASCII (punycode) and the rest
// percent-encoded, so that letters of another script cannot pass for a known address; any other
// text as written, with each direction control shown as its code ("<U+202E>").
QString shown_link(const QString& link);

// The product's download page.
QString default_download_link();

} // namespace orv::dialogs
