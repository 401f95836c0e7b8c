#pragma once
// What the application asks of the operating system and the desktop.

#include <QString>

namespace orv {

// True when the process runs as the packaged, installed program; false for a development run.
// A packaged build is one configured with -DORV_PACKAGED=ON (the packaging scripts do this);
// every other build, including `make run`, is a development run.
bool is_frozen();

// Opens a file, a folder or a web address with the desktop's default application and waits
// for the opener to return. The path is handed to the opener as one argument, never through a
// shell. Failures are not reported to the user (they are logged at DEBUG level).
void openfile_system(const QString& path);

} // namespace orv
