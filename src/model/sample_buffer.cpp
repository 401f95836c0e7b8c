/*
 * Makes the sample blocks in one of two ways: storage is obtained here, from the heap or a
 * temporary file depending on size, or taken over from the caller. Either way the buffer holds a
 * bare pointer, a count and a type-erased keeper whose release frees the storage. The zero, fill
 * and copy factories get their storage from uninitialized(), so the size decision applies to them
 * too.
 */
#include "model/sample_buffer.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/mapped_memory.h"
#include "base/physical_memory.h"

namespace orv::model {

SampleBuffer::SampleBuffer(Token, double* data, std::size_t n, std::shared_ptr<void> keeper)
    : data_(data)
    , size_(n)
    , keeper_(std::move(keeper)) {}

SampleBuffer::~SampleBuffer() = default;

namespace {

// Storage too large for the memory budget lives in a temporary file the system pages.
bool goes_to_file(std::size_t n) {
    // Dividing the threshold instead of multiplying n avoids overflow for a huge n. With a
    // threshold of 1000 bytes, 125 samples stay on the heap and 126 go to a file.
    return n > large_buffer_threshold() / sizeof(double);
}

} // namespace

std::shared_ptr<SampleBuffer> SampleBuffer::uninitialized(std::size_t n) {
    if (goes_to_file(n)) {
        auto memory = MappedMemory::temporary(n * sizeof(double));
        auto* p = static_cast<double*>(memory->data());
        return mapped(p, n, std::move(memory));
    }
    // The product is taken in double, so a huge n cannot wrap to a small size.
    require_memory(double(n) * sizeof(double), fmt::format("{} samples", n));
    // Default-initialised doubles: no zero fill. Large blocks come straight from the system as
    // untouched pages, so the reader's fill is the first and only write.
    std::shared_ptr<double[]> storage(new double[n]);
    double* p = storage.get();
    return std::make_shared<SampleBuffer>(Token{}, p, n, std::move(storage));
}

std::shared_ptr<SampleBuffer> SampleBuffer::zeros(std::size_t n) {
    if (goes_to_file(n)) {
        return uninitialized(n); // a new temporary file reads as zeros
    }
    return filled(n, 0.0);
}

std::shared_ptr<SampleBuffer> SampleBuffer::filled(std::size_t n, double value) {
    auto buf = uninitialized(n);
    // Writes every sample, even in a temporary file, which is why zeros() avoids this path for
    // large sizes.
    std::fill_n(buf->data(), n, value);
    return buf;
}

std::shared_ptr<SampleBuffer> SampleBuffer::copy_of(std::span<const double> samples) {
    auto buf = uninitialized(samples.size());
    std::copy(samples.begin(), samples.end(), buf->data());
    return buf;
}

std::shared_ptr<SampleBuffer> SampleBuffer::from_vector(std::vector<double>&& samples) {
    auto owner = std::make_shared<std::vector<double>>(std::move(samples));
    // Read only after the move into owner: the pointer must be that of the vector that lives on as
    // keeper.
    double* p = owner->data();
    const std::size_t n = owner->size();
    return std::make_shared<SampleBuffer>(Token{}, p, n, std::move(owner));
}

std::shared_ptr<SampleBuffer> SampleBuffer::adopt(double* data, std::size_t n,
                                                  std::shared_ptr<void> keeper) {
    auto buf = std::make_shared<SampleBuffer>(Token{}, data, n, std::move(keeper));
    buf->adopted_ = true;
    return buf;
}

std::shared_ptr<SampleBuffer> SampleBuffer::kept_by(double* data, std::size_t n,
                                                    std::shared_ptr<void> keeper) {
    return std::make_shared<SampleBuffer>(Token{}, data, n, std::move(keeper));
}

std::shared_ptr<SampleBuffer> SampleBuffer::mapped(double* data, std::size_t n,
                                                   std::shared_ptr<const MappedMemory> memory) {
    // Taken before memory is moved from; it stays valid because keeper_ shares ownership of the
    // mapping.
    const MappedMemory* m = memory.get();
    // The cast is needed because shared_ptr<void> cannot hold a pointer to const.
    auto buf = kept_by(data, n, std::const_pointer_cast<MappedMemory>(std::move(memory)));
    buf->mapping_ = m;
    return buf;
}

} // namespace orv::model
