#pragma once
// Whether readers open long recordings before they have read them: the HDF5 reader leaves
// analog datasets of more than deferred_samples() samples in the file (compressed ones from four
// times as many) and the text readers (CSV, piscope) parse files of more than eight bytes per
// such sample while their signals are shown. None (the default): every reader reads its file
// to the end before it returns. The program sets it at start; tests and Python leave it unset.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orv::formats {

void set_deferred_samples(std::optional<std::size_t> above);
std::optional<std::size_t> deferred_samples();
// Whether a text file of `bytes` bytes opens before it is read.
bool defers_text_file(std::uint64_t bytes);

} // namespace orv::formats
