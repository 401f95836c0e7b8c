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
