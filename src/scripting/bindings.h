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
// The primitives behind the record lists of containers, signals and metadata.
void define_record_lists(pybind11::module_& module);
// The Python classes of lists that C++ objects own (`_TransitionList`, `_RecordList`).
void define_live_lists(pybind11::module_& module);
// Python's `logging` into the application's log outputs (python_logging.h).
void define_logging(pybind11::module_& module);

// Which list of its owner a `_RecordList` shows.
namespace record_list {
inline constexpr int local_markers = 0;    // MetaInfo.get_localcsigmarkers()
inline constexpr int file_markers = 1;     // SignalContainer.get_stepsmarkers()
inline constexpr int session_markers = 2;  // SignalContainer.get_stepsmarkers2()
inline constexpr int annotations = 3;      // MetaInfo.annotations
inline constexpr int expected_results = 4; // AbstractSignal.exp_obj
} // namespace record_list

} // namespace orv::scripting
