// The CSV reader turned into signals: time-column decisions, binary columns and status names,
// files from outside tools, and errors that leave the container unused.
#include "formats/csv_reader.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "formats/test_files.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "support/log_capture.h"

namespace {

using orv::formats::read_csv_file;
using orv::log::Level;
using orv::model::Asig;
using orv::model::Bsig;
using orv::model::SignalContainer;
using orv::model::Transitions;

class CsvReaderTest : public orv::test::TempDirTest {
protected:
    SignalContainer read_text(const std::string& text) {
        const auto p = path("r.csv");
        orv::test::write_file(p, text);
        SignalContainer c;
        read_csv_file(p.string(), c);
        return c;
    }
    static std::vector<double> samples(const SignalContainer& c, std::size_t i) {
        const auto d = std::static_pointer_cast<Asig>(c.signals().at(i))->get_data();
        return {d.begin(), d.end()};
    }
    static const Transitions& transitions(const SignalContainer& c, std::size_t i) {
        return std::static_pointer_cast<Bsig>(c.signals().at(i))->get_data();
    }
    static Transitions bits(std::initializer_list<std::pair<std::int64_t, int>> l) {
        Transitions t;
        for (const auto& [s, v] : l) {
            t.push_back({s, orv::model::Level(v)});
        }
        return t;
    }
};

TEST_F(CsvReaderTest, WrittenExampleReadsBack) {
    orv::test::LogCapture cap;
    const auto c = read_text("time,speed,valve\n0.0,0.0,False\n0.05,1.5,1\n0.1,2.25,1\n");
    // The step is whole in ms: a whole period, and nothing for the message window.
    EXPECT_EQ(c.period().repr(), "50ms");
    EXPECT_TRUE(cap.messages(Level::Warning).empty());
    EXPECT_EQ(c.get_nbsteps(), 3);
    ASSERT_EQ(c.len(), 2u);
    EXPECT_EQ(c.signals()[0]->name(), "speed");
    EXPECT_EQ(samples(c, 0), (std::vector<double>{0.0, 1.5, 2.25}));
    EXPECT_TRUE(c.signals()[1]->isdigital());
    EXPECT_EQ(transitions(c, 1), bits({{0, 0}, {1, 1}}));
    // Levels are the whole numbers 0 and 1, not the booleans of the file.
    EXPECT_EQ(transitions(c, 1)[0].value.repr(), "0");
    const auto origin = c.signals()[0]->info().get_origin();
    EXPECT_EQ(origin.filetype, "csv");
    EXPECT_EQ(origin.column, 1);
    EXPECT_EQ(origin.filename, path("r.csv").string());
}

TEST_F(CsvReaderTest, TimeColumnDecisions) {
    {
        orv::test::LogCapture cap;
        const auto c = read_text("a;b\n1.5;0\n2.5;1\n");
        EXPECT_EQ(c.period().repr(), "1s");
        EXPECT_EQ(c.get_nbsteps(), 2);
        ASSERT_EQ(c.len(), 1u);
        EXPECT_EQ(c.signals()[0]->name(), "b");
        EXPECT_TRUE(c.signals()[0]->isdigital());
        EXPECT_TRUE(cap.contains(Level::Warning, "Ignored time offset:1500.0"));
    }
    {
        orv::test::LogCapture cap;
        const auto c = read_text("x,y\n1,0\n0,1\n");
        EXPECT_TRUE(
            cap.contains(Level::Warning, "File is without time colum, defaults step = 1second"));
        EXPECT_EQ(c.period().repr(), "1s");
        ASSERT_EQ(c.len(), 2u);
        EXPECT_TRUE(c.signals()[0]->isdigital());
        EXPECT_TRUE(c.signals()[1]->isdigital());
        EXPECT_EQ(transitions(c, 0), bits({{0, 1}, {1, 0}}));
    }
    {
        const auto c = read_text("0,5.5\n1,6.5\n2.5,7.5\n");
        EXPECT_EQ(c.period().repr(), "1000ms");
        ASSERT_EQ(c.len(), 2u);
        EXPECT_EQ(c.signals()[0]->name(), "col_0");
        EXPECT_EQ(c.signals()[1]->name(), "col_1");
        EXPECT_FALSE(c.signals()[0]->isdigital());
        EXPECT_EQ(samples(c, 0), (std::vector<double>{0, 1, 2.5}));
    }
}

TEST_F(CsvReaderTest, BinaryColumnTest) {
    struct Case {
        const char* column;
        bool digital;
    };
    // No value (an empty field, None) is no level: with a 0 or 1 the column is binary; "nan",
    // words and a blank are values, and the column is analog.
    const Case cases[] = {
        {"0\n1.0\n0.0\n1\n", true}, {"1.0\n0\n1\n", false}, {"0.0\n1\n", false},
        {"True\nFalse\n1\n", true}, {"1\n2\n", false},      {"None\n1\n", true},
        {"0\n0\n0\n", true},        {"1\nnan\n", false},    {"FALSE\n0.5\n", false},
        {"\n\n1\n0\n", true},       {"1\n\n0\n", true},     {"0\nnone\nNone\n", true},
        {"\n2\n", false},           {"\nnan\n1\n", false},  {"1\nabc\n", false},
        {" \n1\n", false},          {"nan\n1\n", false},    {"\n1.0\n0\n", true},
        {"\n\n1.5\n", false},
    };
    // The test on values with the first value's kind.
    using orv::formats::isdigital;
    using orv::formats::ValueKind;
    EXPECT_TRUE(isdigital(std::vector<double>{0, 1, 0, 1}, ValueKind::Integer));
    EXPECT_TRUE(isdigital(std::vector<double>{1, 0}, ValueKind::Boolean));
    EXPECT_FALSE(isdigital(std::vector<double>{1, 0}, ValueKind::Float));
    EXPECT_FALSE(isdigital(std::vector<double>{NAN, 0}, ValueKind::Float));
    EXPECT_FALSE(isdigital(std::vector<double>{0, 2}, ValueKind::Integer));
    EXPECT_FALSE(isdigital(std::vector<double>{0, NAN}, ValueKind::Integer));
    using orv::formats::missing_value;
    EXPECT_TRUE(isdigital(std::vector<double>{missing_value, 0}, ValueKind::Missing));
    EXPECT_TRUE(isdigital(std::vector<double>{1, missing_value}, ValueKind::Integer));
    EXPECT_FALSE(isdigital(std::vector<double>{missing_value, missing_value}, ValueKind::Missing));
    EXPECT_FALSE(isdigital(std::vector<double>{missing_value, NAN, 1}, ValueKind::Missing));
    EXPECT_FALSE(isdigital(std::vector<double>{}, ValueKind::Integer));
    // Columns of a file, beside a time column.
    for (const auto& c : cases) {
        const auto con = read_text(std::string("k,flags\n") + [&] {
            std::string rows;
            std::string col = c.column;
            std::size_t pos = 0;
            int i = 0;
            while (pos < col.size()) {
                const std::size_t e = col.find('\n', pos);
                rows += std::to_string(i++) + "," + col.substr(pos, e - pos) + "\n";
                pos = e + 1;
            }
            return rows;
        }());
        ASSERT_EQ(con.len(), 1u) << c.column;
        EXPECT_EQ(con.signals()[0]->isdigital(), c.digital) << c.column;
    }
}

// A binary column's fields without a value are steps without a level: none before its first
// 0 or 1 (no transition there), NaN after it, once per stretch; short rows count the same.
TEST_F(CsvReaderTest, BinaryColumnWithoutLevelsInPlaces) {
    const auto c = read_text("time,b,a\n0,,1.5\n1,None,2\n2,1,2.5\n3,1,\n4,,3\n5,,3.5\n6,0\n7\n"
                             "8,0,4\n");
    ASSERT_EQ(c.len(), 2u);
    ASSERT_TRUE(c.signals()[0]->isdigital());
    const Transitions& t = transitions(c, 0);
    ASSERT_EQ(t.size(), 5u);
    const std::int64_t steps[] = {2, 4, 6, 7, 8};
    const char* const levels[] = {"1", "nan", "0", "nan", "0"};
    for (std::size_t k = 0; k < t.size(); ++k) {
        EXPECT_EQ(t[k].step, steps[k]) << k;
        EXPECT_EQ(t[k].value.repr(), levels[k]) << k;
    }
    const auto& b = static_cast<const Bsig&>(*c.signals()[0]);
    EXPECT_FALSE(b.get(1).has_value());
    // An analog column with gaps stays analog, its gaps NaN.
    ASSERT_FALSE(c.signals()[1]->isdigital());
    const auto a = samples(c, 1);
    EXPECT_TRUE(std::isnan(a[3]));
    EXPECT_TRUE(std::isnan(a[6]));
    EXPECT_EQ(a[8], 4);
}

TEST_F(CsvReaderTest, StatusNamesAndShortRows) {
    const auto c = read_text("time,flags.s,flags,v\n0,0,1,1.5\n1,1,0\n2,0,1,2.5\n");
    ASSERT_EQ(c.len(), 3u);
    EXPECT_TRUE(c.signals()[0]->isstatus());
    EXPECT_TRUE(c.signals()[0]->isdigital());
    EXPECT_FALSE(c.signals()[1]->isstatus());
    const auto v = samples(c, 2);
    EXPECT_EQ(v[0], 1.5);
    EXPECT_TRUE(std::isnan(v[1]));
    EXPECT_EQ(v[2], 2.5);
}

TEST_F(CsvReaderTest, FilesFromOutsideTools) {
    const auto csv = path("pandas.csv").string();
    const auto txt = path("numpy.csv").string();
    orv::test::run_python(R"(
import numpy as np, pandas as pd
t = np.arange(6) * 2e-05
df = pd.DataFrame({'time': t, 'u': np.linspace(-1, 1, 6), 'bit': [0, 1, 1, 0, 0, 1]})
df.to_csv(')" + csv + R"(', index=False)
np.savetxt(')" + txt + R"(', np.column_stack([t, np.arange(6) * 0.5]))
)");
    SignalContainer c;
    read_csv_file(csv, c);
    EXPECT_EQ(c.period().repr(), "20us");
    EXPECT_EQ(c.get_nbsteps(), 6);
    ASSERT_EQ(c.len(), 2u);
    EXPECT_EQ(samples(c, 0).front(), -1.0);
    EXPECT_EQ(transitions(c, 1), bits({{0, 0}, {1, 1}, {3, 0}, {5, 1}}));

    SignalContainer n;
    read_csv_file(txt, n);
    EXPECT_EQ(n.period().repr(), "20us");
    ASSERT_EQ(n.len(), 1u);
    EXPECT_EQ(n.signals()[0]->name(), "col_1");
    EXPECT_EQ(samples(n, 0), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5}));

    // Semicolons with decimal commas, CRLF with a byte-order mark.
    auto s = read_text("zeit;wert\n0;1,5\n1;2,5\n2;3,5\n");
    EXPECT_EQ(samples(s, 0), (std::vector<double>{1.5, 2.5, 3.5}));
    s = read_text("\xEF\xBB\xBFtime,a\r\n0.0,1.25\r\n0.5,2\r\n");
    EXPECT_EQ(s.period().repr(), "500ms");
    EXPECT_EQ(s.signals()[0]->name(), "a");
}

// Text without a number in any signal column (prose saved as .csv) is refused, before any
// warning about its time column; one number is enough to make a signal file.
TEST_F(CsvReaderTest, TextWithoutNumbersIsRefused) {
    const char* const prose[] = {
        "Dear reader,\nthis letter is no table,\nbut it has commas.\n",
        "Notes; ideas\nfirst; second\nthird; fourth\n",
        "time,comment\n0,first\n1,second\n2,third\n", // numbers only in the time column
    };
    for (const char* text : prose) {
        orv::test::write_file(path("prose.csv"), text);
        orv::test::LogCapture cap;
        SignalContainer c;
        try {
            read_csv_file(path("prose.csv").string(), c);
            ADD_FAILURE() << "no error for " << text;
        } catch (const orv::ValueError& e) {
            EXPECT_STREQ(e.what(), "no numeric data") << text;
        }
        EXPECT_TRUE(c.empty()) << text;
        EXPECT_TRUE(cap.messages(Level::Warning).empty()) << text;
    }
    const auto c = read_text("name,value\nx,1.5\ny,z\n");
    ASSERT_EQ(c.len(), 2u);
    EXPECT_EQ(samples(c, 1)[0], 1.5);
}

TEST_F(CsvReaderTest, FailuresLeaveContainerUnused) {
    const std::pair<std::string, std::string> cases[] = {
        {"time,a\n0,1\n", "IndexError"},       // one value in the first column
        {"time,a\n", "ValueError"},            // no second row
        {"a\xff,b\n1,2\n3,4\n", "ValueError"}, // not UTF-8
        {"\x01\x02\x03\x04", "ValueError"},    // garbage
    };
    for (const auto& [text, kind] : cases) {
        const auto p = path("bad.csv");
        orv::test::write_file(p, text);
        SignalContainer c;
        try {
            read_csv_file(p.string(), c);
            ADD_FAILURE() << "no error for " << text;
        } catch (const orv::Error& e) {
            EXPECT_EQ(e.kind(), kind) << text << ": " << e.what();
        }
        EXPECT_TRUE(c.empty());
    }
}

} // namespace
