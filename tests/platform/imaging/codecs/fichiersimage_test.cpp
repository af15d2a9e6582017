// Image files: reading the fixtures of every format, writing and reading back, the quality factor,
// the stamp, reduced JPEG decoding, and the errors a caller sees.
#include "support/erreurs.h"
#include "platform/base/erreur.h"
#include "platform/imaging/codecs/fichiersimage.h"
#include "support/dossiertemp.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace img = kal::image;

using kaltest::numeroErreur;

namespace {

// The fixtures are 40 x 30: red top left, green top right, blue bottom left, white bottom right.
struct Quadrant {
    // Sample point at least four pixels from every edge and from the borders at x = 20 and y = 15,
    // so JPEG smearing at the seams barely reaches it.
    int x, y;
    // Colour expected in a colour reading; verifierQuadrants turns it into grey for grey readings.
    QRgb couleur;
};
// Listed top left, top right, bottom left, bottom right, the same order as palette entries 0 to 3,
// so indexQuadrant's result indexes this array directly.
const Quadrant quadrants[] = {{5, 4, qRgb(255, 0, 0)}, {34, 4, qRgb(0, 255, 0)}, {5, 25, qRgb(0, 0, 255)}, {34, 25, qRgb(255, 255, 255)}};

QImage imageQuadrants()
{
    // A new QImage's pixels are uninitialised; the four fills below meet at x = 20 and y = 15 and
    // together cover all 40 x 30 pixels.
    QImage image(40, 30, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 20, 15, QColor(255, 0, 0));
    p.fillRect(20, 0, 20, 15, QColor(0, 255, 0));
    p.fillRect(0, 15, 20, 15, QColor(0, 0, 255));
    p.fillRect(20, 15, 20, 15, QColor(255, 255, 255));
    return image;
}

// A picture with detail, so that compression has something to lose.
QImage imageDetaillee(int l, int h)
{
    QImage image(l, h, QImage::Format_RGB32);
    // Red is a diagonal ramp, green grows with x times y, blue is x xor y, each wrapped to 0..255.
    // At (10, 4): red (70 + 12) % 256 = 82, green 40 / 5 = 8, blue 10 ^ 4 = 14.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < l; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y / 5) % 256, (x ^ y) % 256));
    return image;
}

// Largest absolute difference over red, green and blue, with alpha ignored: (255, 0, 0) against
// (230, 10, 0) gives 25. Every tolerance in this file is in these units.
int ecart(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Luma with weights 0.299, 0.587 and 0.114 in thousandths, the added 500 rounding to nearest: red
// gives (76245 + 500) / 1000 = 76, green 150, blue 29 and white 255.
int grisDe(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114 + 500) / 1000; }

// With gris set, each quadrant is expected in the grey of its colour as grisDe computes it.
void verifierQuadrants(const QImage& image, int tolerance, bool gris = false)
{
    // ASSERT_EQ in a void helper returns from the helper only: it keeps pixel() from reading
    // outside a picture of the wrong size, while the calling test goes on.
    ASSERT_EQ(image.size(), QSize(40, 30));
    for (const Quadrant& q : quadrants) {
        const QRgb attendu = gris ? qRgb(grisDe(q.couleur), grisDe(q.couleur), grisDe(q.couleur)) : q.couleur;
        EXPECT_LE(ecart(image.pixel(q.x, q.y), attendu), tolerance)
            << "au point " << q.x << "," << q.y << " : " << std::hex << image.pixel(q.x, q.y);
    }
}

QByteArray contenu(const QString& chemin)
{
    QFile f(chemin);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace

// ---- reading the fixtures -------------------------------------------------------------------------------

struct Fixture {
    const char* nom;
    int code;
    // Bits per pixel the header reports, which is not the depth of the picture returned: every
    // non-grey fixture comes back as RGB32.
    int bits;
    // Largest ecart allowed at each sample point, 0 for the lossless formats.
    int tolerance;
    // Set for the grey JPEG: the reader must return Grayscale8 with the quadrants in grey.
    bool gris;
};

class LectureFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(LectureFixture, donneFormatTailleEtCouleurs)
{
    const Fixture f = GetParam();
    const QString chemin = kaltest::donnee(QStringLiteral("imaging/") + QLatin1String(f.nom));
    img::InfoFichier info;
    // lireFichier decodes the picture and fills the InfoFichier passed; lireInfo below reads only
    // the header, and the two must agree.
    const QImage image = img::lireFichier(chemin, &info);
    EXPECT_EQ(info.codeformat, f.code);
    EXPECT_EQ(info.largeur, 40);
    EXPECT_EQ(info.hauteur, 30);
    EXPECT_EQ(info.bitsParPixel, f.bits);
    EXPECT_EQ(image.format(), f.gris ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    verifierQuadrants(image, f.tolerance, f.gris);

    const img::InfoFichier entete = img::lireInfo(chemin);
    EXPECT_EQ(entete.codeformat, f.code);
    EXPECT_EQ(entete.largeur, 40);
    EXPECT_EQ(entete.hauteur, 30);
    EXPECT_EQ(entete.bitsParPixel, f.bits);
    // No fixture holds a stamp, so the header must report none.
    EXPECT_FALSE(entete.vignette);
}

// Tolerances: 40 for colour JPEG, 12 for grey JPEG, 8 for CMP and 0 for every other format.
INSTANTIATE_TEST_SUITE_P(Formats, LectureFixture,
                         ::testing::Values(Fixture{"quadrants.jpg", img::code::JPEG, 24, 40, false},
                                           Fixture{"quadrants_gris.jpg", img::code::JPEG, 8, 12, true},
                                           Fixture{"quadrants_cmyk.jpg", img::code::JPEG, 32, 40, false},
                                           Fixture{"quadrants.bmp", img::code::BMP, 24, 0, false},
                                           Fixture{"quadrants8.bmp", img::code::BMP, 4, 0, false},
                                           Fixture{"quadrants.tif", img::code::TIFF, 24, 0, false},
                                           Fixture{"quadrants.pcx", img::code::PCX, 24, 0, false},
                                           Fixture{"quadrants8.pcx", img::code::PCX, 8, 0, false},
                                           Fixture{"quadrants_bas.tga", img::code::TARGA, 24, 0, false},
                                           Fixture{"quadrants_rle_haut.tga", img::code::TARGA, 24, 0, false},
                                           Fixture{"quadrants.wmf", img::code::WMF, 24, 0, false},
                                           Fixture{"quadrants.cmp", img::code::CMP, 24, 8, false}),
                         [](const auto& i) {
                             // gtest takes only letters, digits and underscores in a test name, so
                             // quadrants_rle_haut.tga becomes quadrants_rle_haut_tga; the cast to
                             // uchar keeps isalnum from receiving a negative char.
                             std::string n = i.param.nom;
                             for (char& c : n)
                                 if (!isalnum(uchar(c)))
                                     c = '_';
                             return n;
                         });

// ---- a small compressed file that holds a large picture -------------------------------------------------

namespace {

// Little-endian, low byte first, as both the BMP and the TARGA headers store their fields.
void poserU16(QByteArray& d, quint16 v) { d.append(char(v & 0xff)).append(char(v >> 8)); }
// Low half, then high half: 0x12345678 is written as 78 56 34 12.
void poserU32(QByteArray& d, quint32 v) { poserU16(d, quint16(v & 0xffff)); poserU16(d, quint16(v >> 16)); }

// The four colours of the quadrants, as palette entries 0 to 3 (top left, top right, bottom left,
// bottom right), in the blue-green-red order of both formats.
QByteArray palette(bool quatreOctets)
{
    // An entry takes 4 bytes for BMP (the fourth zero) and 3 for the TARGA colour map of 24-bit
    // entries.
    QByteArray p;
    for (const Quadrant& q : quadrants) {
        p.append(char(qBlue(q.couleur))).append(char(qGreen(q.couleur))).append(char(qRed(q.couleur)));
        if (quatreOctets)
            p.append('\0');
    }
    return p;
}

// Palette index of the pixel (x, y) counted from the top of a picture of l x h in quadrants.
int indexQuadrant(int x, int y, int l, int h) { return (y < h / 2 ? 0 : 2) + (x < l / 2 ? 0 : 1); }

// An 8-bit BMP in run-length codes (runs of at most 255 pixels, a row end after each row, rows
// from the bottom).
QByteArray bmpRle8(int l, int h)
{
    QByteArray codes;
    // BMP rows are stored bottom up, so the first row coded is y = h - 1, while indexQuadrant
    // counts y from the top.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < l;) {
            // A run stops at the middle of the row or after 255 pixels, so no run mixes two
            // quadrants. For l = 16000 each half is 31 runs of 255 and one of 95, 64 runs a row.
            const int n = std::min(255, (x < l / 2 ? l / 2 : l) - x);
            // An encoded run: a count byte, then the palette index it repeats.
            codes.append(char(n)).append(char(indexQuadrant(x, y, l, h)));
            x += n;
        }
        // End-of-row code, 0 then 0.
        codes.append('\0').append('\0');
    }
    // End-of-bitmap code, 0 then 1. For 16000 x 16000 the codes come to (64 x 2 + 2) x 16000 =
    // 2,080,000 bytes.
    codes.append('\0').append('\1');
    const QByteArray pal = palette(true);
    QByteArray d("BM");
    // File size: 14-byte file header, 40-byte info header, palette and codes.
    poserU32(d, quint32(14 + 40 + pal.size() + codes.size()));
    poserU32(d, 0);
    // Offset of the pixel data, right after the palette.
    poserU32(d, quint32(14 + 40 + pal.size()));
    poserU32(d, 40);
    poserU32(d, quint32(l));
    // A positive height means rows from the bottom, as the codes above are ordered.
    poserU32(d, quint32(h));
    poserU16(d, 1);
    poserU16(d, 8);
    poserU32(d, 1);  // run-length codes of 8 bits
    // Size of the coded data.
    poserU32(d, quint32(codes.size()));
    poserU32(d, 3780);
    poserU32(d, 3780);
    // Four colours used, one for each palette entry.
    poserU32(d, 4);
    poserU32(d, 0);
    return d + pal + codes;
}

// A colour-mapped TARGA in run-length packets (at most 128 pixels, none across a row), rows from
// the top.
QByteArray targaRle(int l, int h)
{
    QByteArray d;
    d.append('\0').append('\1').append('\x09');  // no identifier, a colour map, run-length coded
    // Colour map starting at entry 0, with 4 entries of 24 bits.
    poserU16(d, 0);
    poserU16(d, 4);
    d.append(char(24));
    poserU16(d, 0);
    poserU16(d, 0);
    // Width and height are 16-bit fields, so both sides must stay below 65536.
    poserU16(d, quint16(l));
    poserU16(d, quint16(h));
    // 8 bits per pixel; descriptor 0x20 puts the first row at the top, hence the loop from y = 0.
    d.append(char(8)).append(char(0x20));
    d += palette(false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < l;) {
            // A packet stops at the middle of the row, at its end or after 128 pixels: for l =
            // 12000 each half is 46 packets of 128 and one of 112.
            const int n = std::min(128, (x < l / 2 ? l / 2 : l) - x);
            // The high bit marks a run packet and the low seven bits hold the count minus one, so
            // 0xFF is a run of 128, followed by its index. At 94 two-byte packets a row, 9000 rows
            // make 1,692,000 bytes.
            d.append(char(0x80 | (n - 1))).append(char(indexQuadrant(x, y, l, h)));
            x += n;
        }
    return d;
}

}  // namespace

// A few megabytes of run-length codes can hold hundreds of megapixels: such a picture, within the
// layer's limits, is read whole, at its size and in its colours (the header first, as the open
// panel does, then the full decode).
TEST(LectureFichier, unPetitFichierCompresseDonneUneGrandeImageEntiere)
{
    const kaltest::DossierTravail dossier;
    struct Cas {
        const char* nom;
        QByteArray octets;
        int code, l, h;
    };
    // 256 megapixels from about 2.1 MB of codes, and 108 megapixels from about 1.7 MB.
    const Cas cas[] = {{"grande_rle8.bmp", bmpRle8(16000, 16000), img::code::BMP, 16000, 16000},
                       {"grande_rle.tga", targaRle(12000, 9000), img::code::TARGA, 12000, 9000}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString chemin = dossier.fichier(QString::fromLatin1(c.nom));
        {
            QFile f(chemin);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.octets);
        }
        // 4 << 20 is 4,194,304 bytes; both files fall well below it.
        EXPECT_LT(c.octets.size(), 4 << 20);
        const img::InfoFichier entete = img::lireInfo(chemin);
        EXPECT_EQ(entete.codeformat, c.code);
        EXPECT_EQ(QSize(entete.largeur, entete.hauteur), QSize(c.l, c.h));
        img::InfoFichier info;
        const QImage image = img::lireFichier(chemin, &info);
        ASSERT_EQ(image.size(), QSize(c.l, c.h));
        EXPECT_EQ(QSize(info.largeur, info.hauteur), QSize(c.l, c.h));
        // Even from an 8-bit palette, the picture comes back as RGB32.
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        // Each quadrant's corners and middle, and the pixels on either side of its borders.
        for (int y : {0, c.h / 4, c.h / 2 - 1, c.h / 2, c.h - 1})
            for (int x : {0, c.l / 4, c.l / 2 - 1, c.l / 2, c.l - 1}) {
                const QRgb attendu = quadrants[indexQuadrant(x, y, c.l, c.h)].couleur;
                // The mask keeps red, green and blue, so the alpha byte does not count; the first
                // wrong pixel ends the test rather than logging all 25 of a case.
                ASSERT_EQ(image.pixel(x, y) & 0xffffff, attendu & 0xffffff) << x << "," << y;
            }
    }
}

TEST(LectureFichier, reconnaitLeContenuQuelQueSoitLeNom)
{
    kaltest::DossierTravail dossier;
    // The extensions say nothing of the content: a BMP named .svc and a PCX named .JPG must be
    // recognised from their bytes.
    QFile::copy(kaltest::donnee("imaging/quadrants.bmp"), dossier.fichier("photo3.svc"));
    QFile::copy(kaltest::donnee("imaging/quadrants.pcx"), dossier.fichier("vacances.JPG"));
    img::InfoFichier info;
    verifierQuadrants(img::lireFichier(dossier.fichier("photo3.svc"), &info), 0);
    EXPECT_EQ(info.codeformat, img::code::BMP);
    // info is reused, the second call overwriting the first call's values.
    verifierQuadrants(img::lireFichier(dossier.fichier("vacances.JPG"), &info), 0);
    EXPECT_EQ(info.codeformat, img::code::PCX);
}

TEST(LectureFichier, uneIconePrendSaPlusGrandeImage)
{
    img::InfoFichier info;
    // The icon's largest entry is 32 x 32, and its pixel (10, 10) is checked channel by channel.
    const QImage image = img::lireFichier(kaltest::donnee("imaging/icone.ico"), &info);
    EXPECT_EQ(info.codeformat, img::code::ICO);
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(qRed(image.pixel(10, 10)), 255);
    EXPECT_EQ(qGreen(image.pixel(10, 10)), 128);
    EXPECT_EQ(qBlue(image.pixel(10, 10)), 0);
    // The header reading reports the width of that same entry.
    EXPECT_EQ(img::lireInfo(kaltest::donnee("imaging/icone.ico")).largeur, 32);
}

// ---- writing and reading back ------------------------------------------------------------------------------

struct Ecriture {
    int code;
    int bits;
    int tolerance;
    // Format the reading must return.
    QImage::Format lu;
    // Bits per pixel the reading must report, which for the 8-bit writes of the lossless formats
    // differs from the RGB32 returned.
    int bitsLus;
};

class EcritureRelecture : public ::testing::TestWithParam<Ecriture> {};

TEST_P(EcritureRelecture, rendLaMemeImage)
{
    const Ecriture e = GetParam();
    kaltest::DossierTravail dossier;
    const QString chemin = dossier.fichier("sortie.img");
    // Quality factor 20; formats other than JPEG and CMP must still come back exactly.
    img::ecrireFichier(imageQuadrants(), chemin, e.code, e.bits, 20);
    img::InfoFichier info;
    const QImage image = img::lireFichier(chemin, &info);
    EXPECT_EQ(info.codeformat, e.code);
    EXPECT_EQ(info.bitsParPixel, e.bitsLus);
    EXPECT_EQ(image.format(), e.lu);
    // The grey check follows the format expected, not the bits asked.
    verifierQuadrants(image, e.tolerance, e.lu == QImage::Format_Grayscale8);
    const img::InfoFichier entete = img::lireInfo(chemin);
    EXPECT_EQ(entete.codeformat, e.code);
    EXPECT_EQ(QSize(entete.largeur, entete.hauteur), QSize(40, 30));
    EXPECT_EQ(entete.bitsParPixel, e.bitsLus);
}

// An 8-bit JPEG or CMP comes back as Grayscale8, while an 8-bit BMP, TIFF, TARGA or PCX comes back
// as RGB32 with the four colours exact and 8 bits reported. Names are built from the code and the
// bits, as code<n>_24bits.
INSTANTIATE_TEST_SUITE_P(Codes, EcritureRelecture,
                         ::testing::Values(Ecriture{img::code::JPEG, 24, 40, QImage::Format_RGB32, 24},
                                           Ecriture{img::code::JPEG, 8, 12, QImage::Format_Grayscale8, 8},
                                           Ecriture{img::code::CMP, 24, 40, QImage::Format_RGB32, 24},
                                           Ecriture{img::code::CMP, 8, 12, QImage::Format_Grayscale8, 8},
                                           Ecriture{img::code::BMP, 24, 0, QImage::Format_RGB32, 24},
                                           Ecriture{img::code::BMP, 8, 0, QImage::Format_RGB32, 8},
                                           Ecriture{img::code::TIFF, 24, 0, QImage::Format_RGB32, 24},
                                           Ecriture{img::code::TIFF, 8, 0, QImage::Format_RGB32, 8},
                                           Ecriture{img::code::TARGA, 24, 0, QImage::Format_RGB32, 24},
                                           Ecriture{img::code::TARGA, 8, 0, QImage::Format_RGB32, 8},
                                           Ecriture{img::code::PCX, 24, 0, QImage::Format_RGB32, 24},
                                           Ecriture{img::code::PCX, 8, 0, QImage::Format_RGB32, 8},
                                           Ecriture{img::code::WMF, 24, 0, QImage::Format_RGB32, 24}),
                         [](const auto& i) { return "code" + std::to_string(i.param.code) + "_" + std::to_string(i.param.bits) + "bits"; });

TEST(EcritureFichier, uneImageGriseEn8BitsResteGrise)
{
    kaltest::DossierTravail dossier;
    // Qt's conversion to Grayscale8 gives the grey that must come back exactly.
    const QImage grise = imageQuadrants().convertToFormat(QImage::Format_Grayscale8);
    for (int code : {img::code::BMP, img::code::TIFF, img::code::TARGA, img::code::PCX}) {
        // One file name, overwritten for each format, at factor 1.
        img::ecrireFichier(grise, dossier.fichier("g"), code, 8, 1);
        const QImage lue = img::lireFichier(dossier.fichier("g"));
        EXPECT_EQ(lue.format(), QImage::Format_Grayscale8) << code;
        for (const Quadrant& q : quadrants)
            EXPECT_EQ(lue.pixel(q.x, q.y), grise.pixel(q.x, q.y)) << code;
    }
}

TEST(EcritureFichier, garde32BitsDeTransparenceOuLeFormatLePermet)
{
    kaltest::DossierTravail dossier;
    QImage image(40, 30, QImage::Format_ARGB32);
    // Blue at alpha 128 everywhere but a fully transparent red pixel at the top right and an
    // opaque green one at the bottom left.
    image.fill(qRgba(0, 0, 255, 128));
    image.setPixel(39, 0, qRgba(255, 0, 0, 0));
    image.setPixel(0, 29, qRgba(0, 255, 0, 255));
    for (int code : {img::code::TARGA, img::code::TIFF, img::code::BMP}) {
        img::ecrireFichier(image, dossier.fichier("a"), code, 32, 1);
        const QImage lue = img::lireFichier(dossier.fichier("a"));
        EXPECT_EQ(lue.format(), QImage::Format_ARGB32) << code;
        // Alpha 128 may come back within 1; alphas 0 and 255 must be exact.
        EXPECT_NEAR(qAlpha(lue.pixel(3, 3)), 128, 1) << code;
        EXPECT_EQ(qAlpha(lue.pixel(39, 0)), 0) << code;
        EXPECT_EQ(lue.pixel(0, 29), qRgba(0, 255, 0, 255)) << code;
    }
    // Another reader (Qt's) sees the BMP's transparency too.
    img::ecrireFichier(image, dossier.fichier("a.bmp"), img::code::BMP, 32, 1);
    // Qt is told the format, and its result is converted to non-premultiplied ARGB32 so pixels
    // compare with the source directly.
    const QImage qt = QImage(dossier.fichier("a.bmp"), "bmp").convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qt.pixel(3, 3), image.pixel(3, 3));
    EXPECT_EQ(qt.pixel(0, 29), image.pixel(0, 29));
    // A format without transparency lays the picture on white.
    img::ecrireFichier(image, dossier.fichier("a"), img::code::PCX, 32, 1);
    const QRgb c = img::lireFichier(dossier.fichier("a")).pixel(3, 3);
    EXPECT_NEAR(qRed(c), 127, 2);
    EXPECT_NEAR(qBlue(c), 255, 1);
}

TEST(EcritureFichier, targaEcritDepuisLeHautAvecSonPied)
{
    kaltest::DossierTravail dossier;
    img::ecrireFichier(imageQuadrants(), dossier.fichier("t.tga"), img::code::TARGA, 24, 1);
    const QByteArray d = contenu(dossier.fichier("t.tga"));
    // Byte 17 is the image descriptor; 0x30 keeps its two origin bits, and 0x20 alone means rows
    // from the top.
    EXPECT_EQ(uchar(d[17]) & 0x30, 0x20);  // origin at the top left
    // The length 18 keeps the final NUL, which a literal of 17 visible characters alone would
    // drop.
    EXPECT_TRUE(d.endsWith(QByteArray("TRUEVISION-XFILE.\0", 18)));
    // Another reader (Qt's) sees the same picture.
    verifierQuadrants(QImage(dossier.fichier("t.tga"), "tga").convertToFormat(QImage::Format_RGB32), 0);
}

TEST(EcritureFichier, metafichierPlacable)
{
    kaltest::DossierTravail dossier;
    const QImage image = imageDetaillee(33, 17);  // odd width: DIB rows are padded
    img::ecrireFichier(image, dossier.fichier("m.wmf"), img::code::WMF, 24, 1);
    const QByteArray d = contenu(dossier.fichier("m.wmf"));
    // The checksum check below reads bytes 0 to 21, which this size guarantees.
    ASSERT_GE(d.size(), 40);
    // The four key bytes that open a placeable metafile.
    EXPECT_TRUE(d.startsWith(QByteArray("\xD7\xCD\xC6\x9A", 4)));
    // The placeable header's checksum is the XOR of its first ten little-endian 16-bit words,
    // stored in bytes 20 and 21; metafichierDisque computes it the same way.
    quint16 somme = 0;
    for (int i = 0; i < 10; ++i)
        somme ^= quint16(uchar(d[2 * i]) | (uchar(d[2 * i + 1]) << 8));
    EXPECT_EQ(somme, quint16(uchar(d[20]) | (uchar(d[21]) << 8)));
    // The library draws the picture through its renderer, which smooths a little: close on
    // average, with the orientation checked exactly on the quadrants.
    const QImage lue = img::lireFichier(dossier.fichier("m.wmf"));
    ASSERT_EQ(lue.size(), image.size());
    qint64 total = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            total += ecart(lue.pixel(x, y), image.pixel(x, y));
    // Integer mean of ecart over the 561 pixels, at most 12.
    EXPECT_LE(total / (image.width() * image.height()), 12);
    // The quadrants must match exactly, which a flipped or mirrored drawing could not do.
    img::ecrireFichier(imageQuadrants(), dossier.fichier("q.wmf"), img::code::WMF, 24, 1);
    verifierQuadrants(img::lireFichier(dossier.fichier("q.wmf")), 0);
}

namespace {

// The process's language set for a scope (the C library's, as the program's start sets it from the
// system's), the one before put back after.
class LangueDuProcessus {
public:
    // avant_ is declared before prise_, so the current locale's name is queried and copied before
    // the switch; the copy matters because setlocale's returned string may be overwritten by the
    // next call. prise_ is false when the system lacks the locale.
    explicit LangueDuProcessus(const char* nom) : avant_(std::setlocale(LC_ALL, nullptr)), prise_(std::setlocale(LC_ALL, nom) != nullptr) {}
    // Puts the previous locale back even when the test leaves early through an ASSERT.
    ~LangueDuProcessus() { std::setlocale(LC_ALL, avant_.c_str()); }
    bool prise() const { return prise_; }

private:
    std::string avant_;
    bool prise_;
};

// A placeable metafile of 100 x 100 pixels at 96 units an inch: a red disc as wide as the picture,
// drawn by the reader (not a picture the file holds), white in the corners.
QByteArray metafichierDisque()
{
    QByteArray e;
    // A record's size counts 16-bit words: 3 for the size and function, plus one a parameter, so
    // SetWindowExt takes 3 + 2 = 5 words.
    auto enregistrement = [&](quint16 fonction, std::initializer_list<int> mots) {
        poserU32(e, quint32(3 + mots.size()));
        poserU16(e, fonction);
        for (int m : mots)
            poserU16(e, quint16(m));
    };
    enregistrement(0x020B, {0, 0});                  // SetWindowOrg
    enregistrement(0x020C, {100, 100});              // SetWindowExt
    enregistrement(0x02FC, {0, 0x00FF, 0, 0});       // CreateBrushIndirect: solid, red
    enregistrement(0x012D, {0});                     // SelectObject
    enregistrement(0x02FA, {5, 0, 0, 0, 0});         // CreatePenIndirect: no pen
    enregistrement(0x012D, {1});
    enregistrement(0x0418, {100, 100, 0, 0});        // Ellipse: bottom, right, top, left
    // Function 0 with no parameters, the three-word record that closes the metafile.
    enregistrement(0x0000, {});
    QByteArray d;
    // Two key words, a handle of 0, bounds from 0, 0 to 100, 100, 96 units an inch and a reserved
    // double word.
    const quint16 placable[10] = {0xCDD7, 0x9AC6, 0, 0, 0, 100, 100, 96, 0, 0};
    quint16 somme = 0;
    for (quint16 v : placable) {
        poserU16(d, v);
        somme ^= v;
    }
    // The checksum word that metafichierPlacable checks.
    poserU16(d, somme);
    // Standard header: type 1, 9 words long, version 0x0300.
    poserU16(d, 1); poserU16(d, 9); poserU16(d, 0x0300);
    // Total size in words: the 9 header words plus the records, which are whole words since each
    // field is 2 or 4 bytes.
    poserU32(d, quint32(9 + e.size() / 2));
    // Two objects (the brush and the pen), largest record 8 words (CreatePenIndirect, 3 + 5), no
    // parameters.
    poserU16(d, 2); poserU32(d, 8); poserU16(d, 0);
    return d + e;
}

}  // namespace

// The decimal sign of the system's language changes no picture: each format written under C and
// under French (a decimal comma) in one process gives the same bytes, and reads back the same
// under both, a metafile drawn by the reader included.
TEST(EcritureFichier, lesMemesOctetsEtLaMemeImageQuelleQueSoitLaLangue)
{
    kaltest::DossierTravail dossier;
    {
        QFile f(dossier.fichier("disque.wmf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(metafichierDisque());
    }
    const QImage detail = imageDetaillee(33, 17);
    // The 32-bit cases write this copy, one pixel at alpha 100, so transparency goes through both
    // runs too.
    QImage transparente = detail.convertToFormat(QImage::Format_ARGB32);
    transparente.setPixel(3, 3, qRgba(0, 0, 255, 100));
    struct Cas {
        int code, bits, facteur;
    };
    // Code, bits and quality factor; index 4, the 8-bit BMP, is the one whose row padding is
    // checked below.
    const Cas cas[] = {{img::code::JPEG, 24, 20}, {img::code::JPEG, 8, 20}, {img::code::CMP, 24, 20}, {img::code::CMP, 24, 2},
                       {img::code::BMP, 8, 1},    {img::code::BMP, 24, 1},  {img::code::BMP, 32, 1},   {img::code::TIFF, 8, 1},
                       {img::code::TIFF, 24, 1},  {img::code::TIFF, 32, 1}, {img::code::TARGA, 8, 1},  {img::code::TARGA, 24, 1},
                       {img::code::PCX, 8, 1},    {img::code::PCX, 24, 1},  {img::code::WMF, 24, 1}};
    const char* langues[2] = {"C.UTF-8", "fr_FR.UTF-8"};
    std::vector<QImage> lues[2];
    for (int n = 0; n < 2; ++n) {
        const LangueDuProcessus langue(langues[n]);
        // ASSERT ends the test when the locale is missing rather than comparing two runs under C.
        ASSERT_TRUE(langue.prise()) << langues[n] << " manque (scripts/installer la crée)";
        // Proves the switch reached the C library: a dot for n = 0, a comma for n = 1.
        ASSERT_STREQ(std::localeconv()->decimal_point, n ? "," : ".");
        // Files are named run_index, so 1_4 is the 8-bit BMP written under French.
        auto fichier = [&](size_t i) { return dossier.fichier(QStringLiteral("%1_%2").arg(n).arg(i)); };
        for (size_t i = 0; i < std::size(cas); ++i) {
            img::ecrireFichier(cas[i].bits == 32 ? transparente : detail, fichier(i), cas[i].code, cas[i].bits, cas[i].facteur);
            lues[n].push_back(img::lireFichier(fichier(i)));
        }
        // The stamp file takes the index after the cases, 15, so the byte comparison below covers
        // it.
        img::ecrireVignette(detail, fichier(std::size(cas)), img::code::JPEG, 24, 20, imageQuadrants());
        lues[n].push_back(img::lireVignette(fichier(std::size(cas))));
        // With the fixture metafile and the disc, each run reads 15 + 1 + 2 = 18 pictures.
        lues[n].push_back(img::lireFichier(kaltest::donnee("imaging/quadrants.wmf")));
        lues[n].push_back(img::lireFichier(dossier.fichier("disque.wmf")));
    }
    // i runs to size(cas) inclusive: the 15 case files and the stamp file.
    for (size_t i = 0; i <= std::size(cas); ++i)
        EXPECT_EQ(contenu(dossier.fichier(QStringLiteral("0_%1").arg(i))), contenu(dossier.fichier(QStringLiteral("1_%1").arg(i))))
            << "fichier " << i;
    // The 8-bit BMP's rows of 33 pixels are padded to 36 bytes with zeros, not with what the memory held.
    const QByteArray bmp = contenu(dossier.fichier(QStringLiteral("0_4")));
    ASSERT_EQ(cas[4].code, img::code::BMP);
    // Offset of the pixel data, at byte 10 of the BMP file header.
    const qsizetype pixels = qFromLittleEndian<quint32>(bmp.constData() + 10);
    // Rows of 33 one-byte indices are padded to 36 bytes, a multiple of 4; bytes 33 to 35 of each
    // row must be zero.
    for (int y = 0; y < detail.height(); ++y)
        EXPECT_EQ(bmp.mid(pixels + y * 36 + 33, 3), QByteArray(3, '\0')) << "ligne " << y;
    ASSERT_EQ(lues[0].size(), lues[1].size());
    for (size_t i = 0; i < lues[0].size(); ++i)
        EXPECT_EQ(lues[0][i], lues[1][i]) << "image " << i;
    // The second to last reading is the fixture metafile, read under French.
    verifierQuadrants(lues[1][lues[1].size() - 2], 0);
    const QImage disque = lues[1].back();
    ASSERT_EQ(disque.size(), QSize(100, 100));
    // The centre and points 4 or 5 pixels inside the top, left and right edges lie within the disc
    // of radius 50 about (50, 50).
    for (QPoint p : {QPoint(50, 50), QPoint(50, 4), QPoint(4, 50), QPoint(95, 50)})
        EXPECT_EQ(disque.pixel(p), qRgb(255, 0, 0)) << p.x() << "," << p.y();
    // Each corner point is about 66 pixels from the centre, outside the disc.
    for (QPoint p : {QPoint(3, 3), QPoint(96, 3), QPoint(3, 96), QPoint(96, 96)})
        EXPECT_EQ(disque.pixel(p), qRgb(255, 255, 255)) << p.x() << "," << p.y();
}

// ---- quality factor ------------------------------------------------------------------------------------------

TEST(Qualite, correspondanceDuFacteur)
{
    // Factor to encoder quality: 2 gives 100, 20 gives 82, 52 gives 50, 127 gives 20 and 255 gives
    // 10; factors outside that range are clamped, 0 to 100 and 1000 to 10.
    EXPECT_EQ(img::qualiteEncodeur(2), 100);
    EXPECT_EQ(img::qualiteEncodeur(20), 82);
    EXPECT_EQ(img::qualiteEncodeur(52), 50);
    EXPECT_EQ(img::qualiteEncodeur(127), 20);
    EXPECT_EQ(img::qualiteEncodeur(255), 10);
    EXPECT_EQ(img::qualiteEncodeur(0), 100);
    EXPECT_EQ(img::qualiteEncodeur(1000), 10);
    // The quality never rises from one factor to the next over 2 to 255.
    for (int f = 3; f <= 255; ++f)
        EXPECT_LE(img::qualiteEncodeur(f), img::qualiteEncodeur(f - 1)) << f;
}

TEST(Qualite, unFacteurPlusGrandDonneUnFichierPlusPetit)
{
    kaltest::DossierTravail dossier;
    const QImage image = imageDetaillee(160, 120);
    for (int code : {img::code::JPEG, img::code::CMP}) {
        // -1 lets the first size pass; each smaller factor after it must give a strictly larger
        // file.
        qint64 precedent = -1;
        for (int facteur : {255, 100, 20, 2}) {
            img::ecrireFichier(image, dossier.fichier("q"), code, 24, facteur);
            const qint64 taille = QFile(dossier.fichier("q")).size();
            EXPECT_GT(taille, precedent) << "code " << code << " facteur " << facteur;
            precedent = taille;
        }
    }
}

TEST(Qualite, leFacteur2DuCmpEstSansPerte)
{
    kaltest::DossierTravail dossier;
    const QImage image = imageDetaillee(50, 40);
    // Factor 2 is the CMP's lossless setting: the picture must come back identical.
    img::ecrireFichier(image, dossier.fichier("c.cmp"), img::code::CMP, 24, 2);
    EXPECT_EQ(img::lireFichier(dossier.fichier("c.cmp")), image);
}

// ---- stamp ------------------------------------------------------------------------------------------------------

TEST(Vignette, seRelitSansLaPhoto)
{
    kaltest::DossierTravail dossier;
    const QImage photo = imageDetaillee(320, 240);
    // The stamp is the quadrants scaled to 145 x 109, the red quadrant covering about 72 x 54
    // pixels at its top left.
    const QImage vignette = imageQuadrants().scaled(145, 109);
    const QString chemin = dossier.fichier("photo0.svc");
    img::ecrireVignette(photo, chemin, img::code::JPEG, 24, 20, vignette);

    // The header reports that a stamp is present and gives the photo's size, not the stamp's.
    const img::InfoFichier info = img::lireInfo(chemin);
    EXPECT_TRUE(info.vignette);
    EXPECT_EQ(QSize(info.largeur, info.hauteur), QSize(320, 240));
    const QImage lue = img::lireVignette(chemin);
    EXPECT_EQ(lue.size(), QSize(145, 109));
    // (10, 10) lies in the stamp's red quadrant, within the JPEG tolerance of 40.
    EXPECT_LE(ecart(lue.pixel(10, 10), qRgb(255, 0, 0)), 40);
    EXPECT_EQ(img::lireFichier(chemin).size(), QSize(320, 240));
    // Another reader sees an ordinary JPEG.
    EXPECT_EQ(QImage(chemin, "jpeg").size(), QSize(320, 240));

    // The stamp is found before the picture: a file cut after it still gives its stamp.
    QByteArray d = contenu(chemin);
    // Three quarters of the file kept: the stamp stays readable while the photo's data ends early.
    d.truncate(d.size() * 3 / 4);
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(d);
    f.close();
    EXPECT_EQ(img::lireVignette(chemin).size(), QSize(145, 109));
    // numeroErreur gives the number of the error the call throws; the cut photo is a damaged file.
    EXPECT_EQ(numeroErreur([&] { img::lireFichier(chemin); }), img::err::FichierEndommage);
}

TEST(Vignette, absenteEstUneErreur)
{
    kaltest::DossierTravail dossier;
    img::ecrireFichier(imageQuadrants(), dossier.fichier("photo1.svc"), img::code::JPEG, 24, 20);
    EXPECT_EQ(numeroErreur([&] { img::lireVignette(dossier.fichier("photo1.svc")); }), img::err::VignetteAbsente);
    EXPECT_FALSE(img::lireInfo(dossier.fichier("photo1.svc")).vignette);
    // A file of another format gives the same error, not a format error.
    EXPECT_EQ(numeroErreur([&] { img::lireVignette(kaltest::donnee("imaging/quadrants.bmp")); }), img::err::VignetteAbsente);
    // A missing file is a general error of the base layer, not one of the imaging layer.
    EXPECT_EQ(numeroErreur([&] { img::lireVignette(dossier.fichier("absent.svc")); }), kal::err::FichierIntrouvable);
    // A stamp only goes into a JPEG.
    EXPECT_EQ(numeroErreur([&] {
                  img::ecrireVignette(imageQuadrants(), dossier.fichier("v.bmp"), img::code::BMP, 24, 20, imageQuadrants());
              }),
              img::err::FormatNonPris);
}

// ---- reduced JPEG decoding ------------------------------------------------------------------------------------

TEST(LectureReduite, prendLaPlusPetiteTailleSuffisante)
{
    kaltest::DossierTravail dossier;
    const QString chemin = dossier.fichier("grande.jpg");
    // At 400 x 300 the reduced scales 1/8, 1/4, 1/2 and 1 give 50 x 38 (37.5 rounded up), 100 x
    // 75, 200 x 150 and 400 x 300.
    img::ecrireFichier(imageDetaillee(400, 300), chemin, img::code::JPEG, 24, 20);
    // The smallest scale whose sides both reach the request: 51 x 38 is too wide for 50 x 38 and
    // gets 100 x 75, 201 x 1 needs the whole picture, 800 x 600 is never enlarged and an empty
    // size asks for the whole.
    const struct {
        QSize demandee, obtenue;
    } cas[] = {{{50, 38}, {50, 38}}, {{40, 10}, {50, 38}},   {{51, 38}, {100, 75}},
               {{100, 75}, {100, 75}}, {{101, 75}, {200, 150}}, {{201, 1}, {400, 300}},
               {{800, 600}, {400, 300}}, {{}, {400, 300}}};
    for (const auto& c : cas) {
        img::InfoFichier info;
        EXPECT_EQ(img::lireFichier(chemin, &info, c.demandee).size(), c.obtenue) << c.demandee.width() << "x" << c.demandee.height();
        // info always reports the full size, whatever scale was decoded.
        EXPECT_EQ(QSize(info.largeur, info.hauteur), QSize(400, 300));
    }
    // Other formats are decoded whole.
    img::ecrireFichier(imageDetaillee(400, 300), dossier.fichier("grande.bmp"), img::code::BMP, 24, 1);
    // A BMP ignores the requested size, and a null info pointer is accepted.
    EXPECT_EQ(img::lireFichier(dossier.fichier("grande.bmp"), nullptr, {50, 38}).size(), QSize(400, 300));
}

// ---- errors --------------------------------------------------------------------------------------------------------

TEST(Erreurs, fichiersAbsentsOuInaccessibles)
{
    kaltest::DossierTravail dossier;
    EXPECT_EQ(numeroErreur([&] { img::lireFichier(dossier.fichier("absent.jpg")); }), kal::err::FichierIntrouvable);
    EXPECT_EQ(numeroErreur([&] { img::lireInfo(dossier.fichier("absent.jpg")); }), kal::err::FichierIntrouvable);
    // An empty path is treated as a missing file.
    EXPECT_EQ(numeroErreur([&] { img::lireFichier(QString()); }), kal::err::FichierIntrouvable);
    // The folder itself, a path that exists but is no file, gives an access error.
    EXPECT_EQ(numeroErreur([&] { img::lireFichier(dossier.chemin()); }), kal::err::AccesChemin);
}

TEST(Erreurs, argumentsDEcritureRefuses)
{
    kaltest::DossierTravail dossier;
    const QString chemin = dossier.fichier("x");
    EXPECT_EQ(numeroErreur([&] { img::ecrireFichier(imageQuadrants(), chemin, 2, 24, 20); }), img::err::FormatNonPris);
    // The ICO code is refused for writing, although ICO files are read above.
    EXPECT_EQ(numeroErreur([&] { img::ecrireFichier(imageQuadrants(), chemin, img::code::ICO, 24, 20); }), img::err::FormatNonPris);
    // Depths 0 and 33 are refused the same way.
    EXPECT_EQ(numeroErreur([&] { img::ecrireFichier(imageQuadrants(), chemin, img::code::BMP, 0, 20); }), img::err::FormatNonPris);
    EXPECT_EQ(numeroErreur([&] { img::ecrireFichier(imageQuadrants(), chemin, img::code::BMP, 33, 20); }), img::err::FormatNonPris);
    // A null picture passes the format checks but cannot be written.
    EXPECT_EQ(numeroErreur([&] { img::ecrireFichier(QImage(), chemin, img::code::JPEG, 24, 20); }), img::err::EcritureImpossible);
    // No refused call leaves a file behind.
    EXPECT_FALSE(QFile::exists(chemin));
}

TEST(Erreurs, uneEcritureManqueeGardeLAncienFichier)
{
    kaltest::DossierTravail dossier;
    const QString chemin = dossier.fichier("garde.wmf");
    // A valid metafile first, whose bytes must survive the refused write.
    img::ecrireFichier(imageQuadrants(), chemin, img::code::WMF, 24, 1);
    const QByteArray avant = contenu(chemin);
    // Too wide for a metafile: refused, and the file already there stays whole.
    EXPECT_EQ(numeroErreur([&] { img::ecrireFichier(QImage(40000, 1, QImage::Format_RGB32), chemin, img::code::WMF, 24, 1); }),
              img::err::EcritureImpossible);
    // Byte for byte the file from before the refused write.
    EXPECT_EQ(contenu(chemin), avant);
    // A folder that does not exist gives a write error, not a missing-file error.
    EXPECT_EQ(numeroErreur([&] { img::ecrireFichier(imageQuadrants(), dossier.fichier("absent/x.jpg"), img::code::JPEG, 24, 20); }),
              img::err::EcritureImpossible);
}
