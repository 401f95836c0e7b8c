#pragma once
// A file whose signals are shown before it is read to its end, where what is read later can
// change which signals the file has: a text table whose column taken for time turns out uneven,
// or whose column taken for binary holds other values further on. The container holding the
// file's signals keeps it (SignalContainer::loading_file()) until it is read to its end and its
// signals are final; whoever shows the signals puts signals_now() in their place whenever
// version() moved on.

#include <cstdint>
#include <string>

namespace orv::model {

class SignalContainer;

class LoadingFile {
public:
    virtual ~LoadingFile() = default;

    // Changes whenever the signals the file gives change.
    virtual std::uint64_t version() const = 0;
    // Whether the file is read to its end (its signals are then final).
    virtual bool complete() const = 0;
    // Reads the rest, telling PendingSamples' wait observer how far it is.
    virtual void finish() = 0;
    // The file's signals and period as they now are: every signal given before that is still
    // right, and new ones (their data to come, or there) in the places of the others.
    virtual SignalContainer signals_now() = 0;
    // The file, for messages.
    virtual std::string describe() const = 0;
};

} // namespace orv::model
