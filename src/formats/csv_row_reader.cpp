/*
 * Walks the text byte by byte through a small state machine and hands out one row per call of
 * next(). The read position is kept between calls, so each call goes on where the last one
 * stopped. Within a call, fields grow in one scratch string; two local helpers finish a field and
 * append a byte, so that counting and the length limit each sit in one place.
 */
#include "formats/csv_row_reader.h"

#include "base/errors.h"

namespace orv::formats {

CsvRowReader::CsvRowReader(std::string_view text, CsvDialect dialect)
    : text_(text)
    , dialect_(dialect) {}

bool CsvRowReader::next(std::vector<std::string>& fields, std::size_t keep) {
    fields.clear();
    fields_read_ = 0;
    if (pos_ >= text_.size()) {
        return false;
    }
    enum class State { StartField, InField, InQuoted, QuoteInQuoted };
    State state = State::StartField;
    std::string field;
    bool any = false; // whether the row has a field at all (a blank line has none)
    const std::size_t n = text_.size();
    // Counted before the row is read, so that row_number() already names the failing row, from 1,
    // when next() throws.
    ++rows_;
    auto save = [&] {
        if (fields_read_ < keep) {
            fields.push_back(std::move(field));
        }
        ++fields_read_;
        // Needed in both cases: a moved-from string has an unspecified value, and a field past
        // keep was not moved at all.
        field.clear();
        any = true;
    };
    auto add = [&](char c) {
        if (field.size() >= field_limit) {
            throw ValueError("field larger than field limit (" + std::to_string(field_limit) + ")");
        }
        field.push_back(c);
    };
    while (pos_ < n) {
        const char c = text_[pos_++];
        if (c == '\0') {
            throw ValueError("line contains NUL");
        }
        const bool eol = c == '\n' || c == '\r';
        // Inside quotes a line end is data, so a quoted field can span lines.
        if (eol && state != State::InQuoted) {
            if (c == '\r' && pos_ < n && text_[pos_] == '\n') {
                ++pos_;
            }
            // A delimiter right before the line end leaves one more, empty field: "a," gives two
            // fields, a blank line none.
            if (state != State::StartField || any) {
                save();
            }
            terminated_ = true;
            return true;
        }
        switch (state) {
        case State::StartField:
            if (c == dialect_.quotechar) {
                state = State::InQuoted;
                any = true;
            } else if (c == dialect_.delimiter) {
                save();
            } else if (c == ' ' && dialect_.skipinitialspace) {
                any = true;
            } else {
                add(c);
                state = State::InField;
            }
            break;
        case State::InField:
            if (c == dialect_.delimiter) {
                save();
                state = State::StartField;
            } else {
                add(c);
            }
            break;
        case State::InQuoted:
            if (c == dialect_.quotechar) {
                state = State::QuoteInQuoted;
            } else {
                add(c);
            }
            break;
        case State::QuoteInQuoted:
            if (c == dialect_.quotechar && dialect_.doublequote) {
                add(c);
                state = State::InQuoted;
            } else if (c == dialect_.delimiter) {
                save();
                state = State::StartField;
            } else {
                // Text after the closing quote joins the field: "ab"c reads as abc.
                add(c);
                state = State::InField;
            }
            break;
        }
    }
    // End of text without a line end.
    if (state == State::InQuoted) {
        throw ValueError("unexpected end of data");
    }
    if (state != State::StartField || any) {
        save();
    }
    terminated_ = false;
    return true;
}

} // namespace orv::formats
