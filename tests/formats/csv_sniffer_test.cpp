// Dialect and header detection.
#include "formats/csv_sniffer.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace {

using orv::formats::CsvSniffer;

struct SniffCase {
    const char* sample;
    char delimiter;
    bool header;
};

TEST(CsvSniffer, DelimiterAndHeader) {
    const SniffCase cases[] = {
        {"a;b\n1.5;0\n2.5;1\n", ';', true},
        {"x,y\n1,0\n0,1\n", ',', true},
        {"0,5.5\n1,6.5\n2.5,7.5\n", ',', false},
        {"time,speed,valve\n0.0,0.0,False\n0.05,1.5,1\n0.1,2.25,1\n", ',', true},
        {"t\tv\n0\t1.5\n1\t2.5\n", '\t', true},
        {"1 2 3\n4 5 6\n7 8 9\n", ' ', false},
        {"a:b\n1:2\n3:4\n", ':', true},
        // comma and semicolon both consistent: comma is preferred
        {"a,bb;c\n1,2;3\n4,5;6\n", ',', true},
        // decimal commas with semicolons: the comma count varies, the semicolon does not
        {"zeit;wert\n0;1,5\n1;2\n2;3,25\n3;4,5\n", ';', true},
        // numpy savetxt style: exponent numbers separated by blanks
        {"0.000000000000000000e+00 1.500000000000000000e+00\n"
         "1.000000000000000000e+00 2.500000000000000000e+00\n",
         ' ', false},
        // header texts of the same length as the values below: no header vote
        {"ab,cd\nxy,zw\nuv,st\n", ',', false},
        // header texts of other lengths above text values
        {"name,kind\nsensor1,a\nsensor2,b\n", ',', true},
        // a partial last line in the sample does not spoil the count
        {"a,b,c\n1,2,3\n4,5,6\n7,8,9\n10,11,12\n13,14,15\n16,17,18\n19,20,21\n22,23,24\n25,26,"
         "27\n2",
         ',', true},
    };
    for (const auto& c : cases) {
        const auto d = CsvSniffer::sniff(c.sample);
        EXPECT_EQ(d.delimiter, c.delimiter) << c.sample;
        EXPECT_EQ(CsvSniffer::has_header(c.sample, d), c.header) << c.sample;
    }
}

TEST(CsvSniffer, QuotedFields) {
    const char* sample = "\"name\",\"value\"\n\"a, b\",1\n\"c\",2\n";
    const auto d = CsvSniffer::sniff(sample);
    EXPECT_EQ(d.delimiter, ',');
    EXPECT_EQ(d.quotechar, '"');
    EXPECT_TRUE(CsvSniffer::has_header(sample, d));

    const auto s = CsvSniffer::sniff("'a';'b'\n'1';'2'\n");
    EXPECT_EQ(s.delimiter, ';');
    EXPECT_EQ(s.quotechar, '\'');

    const auto sp = CsvSniffer::sniff("a, b, c\n1, 2, 3\n4, 5, 6\n");
    EXPECT_EQ(sp.delimiter, ',');
    EXPECT_TRUE(sp.skipinitialspace);
}

TEST(CsvSniffer, ForcedDelimiterOnlyGuessesQuoting) {
    const auto d = CsvSniffer::sniff("time,a\n0.0,1\n", ';');
    EXPECT_EQ(d.delimiter, ';');
}

TEST(CsvSniffer, UndetectableDelimiterFails) {
    for (const char* s : {"", "abc\n", "1\n2\n3\n", "a,b\nc\nd;e;f\n"}) {
        try {
            CsvSniffer::sniff(s);
            ADD_FAILURE() << "no error for " << s;
        } catch (const orv::ValueError& e) {
            EXPECT_STREQ(e.what(), "Could not determine delimiter");
        }
    }
}

} // namespace
