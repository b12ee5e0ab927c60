// The program's version (0.7.1.2, from the build system), its version number (712), the build
// date and the WAV tag text. No Qt; any thread.
#pragma once

#include <cstdint>
#include <string>

// Returns major*1000 + minor*100 + build*10 + revision; each out pointer may be null.
int32_t AppVersion_Query(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision);
// Splits a build-date text ("Apr 22 2006") into year, month 1..12 and day, with the month
// list's rules (an unknown month gives 12).
void AppVersion_ParseBuildDate(const char* text, int32_t* year, int32_t* month, int32_t* day);
// The program's own build date.
void AppVersion_BuildDate(int32_t* year, int32_t* month, int32_t* day);
// "qvNoise v%04d " with the version number.
std::string AppVersion_WavTag();
// "version.%d.%d.%d.%d - %04d/%02d/%02d"
std::string AppVersion_AboutLine();
// "<program> 0.7.1.2 (libmurmelnoise 1.1.0)": the program's version and that of the engine
// and library it was built with, as --version prints it.
std::string AppVersion_VersionLine(const char* program);
