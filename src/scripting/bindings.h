#pragma once
// The parts of the `orvalis` module, each defined in its own source file.

#include <pybind11/pybind11.h>

namespace orv::scripting {

// SamplePeriod, TIME_UNITS, Marker, MyAnn, Cinfo, ExpectedResult and the colour constants.
void define_values(pybind11::module_& module);
// MetaInfo, the signals (AbstractSignal, Asig, Bsig) and the free functions on their data.
void define_signals(pybind11::module_& module);
// SignalContainer.
void define_container(pybind11::module_& module);
// FileManager, SignalFile and the readers and writers.
void define_formats(pybind11::module_& module);
// The primitives behind the live marker lists of containers and metadata.
void define_markers(pybind11::module_& module);
// The Python classes of lists that C++ objects own (`_TransitionList`, `_MarkerList`).
void define_live_lists(pybind11::module_& module);

// Which marker list of its owner a `_MarkerList` shows.
namespace marker_list {
inline constexpr int local = 0;   // MetaInfo.get_localcsigmarkers()
inline constexpr int file = 1;    // SignalContainer.get_stepsmarkers()
inline constexpr int session = 2; // SignalContainer.get_stepsmarkers2()
} // namespace marker_list

} // namespace orv::scripting
