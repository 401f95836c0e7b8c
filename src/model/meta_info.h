#pragma once
// What the user sees about a signal besides its data: name, note, unit, colours, line style,
// origin, annotations, local markers and the tool tip.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/marker.h"

namespace orv::model {

// A colour as red, green, blue and alpha components, 0-255 each.
struct Color {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 255;

    friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color COLOR_DARKRED{220, 50, 50};
inline constexpr Color COLOR_BLACK{10, 25, 10};
inline constexpr Color COLOR_WHITE{255, 255, 255};
inline constexpr Color COLOR_DARKBLUE{10, 10, 200};
inline constexpr Color COLOR_LIGHTGRAY{245, 245, 245};

// A text drawn inside a signal's graph: starts at x_offset milliseconds, at y_offset percent of
// the row height (0 at the bottom, 100 at the top); the text may hold line breaks.
struct MyAnn {
    double x_offset = 0.0;
    double y_offset = 0.0;
    std::string text;

    friend bool operator==(const MyAnn&, const MyAnn&) = default;
};

// A free-form object attached to the metadata by extensions (a simulation model, information
// about the signal's source). The model only shows it as text.
class InfoValue {
public:
    virtual ~InfoValue() = default;
    // The object's text form.
    virtual std::string text() const = 0;
    // A readable multi-line form (indent 4, sorted keys, one line when it fits 80 columns).
    virtual std::string pretty_text() const { return text(); }
};

// An InfoValue that is just a text.
class TextInfoValue : public InfoValue {
public:
    explicit TextInfoValue(std::string text)
        : text_(std::move(text)) {}
    std::string text() const override { return text_; }

private:
    std::string text_;
};

// Where a signal was read from; every field may be absent.
struct Origin {
    std::optional<std::string> filename;
    std::optional<std::string> filetype;
    std::optional<std::int64_t> column;

    friend bool operator==(const Origin&, const Origin&) = default;
};

class MetaInfo;
using ToolTipFunction = std::function<std::string(const MetaInfo&)>;

// The default tool tip: the name, and when the note is not empty a line break and the note.
std::string ToolTip(const MetaInfo& info);

class MetaInfo {
public:
    // The default colours follow the owning signal's kind: black on white for analog signals,
    // dark blue for binary ones, dark red on light grey for status signals.
    MetaInfo(bool parent_isdigital, bool parent_isstatus);

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    const std::string& note() const { return note_; }
    void set_note(std::string note) { note_ = std::move(note); }

    // An absent unit reads as "".
    std::string unit() const { return unit_.value_or(""); }
    bool has_unit() const { return unit_.has_value(); }
    void set_unit(std::string unit) { unit_ = std::move(unit); }

    Color sig_name_color{255, 255, 255};
    Color sig_name_font_color{0, 0, 0};
    Color sig_bg_color = COLOR_WHITE;
    bool straight_edges = true;
    int height = 2;
    int line_thick = 2;

    const Color& sig_color() const { return sig_color_; }
    // An absent colour is ignored (the colour stays).
    void set_sig_color(std::optional<Color> color);

    // The annotations are shared records: whoever holds one (a script) changes the signal's
    // own annotation.
    void add_annotation(MyAnn ann) {
        annotations_.push_back(std::make_shared<MyAnn>(std::move(ann)));
    }
    void add_annotation(std::shared_ptr<MyAnn> ann);
    const std::vector<std::shared_ptr<MyAnn>>& annotations() const { return annotations_; }
    std::vector<std::shared_ptr<MyAnn>>& annotations() { return annotations_; }

    void add_localcsigmarker(Marker marker) { local_markers_.push_back(std::move(marker)); }
    // The live list of this signal's own markers.
    std::vector<Marker>& get_localcsigmarkers() { return local_markers_; }
    const std::vector<Marker>& get_localcsigmarkers() const { return local_markers_; }

    // Free-form information about the source of the signal, or none.
    std::shared_ptr<const InfoValue> sim_info() const { return sim_info_; }
    void set_sim_info(std::shared_ptr<const InfoValue> info) { sim_info_ = std::move(info); }

    // A simulation model attached by extensions; reading gives its text form ("None" when
    // absent).
    std::string model() const;
    std::shared_ptr<const InfoValue> model_object() const { return model_; }
    void set_model(std::shared_ptr<const InfoValue> model) { model_ = std::move(model); }

    // The signal's role: "input", "output", "internal", "flags", or none until set. Setting any
    // other text is a ValueError "unknow typ '<text>'".
    const std::optional<std::string>& type() const { return type_; }
    void set_type(std::string type);

    void set_origin(std::optional<std::string> filename, std::optional<std::string> filetype,
                    std::optional<std::int64_t> column = std::nullopt);
    // [filename, filetype, column].
    const Origin& get_origin() const { return origin_; }

    // The tool-tip function applied to this record.
    std::string tooltip() const;
    void set_tooltip(ToolTipFunction fn);

private:
    std::string name_;
    std::string note_;
    std::optional<std::string> unit_;
    Color sig_color_ = COLOR_BLACK;
    std::vector<std::shared_ptr<MyAnn>> annotations_;
    std::vector<Marker> local_markers_;
    std::shared_ptr<const InfoValue> sim_info_;
    std::shared_ptr<const InfoValue> model_;
    std::optional<std::string> type_;
    Origin origin_;
    ToolTipFunction tooltip_;
};

} // namespace orv::model
