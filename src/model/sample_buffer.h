#pragma once
// One contiguous, reference-counted block of double samples. An Asig holds its samples in one
// buffer; resizing makes a new buffer, so anyone still holding the old one (a numpy view, a
// painter) keeps valid memory.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace orv {
class MappedMemory;
}

namespace orv::model {

class SampleBuffer {
public:
    // n samples, NOT initialised: for readers that fill every sample themselves (touching the
    // memory once instead of zero-filling it first).
    static std::shared_ptr<SampleBuffer> uninitialized(std::size_t n);
    // n zeros.
    static std::shared_ptr<SampleBuffer> zeros(std::size_t n);
    // n copies of a value.
    static std::shared_ptr<SampleBuffer> filled(std::size_t n, double value);
    // A copy of the given samples.
    static std::shared_ptr<SampleBuffer> copy_of(std::span<const double> samples);
    // Takes the vector's storage over without copying.
    static std::shared_ptr<SampleBuffer> from_vector(std::vector<double>&& samples);
    // Samples owned by someone else (e.g. a numpy array): `keeper` keeps them alive for as long
    // as this buffer lives.
    static std::shared_ptr<SampleBuffer> adopt(double* data, std::size_t n,
                                               std::shared_ptr<void> keeper);
    // Samples in storage that `keeper` provides and keeps alive (a mapping of a file): unlike
    // adopt(), the samples are this buffer's alone, nobody else writes them.
    static std::shared_ptr<SampleBuffer> kept_by(double* data, std::size_t n,
                                                 std::shared_ptr<void> keeper);
    // The same for samples in a mapping (base/mapped_memory.h), which is kept with them and
    // tells their state: a mapped file that changed under the program, a sparse temporary file
    // whose space is not reserved yet.
    static std::shared_ptr<SampleBuffer> mapped(double* data, std::size_t n,
                                                std::shared_ptr<const MappedMemory> memory);

    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;
    ~SampleBuffer();

    double* data() { return data_; }
    const double* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::span<double> span() { return {data_, size_}; }
    std::span<const double> span() const { return {data_, size_}; }
    // Made by adopt(): the samples belong to someone else, who may still write them.
    bool adopted() const { return adopted_; }
    // The mapping that holds the samples when made by mapped(), else null.
    const MappedMemory* mapping() const { return mapping_; }

private:
    struct Token {};

public:
    // Use the factories above.
    SampleBuffer(Token, double* data, std::size_t n, std::shared_ptr<void> keeper);

private:
    double* data_;
    std::size_t size_;
    std::shared_ptr<void> keeper_;
    bool adopted_ = false;
    const MappedMemory* mapping_ = nullptr; // kept alive by keeper_
};

using SampleBufferPtr = std::shared_ptr<SampleBuffer>;

} // namespace orv::model
