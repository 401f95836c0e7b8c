// The HDF5 writer and reader: the layout other tools see, compression per preference, files
// written by h5py, a fractional period, and broken files that fail with a clear error.
#include <cmath>

#include <gtest/gtest.h>

#include "base/errors.h"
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

class Hdf5FormatTest : public orv::test::TempDirTest {
protected:
    static SignalContainer example() {
        SignalContainer c;
        const SamplePeriod p(50, "ms");
        c.add_signal(Asig::create(3, std::vector<double>{1.5, NAN, -2}, "a", "", p));
        c.add_signal(Bsig::create(20, Transitions{{0, Level(0)}, {10, Level(1)}}, "b", "", p));
        return c;
    }
    SignalContainer read(const std::string& name) {
        SignalContainer c;
        read_hdf5_file(path(name).string(), c);
        return c;
    }
    std::string error_of(const std::string& file) {
        SignalContainer c;
        try {
            read_hdf5_file(path(file).string(), c);
        } catch (const orv::Error& e) {
            EXPECT_TRUE(c.empty());
            return e.kind_and_message();
        }
        return "no error";
    }
};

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
    EXPECT_EQ(out, "['meta', 'signals'] ['00000000', '00000001']\n"
                   "float64 (3,) b'a' False gzip 9\n"
                   "i (2, 2) [[0, 0], [10, 1]] b'b' True None\n"
                   "50 i ms 20\n");
}

TEST_F(Hdf5FormatTest, RoundTrip) {
    hdf5_save(example(), path("r.hdf5").string());
    const auto c = read("r.hdf5");
    EXPECT_EQ(c.period().repr(), "50ms");
    EXPECT_EQ(c.get_nbsteps(), 20);
    ASSERT_EQ(c.len(), 2u);
    const auto a = std::static_pointer_cast<Asig>(c.signals()[0]);
    EXPECT_EQ(a->name(), "a");
    EXPECT_EQ(a->get_nbsteps(), 20); // every signal gets the file's step count
    ASSERT_EQ(a->len(), 3);
    EXPECT_EQ(a->get_data()[0], 1.5);
    EXPECT_TRUE(std::isnan(a->get_data()[1]));
    const auto b = std::static_pointer_cast<Bsig>(c.signals()[1]);
    EXPECT_EQ(b->get_data(), (Transitions{{0, Level(0)}, {10, Level(1)}}));
    EXPECT_EQ(b->get_data()[1].value.repr(), "1");
    EXPECT_FALSE(c.signals()[0]->info().get_origin().filetype.has_value());
}

TEST_F(Hdf5FormatTest, CompressionPerPreference) {
    const std::pair<int, std::optional<int>> cases[] = {
        {0, std::nullopt}, {1, 1}, {2, 9}, {5, std::nullopt}};
    for (const auto& [pref, level] : cases) {
        const auto file = path("c" + std::to_string(pref) + ".hdf5").string();
        hdf5_save(example(), file, orv::formats::dataset_options_for(pref));
        const auto f = h5::File::open_read_only(file);
        const auto s = f.open_group("signals");
        EXPECT_EQ(s.open_dataset("00000000").gzip_level(), level) << pref;
        EXPECT_EQ(s.open_dataset("00000001").gzip_level(), std::nullopt) << pref;
    }
    EXPECT_EQ(orv::formats::get_settings().gzip_level, 9);
}

TEST_F(Hdf5FormatTest, SaveFollowsTheCompressionPreference) {
    const std::pair<int, std::optional<int>> cases[] = {{0, std::nullopt}, {1, 1}, {2, 9}};
    for (const auto& [pref, level] : cases) {
        orv::settings::set_hdf5compression(pref);
        const auto file = path("p" + std::to_string(pref) + ".hdf5").string();
        hdf5_save(example(), file);
        const auto f = h5::File::open_read_only(file);
        EXPECT_EQ(f.open_group("signals").open_dataset("00000000").gzip_level(), level) << pref;
    }
}

TEST_F(Hdf5FormatTest, TwelveSignalsInOrder) {
    SignalContainer c;
    for (int i = 0; i < 12; ++i) {
        c.add_signal(Asig::create(2, std::vector<double>{double(i), 0}, "s" + std::to_string(i), "",
                                  SamplePeriod(1, "us")));
    }
    hdf5_save(c, path("t.hdf5").string());
    const auto f = h5::File::open_read_only(path("t.hdf5").string());
    const auto names = f.open_group("signals").member_names();
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names.front(), "00000000");
    EXPECT_EQ(names.back(), "00000011");
    const auto back = read("t.hdf5");
    ASSERT_EQ(back.len(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(back.signals()[static_cast<std::size_t>(i)]->name(), "s" + std::to_string(i));
    }
    EXPECT_EQ(back.period().repr(), "1us");
}

TEST_F(Hdf5FormatTest, FractionalPeriodReadsBackUnchanged) {
    for (const auto& p :
         {SamplePeriod(0.02, "ms"), SamplePeriod(50.0, "ms"), SamplePeriod(7, "ns")}) {
        SignalContainer c;
        c.add_signal(Asig::create(2, std::vector<double>{1, 2}, "a", "", p));
        hdf5_save(c, path("f.hdf5").string());
        const auto back = read("f.hdf5");
        EXPECT_EQ(back.period(), p) << p.repr();
        EXPECT_EQ(back.period().value(), p.value());
    }
    // Whole values written as doubles come back whole.
    SignalContainer c;
    c.add_signal(Asig::create(2, std::vector<double>{1, 2}, "a", "", SamplePeriod(50.0, "ms")));
    hdf5_save(c, path("w.hdf5").string());
    EXPECT_EQ(read("w.hdf5").period().repr(), "50ms");
}

TEST_F(Hdf5FormatTest, BinaryWithNaNLevelIsFloating) {
    SignalContainer c;
    c.add_signal(Bsig::create(5, Transitions{{0, Level(1)}, {2, Level::nan()}}, "n", "",
                              SamplePeriod(1, "ms")));
    hdf5_save(c, path("n.hdf5").string());
    const auto f = h5::File::open_read_only(path("n.hdf5").string());
    EXPECT_EQ(f.open_group("signals").open_dataset("00000000").element_kind(),
              h5::NumberKind::Float);
    const auto back = read("n.hdf5");
    const auto& t = std::static_pointer_cast<Bsig>(back.signals()[0])->get_data();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].value.value(), 1);
    EXPECT_TRUE(t[1].value.is_nan());
}

TEST_F(Hdf5FormatTest, ReadsFileWrittenByH5py) {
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
    EXPECT_EQ(std::static_pointer_cast<Asig>(c.signals()[0])->get_data()[4], 1.0);
    EXPECT_EQ(std::static_pointer_cast<Bsig>(c.signals()[1])->get_data(),
              (Transitions{{0, Level(1)}, {3, Level(0)}}));
}

TEST_F(Hdf5FormatTest, BrokenFilesFailClearly) {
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
    EXPECT_EQ(error_of("nometa.hdf5").rfind("KeyError Unable to open group '/meta'", 0), 0u)
        << error_of("nometa.hdf5");
    EXPECT_EQ(error_of("rank.hdf5"),
              "ValueError analog dataset /signals/00000000 must have rank 1, not 2");
    EXPECT_EQ(error_of("brank.hdf5"), "ValueError binary dataset /signals/00000000 must have 2 "
                                      "columns and rank 2, not shape (4)");
    EXPECT_EQ(error_of("noname.hdf5").rfind("KeyError Can't open attribute 'name'", 0), 0u);
    EXPECT_EQ(error_of("strname.hdf5"),
              "TypeError attribute 'name' of /signals/00000000 is not a byte string");
    EXPECT_EQ(error_of("text.hdf5"), "TypeError dataset /signals/00000000 does not hold numbers");
    EXPECT_EQ(read("empty.hdf5").len(), 0u);
    EXPECT_EQ(error_of("bigperiod.hdf5").rfind("ValueError period ", 0), 0u);
    EXPECT_EQ(error_of("unit.hdf5").rfind("KeyError", 0), 0u) << error_of("unit.hdf5");

    // Not HDF5 at all, and a file cut short.
    orv::test::write_file(path("text.csv.hdf5"), "time,a\n0,1\n");
    EXPECT_EQ(error_of("text.csv.hdf5").rfind("OSError Unable to open file", 0), 0u);
    hdf5_save(example(), path("whole.hdf5").string());
    const std::string whole = orv::test::read_file(path("whole.hdf5"));
    orv::test::write_file(path("cut.hdf5"), whole.substr(0, whole.size() / 2));
    EXPECT_NE(error_of("cut.hdf5"), "no error");
}

TEST_F(Hdf5FormatTest, FailedWriteKeepsOldFile) {
    orv::test::write_file(path("old.hdf5"), "old");
    SignalContainer c;
    c.add_signal(
        Asig::create(1, std::vector<double>{1}, std::string("\xc3"), "", SamplePeriod(1, "ms")));
    EXPECT_THROW(hdf5_save(c, path("old.hdf5").string()), orv::ValueError);
    EXPECT_EQ(orv::test::read_file(path("old.hdf5")), "old");
}

} // namespace
