/*
 * Checks the numeric conversions: arrondi's rounding and overflow errors, Str and StrSimple's
 * written form, Val's reading of a leading number, and how CStr, CDbl, format01 and nombreEcran
 * treat the locale. Str and Val must give the same result under any Qt or C library language,
 * while CStr and CDbl follow QLocale's default. LocaleTemporaire changes that default only for one
 * scope, so a test's locale never reaches the tests after it.
 */
#include "platform/base/conversions.h"
#include "platform/base/twips.h"
#include "platform/base/erreur.h"
#include "support/languenombres.h"

#include <QLocale>
#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>

using namespace kal;

namespace {
// avant is built before the constructor body runs, so it holds the previous default; the
// destructor puts that back.
struct LocaleTemporaire {
    explicit LocaleTemporaire(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleTemporaire() { QLocale::setDefault(avant); }
    const QLocale avant;
};
}  // namespace

// Exact halves go to the even neighbour (2.5 gives 2, -3.5 gives -4), while anything just past a
// half, like 2.5000001, goes to the nearer integer, 3.
TEST(Conversions, ArrondiVaAuPairSurLesDemis)
{
    EXPECT_EQ(arrondi(0.5), 0);
    EXPECT_EQ(arrondi(1.5), 2);
    EXPECT_EQ(arrondi(2.5), 2);
    EXPECT_EQ(arrondi(3.5), 4);
    EXPECT_EQ(arrondi(-2.5), -2);
    EXPECT_EQ(arrondi(-3.5), -4);
    EXPECT_EQ(arrondi(2.5000001), 3);
    EXPECT_EQ(arrondi(-0.4), 0);
    EXPECT_EQ(arrondi(1133.9999), 1134);
}

// 3e9 is beyond a 32-bit int's maximum, about 2.147e9, so arrondi raises Depassement instead of
// wrapping.
TEST(Conversions, ArrondiHorsCapaciteLeveErreur6)
{
    try {
        arrondi(3e9);
        FAIL();
    } catch (const Erreur& e) {
        EXPECT_EQ(e.numero(), err::Depassement);
    }
    // 32767.6 rounds to 32768, one past the 16-bit maximum, while -32768.4 rounds to -32768,
    // exactly the minimum, and is accepted.
    EXPECT_THROW(arrondi16(32767.6), Erreur);
    EXPECT_EQ(arrondi16(-32768.4), -32768);
}

TEST(Conversions, StrMetUnBlancDevantLesPositifs)
{
    // A value that is not negative gets a blank where the sign would be, and a zero before the
    // point is dropped (" .5").
    EXPECT_EQ(Str(640), QStringLiteral(" 640"));
    EXPECT_EQ(Str(0), QStringLiteral(" 0"));
    EXPECT_EQ(Str(-12), QStringLiteral("-12"));
    EXPECT_EQ(Str(0.5), QStringLiteral(" .5"));
    EXPECT_EQ(Str(-0.25), QStringLiteral("-.25"));
    EXPECT_EQ(Str(1.5), QStringLiteral(" 1.5"));
    EXPECT_EQ(Str(1e20), QStringLiteral(" 1E+20"));
    EXPECT_EQ(StrSimple(480.0f), QStringLiteral(" 480"));
    // A float third keeps seven significant digits.
    EXPECT_EQ(StrSimple(1.0f / 3.0f), QStringLiteral(" .3333333"));
}

// Under a language with a decimal comma, for Qt and for the C library alike, as a program whose
// libraries took the system's language: "." both ways, the overflow and the underflow as under C.
TEST(Conversions, StrEtValNeDependentPasDeLaLangue)
{
    for (const char* langue : kaltest::LanguesAVirgule) {
        SCOPED_TRACE(langue);
        LocaleTemporaire qt{QLocale(QString::fromLatin1(langue))};
        kaltest::LangueNombres c(langue);
        // Without the language installed the loop cannot test anything, so it stops there.
        ASSERT_TRUE(c.prise()) << "langue absente de la machine";
        ASSERT_EQ(kaltest::LangueNombres::separateur(), ',');
        EXPECT_EQ(Str(12.5), QStringLiteral(" 12.5"));
        EXPECT_EQ(Str(-0.25), QStringLiteral("-.25"));
        EXPECT_EQ(Str(1.5e-7), QStringLiteral(" 1.5E-07"));
        EXPECT_EQ(StrSimple(1.0f / 3.0f), QStringLiteral(" .3333333"));
        EXPECT_DOUBLE_EQ(Val(QStringLiteral("20.5")), 20.5);
        EXPECT_DOUBLE_EQ(Val(QStringLiteral("  -12.75abc")), -12.75);
        EXPECT_DOUBLE_EQ(Val(QStringLiteral("+1.5D3")), 1500);
        // The comma ends the number here too, so only 12 is read.
        EXPECT_DOUBLE_EQ(Val(QStringLiteral("12,5")), 12);
        EXPECT_DOUBLE_EQ(Val(QStringLiteral("1E-999")), 0);
        EXPECT_THROW(Val(QStringLiteral("1E999")), Erreur);
        EXPECT_THROW(Val(QString(400, QLatin1Char('9'))), Erreur);
    }
}

// The application object gives the C library's numbers back to "C" (a library the program calls
// writes "0.5"), and leaves the rest of the system's language as it found it.
TEST(Conversions, LesBibliothequesEcriventLeursNombresAvecUnPoint)
{
    // Numbers written by the C library must use a point.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char t[16];
    std::snprintf(t, sizeof t, "%g", 0.5);
    EXPECT_STREQ(t, "0.5");
    // Calling setlocale with "" gives the system's character language; it must match the current
    // one, and the next line restores it for later tests.
    const std::string caracteres = std::setlocale(LC_CTYPE, nullptr);
    const char* systeme = std::setlocale(LC_CTYPE, "");
    EXPECT_EQ(caracteres, systeme ? systeme : "");
    std::setlocale(LC_CTYPE, caracteres.c_str());
}

TEST(Conversions, ValLitLeNombreDeTete)
{
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("180")), 180);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("  -12.75abc")), -12.75);
    // Blanks between digits are skipped, so "1 2 3" reads as 123.
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("1 2 3")), 123);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("12,5")), 12);  // only "." is a decimal point
    EXPECT_DOUBLE_EQ(Val(QStringLiteral(".5")), 0.5);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("1.5E3")), 1500);
    // An "e" with no digits after it is not an exponent.
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("2e")), 2);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("&HFF")), 255);
    // Eight hex digits are read as a signed 32-bit value, so all bits set give -1.
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("&HFFFFFFFF")), -1);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("[DeltaH]")), 0);
    EXPECT_DOUBLE_EQ(Val(QString()), 0);
    EXPECT_THROW(Val(QStringLiteral("1E999")), Erreur);
    // Out of range either way: the magnitude, not the exponent's sign, decides.
    EXPECT_THROW(Val(QStringLiteral("1") + QString(400, QLatin1Char('0')) + QStringLiteral("E-5")), Erreur);
    // About 1e-396 after the exponent is below the smallest double and becomes 0 without an error.
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("-0.") + QString(400, QLatin1Char('0')) + QStringLiteral("1E5")), 0);
    EXPECT_DOUBLE_EQ(Val(QStringLiteral("1E-999")), 0);
}

TEST(Conversions, LocaleFrancaise)
{
    LocaleTemporaire fr(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(CStr(12.5), QStringLiteral("12,5"));
    EXPECT_EQ(CStr(123456), QStringLiteral("123456"));
    EXPECT_DOUBLE_EQ(CDbl(QStringLiteral("12,5")), 12.5);
    EXPECT_EQ(format01(210.0), QStringLiteral("210,0"));
    // 11906 twips is 11906 / 1440 × 25.4 ≈ 210.009 mm, written with one decimal.
    EXPECT_EQ(Twips(11906).mm(), QStringLiteral("210,0"));
    // The decimal survives: the separator is the locale's.
    EXPECT_EQ(Twips(1000).mm(), QStringLiteral("17,6"));
    try {
        CDbl(QStringLiteral("abc"));
        FAIL();
    } catch (const Erreur& e) {
        EXPECT_EQ(e.numero(), err::TypeIncompatible);
    }
}

// The screen's numbers are French under any system language; CStr follows QLocale's default.
TEST(Conversions, Format01ArrondiLesDemisVersLeHautEtEcritEnFrancais)
{
    // Even under the C locale format01 writes a comma, and halves go away from zero (0.25 gives
    // "0,3"); -0.01 rounds to "0,0" with no minus sign.
    LocaleTemporaire c(QLocale::c());
    EXPECT_EQ(format01(0.25), QStringLiteral("0,3"));
    EXPECT_EQ(format01(1.05), QStringLiteral("1,1"));
    EXPECT_EQ(format01(-0.25), QStringLiteral("-0,3"));
    EXPECT_EQ(format01(-0.01), QStringLiteral("0,0"));
    EXPECT_EQ(format01(12345), QStringLiteral("12345,0"));
    EXPECT_EQ(nombreEcran(1.8), QStringLiteral("1,8"));
    // A whole number is written by nombreEcran without a decimal.
    EXPECT_EQ(nombreEcran(123456), QStringLiteral("123456"));
    EXPECT_EQ(CStr(1.8), QStringLiteral("1.8"));
}
