/*
 * Implements the parts of a signal's display record that need a check or a choice: default colours
 * by signal kind, validated annotations and types, and the tool tip. The tool tip is worked out
 * from the current fields at each call, so later changes to name or note show up in it.
 */
#include "model/meta_info.h"

#include <array>

#include "base/errors.h"

namespace orv::model {

std::string ToolTip(const MetaInfo& info) {
    if (info.note().empty()) {
        return info.name();
    }
    return info.name() + "\n" + info.note();
}

MetaInfo::MetaInfo(bool parent_isdigital, bool parent_isstatus) {
    // An analog signal matches neither test and keeps the defaults set in the class.
    if (parent_isdigital) {
        sig_color_ = COLOR_DARKBLUE;
    }
    // The status test comes last: a binary status signal is dark red on light grey.
    if (parent_isstatus) {
        sig_color_ = COLOR_DARKRED;
        sig_bg_color = COLOR_LIGHTGRAY;
    }
}

void MetaInfo::set_sig_color(std::optional<Color> color) {
    if (color) {
        sig_color_ = *color;
    }
}

void MetaInfo::add_annotation(std::shared_ptr<MyAnn> ann) {
    if (!ann) {
        throw TypeError("an annotation must be a MyAnn, not None");
    }
    annotations_.push_back(std::move(ann));
}

std::string MetaInfo::model() const {
    return model_ ? model_->text() : "None";
}

void MetaInfo::set_type(std::string type) {
    static constexpr std::array<std::string_view, 4> kinds{"input", "output", "internal", "flags"};
    bool known = false;
    for (auto k : kinds) {
        known = known || k == type;
    }
    // The test is case-sensitive and comes before the assignment, so a refused text leaves the
    // previous type in place.
    if (!known) {
        throw ValueError("unknow typ '" + type + "'");
    }
    type_ = std::move(type);
}

void MetaInfo::set_origin(std::optional<std::string> filename, std::optional<std::string> filetype,
                          std::optional<std::int64_t> column) {
    // Replaces all three fields together; one passed as absent clears its earlier value.
    origin_ = Origin{std::move(filename), std::move(filetype), column};
}

std::string MetaInfo::tooltip() const {
    return tooltip_ ? tooltip_(*this) : ToolTip(*this);
}

void MetaInfo::set_tooltip(ToolTipFunction fn) {
    // An empty function brings the default tool tip back.
    tooltip_ = std::move(fn);
}

} // namespace orv::model
