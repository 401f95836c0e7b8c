#pragma once
// A thin RAII layer over the HDF5 C library: files, groups, datasets, attributes and dataset
// creation properties. Every identifier is closed by its owner; every failure becomes an
// exception (KeyError for a missing object or attribute, OSError for everything else) whose
// text names the operation and the library's own reason.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <hdf5.h>

namespace orv::formats::h5 {

// Owns one identifier and closes it with the function that matches its kind.
class Id {
public:
    using Closer = herr_t (*)(hid_t);
    Id() = default;
    Id(hid_t id, Closer closer)
        : id_(id)
        , closer_(closer) {}
    ~Id() { reset(); }
    Id(Id&& other) noexcept
        : id_(other.id_)
        , closer_(other.closer_) {
        other.id_ = H5I_INVALID_HID;
    }
    Id& operator=(Id&& other) noexcept;
    Id(const Id&) = delete;
    Id& operator=(const Id&) = delete;

    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }
    void reset();
    // Gives up ownership without closing.
    hid_t release() {
        const hid_t id = id_;
        id_ = H5I_INVALID_HID;
        return id;
    }

private:
    hid_t id_ = H5I_INVALID_HID;
    Closer closer_ = nullptr;
};

// What a string attribute holds and how it is stored.
struct StringValue {
    std::string text;
    bool variable_length = false;
    bool utf8 = false; // character set UTF-8 (else ASCII: a byte string)
};

// Kind of a stored number.
enum class NumberKind { Integer, Float, Other };

// Dataset creation options: gzip level 0..9 or none (stored contiguously).
struct DatasetOptions {
    std::optional<int> gzip_level;
    bool operator==(const DatasetOptions&) const = default;
};

// An object that carries attributes (file root, group, dataset).
class Object {
public:
    hid_t id() const { return id_.get(); }

    bool has_attribute(const std::string& name) const;
    void set_bytes_attribute(const std::string& name, std::string_view bytes);
    void set_utf8_attribute(const std::string& name, std::string_view text);
    void set_bool_attribute(const std::string& name, bool value);
    void set_int_attribute(const std::string& name, std::int64_t value);
    void set_double_attribute(const std::string& name, double value);

    StringValue string_attribute(const std::string& name) const;
    // Booleans stored as the usual 8-bit enumeration, or any integer (non-zero is true).
    bool bool_attribute(const std::string& name) const;
    // Any integer width; a float attribute fails.
    std::int64_t int_attribute(const std::string& name) const;
    // Integer or floating-point attribute, as double.
    double number_attribute(const std::string& name) const;
    NumberKind attribute_kind(const std::string& name) const;
    // A descriptor of its own (the caller closes it) for the file the object is in, when the
    // library reads that file through the system's default driver; none otherwise.
    std::optional<int> duplicate_file_descriptor() const;

protected:
    Object() = default;
    explicit Object(Id id)
        : id_(std::move(id)) {}
    Id open_attribute(const std::string& name) const;
    Id id_;
    std::string path_; // for messages
};

class Dataset : public Object {
public:
    int rank() const;
    std::vector<std::uint64_t> dims() const;
    NumberKind element_kind() const;
    // Bytes per stored element.
    std::size_t element_size() const;
    std::string path() const { return path_; }
    // Reads the whole dataset, converted to doubles, into out (exactly the element count).
    // Compressed datasets are inflated on every core; `tick` is then called on this thread about
    // every 50 ms (to keep a progress display alive).
    void read_doubles(double* out, std::size_t count, const std::function<void()>& tick = {}) const;
    // Reads some units of `length` values of a 1-D dataset, converted to doubles: unit u holds
    // values [u * length, (u + 1) * length) (the last one may be shorter) and goes to
    // out + u * length, `out` being storage for the whole dataset. Compressed units that are
    // whole chunks are inflated on every core, and given to `to_storage` (first value, values;
    // called on worker threads) instead when there is one; others are read through the library
    // into out, or, when `out` is null, into memory of their own for `to_storage` (storage that
    // must only be written through its file).
    using UnitSink = std::function<void(std::size_t first, std::span<const double> values)>;
    void read_units(std::span<const std::size_t> units, std::size_t length, double* out,
                    const UnitSink& to_storage = {}) const;
    // The chunk length of a chunked 1-D dataset; none when it is not chunked.
    std::optional<std::size_t> chunk_length() const;
    // The chunk shape of a chunked dataset of any rank; none when it is not chunked.
    std::optional<std::vector<std::uint64_t>> chunk_shape() const;
    // Whether the file stores every value: false when some or all of them were never written
    // and reading would give the fill value instead (storage not allocated).
    bool all_values_stored() const;
    // Whether some value of [first, first + count) of a 1-D dataset lies in written storage;
    // the others read as the fill value.
    bool written(std::uint64_t first, std::uint64_t count) const;
    // Whether values never written read as 0.0 (the fill value is zero, or there is none).
    bool unwritten_read_as_zero() const;
    // Reads the whole dataset, converted to 64-bit integers.
    void read_int64(std::int64_t* out, std::size_t count) const;
    // Reads the rows [first, first + rows) of the first dimension, every value of each row in
    // order, converted to doubles or to 64-bit integers.
    void read_rows(std::uint64_t first, std::uint64_t rows, double* out) const;
    void read_rows(std::uint64_t first, std::uint64_t rows, std::int64_t* out) const;
    // The dataset's gzip level, if it is stored with the deflate filter.
    std::optional<int> gzip_level() const;
    // Where the dataset's values start in its file, when they can be used from the file as they
    // are: stored in one contiguous, unfiltered block inside the file (not external), as
    // little-endian 64-bit floats (this platform's doubles), every value written and the start
    // aligned for doubles. None otherwise.
    std::optional<std::uint64_t> contiguous_double_offset() const;
    // The same for unsigned 8-bit integers.
    std::optional<std::uint64_t> contiguous_uint8_offset() const;

private:
    friend class Group;
    Dataset(Id id, std::string path);
    std::size_t element_count() const;
    void read_rows_as(hid_t memory_type, std::uint64_t first, std::uint64_t rows, void* out) const;
    std::optional<std::uint64_t> contiguous_offset(hid_t file_type, std::size_t size) const;
};

class Group : public Object {
public:
    Group create_group(const std::string& name);
    Group open_group(const std::string& name) const;
    bool has_member(const std::string& name) const;
    // The member names, ascending by name.
    std::vector<std::string> member_names() const;
    Dataset open_dataset(const std::string& name) const;
    // A 1-D dataset of 64-bit floats holding data, with the given storage options.
    Dataset write_doubles(const std::string& name, const double* data, std::size_t count,
                          const DatasetOptions& options);
    // A 2-D dataset of rows x cols 64-bit integers, or floats, stored contiguously.
    Dataset write_int64_matrix(const std::string& name, const std::int64_t* data, std::size_t rows,
                               std::size_t cols);
    Dataset write_double_matrix(const std::string& name, const double* data, std::size_t rows,
                                std::size_t cols);
    // A 1-D dataset of unsigned 8-bit integers, stored contiguously.
    Dataset write_uint8s(const std::string& name, const std::uint8_t* data, std::size_t count);

protected:
    Group() = default;
    Group(Id id, std::string path);
};

class File : public Group {
public:
    // Creates (truncating) a file.
    static File create(const std::string& path);
    static File open_read_only(const std::string& path);
    // Flushes and closes; a failure is an error (the destructor closes quietly).
    void close();
    // Asks the system to start writing what was written so far to the disk, without waiting for
    // it, so a later sync waits less (Linux; a no-op elsewhere and for other file drivers).
    void start_writeback();
    // Hands everything written so far to the system and waits until its data is on the disk; a
    // failure is an error. For other file drivers only the hand-over.
    void sync_data();

private:
    File(Id id, std::string path);
    // The system's descriptor of the file when the default driver writes it.
    std::optional<int> system_descriptor() const;
};

// Whether the library can compress with gzip.
bool gzip_available();

} // namespace orv::formats::h5
