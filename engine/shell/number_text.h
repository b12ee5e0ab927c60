// Numbers typed into fields and shown in them, with "." as the decimal point whatever the
// user's locale says (the window sets the process locale from the environment). The Design
// Noise editor's fields and the Config dialog's buffer field read numbers the same way. No Qt.
//
//   NumberText_ScanDecimal  the decimal number at the start of a text
//   NumberText_ToFloat      / ToDouble: a scanned number converted as the C library converts it
//   NumberText_Format       a double through a printf format
//
// Any thread.
#pragma once

#include <string>

// The decimal number at the start of the text: blanks, a sign, digits with at most one ".",
// and an exponent when digits follow its "e". "inf", "nan" and hexadecimal numbers do not
// begin with a number here ("0x10" is the 0 before its "x"). False when no digit begins it.
bool NumberText_ScanDecimal(const char* text, std::string* number);
// A number from NumberText_ScanDecimal converted as strtof/strtod convert it in the "C" locale
// (too large: infinity; too small: 0).
float NumberText_ToFloat(const std::string& number);
double NumberText_ToDouble(const std::string& number);
// `value` printed with a printf format of one double ("%0.3f") in the "C" locale.
std::string NumberText_Format(const char* format, double value);
