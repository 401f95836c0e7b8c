#pragma once
// Transitions that arrive after their binary signal is shown: a recording read in order from its
// start (a text file) while its signals are on screen. What is known at any time is every
// transition of the steps before known_until(); the rest comes as the reading goes on.
//
// Nothing here shows or waits: the owner (Bsig) reads the rest when a caller needs all of it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/transitions.h"

namespace orv::model {

class TransitionSource {
public:
    virtual ~TransitionSource() = default;

    // The transitions of the steps before known_until(), in order (valid until the next call
    // that reads more).
    virtual const Transitions& known() const = 0;
    virtual std::int64_t known_until() const = 0;
    // Whether the recording is read to its end (finish() then reads nothing more).
    virtual bool complete() const = 0;
    // The share read, 0 .. 1.
    virtual double fraction() const = 0;
    // Reads about `steps` more steps of the recording; true once it is complete.
    virtual bool advance(std::size_t steps) = 0;
    // Reads the rest (telling PendingSamples' wait observer how far it is) and gives every
    // transition. Fails with SignalError when the recording shows that its column is not
    // binary after all: the file then gives another signal in its place.
    virtual Transitions finish() = 0;
    // The file and the place in it, for messages.
    virtual std::string describe() const = 0;
};

} // namespace orv::model
