// The program's version and build date: numbers from the build system's project version, the
// date from the compiler's build-date text.
#include "engine/shell/app_version.h"

#include <cstdio>
#include <cstring>

#include "murmel_version.h"

namespace {

// Index 0 is a placeholder; "Dec" is found through the fallback of 12.
const char* const kMonths[13] = {"XXX", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

int32_t AppVersion_Query(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision) {
    if (major != nullptr) *major = MURMEL_VERSION_MAJOR;
    if (minor != nullptr) *minor = MURMEL_VERSION_MINOR;
    if (build != nullptr) *build = MURMEL_VERSION_BUILD;
    if (revision != nullptr) *revision = MURMEL_VERSION_REVISION;
    return MURMEL_VERSION_MAJOR * 1000 + MURMEL_VERSION_MINOR * 100 + MURMEL_VERSION_BUILD * 10 +
           MURMEL_VERSION_REVISION;
}

void AppVersion_ParseBuildDate(const char* text, int32_t* year, int32_t* month, int32_t* day) {
    char name[16] = "";
    int parsed_day = 0;
    int parsed_year = 0;
    // %15s leaves room for the terminator in name. Fields that fail to parse keep 0 or "", so a
    // null or empty text gives year 0, day 0 and month 12.
    if (text != nullptr) std::sscanf(text, "%15s %d %d", name, &parsed_day, &parsed_year);
    // The first twelve entries are compared on their first three characters; no match is 12.
    int32_t found = 12;
    // "Apr 22 2006" reads name "Apr", which matches index 4, so the month is 4.
    for (int32_t i = 0; i < 12; ++i) {
        if (std::strncmp(kMonths[i], name, 3) == 0) {
            found = i;
            break;
        }
    }
    if (year != nullptr) *year = parsed_year;
    if (month != nullptr) *month = found;
    if (day != nullptr) *day = parsed_day;
}

void AppVersion_BuildDate(int32_t* year, int32_t* month, int32_t* day) {
    // __DATE__ pads a one-digit day with a space, which %d skips.
    AppVersion_ParseBuildDate(__DATE__, year, month, day);
}

std::string AppVersion_WavTag() {
    char tag[32];
    // The number is zero-padded to four digits, and the trailing space stays: 712 gives "qvNoise
    // v0712 ".
    std::snprintf(tag, sizeof tag, "qvNoise v%04d ",
                  AppVersion_Query(nullptr, nullptr, nullptr, nullptr));
    return tag;
}

std::string AppVersion_AboutLine() {
    int32_t major = 0, minor = 0, build = 0, revision = 0;
    AppVersion_Query(&major, &minor, &build, &revision);
    int32_t year = 0, month = 0, day = 0;
    AppVersion_BuildDate(&year, &month, &day);
    char line[96];
    std::snprintf(line, sizeof line, "version.%d.%d.%d.%d - %04d/%02d/%02d", major, minor, build,
                  revision, year, month, day);
    return line;
}

std::string AppVersion_VersionLine(const char* program) {
    char line[256];
    // A long program name is cut so that the line fits the 256-byte buffer.
    std::snprintf(line, sizeof line, "%s %d.%d.%d.%d (libmurmelnoise %s)", program,
                  MURMEL_VERSION_MAJOR, MURMEL_VERSION_MINOR, MURMEL_VERSION_BUILD,
                  MURMEL_VERSION_REVISION, MURMEL_LIBRARY_VERSION);
    return line;
}
