#pragma once
// The C library's numbers (LC_NUMERIC) in a given language for the life of the object, put back
// as they were after. The program's application object sets them to "C" at its start, so that
// the libraries it calls write and read "."; a test of the program's own conversions takes a
// language with a decimal comma again (printf then writes "0,5" and strtod stops at the point)
// to prove that none of them depends on it.
#include <clocale>
#include <string>

namespace kaltest {

class LangueNombres {
public:
    // `langue` empty: the system's, as the environment gives it (LC_ALL, LC_NUMERIC, LANG).
    explicit LangueNombres(const char* langue = "")
        : avant_(std::setlocale(LC_NUMERIC, nullptr)), prise_(std::setlocale(LC_NUMERIC, langue) != nullptr)
    {
    }
    ~LangueNombres() { std::setlocale(LC_NUMERIC, avant_.c_str()); }
    LangueNombres(const LangueNombres&) = delete;
    LangueNombres& operator=(const LangueNombres&) = delete;

    // False when the language is not installed on the machine.
    bool prise() const { return prise_; }
    // The decimal separator the C library now writes.
    static char separateur() { return *std::localeconv()->decimal_point; }

private:
    std::string avant_;
    bool prise_;
};

// The languages with a decimal comma the tests take (the installer makes both).
inline constexpr const char* LanguesAVirgule[] = {"fr_FR.UTF-8", "de_DE.UTF-8"};

}  // namespace kaltest
