/*
 * Checks FormatDelayFile and ParseDelayFile against each other and against fixed text. Generated
 * delays must survive a write and a read, tables of short strings pin down what is accepted and
 * which message a bad input gives, and the closing checks go past the size and value limits.
 * Refusals must arrive as DelayFileError.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "midi/DelayFile.hpp"

namespace lanefall::midi {
namespace {

using Delays = std::vector<std::int32_t>;

TEST(DelayFileTest, WrittenFilesReadBack) {
    Delays delays;
    // The remainder keeps these delays below 2000 and makes them fall as well as rise: i = 14
    // gives 1918, i = 15 gives 55.
    for (int i = 0; i < 40; ++i) delays.push_back(i * 137 % 2000);
    delays.push_back(kMaxDelayMs);
    std::string text = FormatDelayFile(delays, "Beat map of Song.mid\n\nsecond line");
    // Each line of the comment needs its own '#', or "second line" would be read back as delays
    // and refused.
    EXPECT_TRUE(text.starts_with("# Beat map of Song.mid\n#\n# second line\n")) << text;
    EXPECT_EQ(ParseDelayFile(text), delays);
    EXPECT_EQ(ParseDelayFile(FormatDelayFile({}, "")), Delays{});
}

TEST(DelayFileTest, ReadsEverySeparatorAndComment) {
    struct Case {
        std::string text;
        Delays expected;
    };
    const Case cases[] = {
        {"500,250 ,\t125\r\n0\n", {500, 250, 125, 0}},
        {"# only a comment", {}},
        {"100 # the first beat\n# 7 8 9\n200", {100, 200}},
        {"1,,2", {1, 2}},
        {"007", {7}},
        {"\xEF\xBB\xBF"
         "300, 400",
         {300, 400}},                             // a byte-order mark
        {"10 # caf\xC3\xA9 \xFF\n20", {10, 20}},  // anything goes in a comment
        {"600000", {600000}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDelayFile(c.text), c.expected) << c.text;
}

TEST(DelayFileTest, RejectsWhatIsNotADelayFile) {
    struct Case {
        std::string text;
        const char* message;
    };
    // Blank lines count towards the reported line. The twenty nines do not fit in 64 bits, so the
    // limit has to hold without the value wrapping. The zero-byte case passes its length because a
    // plain C string would end after the 1.
    const Case cases[] = {
        {"100, -5", "line 1: a negative delay"},
        {"100\n\n600001", "line 3: 600001 is above the longest delay"},
        {"99999999999999999999", "is above the longest delay"},
        {"100\n1.5", "line 2: '1.' is not a whole number"},
        {"12ms", "'12m' is not a whole number"},
        {"100; 200", "line 1: unexpected ';'"},
        {std::string("1\0002", 3), "unexpected byte 0"},
        {"+5", "unexpected '+'"},
    };
    for (const Case& c : cases) {
        try {
            ParseDelayFile(c.text);
            ADD_FAILURE() << "read: " << c.text;
        } catch (const DelayFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.text << " -> " << e.what();
        }
    }
    // Spaces are separators, so only the length can be refused here.
    EXPECT_THROW(ParseDelayFile(std::string(kMaxDelayFileBytes + 1, ' ')), DelayFileError);
    EXPECT_THROW(FormatDelayFile(Delays{1, -1}, ""), DelayFileError);
    EXPECT_THROW(FormatDelayFile(Delays{kMaxDelayMs + 1}, ""), DelayFileError);
    // 200,000 delays of six digits would pass the size limit.
    EXPECT_THROW(FormatDelayFile(Delays(200000, 100000), ""), DelayFileError);
}

}  // namespace
}  // namespace lanefall::midi
