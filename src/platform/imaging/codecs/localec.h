#pragma once
// The C locale for the calling thread, for the time of a library call that writes numbers as text
// and reads them back (GraphicsMagick draws a metafile through a drawing of its own, written with
// printf and parsed with strtod): under a language with a decimal comma, "22.5" would be written
// "22,5" and "1,1" read as one number. Only the calling thread is changed, never the process's
// locale: the rest of the program (its French numbers on screen, another thread) is untouched. The
// thread's previous locale comes back when the object goes, an exception included.
#include <clocale>
#include <locale.h>

namespace kal::image::interne {

class LocaleC {
public:
    LocaleC() : avant_(uselocale(c())) {}
    ~LocaleC()
    {
        if (avant_)
            uselocale(avant_);
    }
    LocaleC(const LocaleC&) = delete;
    LocaleC& operator=(const LocaleC&) = delete;

private:
    // Made once and kept: a thread may be inside it at the program's end. Should it fail, uselocale
    // with no locale changes nothing and the calls run as before.
    static locale_t c()
    {
        static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return locale;
    }
    locale_t avant_;
};

}  // namespace kal::image::interne
