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
        {"Apr 22 2006", 2006, 4, 22},
        {"Jan  1 2020", 2020, 1, 1}, // the compiler pads a one-digit day with a blank
        {"Nov 30 1999", 1999, 11, 30},
        {"Dec 24 2023", 2023, 12, 24}, // not in the compared list: the fallback gives 12
        {"XXX 3 2001", 2001, 0, 3},
        {"Foo 3 2001", 2001, 12, 3},
        {"Ja 5 2005", 2005, 12, 5},  // shorter than three characters matches nothing
        {"Sept 9 2009", 2009, 9, 9}, // only the first three characters count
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
