#include "view/view_prompt.h"

#include "base/log.h"

namespace orv::view {

namespace {
ViewPromptHandlers& handlers() {
    static ViewPromptHandlers h;
    return h;
}
} // namespace

void set_view_prompt_handlers(ViewPromptHandlers h) {
    handlers() = std::move(h);
}

void show_warning(QWidget* parent, const QString& title, const QString& text) {
    if (handlers().warning) {
        handlers().warning(parent, title, text);
        return;
    }
    log::get("view")->error("no prompt service for the box {}: {}", title.toStdString(),
                            text.toStdString());
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    if (handlers().yes_no) {
        return handlers().yes_no(parent, title, text);
    }
    log::get("view")->error("no prompt service for the question {}: {}", title.toStdString(),
                            text.toStdString());
    return false;
}

} // namespace orv::view
