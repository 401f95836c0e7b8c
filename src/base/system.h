#pragma once
// What the application asks of the operating system and the desktop.

#include <QString>

namespace orv {

// True when the process runs as the packaged, installed program; false for a development run.
// A packaged build is one configured with -DORV_PACKAGED=ON (the packaging scripts do this);
// every other build, including `make run`, is a development run.
bool is_frozen();

// Opens a file, a folder or a web address with the desktop's default application. Returns at
// once: the opener runs on its own (outside a desktop environment it lasts as long as the
// viewer it starts) and is never waited for. The path is handed to the opener as one
// argument, never through a shell. When the opener cannot be started or reports that no
// program could open the path, a warning box (through the prompt service) says so once the
// opener has ended; the event loop must run for that.
void openfile_system(const QString& path);

} // namespace orv
