// The compact value changes of a variable: the transition list of every bit decoded from them,
// the counts answered without decoding, and changes written in pieces and joined.
#include "model/bit_changes.h"

#include <numeric>

#include <gtest/gtest.h>

#include "bit_changes_fixture.h"

namespace {

using orv::model::BitChanges;
using orv::test::BitsAt;
using orv::test::encode_changes;
using orv::test::make_changes;
using orv::test::transitions_text;

// One row of the table: changes to encode and the lists expected back. The tests print what on a
// failure to tell the rows apart.
struct Case {
    const char* what;
    std::uint32_t width;
    std::vector<BitsAt> changes;
    // The decoded list of a bit, by its index from the left.
    std::vector<std::pair<std::uint32_t, std::string>> expect;
    // The list of every bit not named above (empty: not checked).
    std::string others = "";
};

// Positions count from the left, as in the change strings: ones_at(65, {0, 64}) is a 1, then 63
// zeros, then a 1.
std::string ones_at(std::size_t width, std::vector<std::size_t> ones, char rest = '0') {
    std::string s(width, rest);
    for (const std::size_t i : ones) {
        s[i] = '1';
    }
    return s;
}

std::vector<Case> cases() {
    // At width 65 the fixture stores character j at bit 64 - j. Index 0 therefore sits alone in
    // the second word, index 1 is the top bit of the first word and index 64 its lowest bit.
    std::string second(65, '0');
    second[1] = '1';
    second[64] = 'x';
    // A decoded list starts at step 0 even when the first change comes later: a change to 1 at
    // step 4 decodes as 0=x 4=1. The fixture encodes z like x, so both come back as x.
    return {
        {"one bit: a repeated level makes no transition",
         1,
         {{0, "1"}, {5, "0"}, {7, "0"}, {9, "x"}},
         {{0, "0=1 5=0 9=x"}}},
        {"one bit: no level before the first change",
         1,
         {{4, "1"}, {6, "x"}},
         {{0, "0=x 4=1 6=x"}}},
        {"one bit: no level at step 0 stays the first level",
         1,
         {{0, "x"}, {2, "1"}},
         {{0, "0=x 2=1"}}},
        {"three bits with x and z, the leftmost first",
         3,
         {{0, "x01"}, {3, "101"}, {8, "zz1"}},
         {{0, "0=x 3=1 8=x"}, {1, "0=0 8=x"}, {2, "0=1"}}},
        {"64 bits: a whole word",
         64,
         {{0, "1" + std::string(62, '0') + "x"}, {5, std::string(63, '0') + "1"}},
         {{0, "0=1 5=0"}, {63, "0=x 5=1"}},
         "0=0"},
        {"64 bits: no level before the first change",
         64,
         {{3, std::string(64, '0')}},
         {},
         "0=x 3=0"},
        {"65 bits: both sides of the word border",
         65,
         {{0, ones_at(65, {0, 64})}, {10, second}},
         {{0, "0=1 10=0"}, {1, "0=0 10=1"}, {64, "0=1 10=x"}},
         "0=0"},
        {"steps far apart take long deltas",
         2,
         {{std::int64_t(1) << 40, "10"}, {std::int64_t(1) << 61, "01"}},
         {{0, "0=x 1099511627776=1 2305843009213693952=0"},
          {1, "0=x 1099511627776=0 2305843009213693952=1"}}},
        {"130 bits, no level only in the top word",
         130,
         {{0, ones_at(130, {129})}, {1, "xx" + std::string(128, '0')}, {3, std::string(130, '0')}},
         {{0, "0=0 1=x 3=0"}, {1, "0=0 1=x 3=0"}, {2, "0=0"}, {129, "0=1 1=0"}},
         "0=0"},
    };
}

TEST(BitChanges, DecodesEveryBitAndCountsWithoutDecoding) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const auto changes = make_changes(c.width, c.changes);
        ASSERT_EQ(changes->width(), c.width);
        std::int64_t sum = 0;
        for (std::uint32_t j = 0; j < c.width; ++j) {
            const auto named = std::find_if(c.expect.begin(), c.expect.end(),
                                            [j](const auto& e) { return e.first == j; });
            const orv::model::Transitions list = changes->decode(j);
            if (named != c.expect.end()) {
                EXPECT_EQ(transitions_text(list), named->second) << "bit " << j;
            } else if (!c.others.empty()) {
                EXPECT_EQ(transitions_text(list), c.others) << "bit " << j;
            }
            // The count has to match the decoded length, including the opening entry without a
            // level and leaving out repeated levels.
            EXPECT_EQ(changes->count(j), static_cast<std::int64_t>(list.size())) << "bit " << j;
            sum += static_cast<std::int64_t>(list.size());
            for (const auto& t : list) {
                // Levels are whole numbers, no level is NaN.
                EXPECT_EQ(t.value.kind(), t.value.is_nan() ? orv::model::Level::Kind::Float
                                                           : orv::model::Level::Kind::Int);
            }
        }
        EXPECT_EQ(changes->total_count(), sum);
    }
}

// Pieces written on their own (each counting from step 0) and joined, the first change of a
// later piece rebased on the last step before it, are the changes written in one piece.
TEST(BitChanges, PiecesJoinedByRebasingTheirFirstChange) {
    for (const Case& c : cases()) {
        const std::vector<std::uint8_t> whole = encode_changes(c.width, c.changes);
        // Splitting starts at 1 so that head has a last step to rebase on. A row with a single
        // change is not split at all.
        for (std::size_t k = 1; k < c.changes.size(); ++k) {
            SCOPED_TRACE(std::string(c.what) + ", split before change " + std::to_string(k));
            const std::vector<BitsAt> head(c.changes.begin(), c.changes.begin() + k);
            const std::vector<BitsAt> tail(c.changes.begin() + k, c.changes.end());
            std::vector<std::uint8_t> joined = encode_changes(c.width, head);
            // The tail is encoded as if nothing came before it, so its first delta is the full
            // step number, while its later deltas are already relative.
            const std::vector<std::uint8_t> piece = encode_changes(c.width, tail);
            const std::size_t at = joined.size();
            // The extra bytes give rebase room to write; the unused ones are cut off by the final
            // resize.
            joined.resize(at + piece.size() + 10);
            const std::uint8_t* from = piece.data();
            // Rewrites the first change relative to the last step of head and moves from past it.
            // With changes at 0, 5, 7 and 9 split before 7, the piece starts with delta 7, which
            // becomes 7 - 5 = 2.
            std::uint8_t* to = BitChanges::rebase(joined.data() + at, from, c.width,
                                                  static_cast<std::uint64_t>(head.back().step));
            const auto rest = static_cast<std::size_t>(piece.data() + piece.size() - from);
            // The remaining deltas count from changes inside the piece, so their bytes are copied
            // as they are.
            std::copy(from, from + rest, to);
            joined.resize(static_cast<std::size_t>(to - joined.data()) + rest);
            // Comparing bytes rather than decoded lists also requires the rebased delta to take
            // the same form and length as one written directly.
            EXPECT_EQ(joined, whole);
        }
    }
}

} // namespace
