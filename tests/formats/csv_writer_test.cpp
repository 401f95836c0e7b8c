// The CSV writers: the written lines, and round trips through the reader that keep signals,
// names, values, kinds and period, also for the spreadsheet variant and odd periods.
#include "formats/csv_writer.h"

#include <cmath>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "formats/csv_reader.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "formats/test_files.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "support/closed_folder.h"

namespace {

using orv::formats::csv_save;
using orv::formats::csv_save_excel;
using orv::formats::read_csv_file;
using orv::model::Asig;
using orv::model::Bsig;
using orv::model::Level;
using orv::model::SamplePeriod;
using orv::model::SignalContainer;
using orv::model::Transitions;

class CsvWriterTest : public orv::test::TempDirTest {
protected:
    static SignalContainer example() {
        SignalContainer c;
        const SamplePeriod p(50, "ms");
        c.add_signal(Asig::create(3, std::vector<double>{0, 1.5, 2.25}, "speed", "", p));
        c.add_signal(
            Bsig::create(3, Transitions{{0, Level(false)}, {1, Level(1)}}, "valve", "", p));
        return c;
    }
};

TEST_F(CsvWriterTest, WrittenLines) {
    const auto c = example();
    csv_save(c, path("a.csv").string());
    EXPECT_EQ(orv::test::read_file(path("a.csv")),
              "time,speed,valve\n0.0,0.0,False\n0.05,1.5,1\n0.1,2.25,1\n");
    csv_save_excel(c, path("b.csv").string());
    EXPECT_EQ(orv::test::read_file(path("b.csv")),
              "sep=,\ntime,speed,valve\n0.0,0.0,False\n0.05,1.5,1\n0.1,2.25,1\n");
}

TEST_F(CsvWriterTest, OddValues) {
    SignalContainer c;
    const SamplePeriod p(1, "s");
    // Shorter analog signal, binary without level at the start, NaN level, tiny numbers; true and
    // false as written, numbers 0 and 1 of any kind as 0 and 1, no level as an empty field.
    c.add_signal(Asig::create(6, std::vector<double>{1e-07, NAN, 1e16}, "a", "", p));
    c.add_signal(Bsig::create(
        6, Transitions{{2, Level(true)}, {3, Level::nan()}, {4, Level(0.0)}, {5, Level(1.0)}}, "b",
        "", p));
    csv_save(c, path("o.csv").string());
    EXPECT_EQ(orv::test::read_file(path("o.csv")),
              "time,a,b\n0.0,1e-07,\n1.0,nan,\n2.0,1e+16,True\n"
              "3.0,nan,\n4.0,nan,0\n5.0,nan,1\n");
}

TEST_F(CsvWriterTest, SpreadsheetFileReadsBackWithEverything) {
    const auto c = example();
    for (const bool excel : {false, true}) {
        const auto file = path(excel ? "x.csv" : "p.csv").string();
        csv_save(c, file, excel);
        SignalContainer back;
        read_csv_file(file, back);
        ASSERT_EQ(back.len(), 2u) << excel;
        EXPECT_EQ(back.signals()[0]->name(), "speed");
        EXPECT_EQ(back.signals()[1]->name(), "valve");
        EXPECT_FALSE(back.signals()[0]->isdigital());
        EXPECT_TRUE(back.signals()[1]->isdigital());
        const auto d = std::static_pointer_cast<Asig>(back.signals()[0])->get_data();
        EXPECT_EQ(std::vector<double>(d.begin(), d.end()), (std::vector<double>{0, 1.5, 2.25}));
        EXPECT_EQ(std::static_pointer_cast<Bsig>(back.signals()[1])->get_data(),
                  (Transitions{{0, Level(0)}, {1, Level(1)}}));
        EXPECT_EQ(back.period(), SamplePeriod(50, "ms"));
        EXPECT_EQ(back.get_nbsteps(), 3);
    }
}

// A binary signal keeps its steps without a level through a save and a read: shifted later (no
// level before its first transition), with NaN levels, and from an HDF5 file (whose levels are
// floating values where one is NaN): the same transitions, still binary.
TEST_F(CsvWriterTest, StepsWithoutALevelReadBackBinary) {
    const SamplePeriod p(1, "ms");
    const auto shifted = [&](Transitions t, std::int64_t by) {
        SignalContainer c;
        c.add_signal(Asig::create(40, std::vector<double>(40, 0.5), "a", "", p));
        c.add_signal(Bsig::create(40, std::move(t), "b", "", p));
        c.add_signal(Bsig::create(40, Transitions{{0, Level(1)}, {30, Level(0)}}, "c", "", p));
        c.signals()[1]->shift(by);
        return c;
    };
    struct Case {
        const char* what;
        SignalContainer c;
    };
    std::vector<Case> cases;
    cases.push_back({"shifted later", shifted({{0, Level(false)}, {10, Level(1)}}, 5)});
    cases.push_back(
        {"shifted later, NaN levels",
         shifted({{0, Level(1)}, {4, Level::nan()}, {9, Level(0)}, {12, Level::nan()}}, 3)});
    {
        SignalContainer h = shifted({{0, Level(0)}, {8, Level::nan()}, {20, Level(1)}}, 2);
        orv::formats::hdf5_save(h, path("h.hdf5").string());
        SignalContainer from_hdf5;
        orv::formats::read_hdf5_file(path("h.hdf5").string(), from_hdf5);
        cases.push_back({"from HDF5, NaN levels", std::move(from_hdf5)});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const bool excel : {false, true}) {
            const auto file = path("s.csv").string();
            csv_save(k.c, file, excel);
            SignalContainer back;
            read_csv_file(file, back);
            ASSERT_EQ(back.len(), 3u);
            EXPECT_EQ(back.get_nbsteps(), 40);
            for (std::size_t i = 1; i < 3; ++i) {
                ASSERT_TRUE(back.signals()[i]->isdigital()) << i;
                const Transitions& want =
                    std::static_pointer_cast<Bsig>(k.c.signals()[i])->get_data();
                const Transitions& got =
                    std::static_pointer_cast<Bsig>(back.signals()[i])->get_data();
                ASSERT_EQ(got.size(), want.size()) << i;
                for (std::size_t j = 0; j < want.size(); ++j) {
                    EXPECT_EQ(got[j].step, want[j].step) << i << " " << j;
                    EXPECT_TRUE(got[j].value == want[j].value ||
                                (got[j].value.is_nan() && want[j].value.is_nan()))
                        << i << " " << j << " " << got[j].value.repr();
                }
            }
        }
    }
}

TEST_F(CsvWriterTest, OddPeriodsStayLinear) {
    // With times rounded to 7 decimals a 150 ns period read back without a time axis.
    for (const auto& p : {SamplePeriod(150, "ns"), SamplePeriod(20, "us"), SamplePeriod(3, "ps"),
                          SamplePeriod(7, "ms"), SamplePeriod(1, "h")}) {
        SignalContainer c;
        std::vector<double> v(1000);
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i] = std::sin(0.01 * double(i));
        }
        c.add_signal(Asig::create(1000, v, "s", "", p));
        const auto file = path("t.csv").string();
        csv_save_excel(c, file);
        SignalContainer back;
        read_csv_file(file, back);
        ASSERT_EQ(back.len(), 1u) << p.repr();
        EXPECT_EQ(back.get_nbsteps(), 1000);
        // The same period, exactly, in the coarsest unit where it is whole.
        EXPECT_EQ(back.period().repr(), p.repr());
        const auto d = std::static_pointer_cast<Asig>(back.signals()[0])->get_data();
        EXPECT_EQ(std::vector<double>(d.begin(), d.end()), v);
    }
}

// Each time is step x the exact period (a fractional value counts as the decimal its text form
// shows), so times come out as clean decimals and a clean time column comes back clean.
TEST_F(CsvWriterTest, TimesAreStepsTimesTheExactPeriod) {
    struct Case {
        SamplePeriod period;
        std::size_t step;
        const char* time;
    };
    const Case cases[] = {
        {SamplePeriod(0.1, "ms"), 3, "0.0003"}, // not 0.00030000000000000003
        {SamplePeriod(0.1, "ms"), 6, "0.0006"},   {SamplePeriod(100, "us"), 7, "0.0007"},
        {SamplePeriod(0.02, "ms"), 7, "0.00014"}, {SamplePeriod(150, "ns"), 7, "1.05e-06"},
        {SamplePeriod(1, "h"), 3, "10800.0"},     {SamplePeriod(0.1, "ms"), 1001, "0.1001"},
    };
    for (const Case& c : cases) {
        SignalContainer con;
        con.add_signal(Asig::create(static_cast<std::int64_t>(c.step) + 1, "a", "", c.period));
        const auto file = path("t.csv");
        csv_save(con, file.string());
        const std::string text = orv::test::read_file(file);
        // The last line is the step's.
        const std::size_t start = text.rfind('\n', text.size() - 2) + 1;
        EXPECT_EQ(text.substr(start, text.find(',', start) - start), c.time) << c.period.repr();
    }

    // Times from another tool: 0.0, 0.0001, ... 0.0009 come back exactly as written.
    std::string lines = "time,v\n";
    for (const char* t : {"0.0", "0.0001", "0.0002", "0.0003", "0.0004", "0.0005", "0.0006",
                          "0.0007", "0.0008", "0.0009"}) {
        lines += std::string(t) + ",1.5\n";
    }
    orv::test::write_file(path("in.csv"), lines);
    SignalContainer in;
    read_csv_file(path("in.csv").string(), in);
    csv_save(in, path("out.csv").string());
    EXPECT_EQ(orv::test::read_file(path("out.csv")), lines);
}

TEST_F(CsvWriterTest, FailedWriteKeepsOldFile) {
    const auto file = path("keep.csv");
    orv::test::write_file(file, "old content\n");
    SignalContainer c;
    c.add_signal(Asig::create(2, std::vector<double>{1, 2}, std::string("bad\xff name"), "",
                              SamplePeriod(1, "ms")));
    EXPECT_THROW(csv_save(c, file.string()), orv::ValueError);
    EXPECT_EQ(orv::test::read_file(file), "old content\n");
    EXPECT_THROW(csv_save(example(), path("no/such/dir.csv").string()), orv::OSError);
}

// A file in a folder that is not writable is written in place: only when its whole new content
// fits, otherwise the save fails and the old file stays byte-identical.
TEST_F(CsvWriterTest, SaveInPlaceOnlyWhenTheNewContentFits) {
    const auto file = path("closed") / "in_place.csv";
    std::filesystem::create_directories(file.parent_path());
    csv_save(example(), file.string());
    ::chmod(file.c_str(), 0666);
    const std::string old = orv::test::read_file(file);
    SignalContainer longer;
    longer.add_signal(
        Asig::create(5000, std::vector<double>(5000, 0.125), "speed", "", SamplePeriod(1, "ms")));
    const orv::test::ClosedFolder closed(file.parent_path(), path("held"));
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full disk" : "room enough");
        const std::string message =
            closed.save_error(full, [&] { csv_save(longer, file.string()); });
        if (full) {
            EXPECT_NE(message.find("needed"), std::string::npos) << message;
            EXPECT_NE(message.find("not writable"), std::string::npos) << message;
            EXPECT_EQ(orv::test::read_file(file), old);
        } else {
            EXPECT_EQ(message, "");
            SignalContainer back;
            read_csv_file(file.string(), back);
            ASSERT_EQ(back.len(), 1u);
            EXPECT_EQ(back.get_nbsteps(), 5000);
        }
    }
}

} // namespace
