/*
 * Passes both boxes on to prompt(), and counts every answer other than Button::Yes as a refusal.
 */
#include "view/view_prompt.h"

#include "base/prompt.h"

namespace orv::view {

void show_warning(QWidget* parent, const QString& title, const QString& text) {
    prompt().warning(parent, title, text);
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    return prompt().question(parent, title, text) == Button::Yes;
}

} // namespace orv::view
