// Numbers in text fields, in the "C" locale.
#include "engine/shell/number_text.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

// The "C" locale, made once and kept for the life of the process; LC_GLOBAL_LOCALE (the
// process's) in the unlikely case that it cannot be made.
locale_t CLocale() {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c_locale != static_cast<locale_t>(0) ? c_locale : LC_GLOBAL_LOCALE;
}

// Switches this thread to the "C" locale for as long as it lives.
class CNumberLocale {
  public:
    CNumberLocale() : previous_(uselocale(CLocale())) {}
    ~CNumberLocale() { uselocale(previous_); }
    CNumberLocale(const CNumberLocale&) = delete;
    CNumberLocale& operator=(const CNumberLocale&) = delete;

  private:
    locale_t previous_;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool NumberText_ScanDecimal(const char* text, std::string* number) {
    if (text == nullptr) return false;
    const char* p = text;
    while (IsBlank(*p))
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    for (; IsDigit(*p); ++p)
        ++digits;
    if (*p == '.') {
        for (++p; IsDigit(*p); ++p)
            ++digits;
    }
    if (digits == 0) return false;
    const char* end = p;
    if (*p == 'e' || *p == 'E') {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-') ++exponent;
        if (IsDigit(*exponent)) {
            while (IsDigit(*exponent))
                ++exponent;
            end = exponent;
        }
    }
    number->assign(start, end);
    return true;
}

float NumberText_ToFloat(const std::string& number) {
    CNumberLocale c_locale;
    return std::strtof(number.c_str(), nullptr);
}

double NumberText_ToDouble(const std::string& number) {
    CNumberLocale c_locale;
    return std::strtod(number.c_str(), nullptr);
}

std::string NumberText_Format(const char* format, double value) {
    CNumberLocale c_locale;
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
