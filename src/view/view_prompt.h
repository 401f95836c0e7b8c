#pragma once
// The two kinds of box the view shows: a warning and a Yes/No question. They go through the
// application's prompt service, so tests answer them without blocking.

#include <QString>

class QWidget;

namespace orv::view {

void show_warning(QWidget* parent, const QString& title, const QString& text);
// True when the answer is Yes.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);

} // namespace orv::view

#include <functional>

namespace orv::view {

// Until the application's prompt service is available the boxes go to these handlers; without
// handlers a warning is logged and a question answered No.
struct ViewPromptHandlers {
    std::function<void(QWidget*, const QString&, const QString&)> warning;
    std::function<bool(QWidget*, const QString&, const QString&)> yes_no;
};
void set_view_prompt_handlers(ViewPromptHandlers handlers);

} // namespace orv::view
