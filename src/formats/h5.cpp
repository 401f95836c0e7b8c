/*
 * Wraps the HDF5 C library in classes that own their identifiers and turn its error returns into
 * exceptions. A File, Group or Dataset holds an Id, which pairs an identifier with the call that
 * closes it, and a path for messages; groups create and open the objects below them. Failing calls
 * go through check, check_status or raise, which read the library's error stack, while several
 * methods that answer with none or false clear it instead. Attributes and datasets are read as
 * numbers only after number_kind has accepted the stored type. Reads of gzip-compressed doubles
 * try the functions of h5_chunks.h first and otherwise use the library.
 */
#include "formats/h5.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "base/errors.h"
#include "formats/h5_chunks.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace orv::formats::h5 {

namespace {

// The library prints its error stack to stderr by default; we report errors ourselves.
void silence_library() {
    // The static initializer runs the call once, however many files are opened. File::create and
    // File::open_read_only call this before their first library call.
    static const bool done = [] {
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        return true;
    }();
    (void)done;
}

// What collect() gathers during one walk over the error stack: the last description seen and
// whether any record reported a missing object.
struct StackInfo {
    std::string innermost;
    bool not_found = false;
};

// Called by the library (C): nothing may be thrown through it, so a failure to copy the text
// only ends the walk.
herr_t collect(unsigned /*n*/, const H5E_error2_t* err, void* data) noexcept {
    auto* info = static_cast<StackInfo*>(data);
    if (err->desc != nullptr && *err->desc != '\0') {
        try {
            // The walk in raise() runs from the API function down to where the error began, so
            // each description replaces the one before and the deepest remains.
            info->innermost = err->desc;
        } catch (...) {
            return -1;
        }
    }
    // Once set, the flag stays set: one record about a missing object anywhere in the stack is
    // enough for a KeyError. The text is searched as well, for records that carry another error
    // number.
    if (err->min_num == H5E_NOTFOUND ||
        (err->desc != nullptr && std::strstr(err->desc, "doesn't exist") != nullptr)) {
        info->not_found = true;
    }
    // Zero tells the library to go on to the next record; a negative value ends the walk.
    return 0;
}

// Turns the library's current error stack into one of our errors: "<what> (<reason>)".
[[noreturn]] void raise(const std::string& what) {
    StackInfo info;
    // The stack has to be walked before it is cleared, and raise() has to follow the failing call
    // directly, because later library calls may replace the records.
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, collect, &info);
    H5Eclear2(H5E_DEFAULT);
    const std::string text = info.innermost.empty() ? what : what + " (" + info.innermost + ")";
    // Callers can tell a missing object (KeyError) from other failures of the library (OSError) by
    // the type of the exception.
    if (info.not_found) {
        throw KeyError(text);
    }
    throw OSError(text);
}

// Returns the identifier unchanged, so that a library call can be wrapped in place while
// constructing an Id. Negative identifiers are the library's way to report failure.
hid_t check(hid_t id, const std::string& what) {
    if (id < 0) {
        raise(what);
    }
    return id;
}

// The system's descriptor of an open file when the default driver reads and writes it.
std::optional<int> sec2_descriptor(hid_t file) {
    const Id fapl(H5Fget_access_plist(file), H5Pclose);
    int* fd = nullptr;
    // The handle is asked for only when the driver is sec2, since other drivers may hand out
    // something that is not a pointer to a descriptor.
    if (!fapl.valid() || H5Pget_driver(fapl.get()) != H5FD_SEC2 ||
        H5Fget_vfd_handle(file, H5P_DEFAULT, reinterpret_cast<void**>(&fd)) < 0 || fd == nullptr) {
        H5Eclear2(H5E_DEFAULT);
        return std::nullopt;
    }
    // The number is copied, but the descriptor still belongs to the library's file: callers must
    // not close it, and it is good only while that file is open.
    return *fd;
}

void check_status(herr_t status, const std::string& what) {
    if (status < 0) {
        raise(what);
    }
}

// Takes ownership of a type identifier that has to be closed. Predefined types such as H5T_C_S1
// must be copied with H5Tcopy first, as they can be neither changed nor closed.
Id make_type(hid_t id, const std::string& what) {
    return Id(check(id, what), H5Tclose);
}

Id scalar_space() {
    return Id(check(H5Screate(H5S_SCALAR), "Unable to create dataspace"), H5Sclose);
}

// Builds the path shown in messages: "/" and "a" give "/a", "/a" and "b" give "/a/b". The library
// itself is called with the bare name, relative to the parent's identifier.
std::string join_path(const std::string& parent, const std::string& name) {
    if (parent.empty() || parent == "/") {
        return "/" + name;
    }
    return parent + "/" + name;
}

// Where the bits of an integer or float type lie outside its bytes, a text saying so: such a
// damaged type makes the library's conversions read bits beyond each value (wrong values, or
// reads past its buffers). None for a sound type.
std::optional<std::string> damaged_bits(hid_t type) {
    const std::size_t size = H5Tget_size(type);
    const std::size_t precision = H5Tget_precision(type);
    const int offset = H5Tget_offset(type);
    std::optional<std::string> damage;
    // A failed query gives 0 or a negative offset and so counts as damage. The sign is tested
    // before the cast, which would turn a negative offset into a huge number. For example, 32 bits
    // at offset 8 in a 4-byte type make 40 > 32, reported as "bits 8 to 39 of a 4-byte number".
    if (size == 0 || precision == 0 || offset < 0 ||
        precision + static_cast<std::size_t>(offset) > 8 * size) {
        damage =
            "bits " + std::to_string(offset) + " to " +
            std::to_string(static_cast<long long>(offset) + static_cast<long long>(precision) - 1) +
            " of a " + std::to_string(size) + "-byte number";
    } else if (H5Tget_class(type) == H5T_FLOAT) {
        std::size_t spos = 0, epos = 0, esize = 0, mpos = 0, msize = 0;
        // Sign, exponent and mantissa must lie within the precision, and the last two may not be
        // empty. An ordinary double passes: sign at bit 63, exponent ending at 52 + 11 = 63,
        // mantissa at 0 + 52, all within 64.
        if (H5Tget_fields(type, &spos, &epos, &esize, &mpos, &msize) < 0 || spos >= precision ||
            esize == 0 || epos + esize > precision || msize == 0 || mpos + msize > precision) {
            damage = "floating-point fields outside its " + std::to_string(precision) + " bits";
        }
    }
    H5Eclear2(H5E_DEFAULT);
    return damage;
}

// The kind of numbers a type holds; a damaged number type fails with a TypeError naming `what`.
NumberKind number_kind(hid_t type, const std::string& what) {
    const H5T_class_t cls = H5Tget_class(type);
    // Strings, enumerations and compound types end here as Other and are not tested for damage, so
    // bool_attribute() has to test the base type of an enumeration itself.
    if (cls != H5T_INTEGER && cls != H5T_FLOAT) {
        return NumberKind::Other;
    }
    if (const auto damage = damaged_bits(type)) {
        throw TypeError(what + " holds numbers of a damaged type (" + *damage + ")");
    }
    return cls == H5T_INTEGER ? NumberKind::Integer : NumberKind::Float;
}

} // namespace

Id& Id::operator=(Id&& other) noexcept {
    // Without this test, assigning an Id to itself would close the identifier and lose it.
    if (this != &other) {
        reset();
        id_ = other.id_;
        closer_ = other.closer_;
        // The source gives up the identifier, so that it is closed once, by its new owner.
        other.id_ = H5I_INVALID_HID;
    }
    return *this;
}

void Id::reset() {
    if (id_ >= 0 && closer_ != nullptr) {
        closer_(id_);
    }
    // Marks the Id as empty, which makes a second reset() do nothing. The status of the closer is
    // dropped; File::close() exists for the case where a failed close must be reported.
    id_ = H5I_INVALID_HID;
}

// --- attributes ---

bool Object::has_attribute(const std::string& name) const {
    const htri_t exists = H5Aexists(id(), name.c_str());
    // The library's answer has three values: negative for an error, zero for absent, positive for
    // present. Only the first raises.
    if (exists < 0) {
        raise("Unable to check attribute '" + name + "' of " + path_);
    }
    return exists > 0;
}

std::optional<int> Object::duplicate_file_descriptor() const {
    // The library returns a new reference to the file that contains this object, which the Id
    // gives back at the end of the method.
    const Id file(H5Iget_file_id(id()), H5Fclose);
    const std::optional<int> fd = file.valid() ? sec2_descriptor(file.get()) : std::nullopt;
    H5Eclear2(H5E_DEFAULT);
    if (!fd) {
        return std::nullopt;
    }
    // The copy stays open after the library closes its file, and the caller has to close it. It
    // shares the file position with the original, and it is not passed on to programs started with
    // exec.
    const int copy = ::fcntl(*fd, F_DUPFD_CLOEXEC, 0);
    return copy >= 0 ? std::optional<int>(copy) : std::nullopt;
}

Id Object::open_attribute(const std::string& name) const {
    const hid_t a = H5Aopen(id(), name.c_str(), H5P_DEFAULT);
    if (a < 0) {
        H5Eclear2(H5E_DEFAULT);
        // Any failure to open is reported as a missing attribute, with a text of our own in place
        // of the library's.
        throw KeyError("Can't open attribute '" + name + "' of " + path_ +
                       " (can't locate attribute: '" + name + "')");
    }
    return Id(a, H5Aclose);
}

namespace {

void write_scalar_attribute(hid_t object, const std::string& path, const std::string& name,
                            hid_t file_type, hid_t mem_type, const void* value) {
    // An attribute's type and size are fixed when it is created, so a new value cannot simply be
    // written over an old one of another length: the old attribute is deleted first.
    if (H5Aexists(object, name.c_str()) > 0) {
        check_status(H5Adelete(object, name.c_str()), "Unable to replace attribute '" + name + "'");
    }
    const Id space = scalar_space();
    const Id attr(
        check(H5Acreate2(object, name.c_str(), file_type, space.get(), H5P_DEFAULT, H5P_DEFAULT),
              "Unable to create attribute '" + name + "' of " + path),
        H5Aclose);
    // The value is converted from the memory type to the file type by the library; string and
    // boolean callers pass the same type for both.
    check_status(H5Awrite(attr.get(), mem_type, value),
                 "Unable to write attribute '" + name + "' of " + path);
}

} // namespace

void Object::set_bytes_attribute(const std::string& name, std::string_view bytes) {
    const Id type = make_type(H5Tcopy(H5T_C_S1), "Unable to create string type");
    // The length is stored exactly, without a terminator: "abc" takes 3 bytes. The library has no
    // strings of size zero, so an empty one takes 1 byte.
    check_status(H5Tset_size(type.get(), std::max<std::size_t>(bytes.size(), 1)),
                 "Unable to size string type");
    check_status(H5Tset_strpad(type.get(), H5T_STR_NULLPAD), "Unable to pad string type");
    std::string padded(bytes);
    // Supplies the one byte that the type announces for an empty value. string_attribute() finds
    // this NUL at position 0 and returns "" again.
    if (padded.empty()) {
        padded.push_back('\0');
    }
    write_scalar_attribute(id(), path_, name, type.get(), type.get(), padded.data());
}

void Object::set_utf8_attribute(const std::string& name, std::string_view text) {
    const Id type = make_type(H5Tcopy(H5T_C_S1), "Unable to create string type");
    check_status(H5Tset_size(type.get(), H5T_VARIABLE), "Unable to size string type");
    check_status(H5Tset_cset(type.get(), H5T_CSET_UTF8), "Unable to set character set");
    // The view need not end with a NUL, which the library uses to find the end of a
    // variable-length string; the copy does. Text behind a NUL inside the view is therefore not
    // stored.
    const std::string copy(text);
    const char* ptr = copy.c_str();
    // For variable-length strings the library expects the address of a char pointer, not of the
    // characters.
    write_scalar_attribute(id(), path_, name, type.get(), type.get(), &ptr);
}

void Object::set_bool_attribute(const std::string& name, bool value) {
    // The usual boolean of HDF5 files: an enumeration FALSE = 0, TRUE = 1 over 8-bit integers.
    const Id type = make_type(H5Tenum_create(H5T_NATIVE_INT8), "Unable to create boolean type");
    const std::int8_t f = 0;
    const std::int8_t t = 1;
    check_status(H5Tenum_insert(type.get(), "FALSE", &f), "Unable to create boolean type");
    check_status(H5Tenum_insert(type.get(), "TRUE", &t), "Unable to create boolean type");
    // Written with the one-byte type built above. bool_attribute() reads it back through its
    // enumeration branch: a stored 1 gives bits = 1, masked with 0xff, hence true.
    const std::int8_t v = value ? 1 : 0;
    write_scalar_attribute(id(), path_, name, type.get(), type.get(), &v);
}

void Object::set_int_attribute(const std::string& name, std::int64_t value) {
    // The file type is fixed to little-endian, so files are alike whatever machine wrote them; the
    // library swaps the bytes where the native order differs.
    write_scalar_attribute(id(), path_, name, H5T_STD_I64LE, H5T_NATIVE_INT64, &value);
}

void Object::set_double_attribute(const std::string& name, double value) {
    write_scalar_attribute(id(), path_, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &value);
}

StringValue Object::string_attribute(const std::string& name) const {
    const Id attr = open_attribute(name);
    const Id type = make_type(H5Aget_type(attr.get()), "Unable to read attribute type");
    if (H5Tget_class(type.get()) != H5T_STRING) {
        throw TypeError("attribute '" + name + "' of " + path_ + " is not a string");
    }
    StringValue out;
    out.utf8 = H5Tget_cset(type.get()) == H5T_CSET_UTF8;
    out.variable_length = H5Tis_variable_str(type.get()) > 0;
    const Id space(check(H5Aget_space(attr.get()), "Unable to read attribute space"), H5Sclose);
    // The code below has room for a single string, so arrays and empty dataspaces are refused
    // before anything is read.
    if (H5Sget_simple_extent_npoints(space.get()) != 1) {
        throw TypeError("attribute '" + name + "' of " + path_ + " is not a single string");
    }
    if (out.variable_length) {
        const Id mem = make_type(H5Tcopy(H5T_C_S1), "Unable to create string type");
        check_status(H5Tset_size(mem.get(), H5T_VARIABLE), "Unable to size string type");
        // The memory type takes the stored character set, so that the read asks for no conversion
        // between sets.
        check_status(H5Tset_cset(mem.get(), H5Tget_cset(type.get())), "Unable to set charset");
        char* ptr = nullptr;
        check_status(H5Aread(attr.get(), mem.get(), &ptr),
                     "Unable to read attribute '" + name + "' of " + path_);
        // The library allocates the text, so its own function has to free it. A null pointer
        // leaves the result empty.
        if (ptr != nullptr) {
            out.text = ptr;
            H5free_memory(ptr);
        }
        return out;
    }
    const std::size_t size = H5Tget_size(type.get());
    // The buffer has the stored size and the read uses the stored type, so the bytes arrive
    // unconverted. They need not contain a NUL when the text fills the whole length.
    std::string buf(size, '\0');
    check_status(H5Aread(attr.get(), type.get(), buf.data()),
                 "Unable to read attribute '" + name + "' of " + path_);
    // Fixed-length strings are padded with NULs (or blanks when space-padded).
    std::size_t end = buf.find('\0');
    if (end == std::string::npos) {
        end = buf.size();
    }
    if (H5Tget_strpad(type.get()) == H5T_STR_SPACEPAD) {
        // Blanks are dropped only for space-padded types, where "ab  " gives "ab". In other types
        // trailing blanks belong to the text.
        while (end > 0 && buf[end - 1] == ' ') {
            --end;
        }
    }
    out.text = buf.substr(0, end);
    return out;
}

bool Object::bool_attribute(const std::string& name) const {
    const Id attr = open_attribute(name);
    const Id type = make_type(H5Aget_type(attr.get()), "Unable to read attribute type");
    const H5T_class_t cls = H5Tget_class(type.get());
    if (cls == H5T_ENUM) {
        // Read as stored and decoded here: the library's conversion of an enumeration converts
        // its member values too, and a damaged type (a base of another size than the type's)
        // makes it copy past its buffers.
        const Id base = make_type(H5Tget_super(type.get()), "Unable to read enumeration base");
        const std::size_t size = H5Tget_size(type.get());
        // The base must be a sound integer type of the same size as the enumeration, and the value
        // has to fit the eight bytes of raw.
        if (number_kind(base.get(), "attribute '" + name + "' of " + path_) !=
                NumberKind::Integer ||
            size != H5Tget_size(base.get()) || size > 8) {
            throw TypeError("attribute '" + name + "' of " + path_ + " is not a boolean");
        }
        unsigned char raw[8] = {};
        check_status(H5Aread(attr.get(), type.get(), raw),
                     "Unable to read attribute '" + name + "' of " + path_);
        // Brings the value into little-endian order, so that the loop below suits both: big-endian
        // 00 01 becomes 01 00.
        if (H5Tget_order(base.get()) == H5T_ORDER_BE) {
            std::reverse(raw, raw + size);
        }
        std::uint64_t bits = 0;
        // Starts at the most significant byte. With raw = 01 00 the first round gives 0 and the
        // second 0 << 8 | 1 = 1.
        for (std::size_t i = size; i-- > 0;) {
            bits = bits << 8 | raw[i];
        }
        // The value's bits, which number_kind() found inside its bytes.
        const std::size_t precision = H5Tget_precision(base.get());
        bits >>= H5Tget_offset(base.get());
        // Shifting a 64-bit number by 64 is undefined, so full-width values skip the mask. With a
        // precision of 8 the mask is 0xff. Any value other than zero is true, whatever the names
        // of the members are.
        return (precision >= 64 ? bits : bits & ((std::uint64_t{1} << precision) - 1)) != 0;
    }
    if (cls == H5T_INTEGER) {
        // Plain integers are accepted as booleans too, by the same rule: zero is false, anything
        // else true.
        return int_attribute(name) != 0;
    }
    throw TypeError("attribute '" + name + "' of " + path_ + " is not a boolean");
}

NumberKind Object::attribute_kind(const std::string& name) const {
    const Id attr = open_attribute(name);
    const Id type = make_type(H5Aget_type(attr.get()), "Unable to read attribute type");
    return number_kind(type.get(), "attribute '" + name + "' of " + path_);
}

std::int64_t Object::int_attribute(const std::string& name) const {
    // The library would convert a floating-point value to an integer and drop its fraction; asking
    // for the kind first turns that into a TypeError.
    if (attribute_kind(name) != NumberKind::Integer) {
        throw TypeError("attribute '" + name + "' of " + path_ + " is not an integer");
    }
    const Id attr = open_attribute(name);
    std::int64_t v = 0;
    check_status(H5Aread(attr.get(), H5T_NATIVE_INT64, &v),
                 "Unable to read attribute '" + name + "' of " + path_);
    return v;
}

double Object::number_attribute(const std::string& name) const {
    // Integers are accepted as well as floats. Integers beyond 2^53 may lose their last digits in
    // the double.
    if (attribute_kind(name) == NumberKind::Other) {
        throw TypeError("attribute '" + name + "' of " + path_ + " is not a number");
    }
    const Id attr = open_attribute(name);
    double v = 0;
    check_status(H5Aread(attr.get(), H5T_NATIVE_DOUBLE, &v),
                 "Unable to read attribute '" + name + "' of " + path_);
    return v;
}

// --- datasets ---

Dataset::Dataset(Id id, std::string path) {
    id_ = std::move(id);
    path_ = std::move(path);
}

int Dataset::rank() const {
    const Id space(check(H5Dget_space(id()), "Unable to read dataspace of " + path_), H5Sclose);
    return H5Sget_simple_extent_ndims(space.get());
}

std::vector<std::uint64_t> Dataset::dims() const {
    const Id space(check(H5Dget_space(id()), "Unable to read dataspace of " + path_), H5Sclose);
    const int n = H5Sget_simple_extent_ndims(space.get());
    if (n < 0) {
        raise("Unable to read dataspace of " + path_);
    }
    // A scalar dataset has rank 0 and gives an empty list, which element_count() counts as one
    // value.
    std::vector<hsize_t> d(static_cast<std::size_t>(n));
    if (n > 0) {
        H5Sget_simple_extent_dims(space.get(), d.data(), nullptr);
    }
    return {d.begin(), d.end()};
}

std::size_t Dataset::element_count() const {
    // The product starts at 1 for scalars; a single dimension of 0 makes the whole count 0.
    std::size_t count = 1;
    for (const auto d : dims()) {
        count *= static_cast<std::size_t>(d);
    }
    return count;
}

// Finds where the values lie in the file as one plain block, so that they can be mapped instead of
// read. Any doubt gives none, and the caller has to read through the library.
std::optional<std::uint64_t> Dataset::contiguous_offset(hid_t file_type, std::size_t size) const {
    const Id plist(H5Dget_create_plist(id()), H5Pclose);
    // Chunked, filtered or externally stored values are not found as one block of plain numbers in
    // this file.
    if (!plist.valid() || H5Pget_layout(plist.get()) != H5D_CONTIGUOUS ||
        H5Pget_nfilters(plist.get()) != 0 || H5Pget_external_count(plist.get()) != 0) {
        return std::nullopt;
    }
    const Id type(H5Dget_type(id()), H5Tclose);
    // The stored type must be exactly the expected one, as mapped bytes pass through no
    // conversion. A failed comparison is negative and also gives none.
    if (!type.valid() || H5Tequal(type.get(), file_type) <= 0) {
        return std::nullopt;
    }
    const haddr_t offset = H5Dget_offset(id());
    // The address is undefined while no storage is allocated. The offset must be a multiple of the
    // element size for aligned access: for doubles 4096 will do, 4100 will not. The stored bytes
    // must cover every value.
    if (offset == HADDR_UNDEF || offset % size != 0 ||
        H5Dget_storage_size(id()) != element_count() * size) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(offset);
}

std::optional<std::uint64_t> Dataset::contiguous_double_offset() const {
    // Mapped bytes are used as they are, so this only works where the machine's own double is the
    // little-endian IEEE one.
    if (H5Tequal(H5T_NATIVE_DOUBLE, H5T_IEEE_F64LE) <= 0) {
        return std::nullopt;
    }
    return contiguous_offset(H5T_IEEE_F64LE, sizeof(double));
}

std::optional<std::uint64_t> Dataset::contiguous_uint8_offset() const {
    // Single bytes have no byte order, and every offset is a multiple of 1.
    return contiguous_offset(H5T_STD_U8LE, 1);
}

NumberKind Dataset::element_kind() const {
    const Id type = make_type(H5Dget_type(id()), "Unable to read type of " + path_);
    return number_kind(type.get(), "dataset " + path_);
}

std::size_t Dataset::element_size() const {
    const Id type = make_type(H5Dget_type(id()), "Unable to read type of " + path_);
    // The size in the file, not in memory: a dataset of 4-byte floats gives 4, although
    // read_doubles() delivers 8-byte values.
    return H5Tget_size(type.get());
}

void Dataset::read_doubles(double* out, std::size_t count,
                           const std::function<void()>& tick) const {
    if (element_kind() == NumberKind::Other) {
        throw TypeError("dataset " + path_ + " does not hold numbers");
    }
    // The caller's buffer holds count values, while the reads below fill one for each value in the
    // dataset; the two must agree or memory behind the buffer would be written.
    if (count != element_count()) {
        throw ValueError("dataset " + path_ + " holds " + std::to_string(element_count()) +
                         " values, not " + std::to_string(count));
    }
    // A true result means that the values have been delivered. On false the library reads the
    // dataset below.
    if (count == 0 || read_deflated_doubles(id(), path_, out, count, tick)) {
        return;
    }
    // The library keeps a selection of a few kilobytes for every chunk one read touches: a read
    // of a chunked dataset goes a bounded number of chunks at a time (the chunk shape and count
    // come from the file; 125,000 chunks of 16 values took half a gigabyte and 11 s at once).
    const auto shape = dims();
    const auto chunk = chunk_shape();
    if (chunk && chunk->size() == shape.size() && !shape.empty() && (*chunk)[0] > 0) {
        constexpr std::uint64_t chunks_per_read = 4096;
        std::uint64_t row_chunks = 1; // chunks across one row of chunks
        std::uint64_t row_values = 1; // values in one row of the first dimension
        for (std::size_t i = 1; i < shape.size(); ++i) {
            // Rounds up, since a partly filled chunk at the edge is touched too: 10 columns in
            // chunks of 4 make (10 + 3) / 4 = 3.
            row_chunks *= (*chunk)[i] == 0 ? 1 : (shape[i] + (*chunk)[i] - 1) / (*chunk)[i];
            row_values *= shape[i];
        }
        // A whole number of chunk rows, so no chunk is split between two reads. For 1,000,000
        // values in chunks of 16 this gives 4096 * 16 = 65,536 rows and 16 reads. When one row of
        // chunks exceeds the limit the division gives 0, and the maximum keeps one row of chunks,
        // so the loop still advances.
        const std::uint64_t rows = std::max<std::uint64_t>(
            (*chunk)[0], chunks_per_read / std::max<std::uint64_t>(row_chunks, 1) * (*chunk)[0]);
        // The element type was checked on entry, so read_rows_as() can be called directly. Each
        // part lands at its row-major place in out, and the last one may be shorter.
        for (std::uint64_t first = 0; first < shape[0]; first += rows) {
            read_rows_as(H5T_NATIVE_DOUBLE, first, std::min(rows, shape[0] - first),
                         out + first * row_values);
            if (tick) {
                tick();
            }
        }
        return;
    }
    // Everything else is read in one call, without a tick.
    check_status(H5Dread(id(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, out),
                 "Unable to read dataset " + path_);
}

// Unit u stands for the values from u * length up to the next unit; the last unit may be shorter.
// With out set, values land at their own position in the dataset, so out needs room for all of it
// and places between units stay untouched. With a null out, to_storage receives them.
void Dataset::read_units(std::span<const std::size_t> units, std::size_t length, double* out,
                         const UnitSink& to_storage) const {
    if (element_kind() == NumberKind::Other) {
        throw TypeError("dataset " + path_ + " does not hold numbers");
    }
    const std::size_t count = element_count();
    if (units.empty() || count == 0) {
        return;
    }
    // Whole compressed chunks are inflated on every core; the rest is read by the library.
    const auto chunk = deflated_chunk_samples(id());
    // The direct way works on whole chunks, so it applies only when a unit is exactly one chunk.
    if (chunk && *chunk == length &&
        read_deflated_chunks_direct(id(), path_, out, count, units, {}, to_storage)) {
        return;
    }
    if (out == nullptr && !to_storage) {
        throw ValueError("units of " + path_ + " read to nowhere");
    }
    const Id file_space(check(H5Dget_space(id()), "Unable to get the dataspace of " + path_),
                        H5Sclose);
    std::vector<double> scratch;
    for (std::size_t i = 0; i < units.size();) {
        std::size_t j = i + 1;
        // Joins neighbouring units into one read. With units 2, 3, 7, a length of 8192 and 60,000
        // values, the first run starts at 16,384 and takes 16,384 values; the second starts at
        // 57,344 and takes the remaining 2,656.
        while (j < units.size() && units[j] == units[j - 1] + 1) {
            ++j;
        }
        const hsize_t start = units[i] * length;
        // Both the first and the last unit of the run must begin inside the dataset, which also
        // keeps count - start from wrapping around.
        if (start >= count || units[j - 1] * length >= count) {
            throw ValueError("dataset " + path_ + " has no value " +
                             std::to_string(units[j - 1] * length));
        }
        const hsize_t n = std::min<hsize_t>((j - i) * length, count - start);
        i = j;
        check_status(
            H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, &start, nullptr, &n, nullptr),
            "Unable to select values of " + path_);
        const Id memory_space(check(H5Screate_simple(1, &n, nullptr), "Unable to create dataspace"),
                              H5Sclose);
        if (out == nullptr) {
            // The scratch buffer is reused by the next run, so a sink that wants to keep the
            // values has to copy them.
            scratch.resize(n);
        }
        check_status(H5Dread(id(), H5T_NATIVE_DOUBLE, memory_space.get(), file_space.get(),
                             H5P_DEFAULT, out != nullptr ? out + start : scratch.data()),
                     "Unable to read dataset " + path_);
        if (out == nullptr) {
            to_storage(start, scratch);
        }
    }
}

std::optional<std::size_t> Dataset::chunk_length() const {
    const Id plist(H5Dget_create_plist(id()), H5Pclose);
    hsize_t chunk = 0;
    // Room for one dimension is offered and the library answers with the true rank, so datasets
    // with more dimensions give none here; chunk_shape() handles those.
    if (!plist.valid() || H5Pget_layout(plist.get()) != H5D_CHUNKED ||
        H5Pget_chunk(plist.get(), 1, &chunk) != 1 || chunk == 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(chunk);
}

bool Dataset::written(std::uint64_t first, std::uint64_t count) const {
    // An empty range contains nothing written; without this, first + count - 1 could wrap around
    // below.
    if (count == 0) {
        return false;
    }
    const auto chunk = chunk_length();
    if (!chunk) {
        H5D_space_status_t status{};
        // Without a one-dimensional chunk length only the dataset as a whole can be judged. A
        // failed query counts as written, so that values are read rather than skipped.
        return H5Dget_space_status(id(), &status) < 0 || status != H5D_SPACE_STATUS_NOT_ALLOCATED;
    }
    // Visits each chunk the range touches: 500 values from 8000 on, with chunks of 8192, cover
    // chunks 0 and 8499 / 8192 = 1.
    for (std::uint64_t c = first / *chunk; c <= (first + count - 1) / *chunk; ++c) {
        // The library identifies a chunk by the position of its first value, not by its number.
        const hsize_t offset = c * *chunk;
        hsize_t size = 0;
        if (H5Dget_chunk_storage_size(id(), &offset, &size) < 0) {
            H5Eclear2(H5E_DEFAULT); // the library's answer for a chunk never written
            continue;
        }
        if (size > 0) {
            return true;
        }
    }
    return false;
}

bool Dataset::unwritten_read_as_zero() const {
    const Id plist(H5Dget_create_plist(id()), H5Pclose);
    H5D_fill_value_t defined{};
    H5D_fill_time_t when{};
    if (!plist.valid() || H5Pfill_value_defined(plist.get(), &defined) < 0 ||
        H5Pget_fill_time(plist.get(), &when) < 0) {
        H5Eclear2(H5E_DEFAULT);
        return false;
    }
    // With no fill value defined, or none ever put into the storage, the answer is true without
    // looking at a value.
    if (defined == H5D_FILL_VALUE_UNDEFINED || when == H5D_FILL_TIME_NEVER) {
        return true;
    }
    double value = 1.0;
    if (H5Pget_fill_value(plist.get(), H5T_NATIVE_DOUBLE, &value) < 0) {
        H5Eclear2(H5E_DEFAULT);
        return false;
    }
    // Compares bits, not numbers: -0.0 equals 0.0 but has its sign bit set, so it does not count
    // as zero here.
    return std::bit_cast<std::uint64_t>(value) == 0;
}

std::optional<std::vector<std::uint64_t>> Dataset::chunk_shape() const {
    const Id plist(H5Dget_create_plist(id()), H5Pclose);
    if (!plist.valid() || H5Pget_layout(plist.get()) != H5D_CHUNKED) {
        H5Eclear2(H5E_DEFAULT);
        return std::nullopt;
    }
    // Sized for the largest rank the library allows, so the call fits any dataset.
    hsize_t dims[H5S_MAX_RANK] = {};
    const int rank = H5Pget_chunk(plist.get(), H5S_MAX_RANK, dims);
    if (rank <= 0) {
        H5Eclear2(H5E_DEFAULT);
        return std::nullopt;
    }
    return std::vector<std::uint64_t>(dims, dims + rank);
}

bool Dataset::all_values_stored() const {
    if (const auto chunk = chunk_shape()) {
        // The space status of a chunked dataset compares the bytes stored with the values'
        // size, which compression makes smaller: count the chunks instead.
        const auto shape = dims();
        // The loop below indexes both lists together, so their ranks must agree.
        if (chunk->size() != shape.size()) {
            return false;
        }
        double chunks = 1; // a double: a damaged shape may need more than 2^64
        for (std::size_t i = 0; i < shape.size(); ++i) {
            if ((*chunk)[i] == 0) {
                return false;
            }
            // Rounds up for each dimension: 20,000 values in chunks of 8192 need 3 chunks, the
            // last one partly used.
            chunks *= static_cast<double>((shape[i] + (*chunk)[i] - 1) / (*chunk)[i]);
        }
        const Id space(check(H5Dget_space(id()), "Unable to read dataspace of " + path_), H5Sclose);
        hsize_t stored = 0;
        check_status(H5Dget_num_chunks(id(), space.get(), &stored),
                     "Unable to count the chunks of " + path_);
        // One chunk less than the shape needs means that some values were never written.
        return static_cast<double>(stored) >= chunks;
    }
    H5D_space_status_t status{};
    check_status(H5Dget_space_status(id(), &status), "Unable to read the storage of " + path_);
    // A partly allocated dataset does not count as stored.
    return status == H5D_SPACE_STATUS_ALLOCATED;
}

void Dataset::read_int64(std::int64_t* out, std::size_t count) const {
    // Floats are refused, not rounded. The result is exact for values within the signed 64-bit
    // range, which reading through doubles would not give beyond 2^53.
    if (element_kind() != NumberKind::Integer) {
        throw TypeError("dataset " + path_ + " does not hold integers");
    }
    if (count != element_count()) {
        throw ValueError("dataset " + path_ + " holds " + std::to_string(element_count()) +
                         " values, not " + std::to_string(count));
    }
    if (count == 0) {
        return;
    }
    check_status(H5Dread(id(), H5T_NATIVE_INT64, H5S_ALL, H5S_ALL, H5P_DEFAULT, out),
                 "Unable to read dataset " + path_);
}

void Dataset::read_rows(std::uint64_t first, std::uint64_t rows, double* out) const {
    if (element_kind() == NumberKind::Other) {
        throw TypeError("dataset " + path_ + " does not hold numbers");
    }
    read_rows_as(H5T_NATIVE_DOUBLE, first, rows, out);
}

void Dataset::read_rows(std::uint64_t first, std::uint64_t rows, std::int64_t* out) const {
    if (element_kind() != NumberKind::Integer) {
        throw TypeError("dataset " + path_ + " does not hold integers");
    }
    read_rows_as(H5T_NATIVE_INT64, first, rows, out);
}

// Reads whole rows, that is, the given range of the first dimension and all of the others. The
// caller must have checked the element type, and out needs room for rows times the product of the
// other dimensions.
void Dataset::read_rows_as(hid_t memory_type, std::uint64_t first, std::uint64_t rows,
                           void* out) const {
    const std::vector<std::uint64_t> shape = dims();
    std::vector<hsize_t> count(shape.begin(), shape.end());
    // Subtracting after the first test avoids first + rows, which could wrap around and pass.
    // Scalars have no rows and are refused; zero rows at the very end are allowed.
    if (count.empty() || first > count[0] || rows > count[0] - first) {
        throw ValueError("dataset " + path_ + " has no rows " + std::to_string(first) + " to " +
                         std::to_string(first + rows));
    }
    if (rows == 0) {
        return;
    }
    // For shape 1000 x 3, first = 10 and rows = 5, the start becomes {10, 0} and the count {5, 3}:
    // 15 values.
    std::vector<hsize_t> start(count.size(), 0);
    start[0] = first;
    count[0] = rows;
    const Id file_space(check(H5Dget_space(id()), "Unable to get the dataspace of " + path_),
                        H5Sclose);
    check_status(H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, start.data(), nullptr,
                                     count.data(), nullptr),
                 "Unable to select values of " + path_);
    // The memory space has the shape of the selection alone, so the values are packed from the
    // beginning of out.
    const Id memory_space(
        check(H5Screate_simple(static_cast<int>(count.size()), count.data(), nullptr),
              "Unable to create dataspace"),
        H5Sclose);
    check_status(H5Dread(id(), memory_type, memory_space.get(), file_space.get(), H5P_DEFAULT, out),
                 "Unable to read dataset " + path_);
}

std::optional<int> Dataset::gzip_level() const {
    const Id plist(check(H5Dget_create_plist(id()), "Unable to read properties of " + path_),
                   H5Pclose);
    const int n = H5Pget_nfilters(plist.get());
    for (int i = 0; i < n; ++i) {
        unsigned flags = 0;
        // On entry the number of slots in values, after the call the number of parameters the
        // filter has. It is set anew for each filter because the call overwrites it.
        std::size_t nvalues = 4;
        unsigned values[4] = {};
        char fname[64];
        unsigned config = 0;
        const H5Z_filter_t f = H5Pget_filter2(plist.get(), static_cast<unsigned>(i), &flags,
                                              &nvalues, values, sizeof fname, fname, &config);
        if (f == H5Z_FILTER_DEFLATE) {
            // The first parameter of the deflate filter is its level; a filter stored without
            // parameters is reported as 6.
            return nvalues > 0 ? static_cast<int>(values[0]) : 6;
        }
    }
    return std::nullopt;
}

// --- groups and files ---

Group::Group(Id id, std::string path) {
    id_ = std::move(id);
    path_ = std::move(path);
}

Group Group::create_group(const std::string& name) {
    const std::string p = join_path(path_, name);
    // With default properties the library creates no groups in between: for "a/b" the group "a"
    // must exist. A name already in use fails.
    return Group(Id(check(H5Gcreate2(id(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                          "Unable to create group " + p),
                    H5Gclose),
                 p);
}

Group Group::open_group(const std::string& name) const {
    const std::string p = join_path(path_, name);
    return Group(
        Id(check(H5Gopen2(id(), name.c_str(), H5P_DEFAULT), "Unable to open group '" + p + "'"),
           H5Gclose),
        p);
}

bool Group::has_member(const std::string& name) const {
    // Asks for the link only, so a soft link whose target is gone still counts as a member.
    const htri_t exists = H5Lexists(id(), name.c_str(), H5P_DEFAULT);
    if (exists < 0) {
        // A failed query counts as no member, and its records are dropped.
        H5Eclear2(H5E_DEFAULT);
        return false;
    }
    return exists > 0;
}

namespace {

// Called by the library: nothing may be thrown through it.
herr_t add_member_name(hid_t, const char* name, const H5L_info_t*, void* data) noexcept {
    try {
        static_cast<std::vector<std::string>*>(data)->emplace_back(name);
        return 0;
    } catch (...) {
        // A negative result ends the iteration and makes H5Literate fail, so member_names() raises
        // instead of returning a shortened list.
        return -1;
    }
}

} // namespace

std::vector<std::string> Group::member_names() const {
    // One pass over the links in name order: asking for each name by its index walks the
    // group's index for every name, a time that grows with the square of the member count
    // (20,000 members: 12 s). Names are added as the library finds them, never reserved for the
    // count a damaged file may claim.
    std::vector<std::string> names;
    hsize_t next = 0;
    // Lists direct members only and does not descend into subgroups.
    check_status(H5Literate(id(), H5_INDEX_NAME, H5_ITER_INC, &next, add_member_name, &names),
                 "Unable to list group " + path_);
    return names;
}

Dataset Group::open_dataset(const std::string& name) const {
    const std::string p = join_path(path_, name);
    return Dataset(
        Id(check(H5Dopen2(id(), name.c_str(), H5P_DEFAULT), "Unable to open dataset '" + p + "'"),
           H5Dclose),
        p);
}

namespace {

// Chunk length of compressed 1-D datasets: 64 KiB of doubles, large enough that per-chunk
// overhead vanishes and small enough to fit the library's default chunk cache.
constexpr hsize_t chunk_elements = hsize_t(1) << 13;

} // namespace

Dataset Group::write_doubles(const std::string& name, const double* data, std::size_t count,
                             const DatasetOptions& options) {
    const std::string p = join_path(path_, name);
    const hsize_t dim = count;
    const Id space(check(H5Screate_simple(1, &dim, nullptr), "Unable to create dataspace"),
                   H5Sclose);
    const Id dcpl(check(H5Pcreate(H5P_DATASET_CREATE), "Unable to create properties"), H5Pclose);
    // An empty dataset stays unchunked, as the library allows no chunk of length 0; gzip_level()
    // then reports none for it.
    if (options.gzip_level && count > 0) {
        // A chunk may not be longer than a dataset of fixed size: 100 values get one chunk of 100.
        // The same length must be given to write_deflated_doubles() below, which prepares whole
        // chunks.
        const hsize_t chunk = std::min<hsize_t>(dim, chunk_elements);
        check_status(H5Pset_chunk(dcpl.get(), 1, &chunk), "Unable to set chunking");
        // The library accepts levels 0 to 9; others, negative ones included, fail here before the
        // dataset is created.
        check_status(H5Pset_deflate(dcpl.get(), static_cast<unsigned>(*options.gzip_level)),
                     "Unable to set gzip compression");
    }
    Id ds(check(H5Dcreate2(id(), name.c_str(), H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, dcpl.get(),
                           H5P_DEFAULT),
                "Unable to create dataset " + p),
          H5Dclose);
    if (count > 0 && options.gzip_level) {
        // Compressed on every core; the chunks go to the library already filtered.
        write_deflated_doubles(ds.get(), p, data, count, std::min<hsize_t>(dim, chunk_elements),
                               *options.gzip_level);
    } else if (count > 0) {
        // Without compression the values form one contiguous block, the layout that
        // contiguous_double_offset() can find again.
        check_status(H5Dwrite(ds.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, data),
                     "Unable to write dataset " + p);
    }
    return Dataset(std::move(ds), p);
}

namespace {

Id create_matrix(hid_t group, const std::string& name, const std::string& p, hid_t file_type,
                 std::size_t rows, std::size_t cols) {
    // Row-major order: the value of row r and column c is taken from data[r * cols + c].
    const hsize_t dims[2] = {rows, cols};
    const Id space(check(H5Screate_simple(2, dims, nullptr), "Unable to create dataspace"),
                   H5Sclose);
    return Id(check(H5Dcreate2(group, name.c_str(), file_type, space.get(), H5P_DEFAULT,
                               H5P_DEFAULT, H5P_DEFAULT),
                    "Unable to create dataset " + p),
              H5Dclose);
}

} // namespace

Dataset Group::write_int64_matrix(const std::string& name, const std::int64_t* data,
                                  std::size_t rows, std::size_t cols) {
    const std::string p = join_path(path_, name);
    Id ds = create_matrix(id(), name, p, H5T_STD_I64LE, rows, cols);
    // An empty matrix still creates its dataset, with its shape, but data is not touched.
    if (rows * cols > 0) {
        check_status(H5Dwrite(ds.get(), H5T_NATIVE_INT64, H5S_ALL, H5S_ALL, H5P_DEFAULT, data),
                     "Unable to write dataset " + p);
    }
    return Dataset(std::move(ds), p);
}

Dataset Group::write_double_matrix(const std::string& name, const double* data, std::size_t rows,
                                   std::size_t cols) {
    const std::string p = join_path(path_, name);
    Id ds = create_matrix(id(), name, p, H5T_IEEE_F64LE, rows, cols);
    if (rows * cols > 0) {
        check_status(H5Dwrite(ds.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, data),
                     "Unable to write dataset " + p);
    }
    return Dataset(std::move(ds), p);
}

Dataset Group::write_uint8s(const std::string& name, const std::uint8_t* data, std::size_t count) {
    const std::string p = join_path(path_, name);
    const hsize_t dim = count;
    const Id space(check(H5Screate_simple(1, &dim, nullptr), "Unable to create dataspace"),
                   H5Sclose);
    // Created without chunks or filters and as single bytes, which is what
    // contiguous_uint8_offset() requires. With a count of 0 no values are written and there is no
    // block to find.
    Id ds(check(H5Dcreate2(id(), name.c_str(), H5T_STD_U8LE, space.get(), H5P_DEFAULT, H5P_DEFAULT,
                           H5P_DEFAULT),
                "Unable to create dataset " + p),
          H5Dclose);
    if (count > 0) {
        check_status(H5Dwrite(ds.get(), H5T_NATIVE_UINT8, H5S_ALL, H5S_ALL, H5P_DEFAULT, data),
                     "Unable to write dataset " + p);
    }
    return Dataset(std::move(ds), p);
}

File::File(Id id, std::string path) {
    id_ = std::move(id);
    // Paths in messages start at the root of the file, so members of the file are named "/name".
    // The file's own name appears only in the messages of create() and open_read_only().
    path_ = "/";
    (void)path;
}

File File::create(const std::string& path) {
    silence_library();
    // Large objects start on a page boundary, so that a reader can map their values straight
    // from the file; small ones are packed as usual.
    const Id fapl(check(H5Pcreate(H5P_FILE_ACCESS), "Unable to create file access properties"),
                  H5Pclose);
    // Applies from 64 KiB on: 8192 doubles (65,536 bytes) start at a multiple of 4096, 8191
    // doubles need not. contiguous_offset() therefore still tests the offset of each dataset.
    check_status(H5Pset_alignment(fapl.get(), 64 * 1024, 4096),
                 "Unable to set the alignment of file '" + path + "'");
    // An existing file of this name is emptied. Callers that must keep the old file until the new
    // one is complete have to write under another name.
    return File(Id(check(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl.get()),
                         "Unable to create file '" + path + "'"),
                   H5Fclose),
                path);
}

File File::open_read_only(const std::string& path) {
    silence_library();
    return File(Id(check(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT),
                         "Unable to open file '" + path + "'"),
                   H5Fclose),
                path);
}

void File::close() {
    // Closing twice, or closing a moved-from file, does nothing.
    if (!id_.valid()) {
        return;
    }
    // The identifier is gone whether or not closing works.
    const hid_t f = id_.release();
    // Flushing reports write errors even when datasets or groups still open delay the real
    // closing. The file is closed also after a failed flush, so that the identifier does not leak,
    // and both results are judged afterwards.
    const herr_t flushed = H5Fflush(f, H5F_SCOPE_LOCAL);
    const herr_t closed = H5Fclose(f);
    if (flushed < 0 || closed < 0) {
        raise("Unable to write file");
    }
}

std::optional<int> File::system_descriptor() const {
    // Unlike duplicate_file_descriptor() this lends the library's own descriptor, which must not
    // be closed.
    return sec2_descriptor(id());
}

void File::start_writeback() {
#ifdef __linux__
    // An offset and length of 0 mean the whole file. What the library still holds in its own
    // buffers is not included, as nothing is flushed here.
    if (const auto fd = system_descriptor()) {
        // Only a hint: it neither waits nor reports write errors (the sync does).
        (void)::sync_file_range(*fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
#endif
}

void File::sync_data() {
    // The library's buffers must reach the system first; syncing before that would leave them out.
    check_status(H5Fflush(id(), H5F_SCOPE_LOCAL), "Unable to write file");
    // Waits until the system has stored the data. With a driver other than sec2 there is no
    // descriptor, and only the flush takes place.
    if (const auto fd = system_descriptor(); fd && ::fdatasync(*fd) != 0) {
        throw OSError(std::string("Unable to write file (") + std::strerror(errno) + ")");
    }
}

bool gzip_available() {
    // Depends on how the installed library was built. A failed query is negative and counts as not
    // available.
    return H5Zfilter_avail(H5Z_FILTER_DEFLATE) > 0;
}

} // namespace orv::formats::h5
