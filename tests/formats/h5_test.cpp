// The HDF5 layer: what it writes reads back in h5py, what h5py writes reads back here, and
// missing objects or wrong kinds are errors of our own kinds.
#include "formats/h5.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "formats/test_files.h"

namespace h5 = orv::formats::h5;

namespace {

class H5Test : public orv::test::TempDirTest {
protected:
    // A file with the compressed dataset /g/d of n samples, damaged by a Python script that gets
    // the path as `path`; reading the dataset must fail with an OSError whose text holds `error`.
    void expect_damaged_read_fails(std::size_t n, const std::string& damage,
                                   const std::string& error) {
        const auto file_path = path("damaged.hdf5").string();
        // Varying values give every deflated chunk a real size. Constant data would shrink to a
        // tiny stream and leave little to damage in its middle.
        std::vector<double> v(n);
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i] = std::sin(0.001 * static_cast<double>(i));
        }
        {
            // The inner scope and the close finish the file before the Python script opens the
            // same path to change its bytes.
            auto f = h5::File::create(file_path);
            f.create_group("g").write_doubles("d", v.data(), v.size(), {.gzip_level = 1});
            f.close();
        }
        // The path is pasted into a single-quoted Python literal, so it must not contain a quote
        // or a backslash.
        orv::test::run_python("path = '" + file_path + "'\n" + damage);
        // Opening stays outside the try block: the damage may only show when the dataset is opened
        // or read. A script that ruins the file as a whole makes the test fail here.
        auto f = h5::File::open_read_only(file_path);
        std::vector<double> got(v.size());
        try {
            f.open_group("g").open_dataset("d").read_doubles(got.data(), got.size());
            ADD_FAILURE() << "a damaged file was read without an error";
        } catch (const orv::OSError& e) {
            EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << e.what();
        }
    }
};

TEST_F(H5Test, WrittenFileReadsInH5py) {
    const auto file_path = path("w.hdf5").string();
    {
        auto f = h5::File::create(file_path);
        auto g = f.create_group("signals");
        const std::vector<double> a{1.5, -2.0, std::nan("")};
        auto ds = g.write_doubles("00000000", a.data(), a.size(), {.gzip_level = 9});
        // The literal is split because a hex escape takes every hex digit that follows: without
        // the break, "e" and "d" would become part of \xa4.
        ds.set_bytes_attribute("name", "sp\xc3\xa4"
                                       "ed");
        ds.set_bool_attribute("digital", false);
        // The matrix is passed flat, row after row: {0, 0, 10, 1} as 2 x 2 is [[0, 0], [10, 1]].
        const std::vector<std::int64_t> b{0, 0, 10, 1};
        auto db = g.write_int64_matrix("00000001", b.data(), 2, 2);
        // An empty name is an edge case of its own, since HDF5 has no fixed-length string type of
        // size zero. It must still come back as b'' and not as a missing attribute.
        db.set_bytes_attribute("name", "");
        db.set_bool_attribute("digital", true);
        auto m = f.create_group("meta");
        m.set_int_attribute("period", 50);
        m.set_double_attribute("frac", 0.02);
        m.set_utf8_attribute("period_unit", "\xc2\xb5s");
        f.close();
    }
    const std::string out = orv::test::run_python(R"(
import h5py
f = h5py.File(')" + file_path + R"(', 'r')
a = f['signals/00000000']
print(list(f['signals']), a.dtype, a.shape, a.compression, a.compression_opts)
print(a.attrs['name'].decode('utf-8'), type(a.attrs['name']).__name__, a.attrs['digital'])
print(list(a[:2]), a[2] != a[2])
b = f['signals/00000001']
print(b.dtype, b.shape, b[...].tolist(), repr(b.attrs['name']), b.attrs['digital'])
m = f['meta'].attrs
print(m['period'], m['period'].dtype, m['frac'], m['period_unit'], type(m['period_unit']).__name__)
)");
    // The types matter as much as the values: a bytes attribute arrives in h5py as numpy bytes_
    // and needs decoding, while the UTF-8 attribute arrives as str. NaN is checked by being
    // unequal to itself.
    EXPECT_EQ(out, "['00000000', '00000001'] float64 (3,) gzip 9\n"
                   "sp\xc3\xa4"
                   "ed bytes_ False\n"
                   "[1.5, -2.0] True\n"
                   "int64 (2, 2) [[0, 0], [10, 1]] b'' True\n"
                   "50 int64 0.02 \xc2\xb5s str\n");
}

TEST_F(H5Test, ReadsFileWrittenByH5py) {
    const auto file_path = path("r.hdf5").string();
    orv::test::run_python(R"(
import h5py, numpy as np
f = h5py.File(')" + file_path +
                          R"(', 'w')
g = f.create_group('signals')
d = g.create_dataset('b', data=np.arange(5, dtype='<f4'), compression='gzip', compression_opts=1)
d.attrs['name'] = np.bytes_(b'abc')
d.attrs['digital'] = np.bool_(True)
d.attrs['flag32'] = np.int32(-3)
d.attrs['vstr'] = 'x\u00e9'
d.attrs['vbytes'] = h5py.Empty if False else np.array(b'raw', dtype=h5py.string_dtype('ascii'))
g.create_dataset('a', data=np.array([[0, 1], [7, 0]], dtype='<i2'))
g.create_group('c')
f.attrs['u8'] = np.uint8(200)
f.close()
)");
    auto f = h5::File::open_read_only(file_path);
    auto g = f.open_group("signals");
    // The script creates b, then a, then c; the names come back sorted, not in creation order.
    EXPECT_EQ(g.member_names(), (std::vector<std::string>{"a", "b", "c"}));
    auto b = g.open_dataset("b");
    EXPECT_EQ(b.rank(), 1);
    EXPECT_EQ(b.gzip_level(), 1);
    std::vector<double> vals(5);
    // The stored elements are 32-bit floats and are widened on reading. Small whole numbers are
    // exact in both types, so plain equality works.
    b.read_doubles(vals.data(), vals.size());
    EXPECT_EQ(vals, (std::vector<double>{0, 1, 2, 3, 4}));
    // The null buffer is deliberate: a floating dataset must be refused by its kind before
    // anything is written to the target.
    EXPECT_THROW(b.read_int64(nullptr, 5), orv::TypeError);
    // np.bytes_ is stored with a fixed length and without the UTF-8 mark, whereas a Python str
    // becomes a variable-length UTF-8 string. The three fields of the result keep these cases
    // apart.
    const auto name = b.string_attribute("name");
    EXPECT_EQ(name.text, "abc");
    EXPECT_FALSE(name.utf8);
    EXPECT_FALSE(name.variable_length);
    EXPECT_TRUE(b.bool_attribute("digital"));
    EXPECT_EQ(b.int_attribute("flag32"), -3);
    EXPECT_EQ(b.attribute_kind("flag32"), h5::NumberKind::Integer);
    const auto vstr = b.string_attribute("vstr");
    EXPECT_EQ(vstr.text, "x\xc3\xa9");
    EXPECT_TRUE(vstr.utf8);
    EXPECT_TRUE(vstr.variable_length);
    const auto vbytes = b.string_attribute("vbytes");
    EXPECT_EQ(vbytes.text, "raw");
    EXPECT_FALSE(vbytes.utf8);
    // 200 does not fit a signed byte and would read as -56 if the stored type's sign were ignored.
    EXPECT_EQ(f.int_attribute("u8"), 200);

    auto a = g.open_dataset("a");
    EXPECT_EQ(a.dims(), (std::vector<std::uint64_t>{2, 2}));
    EXPECT_EQ(a.element_kind(), h5::NumberKind::Integer);
    // No gzip filter gives an empty optional, which differs from a gzip level of 0.
    EXPECT_EQ(a.gzip_level(), std::nullopt);
    std::vector<std::int64_t> m(4);
    a.read_int64(m.data(), m.size());
    EXPECT_EQ(m, (std::vector<std::int64_t>{0, 1, 7, 0}));
    // The count passed is that of all elements, 2 x 2 = 4, and not of rows. A buffer for 3 is
    // refused rather than partly filled or overrun.
    std::vector<double> wrong(3);
    EXPECT_THROW(a.read_doubles(wrong.data(), wrong.size()), orv::ValueError);
    // "c" exists but is a group. An object of the wrong sort is an OSError here, while opening a
    // group that does not exist is a KeyError.
    EXPECT_THROW(g.open_dataset("c"), orv::OSError);
}

// Compressed datasets are inflated chunk by chunk on worker threads when they are plain deflated
// doubles; every other layout goes through the library. Both must give the same values.
TEST_F(H5Test, CompressedDatasetsReadBackWhateverTheirLayout) {
    const auto file_path = path("z.hdf5").string();
    // Multiples of 0.5 in this range are exact even as 32-bit floats, so the float32 dataset can
    // be compared with the same expected values without a tolerance.
    const auto ramp = [](std::size_t n) {
        std::vector<double> v(n);
        for (std::size_t i = 0; i < n; ++i) {
            v[i] = 0.5 * static_cast<double>(i) - 3.0;
        }
        return v;
    };
    // With chunks of 8192 this is 24581 values, and only 5 of the last chunk's places belong to
    // the dataset. Copying that chunk whole would write past the end of the caller's buffer.
    const std::size_t ours_n = 3 * 8192 + 5; // three whole chunks and a short last one
    {
        auto f = h5::File::create(file_path);
        auto g = f.create_group("g");
        const auto v = ramp(ours_n);
        g.write_doubles("ours", v.data(), v.size(), {.gzip_level = 1});
        g.write_doubles("ours9", v.data(), v.size(), {.gzip_level = 9});
        f.close();
    }
    // Chunks we compressed ourselves read back in h5py, whole and with the level asked for.
    const std::string ours_in_h5py = orv::test::run_python(R"(
import h5py, numpy as np
f = h5py.File(')" + file_path + R"(', 'a')
expected = np.arange()" + std::to_string(ours_n) + R"() * 0.5 - 3.0
for name in ('ours', 'ours9'):
    d = f['g/' + name]
    print(name, d.compression, d.compression_opts, d.chunks, bool((d[...] == expected).all()))
v = np.arange(10007) * 0.5 - 3.0
f.create_dataset('g/small_chunks', data=v, chunks=(1000,), compression='gzip', compression_opts=9)
f.create_dataset('g/shuffled', data=v, chunks=(1000,), compression='gzip', shuffle=True)
f.create_dataset('g/float32', data=v.astype('<f4'), chunks=(1000,), compression='gzip')
f.create_dataset('g/big_endian', data=v.astype('>f8'), chunks=(1000,), compression='gzip')
h = f.create_dataset('g/holes', shape=(10007,), dtype='<f8', chunks=(1000,), compression='gzip',
                     fillvalue=7.0)
h[2000:3000] = v[2000:3000]
f.close()
)");
    // The chunk length of 8192 is part of the expected text, so a change of the writer's chunk
    // size has to be followed here and in the lengths these tests derive from it.
    EXPECT_EQ(ours_in_h5py, "ours gzip 1 (8192,) True\nours9 gzip 9 (8192,) True\n");
    auto f = h5::File::open_read_only(file_path);
    auto g = f.open_group("g");
    const auto all = ramp(10007);
    // The script writes only elements 2000 to 2999, exactly one chunk of 1000. The other chunks
    // are never stored, so a reader that goes chunk by chunk has to supply the fill value 7.0 for
    // them itself.
    auto holes = std::vector<double>(10007, 7.0);
    std::copy(all.begin() + 2000, all.begin() + 3000, holes.begin() + 2000);
    const std::pair<std::string, std::vector<double>> cases[] = {
        {"ours", ramp(ours_n)}, {"ours9", ramp(ours_n)}, {"small_chunks", all}, {"shuffled", all},
        {"float32", all},       {"big_endian", all},     {"holes", holes},
    };
    // 10007 values in chunks of 1000 also end in a short chunk, of 7. Shuffled bytes, 32-bit
    // floats and big-endian doubles are all gzip datasets too, but inflating alone does not turn
    // them into usable doubles.
    for (const auto& [name, expected] : cases) {
        std::vector<double> got(expected.size());
        g.open_dataset(name).read_doubles(got.data(), got.size());
        EXPECT_EQ(got, expected) << name;
    }
}

TEST_F(H5Test, DamagedCompressedChunkIsAnError) {
    // Four chunks are written and the third is hit halfway through its stored bytes. The chunk
    // index and the dataset header stay intact, so the fault appears only when that chunk is
    // inflated, and the error must name the dataset.
    expect_damaged_read_fails(4 * 8192, R"(
import h5py
with h5py.File(path, 'r') as f:
    info = f['g/d'].id.get_chunk_info(2)
with open(path, 'r+b') as raw:
    raw.seek(info.byte_offset + info.size // 2)
    raw.write(b'\xff' * 64)
)",
                              "Unable to read dataset /g/d");
}

// A chunk index that claims a stored size of 4 GiB (in a file of a few kilobytes) is an error,
// found before anything of that size is allocated or read.
TEST_F(H5Test, ChunkSizeBeyondTheFileIsAnError) {
    // The version-1 B-tree key of chunk 0: stored size, filter mask, offsets (0, 0).
    expect_damaged_read_fails(4 * 1024, R"(
import h5py, struct
with h5py.File(path, 'r') as f:
    info = f['g/d'].id.get_chunk_info(0)
key = struct.pack('<IIQQ', info.size, 0, 0, 0)
data = bytearray(open(path, 'rb').read())
assert data.count(key) == 1, 'chunk key not found once'
at = data.index(key)
data[at:at + 4] = struct.pack('<I', 0xFFFFFFFF)
open(path, 'wb').write(data)
)",
                              "beyond the end of the file");
}

TEST_F(H5Test, MissingObjectsAndBadFilesAreErrors) {
    const auto file_path = path("m.hdf5").string();
    {
        auto f = h5::File::create(file_path);
        auto g = f.create_group("signals");
        // A floating attribute is all this group holds, which serves both cases below: a name that
        // is absent and a value of another kind.
        g.set_double_attribute("x", 1.5);
        f.close();
    }
    auto f = h5::File::open_read_only(file_path);
    EXPECT_TRUE(f.has_member("signals"));
    EXPECT_FALSE(f.has_member("meta"));
    try {
        f.open_group("meta");
        FAIL() << "no error";
    } catch (const orv::KeyError& e) {
        // The message gives the full path, "/meta", although the group was asked for by its
        // relative name.
        EXPECT_NE(std::string(e.what()).find("Unable to open group '/meta'"), std::string::npos)
            << e.what();
    }
    auto g = f.open_group("signals");
    EXPECT_THROW(g.string_attribute("name"), orv::KeyError);
    // 1.5 is not cut to 1: asking for an integer needs an integer attribute. Callers that accept
    // both kinds use number_attribute.
    EXPECT_THROW(g.int_attribute("x"), orv::TypeError);
    EXPECT_THROW(g.string_attribute("x"), orv::TypeError);
    EXPECT_DOUBLE_EQ(g.number_attribute("x"), 1.5);

    // A file that exists without being HDF5 and a file that does not exist end in the same error
    // kind, so callers need one handler for both.
    orv::test::write_file(path("not.hdf5"), "just text, not an HDF5 file\n");
    EXPECT_THROW(h5::File::open_read_only(path("not.hdf5").string()), orv::OSError);
    EXPECT_THROW(h5::File::open_read_only(path("missing.hdf5").string()), orv::OSError);
}

// Deflate is an optional filter of the HDF5 library. If the linked build lacks it, this test names
// the cause directly, where the compression tests above would fail less clearly.
TEST(H5Library, GzipIsAvailable) {
    EXPECT_TRUE(h5::gzip_available());
}

} // namespace
