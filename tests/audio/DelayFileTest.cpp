/*
 * Checks the text form of a delay list in both directions. FormatDelayFile output goes back
 * through ParseDelayFile and must give the same list, then tables of hand-written texts pin down
 * what the parser accepts and refuses. Failures on either side are DelayFileError, and for parsing
 * its line and reason are checked too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "midi/DelayFile.hpp"

namespace lanefall {
namespace {

using Delays = std::vector<std::int32_t>;

TEST(DelayFileTest, WrittenFilesReadBack) {
    Delays delays;
    // Gives unsorted values from 0 to 1999, zero included: i = 14 gives 1918, i = 15 wraps to 55.
    for (int i = 0; i < 40; ++i) delays.push_back(i * 137 % 2000);
    delays.push_back(kMaxDelayMs);
    std::string text = FormatDelayFile(delays, "Beat map of Song.mid\n\nsecond line");
    // The blank header line must become a bare "#", with no trailing space.
    EXPECT_TRUE(text.starts_with("# Beat map of Song.mid\n#\n# second line\n")) << text;
    EXPECT_EQ(ParseDelayFile(text), delays);
}

TEST(DelayFileTest, ReadsEverySeparatorAndComment) {
    struct Case {
        std::string text;
        Delays expected;
    };
    // The byte-order mark is a separate literal because a hex escape takes every hex digit after
    // it, so "\xBF300" would be read as one escape.
    const Case cases[] = {
        {"500,250 ,\t125\r\n0\n", {500, 250, 125, 0}},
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

TEST(DelayFileTest, RefusesWhatIsNotADelayFileNamingTheLine) {
    struct Case {
        std::string text;
        std::size_t line;  // 0: the file as a whole
        const char* reason;
    };
    // The NUL case passes its length, 3, since construction from a plain C string would stop at
    // the zero byte.
    const Case cases[] = {
        {"", 0, "no delay in it"},
        {"# only a comment\n\n", 0, "no delay in it"},
        {" ,\n, ", 0, "no delay in it"},
        {std::string(kMaxDelayFileBytes + 1, ' '), 0, "larger than 1 MiB"},
        {"100, -5", 1, "a negative delay"},
        {"100\n\n600001", 3, "600001 is above the longest delay, 600000 ms"},
        {"99999999999999999999", 1, "is above the longest delay"},
        {"100\n1.5", 2, "'1.' is not a whole number"},
        {"12ms", 1, "'12m' is not a whole number"},
        {"100\r\n200; 300", 2, "unexpected ';'"},
        {std::string("1\0002", 3), 1, "unexpected byte 0"},
        {"+5", 1, "unexpected '+'"},
        {"caf\xC3\xA9", 1, "unexpected 'c'"},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters because one case is over 1 MiB long.
        SCOPED_TRACE(c.text.substr(0, 40));
        try {
            ParseDelayFile(c.text);
            ADD_FAILURE() << "read as a delay file";
        } catch (const DelayFileError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
            const std::string what = e.what();
            EXPECT_EQ(what.starts_with("line "), c.line != 0) << what;
        }
    }
}

TEST(DelayFileTest, RefusesToWriteWhatItWouldNotRead) {
    // The last list needs parentheses: in braces it would be just two delays, 200000 and 100000.
    for (const Delays& delays : {Delays{}, Delays{1, -1}, Delays{kMaxDelayMs + 1},
                                 // 200,000 delays of six digits would pass the size limit.
                                 Delays(200000, 100000)})
        EXPECT_THROW(FormatDelayFile(delays, ""), DelayFileError) << delays.size();
}

}  // namespace
}  // namespace lanefall
