// Build date parsing and the About line. The WAV tag is tested on a saved file
// (test_current_sample.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/shell/app_version.h"

namespace {

TEST(AppVersion, BuildDateParsing) {
    const struct {
        const char* text;
        int32_t year, month, day;
    } cases[] = {
        {.text = "Apr 22 2006", .year = 2006, .month = 4, .day = 22},
        {.text = "Jan  1 2020",
         .year = 2020,
         .month = 1,
         .day = 1}, // the compiler pads a one-digit day with a blank
        {.text = "Nov 30 1999", .year = 1999, .month = 11, .day = 30},
        {.text = "Dec 24 2023",
         .year = 2023,
         .month = 12,
         .day = 24}, // not in the compared list: the fallback gives 12
        {.text = "XXX 3 2001", .year = 2001, .month = 0, .day = 3},
        {.text = "Foo 3 2001", .year = 2001, .month = 12, .day = 3},
        {.text = "Ja 5 2005",
         .year = 2005,
         .month = 12,
         .day = 5}, // shorter than three characters matches nothing
        {.text = "Sept 9 2009",
         .year = 2009,
         .month = 9,
         .day = 9}, // only the first three characters count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t year = -1, month = -1, day = -1;
        AppVersion_ParseBuildDate(c.text, &year, &month, &day);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
}

TEST(AppVersion, AboutLineCarriesVersionAndBuildDate) {
    int32_t year = 0, month = 0, day = 0;
    AppVersion_BuildDate(&year, &month, &day);
    EXPECT_GE(year, 2024);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 31);
    char expected[64];
    std::snprintf(expected, sizeof expected, "version.0.7.1.2 - %04d/%02d/%02d", year, month, day);
    EXPECT_EQ(AppVersion_AboutLine(), expected);
}

} // namespace
