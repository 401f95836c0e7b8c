#pragma once
// The part of the start sequence that needs the main window: build it, set the "Fusion"
// style, log the start, show the window (closing the splash), open the file named on the
// command line and show the version-change notice.

#include <chrono>

#include <QStringList>

class QSplashScreen;

namespace orv::app {

class Form;

// `arguments` are the program's (the program name first); only the first after it is opened.
// `splash` may be null. Returns the shown main window, kept in the list of main windows.
Form* start_main_window(const QStringList& arguments, QSplashScreen* splash,
                        std::chrono::system_clock::time_point started);

} // namespace orv::app
