#pragma once
// QCustomPlot for a build with QT_NO_KEYWORDS. Its header declares signals and slots with Qt's
// keywords and loops with `foreach`, which QT_NO_KEYWORDS switches off, so they are mapped to
// Qt's macros for this include only. Include QCustomPlot only through this header.

#include <QtGlobal>

#pragma push_macro("signals")
#pragma push_macro("slots")
#pragma push_macro("foreach")
#undef signals
#undef slots
#undef foreach
#define signals Q_SIGNALS
#define slots Q_SLOTS
#define foreach Q_FOREACH
#include <qcustomplot.h>
#pragma pop_macro("foreach")
#pragma pop_macro("slots")
#pragma pop_macro("signals")
