// The HDF5 writer and reader: the layout other tools see, compression per preference, files
// written by h5py, a fractional period, broken files that fail with a clear error, files that
// declare what no valid file holds (refused with what is accepted) against the unusual files our
// writer and h5py make (read as before), and small files declaring more than the memory holds.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/physical_memory.h"
#include "base/settings.h"
#include "formats/h5.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "formats/test_files.h"
#include "model/asig.h"
#include "model/bsig.h"

namespace {

namespace h5 = orv::formats::h5;
using orv::formats::hdf5_save;
using orv::formats::read_hdf5_file;
using orv::model::Asig;
using orv::model::Bsig;
using orv::model::Level;
using orv::model::SamplePeriod;
using orv::model::SignalContainer;
using orv::model::Transitions;

// Every file of a test lives in the directory dir_ of TempDirTest, and path(name) leads there. A
// test saves with hdf5_save or makes a file with Python, then reads it through read() when it must
// load or error_of() when it must be refused.
class Hdf5FormatTest : public orv::test::TempDirTest {
protected:
    // The two signals differ in length on purpose: 3 samples against 20 steps. The file's step
    // count is therefore 20 while the analog dataset keeps 3 rows, which the layout and round-trip
    // tests both check. The binary levels hold no NaN, so that dataset can be stored as integers.
    static SignalContainer example() {
        SignalContainer c;
        const SamplePeriod p(50, "ms");
        c.add_signal(Asig::create(3, std::vector<double>{1.5, NAN, -2}, "a", "", p));
        c.add_signal(Bsig::create(20, Transitions{{0, Level(0)}, {10, Level(1)}}, "b", "", p));
        return c;
    }
    // Reads into a fresh container and lets errors escape, so that an unexpected refusal fails the
    // calling test.
    SignalContainer read(const std::string& name) {
        SignalContainer c;
        read_hdf5_file(path(name).string(), c);
        return c;
    }
    // Gives the error as one string, the kind first and then the message, such as "ValueError
    // analog dataset ...", so that one comparison covers both. Only orv::Error is caught; another
    // exception type escapes and fails the test.
    std::string error_of(const std::string& file) {
        SignalContainer c;
        try {
            read_hdf5_file(path(file).string(), c);
        } catch (const orv::Error& e) {
            // A refused file must leave nothing behind in the container, not even the signals that
            // come before the bad one. Every test of a failure checks this by going through here.
            EXPECT_TRUE(c.empty());
            return e.kind_and_message();
        }
        // This text matches no expected message, so a file that is wrongly accepted shows up as a
        // failed comparison.
        return "no error";
    }
    // Makes files with h5py: make(name, signals, period, nbsteps, **file_options) with signals a
    // list of (kind, data, dataset options), kind "a" or "b", named a0, b1, ... in order.
    void make_with_h5py(const std::string& body) {
        // The script is joined from the prelude, the directory and the body, so the body can use
        // np, nan, inf and make directly. make returns the file still open so that the body can
        // alter it; the body must close it before the C++ side reads. No period_unit is written,
        // which the reader takes as milliseconds.
        orv::test::run_python(R"(
import h5py, numpy as np
nan, inf = float('nan'), float('inf')
def make(name, signals, period=1, nbsteps=100, **opts):
    f = h5py.File(')" + dir_.string() +
                              R"(/' + name, 'w', **opts)
    s = f.create_group('signals')
    for i, (kind, data, options) in enumerate(signals):
        d = s.create_dataset('%08d' % i, data=data, **options)
        d.attrs['name'] = np.bytes_(b'%s%d' % (kind.encode(), i))
        d.attrs['digital'] = kind == 'b'
    m = f.create_group('meta')
    m.attrs['period'] = period
    m.attrs['nbsteps'] = nbsteps
    return f
)" + body);
    }
    // The cast is unchecked, so signal i must be binary. The result is a reference and not a copy:
    // the container has to live as long as it is used, which for a temporary container means
    // within the same expression.
    static const Transitions& transitions(const SignalContainer& c, std::size_t i) {
        return std::static_pointer_cast<Bsig>(c.signals()[i])->get_data();
    }
};

// h5py reads the file here instead of our own reader, since an error made alike in writer and
// reader would cancel out in a round trip.
TEST_F(Hdf5FormatTest, LayoutAsOtherToolsSeeIt) {
    hdf5_save(example(), path("e.hdf5").string());
    const std::string out = orv::test::run_python(R"(
import h5py
f = h5py.File(')" + path("e.hdf5").string() + R"(', 'r')
print(list(f), list(f['signals']))
a = f['signals/00000000']; b = f['signals/00000001']
print(a.dtype, a.shape, a.attrs['name'], a.attrs['digital'], a.compression, a.compression_opts)
print(b.dtype.kind, b.shape, b[...].tolist(), b.attrs['name'], b.attrs['digital'], b.compression)
m = f['meta'].attrs
print(m['period'], m['period'].dtype.kind, m['period_unit'], m['nbsteps'])
)");
    // Each binary row is a step and a level, so the transition to 1 at step 10 is [10, 1]. The
    // kind 'i' of the period shows that the whole value 50 is stored as an integer. Only the
    // analog dataset is compressed.
    EXPECT_EQ(out, "['meta', 'signals'] ['00000000', '00000001']\n"
                   "float64 (3,) b'a' False gzip 9\n"
                   "i (2, 2) [[0, 0], [10, 1]] b'b' True None\n"
                   "50 i ms 20\n");
}

// Checks what must survive saving and reading: period, step count, names, samples with NaN, and
// transitions.
TEST_F(Hdf5FormatTest, RoundTrip) {
    hdf5_save(example(), path("r.hdf5").string());
    const auto c = read("r.hdf5");
    EXPECT_EQ(c.period().repr(), "50ms");
    EXPECT_EQ(c.get_nbsteps(), 20);
    ASSERT_EQ(c.len(), 2u);
    const auto a = std::static_pointer_cast<Asig>(c.signals()[0]);
    EXPECT_EQ(a->name(), "a");
    EXPECT_EQ(a->get_nbsteps(), 20); // every signal gets the file's step count
    // The step count of 20 does not pad the data: the signal still holds the 3 samples that were
    // stored.
    ASSERT_EQ(a->len(), 3);
    EXPECT_EQ(a->get_data()[0], 1.5);
    // NaN compares unequal to itself, so it needs isnan where the neighbouring sample can use a
    // plain comparison.
    EXPECT_TRUE(std::isnan(a->get_data()[1]));
    const auto b = std::static_pointer_cast<Bsig>(c.signals()[1]);
    EXPECT_EQ(b->get_data(), (Transitions{{0, Level(0)}, {10, Level(1)}}));
    // The level comes from an integer dataset and must print as "1", not as a floating-point
    // "1.0".
    EXPECT_EQ(b->get_data()[1].value.repr(), "1");
    // Reading HDF5 leaves the file type of a signal's origin unset.
    EXPECT_FALSE(c.signals()[0]->info().get_origin().filetype.has_value());
}

TEST_F(Hdf5FormatTest, CompressionPerPreference) {
    // Pairs of preference and expected gzip level, where nullopt means no compression. Preference
    // 2 gives level 9, not 2, and the value 5 beyond the listed choices also gives no compression.
    const std::pair<int, std::optional<int>> cases[] = {
        {0, std::nullopt}, {1, 1}, {2, 9}, {5, std::nullopt}};
    for (const auto& [pref, level] : cases) {
        const auto file = path("c" + std::to_string(pref) + ".hdf5").string();
        hdf5_save(example(), file, orv::formats::dataset_options_for(pref));
        const auto f = h5::File::open_read_only(file);
        const auto s = f.open_group("signals");
        EXPECT_EQ(s.open_dataset("00000000").gzip_level(), level) << pref;
        // Binary datasets stay uncompressed under each of these preferences.
        EXPECT_EQ(s.open_dataset("00000001").gzip_level(), std::nullopt) << pref;
    }
    // The options were passed to each save as an argument, so the shared settings must still hold
    // level 9 after the loop.
    EXPECT_EQ(orv::formats::get_settings().gzip_level, 9);
}

TEST_F(Hdf5FormatTest, SaveFollowsTheCompressionPreference) {
    // Here the save gets no options and has to take the level from the stored preference. Keep
    // preference 2 last: it stays set when the loop ends, and its level 9 is the one that the
    // layout test expects of a plain save.
    const std::pair<int, std::optional<int>> cases[] = {{0, std::nullopt}, {1, 1}, {2, 9}};
    for (const auto& [pref, level] : cases) {
        orv::settings::set_hdf5compression(pref);
        const auto file = path("p" + std::to_string(pref) + ".hdf5").string();
        hdf5_save(example(), file);
        const auto f = h5::File::open_read_only(file);
        EXPECT_EQ(f.open_group("signals").open_dataset("00000000").gzip_level(), level) << pref;
    }
}

// Twelve signals take the numbering past one digit. Unpadded names would sort "10" before "2",
// whereas the eight-digit names sort in the order of the signals.
TEST_F(Hdf5FormatTest, TwelveSignalsInOrder) {
    SignalContainer c;
    for (int i = 0; i < 12; ++i) {
        // Both the name and the first sample carry the index, which makes a swapped signal
        // visible.
        c.add_signal(Asig::create(2, std::vector<double>{double(i), 0}, "s" + std::to_string(i), "",
                                  SamplePeriod(1, "us")));
    }
    hdf5_save(c, path("t.hdf5").string());
    const auto f = h5::File::open_read_only(path("t.hdf5").string());
    const auto names = f.open_group("signals").member_names();
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names.front(), "00000000");
    // Numbering starts at 0, so the twelfth signal is 00000011.
    EXPECT_EQ(names.back(), "00000011");
    const auto back = read("t.hdf5");
    ASSERT_EQ(back.len(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(back.signals()[static_cast<std::size_t>(i)]->name(), "s" + std::to_string(i));
    }
    EXPECT_EQ(back.period().repr(), "1us");
}

// Covers a fraction, a whole number given as a double and an integer, each in another form of the
// value. The three saves share one file name, so each one also replaces the file before it.
TEST_F(Hdf5FormatTest, FractionalPeriodReadsBackUnchanged) {
    for (const auto& p :
         {SamplePeriod(0.02, "ms"), SamplePeriod(50.0, "ms"), SamplePeriod(7, "ns")}) {
        SignalContainer c;
        c.add_signal(Asig::create(2, std::vector<double>{1, 2}, "a", "", p));
        hdf5_save(c, path("f.hdf5").string());
        const auto back = read("f.hdf5");
        EXPECT_EQ(back.period(), p) << p.repr();
        // Equality of periods is not enough here: the number itself must come back too, without a
        // change of unit or a rounding of 0.02.
        EXPECT_EQ(back.period().value(), p.value());
    }
    // Whole values written as doubles come back whole.
    SignalContainer c;
    // The period is given as the double 50.0 but must read back as "50ms", the same text that an
    // integer 50 gives.
    c.add_signal(Asig::create(2, std::vector<double>{1, 2}, "a", "", SamplePeriod(50.0, "ms")));
    hdf5_save(c, path("w.hdf5").string());
    EXPECT_EQ(read("w.hdf5").period().repr(), "50ms");
}

// An integer cannot express NaN, so one NaN level turns the whole dataset, steps included, into
// floating point.
TEST_F(Hdf5FormatTest, BinaryWithNaNLevelIsFloating) {
    SignalContainer c;
    c.add_signal(Bsig::create(5, Transitions{{0, Level(1)}, {2, Level::nan()}}, "n", "",
                              SamplePeriod(1, "ms")));
    hdf5_save(c, path("n.hdf5").string());
    const auto f = h5::File::open_read_only(path("n.hdf5").string());
    // Looks at the element type in the file itself, since the levels read back below would not
    // show how they were stored.
    EXPECT_EQ(f.open_group("signals").open_dataset("00000000").element_kind(),
              h5::NumberKind::Float);
    const auto back = read("n.hdf5");
    const auto& t = std::static_pointer_cast<Bsig>(back.signals()[0])->get_data();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].value.value(), 1);
    EXPECT_TRUE(t[1].value.is_nan());
}

TEST_F(Hdf5FormatTest, ReadsFileWrittenByH5py) {
    // The name is written as the bytes 76 c3 a4: Python takes \xc3 and \xa4 as two characters, and
    // Latin-1 encodes each as one byte. Together they are the UTF-8 form of a v followed by an a
    // with diaeresis, which the reader must pass on unchanged.
    orv::test::run_python(R"(
import h5py, numpy as np
f = h5py.File(')" + path("py.hdf5").string() +
                          R"(', 'w')
s = f.create_group('signals')
d = s.create_dataset('00000000', data=np.linspace(0, 1, 5), compression='gzip', compression_opts=1)
d.attrs['name'] = np.bytes_('v\xc3\xa4'.encode('latin-1'))
d.attrs['digital'] = False
b = s.create_dataset('00000001', data=np.array([[0, 1], [3, 0]], dtype=np.int32))
b.attrs['name'] = np.bytes_(b'clk')
b.attrs['digital'] = True
m = f.create_group('meta')
m.attrs['period'] = 20
m.attrs['nbsteps'] = 5
f.close()
)");
    const auto c = read("py.hdf5");
    EXPECT_EQ(c.period().repr(), "20ms"); // no period_unit: milliseconds
    ASSERT_EQ(c.len(), 2u);
    EXPECT_EQ(c.signals()[0]->name(), "v\xc3\xa4");
    // linspace(0, 1, 5) ends at exactly 1.0, so the last sample can be compared without a
    // tolerance.
    EXPECT_EQ(std::static_pointer_cast<Asig>(c.signals()[0])->get_data()[4], 1.0);
    // The rows are int32 here, narrower than the 64-bit steps they become.
    EXPECT_EQ(std::static_pointer_cast<Bsig>(c.signals()[1])->get_data(),
              (Transitions{{0, Level(1)}, {3, Level(0)}}));
}

TEST_F(Hdf5FormatTest, BrokenFilesFailClearly) {
    // base makes a file that is valid but for its signals, and each following line breaks one
    // thing only, so that the error can be traced to a single cause. unit.hdf5 is built apart from
    // it because it needs a meta group with a period_unit.
    orv::test::run_python(R"(
import h5py, numpy as np
def base(name, meta=True):
    f = h5py.File(')" + dir_.string() +
                          R"(/' + name, 'w')
    s = f.create_group('signals')
    if meta:
        m = f.create_group('meta'); m.attrs['period'] = 1; m.attrs['nbsteps'] = 4
    return f, s
f, s = base('nometa.hdf5', meta=False); f.close()
f, s = base('rank.hdf5'); d = s.create_dataset('00000000', data=np.zeros((2, 2)))
d.attrs['name'] = np.bytes_(b'a'); d.attrs['digital'] = False; f.close()
f, s = base('brank.hdf5'); d = s.create_dataset('00000000', data=np.zeros(4, dtype=np.int64))
d.attrs['name'] = np.bytes_(b'a'); d.attrs['digital'] = True; f.close()
f, s = base('noname.hdf5'); d = s.create_dataset('00000000', data=np.zeros(4))
d.attrs['digital'] = False; f.close()
f, s = base('strname.hdf5'); d = s.create_dataset('00000000', data=np.zeros(4))
d.attrs['name'] = 'a'; d.attrs['digital'] = False; f.close()
f, s = base('text.hdf5'); d = s.create_dataset('00000000', data=np.array([b'x', b'y']))
d.attrs['name'] = np.bytes_(b'a'); d.attrs['digital'] = False; f.close()
f, s = base('empty.hdf5'); f.close()
f, s = base('bigperiod.hdf5'); f['meta'].attrs['period'] = 1e300; f.close()
f = h5py.File(')" + dir_.string() +
                          R"(/unit.hdf5', 'w'); f.create_group('signals')
m = f.create_group('meta'); m.attrs['period'] = 1; m.attrs['nbsteps'] = 4; m.attrs['period_unit'] = 'min'
f.close()
)");
    // rfind with position 0 tests whether the text starts this way. Only our own part of the
    // message is fixed; what follows may come from the HDF5 library and is not compared.
    EXPECT_EQ(error_of("nometa.hdf5").rfind("KeyError Unable to open group '/meta'", 0), 0u)
        << error_of("nometa.hdf5");
    EXPECT_EQ(error_of("rank.hdf5"),
              "ValueError analog dataset /signals/00000000 must have rank 1, not 2");
    // Four numbers in one dimension have no columns for step and level. The message gives the
    // shape, which tells more than the rank alone.
    EXPECT_EQ(error_of("brank.hdf5"), "ValueError binary dataset /signals/00000000 must have 2 "
                                      "columns and rank 2, not shape (4)");
    EXPECT_EQ(error_of("noname.hdf5").rfind("KeyError Can't open attribute 'name'", 0), 0u);
    // h5py stores a Python str as a variable-length string, while np.bytes_ gives the fixed-length
    // one that the reader accepts for a name.
    EXPECT_EQ(error_of("strname.hdf5"),
              "TypeError attribute 'name' of /signals/00000000 is not a byte string");
    EXPECT_EQ(error_of("text.hdf5"), "TypeError dataset /signals/00000000 does not hold numbers");
    // Without signals the file is still valid as long as meta is there: it reads as an empty
    // container and not as an error.
    EXPECT_EQ(read("empty.hdf5").len(), 0u);
    // 1e300 is a valid double, so the attribute itself reads; it is the value that is refused as a
    // period.
    EXPECT_EQ(error_of("bigperiod.hdf5").rfind("ValueError period ", 0), 0u);
    EXPECT_EQ(error_of("unit.hdf5").rfind("KeyError", 0), 0u) << error_of("unit.hdf5");

    // Not HDF5 at all, and a file cut short.
    orv::test::write_file(path("text.csv.hdf5"), "time,a\n0,1\n");
    // The name ends in .hdf5 but the content is text, so the refusal comes from the content and
    // not from the extension.
    EXPECT_EQ(error_of("text.csv.hdf5").rfind("OSError Unable to open file", 0), 0u);
    hdf5_save(example(), path("whole.hdf5").string());
    const std::string whole = orv::test::read_file(path("whole.hdf5"));
    orv::test::write_file(path("cut.hdf5"), whole.substr(0, whole.size() / 2));
    // Where reading a half file fails depends on how the library laid it out, so the test asks for
    // an error but not for a certain text.
    EXPECT_NE(error_of("cut.hdf5"), "no error");
}

// A number type whose bits lie outside its bytes (a damaged datatype message) would be converted
// by the library into wrong values (or past its buffers): refused.
TEST_F(Hdf5FormatTest, DamagedNumberTypesAreRefused) {
    // patched writes a valid file, finds the type message of one number and overwrites bytes in
    // it. The numbers are given different widths, 2 bytes for the data, 1 for digital, 4 for the
    // period and 8 for nbsteps, so that each message searched for occurs just once; the assert
    // stops the script if that no longer holds.
    orv::test::run_python(R"(
import h5py, numpy as np
def patched(name, type_message, at=8, value=b'\xff\xff'):
    path = ')" + dir_.string() +
                          R"(/' + name
    with h5py.File(path, 'w') as f:
        d = f.create_group('signals').create_dataset(
            '00000000', data=np.array([[0, 0], [3, 1]], dtype=np.int16))
        d.attrs['name'] = np.bytes_(b'b')
        d.attrs['digital'] = True
        m = f.create_group('meta')
        m.attrs['period'] = np.int32(1)
        m.attrs['nbsteps'] = np.int64(10)
    b = bytearray(open(path, 'rb').read())
    i = b.find(type_message)
    assert i > 0 and b.find(type_message, i + 1) < 0
    b[i + at:i + at + len(value)] = value  # by default the bit offset of the integer
    open(path, 'wb').write(b)
integer = lambda size: bytes([0x10, 0x08, 0, 0, size, 0, 0, 0, 0, 0, 8 * size, 0])
patched('dataset.hdf5', integer(2))
patched('digital.hdf5', integer(1))
patched('nbsteps.hdf5', integer(8))
patched('digital_size.hdf5', integer(1), at=4, value=b'\x06')  # a base wider than the type
)");
    // The two bytes ff ff make the bit offset 65535. A 16-bit number starting there ends at bit
    // 65535 + 16 - 1 = 65550, far outside its 2 bytes.
    EXPECT_EQ(error_of("dataset.hdf5"), "TypeError dataset /signals/00000000 holds numbers of a "
                                        "damaged type (bits 65535 to 65550 of a 2-byte number)");
    // The same damage in the 8-bit base type of the boolean: 65535 + 8 - 1 = 65542.
    EXPECT_EQ(error_of("digital.hdf5"),
              "TypeError attribute 'digital' of /signals/00000000 holds numbers of a damaged type "
              "(bits 65535 to 65542 of a 1-byte number)");
    // With 64 bits the last one is 65535 + 64 - 1 = 65598.
    EXPECT_EQ(error_of("nbsteps.hdf5"), "TypeError attribute 'nbsteps' of /meta holds numbers of "
                                        "a damaged type (bits 65535 to 65598 of a 8-byte number)");
    // Here the size is changed, not the offset: a base type of 6 bytes inside a boolean of 1 byte.
    // The attribute is then refused as not being a boolean, before its bits matter.
    EXPECT_EQ(error_of("digital_size.hdf5"),
              "TypeError attribute 'digital' of /signals/00000000 is not a boolean");
}

// The library keeps a selection of a few kilobytes for every chunk one read touches: 125,000
// chunks of 16 samples read at once took half a gigabyte. Read in a child process whose address
// space may grow by 200 MB only.
TEST_F(Hdf5FormatTest, ManySmallChunksAreReadInLittleMemory) {
    // Each sample equals its index, so the last one proves that the read reached the end of the
    // data. The samples themselves take only 2,000,000 * 8 bytes = 16 MB, well within the 200 MB
    // allowed.
    orv::test::run_python(R"(
import h5py, numpy as np
with h5py.File(')" + path("chunks.hdf5").string() +
                          R"(', 'w') as f:
    d = f.create_group('signals').create_dataset('00000000', data=np.arange(2e6), chunks=(16,))
    d.attrs['name'] = np.bytes_(b'a')
    d.attrs['digital'] = False
    f.create_group('meta').attrs.update({'period': 1, 'nbsteps': 2000000})
)");
    const std::string file = path("chunks.hdf5").string();
    // Must run only in the child process made by EXPECT_EXIT: it lowers the hard limit as well as
    // the soft one, which an ordinary process cannot raise again, and later tests would suffer
    // from it.
    const auto read_in_little_memory = [&file] {
        std::ifstream status("/proc/self/status");
        std::string line;
        std::uint64_t kb = 0;
        // The limit has to be set relative to the address space already in use, which differs
        // between machines and builds.
        while (std::getline(status, line)) {
            if (line.rfind("VmSize:", 0) == 0) {
                // Skips the 7 characters of "VmSize:"; stoull then passes over the blanks and
                // stops at the unit after the number.
                kb = std::stoull(line.substr(7));
            }
        }
        rlimit limit{};
        // VmSize is in units of 1024 bytes, the limit in bytes. With 300,000 in use, the limit is
        // 500,000 * 1024 = 512,000,000 bytes.
        limit.rlim_cur = limit.rlim_max = (kb + 200'000) * 1024;
        ::setrlimit(RLIMIT_AS, &limit);
        SignalContainer c;
        read_hdf5_file(file, c);
        const auto a = std::static_pointer_cast<Asig>(c.signals()[0]);
        // The result has to leave the child as its exit code, so length and last sample are folded
        // into one boolean.
        return a->len() == 2'000'000 && a->get_data()[1'999'999] == 1'999'999.0;
    };
    // If the read runs out of memory, the child does not exit with 0 and only this test fails; the
    // test program itself goes on.
    EXPECT_EXIT(std::exit(read_in_little_memory() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(Hdf5FormatTest, FailedWriteKeepsOldFile) {
    orv::test::write_file(path("old.hdf5"), "old");
    SignalContainer c;
    // The byte c3 opens a two-byte UTF-8 sequence that never ends, so this name is not valid text
    // and the save has to fail.
    c.add_signal(
        Asig::create(1, std::vector<double>{1}, std::string("\xc3"), "", SamplePeriod(1, "ms")));
    EXPECT_THROW(hdf5_save(c, path("old.hdf5").string()), orv::ValueError);
    // The old content must survive whole: a save that emptied or replaced the target before
    // failing would lose the user's file.
    EXPECT_EQ(orv::test::read_file(path("old.hdf5")), "old");
}

// A file declaring what no valid file holds is refused, naming the attribute or dataset, the
// value found and what is accepted.
TEST_F(Hdf5FormatTest, FilesDeclaringWhatNoValidFileHoldsAreRefused) {
    // Each file departs from a valid one in a single point. In unsorted_late the wrong step is in
    // the last of 40 chunks, so checking only the start of a dataset would miss it. part_written
    // stores 1 of its 10 chunks, which shows that having some data is not enough.
    make_with_h5py(R"(
b = ('b', np.array([[0, 0], [4, 1]]), {})
make('period_negative.hdf5', [b], period=-20).close()
make('period_fraction_negative.hdf5', [b], period=-0.5).close()
make('nbsteps_negative.hdf5', [b], nbsteps=-1).close()
make('nbsteps_huge.hdf5', [('a', np.arange(100.0), {}), b], nbsteps=10**15).close()
make('level2.hdf5', [('a', np.arange(4.0), {}), ('b', np.array([[0, 0], [3, 2]]), {})]).close()
make('level_negative.hdf5', [('b', np.array([[0, -1]], dtype=np.int8), {})]).close()
make('level_half.hdf5', [('b', np.array([[0, 0], [3, 0.5]]), {})]).close()
make('level_inf.hdf5', [('b', np.array([[0, 1], [3, inf]]), {})]).close()
make('unsorted.hdf5', [('b', np.array([[0, 0], [10, 1], [5, 0]]), {})]).close()
late = np.array([[i, i % 2] for i in range(40000)], dtype=np.float64); late[-1, 0] = 3
make('unsorted_late.hdf5', [('b', late, dict(chunks=(1000, 2), compression='gzip'))]).close()
make('step_fraction.hdf5', [('b', np.array([[0, 0], [2.5, 1]]), {})]).close()
make('step_nan.hdf5', [('b', np.array([[nan, 1]]), {})]).close()
make('step_huge.hdf5', [('b', np.array([[0, 1], [1e19, 0]]), {})]).close()
f = make('unwritten.hdf5', [])
d = f['signals'].create_dataset('00000000', shape=(10**9, 2), dtype='i8', chunks=(1 << 16, 2),
                                compression='gzip')
d.attrs['name'] = np.bytes_(b'b'); d.attrs['digital'] = True; f.close()
f = make('part_written.hdf5', [])
d = f['signals'].create_dataset('00000000', shape=(1000, 2), dtype='i8', chunks=(100, 2))
d[:100] = [[i, i % 2] for i in range(100)]
d.attrs['name'] = np.bytes_(b'b'); d.attrs['digital'] = True; f.close()
)");
    // A fixed memory size, so that the messages do not depend on the machine.
    const orv::ScopedPhysicalMemory memory(1'000'000'000);
    // Rows are counted from 0. For nbsteps_huge, 10^15 steps of 8 bytes each give the 8.0 PB of
    // the message. In step_huge, 1e19 is a whole number but lies above the largest 64-bit integer,
    // about 9.22e18.
    const std::pair<const char*, const char*> cases[] = {
        {"period_negative.hdf5", "ValueError attribute 'period' of /meta is -20: the sample "
                                 "period must not be negative"},
        {"period_fraction_negative.hdf5", "ValueError attribute 'period' of /meta is -0.5: the "
                                          "sample period must not be negative"},
        {"nbsteps_negative.hdf5", "ValueError attribute 'nbsteps' of /meta is -1: the step count "
                                  "must not be negative"},
        {"nbsteps_huge.hdf5",
         "ValueError nbsteps 1000000000000000 of /meta: padding the analog signals (the shortest "
         "holds 100 samples) to that many steps needs 8.0 PB of memory, more than this machine "
         "has (1.0 GB)"},
        {"level2.hdf5", "ValueError binary dataset /signals/00000001 row 1: level 2; levels are "
                        "0, 1 or NaN"},
        {"level_negative.hdf5", "ValueError binary dataset /signals/00000000 row 0: level -1; "
                                "levels are 0, 1 or NaN"},
        {"level_half.hdf5", "ValueError binary dataset /signals/00000000 row 1: level 0.5; levels "
                            "are 0, 1 or NaN"},
        {"level_inf.hdf5", "ValueError binary dataset /signals/00000000 row 1: level inf; levels "
                           "are 0, 1 or NaN"},
        {"unsorted.hdf5", "ValueError binary dataset /signals/00000000 row 2: step 5 after step "
                          "10; steps must not decrease"},
        {"unsorted_late.hdf5", "ValueError binary dataset /signals/00000000 row 39999: step 3 "
                               "after step 39998; steps must not decrease"},
        {"step_fraction.hdf5", "ValueError binary dataset /signals/00000000 row 1: step 2.5; "
                               "steps are whole numbers in the 64-bit integer range"},
        {"step_nan.hdf5", "ValueError binary dataset /signals/00000000 row 0: step nan; steps "
                          "are whole numbers in the 64-bit integer range"},
        {"step_huge.hdf5", "ValueError binary dataset /signals/00000000 row 1: step 1e+19; steps "
                           "are whole numbers in the 64-bit integer range"},
        {"unwritten.hdf5", "ValueError binary dataset /signals/00000000 declares 1000000000 rows "
                           "that the file does not all store (never written): every transition "
                           "of a binary signal must be stored"},
        {"part_written.hdf5", "ValueError binary dataset /signals/00000000 declares 1000 rows "
                              "that the file does not all store (never written): every "
                              "transition of a binary signal must be stored"},
    };
    for (const auto& [file, message] : cases) {
        EXPECT_EQ(error_of(file), message) << file;
    }
}

// Shifting, resampling and shortening leave transition lists that do not start at step 0, that
// hold negative or equal steps, or steps at or beyond the length; scripts may give a container a
// step count below or above its analog samples, or no period (0 ms). Our writer stores all of
// them as they are.
TEST_F(Hdf5FormatTest, FilesOurWriterMakesReadAsTheyWere) {
    const SamplePeriod ms(1, "ms");
    // Takes the transitions by value and moves them on, so that the cases can pass brace lists
    // directly.
    const auto bsig = [&](std::int64_t nbsteps, Transitions t, const char* name) {
        return Bsig::create(nbsteps, std::move(t), name, "", ms, false);
    };
    // Keeps the container next to its file name, because the loop below needs the original again
    // to compare with what was read.
    struct Case {
        const char* file;
        SignalContainer c;
    };
    std::vector<Case> cases;
    {
        SignalContainer c; // shifted earlier: negative steps
        c.add_signal(bsig(20, {{0, Level(0)}, {10, Level(1)}}, "earlier"));
        // Steps 0 and 10 become -15 and -5, so the whole list lies before step 0.
        c.signals()[0]->shift(-15);
        cases.push_back({"shifted_earlier.hdf5", std::move(c)});
    }
    {
        SignalContainer c; // shifted later: the first transition after step 0
        c.add_signal(bsig(20, {{0, Level(0)}, {10, Level(1)}}, "later"));
        // Steps 0 and 10 become 5 and 15, which leaves steps 0 to 4 without a level.
        c.signals()[0]->shift(5);
        cases.push_back({"shifted_later.hdf5", std::move(c)});
    }
    {
        SignalContainer c; // shifted later with NaN levels: no level before and between
        c.add_signal(bsig(20, {{0, Level(1)}, {4, Level::nan()}, {9, Level(0)}}, "gaps"));
        // Steps 0, 4 and 9 become 3, 7 and 12. The checks at the end rely on these numbers: step 2
        // lies before the first transition, and step 7 is where the NaN begins.
        c.signals()[0]->shift(3);
        cases.push_back({"shifted_later_nan.hdf5", std::move(c)});
    }
    {
        SignalContainer c; // resampled to a coarser period: equal steps
        c.add_signal(Asig::create(12, std::vector<double>(12, 1.0), "a", "", ms));
        c.add_signal(bsig(12, {{0, Level(0)}, {1, Level(1)}, {2, Level(0)}, {9, Level(1)}}, "b"));
        // One new step covers four old ones, so the transitions at 0 and 1 end up on the same
        // step. This is why the reader may refuse only decreasing steps and not equal ones.
        c.resample(SamplePeriod(4, "ms"));
        cases.push_back({"resampled.hdf5", std::move(c)});
    }
    {
        SignalContainer c; // shortened: transitions at and beyond the length, NaN levels
        c.add_signal(Asig::create(40, std::vector<double>(40, 2.0), "a", "", ms));
        c.add_signal(bsig(40, {{0, Level(1)}, {20, Level::nan()}, {30, Level(0)}}, "b"));
        // Of the transitions at 0, 20 and 30, the second now lies exactly at the length and the
        // third beyond it. Both remain in the list.
        c.set_lenght(20);
        cases.push_back({"shortened.hdf5", std::move(c)});
    }
    {
        SignalContainer c; // an analog signal shorter than the container
        c.add_signal(Asig::create(100, std::vector<double>(100, 1.0), "short", "", ms));
        c.add_signal(Asig::create(200, std::vector<double>(200, 2.0), "long", "", ms));
        cases.push_back({"analog_shorter.hdf5", std::move(c)});
    }
    {
        SignalContainer c; // a script's step count below the samples
        c.add_signal(Asig::create(100, std::vector<double>(100, 1.0), "a", "", ms));
        // The signal has 100 samples against a step count of 10, the reverse of the padding case:
        // all 100 must be kept.
        c.set_nbsteps(std::int64_t{10});
        cases.push_back({"analog_longer.hdf5", std::move(c)});
    }
    {
        SignalContainer c; // signals a script makes without a period: the container's 0 ms
        // Without a given step count the signal takes it from its samples, and the default
        // SamplePeriod is the 0 ms that must be read back. Only negative periods are refused, not
        // zero.
        c.add_signal(
            Asig::create(std::nullopt, std::vector<double>{1, 2, 3}, "a", "", SamplePeriod()));
        cases.push_back({"no_period.hdf5", std::move(c)});
    }
    {
        SignalContainer c; // binary signals only, of a dump in picoseconds: any step count
        // 2^62 steps are far more than the 10^15 refused in nbsteps_huge.hdf5, yet this file is
        // valid: the memory needed for padding concerns analog samples, and two transitions take
        // the same room at any length.
        c.add_signal(Bsig::create(std::int64_t{1} << 62, Transitions{{0, Level(0)}, {7, Level(1)}},
                                  "clk", "", SamplePeriod(1, "ps"), false));
        cases.push_back({"binary_long.hdf5", std::move(c)});
    }
    const orv::ScopedPhysicalMemory memory(1'000'000'000);
    for (const Case& k : cases) {
        // The checks below are shared by all cases; this adds the file name to their failure
        // messages.
        SCOPED_TRACE(k.file);
        hdf5_save(k.c, path(k.file).string());
        const SignalContainer back = read(k.file);
        EXPECT_EQ(back.get_nbsteps(), k.c.get_nbsteps());
        EXPECT_EQ(back.period(), k.c.period());
        // An ASSERT, since the loop below indexes both containers and must not run past the
        // shorter one.
        ASSERT_EQ(back.len(), k.c.len());
        for (std::size_t i = 0; i < back.len(); ++i) {
            const auto& before = k.c.signals()[i];
            const auto& after = back.signals()[i];
            ASSERT_EQ(after->isdigital(), before->isdigital());
            if (before->isdigital()) {
                const Transitions& t0 = std::static_pointer_cast<Bsig>(before)->get_data();
                const Transitions& t1 = transitions(back, i);
                ASSERT_EQ(t1.size(), t0.size());
                for (std::size_t j = 0; j < t0.size(); ++j) {
                    EXPECT_EQ(t1[j].step, t0[j].step);
                    // A NaN level may compare unequal to another NaN, so two of them count as a
                    // match explicitly.
                    EXPECT_TRUE(t1[j].value == t0[j].value ||
                                (t1[j].value.is_nan() && t0[j].value.is_nan()));
                }
            } else {
                // Only the number of samples is compared: it would show padding or cutting by the
                // reader, while the round-trip test covers the values.
                EXPECT_EQ(std::static_pointer_cast<Asig>(after)->len(),
                          std::static_pointer_cast<Asig>(before)->len());
            }
        }
    }
    // What the cases are about, in the files themselves.
    EXPECT_EQ(transitions(read("shifted_earlier.hdf5"), 0).front().step, -15);
    EXPECT_EQ(transitions(read("shifted_later.hdf5"), 0).front().step, 5);
    const SignalContainer gaps = read("shifted_later_nan.hdf5");
    // Before the first transition there is no level at all, which differs from the NaN level that
    // get returns at step 7.
    EXPECT_FALSE(std::static_pointer_cast<Bsig>(gaps.signals()[0])->get(2).has_value());
    EXPECT_TRUE(std::static_pointer_cast<Bsig>(gaps.signals()[0])->get(7)->is_nan());
    const SignalContainer resampled = read("resampled.hdf5");
    EXPECT_EQ(transitions(resampled, 1)[0].step, transitions(resampled, 1)[1].step);
    const SignalContainer shortened = read("shortened.hdf5");
    // The second transition sits at step 20, equal to the step count and so one past the last
    // valid step.
    EXPECT_EQ(transitions(shortened, 1)[1].step, shortened.get_nbsteps());
    EXPECT_EQ(transitions(shortened, 1).back().step, 30);

    // An empty container keeps the period 0 ms it starts with; its file still reads as nothing.
    hdf5_save(SignalContainer(), path("empty.hdf5").string());
    EXPECT_EQ(read("empty.hdf5").len(), 0u);
}

// Files of the documented layout made by another tool: integer transitions of any width, float
// ones with NaN levels, a whole period stored as a float, no period unit, "digital" as an
// integer, a compressed binary dataset, and groups in the newer link storage.
TEST_F(Hdf5FormatTest, DocumentedLayoutFromH5pyReadsAsBefore) {
    // Signal 2 of widths.hdf5 gets its "digital" as a big-endian 16-bit enumeration, and signal 7
    // of latest.hdf5 as a plain integer 0, so both other forms of a boolean are covered. The
    // period 20.0 must print as "20ms". The list times 30 makes thirty signals, named a0 to a29 by
    // make.
    make_with_h5py(R"(
make('widths.hdf5', [('b', np.array([[0, 1], [3, 0]], dtype=np.uint8), {}),
                     ('b', np.array([[0, 0], [2**40, 1]], dtype=np.int64), {}),
                     ('b', np.array([[0, 1], [2, nan], [5, 0]]), {}),
                     ('b', np.array([[i, i % 2] for i in range(5000)], dtype=np.int32),
                      dict(chunks=(64, 2), compression='gzip', compression_opts=9))],
     period=20.0, nbsteps=2**40 + 10).close()
with h5py.File(')" +
                   dir_.string() + R"(/widths.hdf5', 'a') as f:
    f['signals/00000002'].attrs.create(
        'digital', 1, dtype=h5py.enum_dtype({'FALSE': 0, 'TRUE': 1}, basetype='>i2'))
f = make('latest.hdf5', [('a', np.arange(3.0), {})] * 30, libver='latest')
f['signals/00000007'].attrs['digital'] = np.int32(0)
f.close()
)");
    const SignalContainer c = read("widths.hdf5");
    EXPECT_EQ(c.period().repr(), "20ms");
    // A step count above 2^40 passes because the file has binary signals only and nothing is to be
    // padded.
    EXPECT_EQ(c.get_nbsteps(), (std::int64_t{1} << 40) + 10);
    ASSERT_EQ(c.len(), 4u);
    EXPECT_EQ(transitions(c, 0), (Transitions{{0, Level(1)}, {3, Level(0)}}));
    // 2^40 does not fit in 32 bits, so a step narrowed on the way would show here.
    EXPECT_EQ(transitions(c, 1), (Transitions{{0, Level(0)}, {std::int64_t{1} << 40, Level(1)}}));
    ASSERT_EQ(transitions(c, 2).size(), 3u);
    EXPECT_TRUE(transitions(c, 2)[1].value.is_nan());
    EXPECT_EQ(transitions(c, 2)[2].step, 5);
    ASSERT_EQ(transitions(c, 3).size(), 5000u);
    // The 5000 rows lie in chunks of 64, so the last row is in the 79th chunk; its step equals its
    // row and its level is 4999 % 2 = 1.
    EXPECT_EQ(transitions(c, 3)[4999].step, 4999);
    EXPECT_EQ(transitions(c, 3)[4999].value, Level(1));

    const SignalContainer latest = read("latest.hdf5");
    ASSERT_EQ(latest.len(), 30u);
    for (std::size_t i = 0; i < latest.len(); ++i) {
        // The names prove that the order of the signals holds with the other link storage as well.
        EXPECT_EQ(latest.signals()[i]->name(), "a" + std::to_string(i));
    }
}

// A small file can declare far more than it stores: many signals (links to one dataset), long
// names, transitions and samples that compress to nothing. What the signals would hold is
// counted before the first is read and refused when it exceeds the memory.
TEST_F(Hdf5FormatTest, SmallFilesDeclaringMuchAreRefusedBeforeAllocating) {
    // Assigning an existing dataset to a new name makes a hard link: the data is stored once, but
    // each link is a signal of its own to the reader. This way 100 links to one name of 60,000
    // bytes cost the file almost nothing while the container would hold 100 copies.
    make_with_h5py(R"(
zeros = dict(chunks=(1 << 16, 2), compression='gzip', compression_opts=9)
make('zeros.hdf5', [('b', np.zeros((2 * 10**6, 2), dtype=np.int64), zeros)]).close()
f = make('links.hdf5', [('b', np.array([[0, 0]]), {})])
for i in range(1, 5000):
    f['signals']['%08d' % i] = f['signals/00000000']
f.close()
f = make('names.hdf5', [('b', np.array([[0, 0]]), {})])
f['signals/00000000'].attrs['name'] = np.bytes_(b'n' * 60000)
for i in range(1, 100):
    f['signals']['%08d' % i] = f['signals/00000000']
f.close()
f = make('samples.hdf5', [('a', np.zeros(900000), dict(chunks=(1 << 16,), compression='gzip'))])
for i in range(1, 5):
    f['signals']['%08d' % i] = f['signals/00000000']
f.close()
f = make('unwritten.hdf5', [])
d = f['signals'].create_dataset('00000000', shape=(10**9, 2), dtype='i8', chunks=(1 << 16, 2),
                                compression='gzip')
d.attrs['name'] = np.bytes_(b'b'); d.attrs['digital'] = True; f.close()
)");
    const orv::ScopedPhysicalMemory memory(32'000'000);
    // links.hdf5 is refused by its number of signals alone, about 8.2 kB for each of 5000, so the
    // message counts no transitions. The others are added up signal by signal and stop at the
    // first excess: in samples.hdf5 each signal counts 8.1 MB, so three need 24.3 MB and the
    // fourth brings 32.4 MB, over the 32.0 MB.
    const std::pair<const char*, const char*> cases[] = {
        {"zeros.hdf5", "ValueError holding the file's 1 signal (2000000 transitions, 0 samples "
                       "in memory) needs 53.2 MB of memory, more than this machine has (32.0 "
                       "MB)"},
        {"links.hdf5", "ValueError holding the file's 5000 signals needs 41.0 MB of memory, more "
                       "than this machine has (32.0 MB)"},
        {"names.hdf5", "ValueError holding the first 66 of the file's 100 signals (66 "
                       "transitions, 0 samples in memory) needs 32.2 MB of memory, more than "
                       "this machine has (32.0 MB)"},
        {"samples.hdf5", "ValueError holding the first 4 of the file's 5 signals (0 transitions, "
                         "3600000 samples in memory) needs 32.4 MB of memory, more than this "
                         "machine has (32.0 MB)"},
        {"unwritten.hdf5", "ValueError binary dataset /signals/00000000 declares 1000000000 rows "
                           "that the file does not all store (never written): every transition "
                           "of a binary signal must be stored"},
    };
    for (const auto& [file, message] : cases) {
        // Guards the point of the test: the files must stay small, so that their size gives no
        // hint of the memory they ask for.
        EXPECT_LT(std::filesystem::file_size(path(file)), 1'000'000u) << file;
        std::string expected = message;
        if (expected.find(" holding ") != std::string::npos) {
            // The memory messages name the file, whose directory differs from run to run and so
            // cannot stand in the table. The path goes in behind the error kind, as in "ValueError
            // <path>: holding ...". The message for unwritten.hdf5 lacks the word and stays as it
            // is.
            expected.insert(expected.find(' ') + 1, path(file).string() + ": "); // names the file
        }
        EXPECT_EQ(error_of(file), expected) << file;
    }
    // What fits is read as before.
    const orv::ScopedPhysicalMemory more(64'000'000);
    // All five signals count 5 * 8.1 = 40.5 MB, which fits into 64 MB. The same file was refused
    // above, so the refusal depends on the memory size and not on the links or the compression.
    EXPECT_EQ(read("samples.hdf5").len(), 5u);
}

} // namespace
