#pragma once
// QScintilla for a build with QT_NO_KEYWORDS. Its headers declare signals and slots with Qt's
// keywords, which QT_NO_KEYWORDS switches off, so they are mapped to Qt's macros for this
// include only. Include QScintilla only through this header.

#include <QtGlobal>

#pragma push_macro("signals")
#pragma push_macro("slots")
#undef signals
#undef slots
#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <Qsci/qscilexerpython.h>
#include <Qsci/qsciscintilla.h>
#pragma pop_macro("slots")
#pragma pop_macro("signals")
