// TIFF, TARGA and JPEG files as their reference decoders read them: TIFFs written here with
// libtiff's own API in the layouts cameras, scanners and tools write (planes, tiles, depths,
// inks, palettes, orientations), checked against the values written and against libtiff's RGBA
// reader; what a damaged file does not give is transparent, the same on every run; and every
// refusal speaks French.
#include "platform/base/erreur.h"
#include "platform/imaging/codecs/fichiersimage.h"
#include "platform/imaging/pixels.h"
#include "support/dossiertemp.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <malloc.h>
#include <tiffio.h>

#include <cstring>
#include <set>
#include <vector>

namespace img = kal::image;

namespace {

struct Disposition {
    const char* nom;
    int bits, echantillons, photometrie;
    bool separe;
    int tuile;  // side of the tiles, 0: strips
    int compression;
    int largeur = 37, hauteur = 23;
    int orientation = ORIENTATION_TOPLEFT;
    int lignesBande = 4;
    int ordreBits = FILLORDER_MSB2LSB;
    bool extraSamples = true;  // the tag, for RGB with a fourth sample
    int optionsG3 = 0;
    const QImage* page = nullptr;  // 1 bit: the page's dark pixels are 1 (black in white-is-zero)
    bool paletteDecalee = false;   // the palette's 8-bit values shifted left (white 65280), else times 257
    int predicteur = PREDICTOR_NONE;
    bool doux = false;  // values of a photo's smooth shades, which Deflate codes in few bits
};

quint64 maxi(int bits) { return (quint64(1) << bits) - 1; }

// The sample written for channel c of pixel (x, y): spread over the whole range.
quint32 valeur(const Disposition& d, int c, int x, int y)
{
    if (d.photometrie == PHOTOMETRIC_PALETTE)
        return quint32((x * 7 + y * 11) % 256);
    if (d.doux)
        return quint32((quint64(x / 3 + y / 2 + c * 40) * (maxi(d.bits) + 1) / 97 + quint64(x * y % 7)) % (maxi(d.bits) + 1));
    const quint64 v = (quint64(x) * 2654435761u + quint64(y) * 40503u + quint64(c) * 977u) % (maxi(d.bits) + 1);
    return c == 3 && d.photometrie == PHOTOMETRIC_RGB ? quint32(maxi(d.bits) - v / 3) : quint32(v);  // a mostly opaque alpha
}

inline int huit(quint64 v, int bits) { return int((v * 510 + maxi(bits)) / (2 * maxi(bits))); }

QRgb palette(int i) { return qRgb(i, 255 - i, (i * 37) % 256); }

// The pixel expected from what was written (8 bits a channel, not premultiplied).
QRgb attendu(const Disposition& d, int x, int y)
{
    auto v = [&](int c) { return huit(valeur(d, c, x, y), d.bits); };
    switch (d.photometrie) {
    case PHOTOMETRIC_PALETTE: return palette(int(valeur(d, 0, x, y)));
    case PHOTOMETRIC_MINISBLACK: return qRgb(v(0), v(0), v(0));
    case PHOTOMETRIC_SEPARATED: {
        const int k = 255 - v(3);
        return qRgb(k * (255 - v(0)) / 255, k * (255 - v(1)) / 255, k * (255 - v(2)) / 255);
    }
    default: return qRgba(v(0), v(1), v(2), d.echantillons == 4 ? v(3) : 255);
    }
}

// Samples of one row (of one plane, or all of them interleaved), packed as the file holds them.
std::vector<uchar> ligne(const Disposition& d, int y, int x0, int n, int plan)
{
    const int parPixel = d.separe ? 1 : d.echantillons;
    std::vector<uchar> o(size_t((qint64(n) * parPixel * d.bits + 7) / 8), 0);
    if (d.page) {
        for (int x = x0; x < std::min(x0 + n, d.largeur); ++x)
            if (d.page->constScanLine(y)[x] < 128)
                o[size_t((x - x0) / 8)] |= uchar(0x80 >> ((x - x0) % 8));
        return o;
    }
    qint64 bit = 0;
    for (int x = x0; x < x0 + n; ++x)
        for (int c = 0; c < parPixel; ++c, bit += d.bits) {
            const quint32 v = x < d.largeur ? valeur(d, d.separe ? plan : c, x, y) : 0;
            if (d.bits == 8) o[size_t(bit / 8)] = uchar(v);
            else if (d.bits == 16) { const quint16 w = quint16(v); std::memcpy(&o[size_t(bit / 8)], &w, 2); }
            else if (d.bits == 32) std::memcpy(&o[size_t(bit / 8)], &v, 4);
            else
                for (int b = 0; b < d.bits; ++b)
                    if (v >> (d.bits - 1 - b) & 1)
                        o[size_t((bit + b) / 8)] |= uchar(0x80 >> ((bit + b) % 8));
        }
    return o;
}

// The file, directory first (so that a cut keeps it), written through libtiff.
void ecrireTiff(const QString& chemin, const Disposition& d)
{
    TIFF* t = TIFFOpen(QFile::encodeName(chemin).constData(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, d.largeur);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, d.hauteur);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, d.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, d.echantillons);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, d.photometrie);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, d.separe ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, d.compression);
    TIFFSetField(t, TIFFTAG_ORIENTATION, d.orientation);
    TIFFSetField(t, TIFFTAG_FILLORDER, d.ordreBits);
    if (d.compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, d.optionsG3);
    if (d.predicteur != PREDICTOR_NONE)
        TIFFSetField(t, TIFFTAG_PREDICTOR, d.predicteur);
    if (d.compression == COMPRESSION_JPEG && d.photometrie == PHOTOMETRIC_YCBCR)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // RGB given, stored as YCbCr 4:2:0
    if (d.photometrie == PHOTOMETRIC_RGB && d.echantillons == 4 && d.extraSamples) {
        const quint16 genre = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &genre);
    }
    if (d.photometrie == PHOTOMETRIC_PALETTE) {
        std::vector<quint16> r(256), g(256), b(256);
        for (int i = 0; i < 256; ++i) {
            const int f = d.paletteDecalee ? 256 : 257;
            r[size_t(i)] = quint16(qRed(palette(i)) * f);
            g[size_t(i)] = quint16(qGreen(palette(i)) * f);
            b[size_t(i)] = quint16(qBlue(palette(i)) * f);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    if (d.tuile) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, d.tuile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, d.tuile);
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, d.lignesBande);
    }
    TIFFDeferStrileArrayWriting(t);
    TIFFWriteCheck(t, d.tuile != 0, "essai");
    TIFFWriteDirectory(t);
    TIFFSetDirectory(t, 0);
    if (d.compression == COMPRESSION_JPEG && d.photometrie == PHOTOMETRIC_YCBCR)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // a codec's setting, not kept in the directory
    const int plans = d.separe ? d.echantillons : 1;
    for (int p = 0; p < plans; ++p) {
        if (!d.tuile) {
            for (int y0 = 0; y0 < d.hauteur; y0 += d.lignesBande) {
                std::vector<uchar> bande;
                for (int y = y0; y < std::min(d.hauteur, y0 + d.lignesBande); ++y) {
                    const auto l = ligne(d, y, 0, d.largeur, p);
                    bande.insert(bande.end(), l.begin(), l.end());
                }
                ASSERT_GE(TIFFWriteEncodedStrip(t, TIFFComputeStrip(t, quint32(y0), quint16(p)), bande.data(), tmsize_t(bande.size())), 0);
            }
            continue;
        }
        for (int y0 = 0; y0 < d.hauteur; y0 += d.tuile)
            for (int x0 = 0; x0 < d.largeur; x0 += d.tuile) {
                std::vector<uchar> tuile;
                for (int y = y0; y < y0 + d.tuile; ++y) {
                    const auto l = ligne(d, std::min(y, d.hauteur - 1), x0, d.tuile, p);
                    tuile.insert(tuile.end(), l.begin(), l.end());
                }
                ASSERT_GE(TIFFWriteEncodedTile(t, TIFFComputeTile(t, quint32(x0), quint32(y0), 0, quint16(p)), tuile.data(), tmsize_t(tuile.size())), 0);
            }
    }
    TIFFForceStrileArrayWriting(t);
    TIFFClose(t);
}

// libtiff's own RGBA reading of the file (premultiplied, rows from the top), empty when it refuses.
std::vector<quint32> rgbaDeLibtiff(const QString& chemin, int l, int h)
{
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* t = TIFFOpen(QFile::encodeName(chemin).constData(), "r");
    std::vector<quint32> r(size_t(l) * size_t(h));
    char message[1024];
    const bool ok = t && TIFFRGBAImageOK(t, message) && TIFFReadRGBAImageOriented(t, quint32(l), quint32(h), r.data(), ORIENTATION_TOPLEFT, 1);
    if (t)
        TIFFClose(t);
    return ok ? r : std::vector<quint32>{};
}

int ecart(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// The largest difference between a picture read and libtiff's RGBA reading of the same file
// (a colour above its associated alpha, which means nothing, taken as the alpha); -1 when
// libtiff refuses the file.
int ecartLibtiff(const QImage& lue, const QString& chemin)
{
    const std::vector<quint32> reference = rgbaDeLibtiff(chemin, lue.width(), lue.height());
    if (reference.empty())
        return -1;
    const QImage argb = lue.convertToFormat(QImage::Format_ARGB32);
    int pire = 0;
    for (int y = 0; y < lue.height(); ++y)
        for (int x = 0; x < lue.width(); ++x) {  // libtiff gives R, G, B, A premultiplied
            const quint32 r = reference[size_t(y) * size_t(lue.width()) + size_t(x)];
            const int a = int(r >> 24);
            auto c = [&](int decalage) { return std::min(a, int(r >> decalage & 0xFF)); };
            pire = std::max(pire, ecart(qPremultiply(argb.pixel(x, y)), qRgba(c(0), c(8), c(16), a)));
        }
    return pire;
}

QByteArray contenu(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ecrireFichierBrut(const QString& chemin, const QByteArray& d)
{
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(d);
}

// English words the libraries use in their messages; none may reach the user.
const QRegularExpression anglais(QStringLiteral("\\b(the|not|unable|error|cannot|can|invalid|unsupported|corrupt|failed|"
                                                "missing|sorry|unexpected|insufficient|improper|directory|header|reading|"
                                                "read|data|bad|file)\\b|Impossible de lire les données"),
                                 QRegularExpression::CaseInsensitiveOption);

}  // namespace

TEST(LectureTiff, chaqueDispositionDonneLesValeursEcrites)
{
    kaltest::DossierTravail dossier;
    const Disposition cas[] = {
        {"rgb16_bandes", 16, 3, PHOTOMETRIC_RGB, false, 0, COMPRESSION_NONE},
        {"rgb16_plans_lzw", 16, 3, PHOTOMETRIC_RGB, true, 0, COMPRESSION_LZW},
        {"rgb16_plans_tuiles", 16, 3, PHOTOMETRIC_RGB, true, 16, COMPRESSION_ADOBE_DEFLATE},
        {"rgb16_tuile_plus_grande", 16, 3, PHOTOMETRIC_RGB, false, 64, COMPRESSION_ADOBE_DEFLATE},
        {"rgb8_packbits", 8, 3, PHOTOMETRIC_RGB, false, 0, COMPRESSION_PACKBITS},
        {"rgba16_plans", 16, 4, PHOTOMETRIC_RGB, true, 0, COMPRESSION_NONE},
        {"rgba8_tuiles", 8, 4, PHOTOMETRIC_RGB, false, 16, COMPRESSION_LZW},
        {"gris12", 12, 1, PHOTOMETRIC_MINISBLACK, false, 0, COMPRESSION_NONE},
        {"gris16", 16, 1, PHOTOMETRIC_MINISBLACK, false, 0, COMPRESSION_ADOBE_DEFLATE},
        {"gris32", 32, 1, PHOTOMETRIC_MINISBLACK, false, 0, COMPRESSION_NONE},
        {"cmjn16", 16, 4, PHOTOMETRIC_SEPARATED, false, 0, COMPRESSION_LZW},
        {"cmjn8_plans", 8, 4, PHOTOMETRIC_SEPARATED, true, 0, COMPRESSION_NONE},
        {"palette8", 8, 1, PHOTOMETRIC_PALETTE, false, 0, COMPRESSION_LZW},
    };
    for (const Disposition& d : cas) {
        SCOPED_TRACE(d.nom);
        const QString chemin = dossier.fichier(QString::fromLatin1(d.nom) + ".tif");
        ecrireTiff(chemin, d);
        const img::InfoFichier info = img::lireInfo(chemin);
        EXPECT_EQ(info.codeformat, img::code::TIFF);
        EXPECT_EQ(info.bitsParPixel, d.bits * d.echantillons);
        QImage lue;
        ASSERT_NO_THROW(lue = img::lireFichier(chemin));
        ASSERT_EQ(lue.size(), QSize(d.largeur, d.hauteur));
        EXPECT_EQ(lue.hasAlphaChannel(), d.echantillons == 4 && d.photometrie == PHOTOMETRIC_RGB);
        const QImage argb = lue.convertToFormat(QImage::Format_ARGB32);
        int pire = 0;
        for (int y = 0; y < d.hauteur; ++y)
            for (int x = 0; x < d.largeur; ++x)
                pire = std::max(pire, ecart(argb.pixel(x, y), attendu(d, x, y)));
        EXPECT_LE(pire, 1);
        EXPECT_LE(ecartLibtiff(lue, chemin), 1);
    }
}

// Orientation 1 to 8: the sides swap for 5 to 8, and three corners of the stored picture land
// where the tag says; through the samples read here (RGB) and the RGBA interface (a palette).
TEST(LectureTiff, lOrientationEstAppliquee)
{
    kaltest::DossierTravail dossier;
    enum { HG, HD, BD, BG };
    // Where the stored (0, 0), (w-1, 0) and (0, h-1) are seen, orientations 1 to 8.
    const int coins[8][3] = {{HG, HD, BG}, {HD, HG, BD}, {BD, BG, HD}, {BG, BD, HG},
                             {HG, BG, HD}, {HD, BD, HG}, {BD, HD, BG}, {BG, HG, BD}};
    for (int photometrie : {PHOTOMETRIC_RGB, PHOTOMETRIC_PALETTE})
        for (int o = 1; o <= 8; ++o) {
            SCOPED_TRACE(QStringLiteral("photométrie %1, orientation %2").arg(photometrie).arg(o).toStdString());
            Disposition d{"o", 8, photometrie == PHOTOMETRIC_RGB ? 3 : 1, photometrie, false, 0, COMPRESSION_NONE, 7, 4, o};
            const QString chemin = dossier.fichier(QStringLiteral("o%1_%2.tif").arg(o).arg(photometrie));
            ecrireTiff(chemin, d);
            const QSize vue = o >= 5 ? QSize(4, 7) : QSize(7, 4);
            EXPECT_EQ(QSize(img::lireInfo(chemin).largeur, img::lireInfo(chemin).hauteur), vue);
            const QImage lue = img::lireFichier(chemin).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(lue.size(), vue);
            const QPoint coin[4] = {{0, 0}, {vue.width() - 1, 0}, {vue.width() - 1, vue.height() - 1}, {0, vue.height() - 1}};
            const QPoint stocke[3] = {{0, 0}, {6, 0}, {0, 3}};
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(lue.pixel(coin[coins[o - 1][k]]), attendu(d, stocke[k].x(), stocke[k].y()) | 0xFF000000u) << "coin " << k;
        }
}

// Damage: a strip byte count libtiff ignores is read; a cut file gives what lies before the cut,
// and the rest fully transparent, the same whatever the heap held before (the freed memory is
// filled with another byte for each decode, and a picture of that size is left in the reserve).
TEST(LectureTiff, desFichiersAbimesLusCommeLibtiffLesLit)
{
    kaltest::DossierTravail dossier;
    // One uncompressed strip whose byte count says more than the file holds.
    Disposition simple{"simple", 8, 3, PHOTOMETRIC_RGB, false, 0, COMPRESSION_NONE, 52, 53};
    const QString faux = dossier.fichier("compte_faux.tif");
    {
        TIFF* t = TIFFOpen(QFile::encodeName(faux).constData(), "w");
        ASSERT_TRUE(t);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 52);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 53);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 53);
        for (int y = 0; y < 53; ++y) {
            auto l = ligne(simple, y, 0, 52, 0);
            TIFFWriteScanline(t, l.data(), quint32(y), 0);
        }
        TIFFClose(t);
    }
    QByteArray octets = contenu(faux);
    const uchar* p = reinterpret_cast<const uchar*>(octets.constData());
    const quint32 ifd = p[4] | p[5] << 8 | p[6] << 16 | quint32(p[7]) << 24;
    const int entrees = p[ifd] | p[ifd + 1] << 8;
    bool change = false;
    for (int i = 0; i < entrees; ++i) {
        const qsizetype e = ifd + 2 + 12 * i;
        if ((p[e] | p[e + 1] << 8) == TIFFTAG_STRIPBYTECOUNTS) {
            const quint32 enorme = 8000000;
            std::memcpy(octets.data() + e + 8, &enorme, 4);
            change = true;
        }
    }
    ASSERT_TRUE(change);
    ecrireFichierBrut(faux, octets);
    QImage lue;
    ASSERT_NO_THROW(lue = img::lireFichier(faux));
    ASSERT_EQ(lue.size(), QSize(52, 53));
    EXPECT_EQ(lue.pixel(51, 52), attendu(simple, 51, 52));

    // Cut files: 16-bit RGB in planes (the third plane cut) and a run-length TARGA.
    Disposition plans{"plans", 16, 3, PHOTOMETRIC_RGB, true, 0, COMPRESSION_NONE, 300, 240};
    const QString coupe = dossier.fichier("coupe.tif");
    ecrireTiff(coupe, plans);
    const QByteArray entier = contenu(coupe);
    ecrireFichierBrut(coupe, entier.left(entier.size() * 5 / 6));
    QImage lectures[2];
    const int remplissages[2] = {0xAA, 0x55};
    for (int k = 0; k < 2; ++k) {
        {
            QImage vieille = img::nouvelleImage(300, 240, QImage::Format_ARGB32);
            vieille.fill(QColor(remplissages[k], 255 - remplissages[k], 17));
        }
        mallopt(M_PERTURB, remplissages[k]);
        try {
            lectures[k] = img::lireFichier(coupe);
        } catch (const kal::Erreur& e) {
            ADD_FAILURE() << e.description().toStdString();
        }
        mallopt(M_PERTURB, 0);
    }
    ASSERT_EQ(lectures[0].format(), QImage::Format_ARGB32);
    EXPECT_TRUE(lectures[0] == lectures[1]);
    EXPECT_EQ(lectures[0].pixel(299, 0), attendu(plans, 299, 0));     // before the cut
    EXPECT_EQ(lectures[0].pixel(0, 239), 0u);                          // after it
}

// As libtiff reads them: the fourth sample of an RGB picture without an ExtraSamples tag is its
// (associated) alpha; a file cut inside a strip gives every row it holds whole, where libtiff's
// own reading stops at the strip, uncompressed or in LZW (the rows its bytes decode), the rest
// transparent.
TEST(LectureTiff, quatriemeEchantillonEtBandeCoupee)
{
    kaltest::DossierTravail dossier;
    Disposition rgba{"rgba", 8, 4, PHOTOMETRIC_RGB, false, 0, COMPRESSION_NONE};
    rgba.extraSamples = false;
    const QString sans = dossier.fichier("sans_extra.tif");
    ecrireTiff(sans, rgba);
    const QImage transparente = img::lireFichier(sans);
    EXPECT_EQ(transparente.format(), QImage::Format_ARGB32);
    EXPECT_LE(ecartLibtiff(transparente, sans), 1);

    for (int compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
        SCOPED_TRACE(compression);
        Disposition d{"coupe", 8, 3, PHOTOMETRIC_RGB, false, 0, compression, 50, 128};
        d.lignesBande = 16;
        const QString chemin = dossier.fichier(QStringLiteral("coupe%1.tif").arg(compression));
        ecrireTiff(chemin, d);
        quint64 debut = 0, octets = 0;
        {
            TIFF* t = TIFFOpen(QFile::encodeName(chemin).constData(), "r");
            ASSERT_TRUE(t);
            debut = TIFFGetStrileOffset(t, 4);
            octets = TIFFGetStrileByteCount(t, 4);
            TIFFClose(t);
        }
        // Cut 12 rows into the fifth strip (three quarters of its bytes in LZW).
        const qint64 coupe = qint64(debut + (compression == COMPRESSION_NONE ? 12 * 150 : octets * 3 / 4));
        ecrireFichierBrut(chemin, contenu(chemin).left(coupe));
        QImage lue;
        ASSERT_NO_THROW(lue = img::lireFichier(chemin));
        ASSERT_EQ(lue.format(), QImage::Format_ARGB32);
        int lues = 0;
        while (lues < 128 && qAlpha(lue.pixel(0, lues)) == 255)
            ++lues;
        if (compression == COMPRESSION_NONE)
            EXPECT_EQ(lues, 76);
        else
            EXPECT_GT(lues, 64);
        EXPECT_LT(lues, 80);
        // libtiff's scanlines give the first four strips; the rows after them are those written.
        TIFF* t = TIFFOpen(QFile::encodeName(chemin).constData(), "r");
        ASSERT_TRUE(t);
        std::vector<uchar> rang(size_t(TIFFScanlineSize(t)));
        int pire = 0;
        for (int y = 0; y < 128; ++y) {
            const bool libtiff = TIFFReadScanline(t, rang.data(), quint32(y), 0) == 1;
            EXPECT_EQ(libtiff, y < 64) << y;
            for (int x = 0; x < 50; ++x) {
                const QRgb p = lue.pixel(x, y);
                if (y >= lues)
                    pire = std::max(pire, ecart(p, 0));
                else if (libtiff)
                    pire = std::max(pire, ecart(p, qRgb(rang[size_t(3 * x)], rang[size_t(3 * x + 1)], rang[size_t(3 * x + 2)])));
                else
                    pire = std::max(pire, ecart(p, attendu(d, x, y)));
            }
        }
        TIFFClose(t);
        EXPECT_EQ(pire, 0);
    }
}

// Strips and tiles read on every core give the pixels of a reading on one thread, and of libtiff:
// bilevel faxes (Group 4 in one strip, Group 3 in strips, white or black as zero), bits in the
// other order, grey of 2 and 4 bits, 16-bit RGB and LZW tiles, a file large enough to be read in
// pieces, JPEG-coded YCbCr and a palette in strips.
TEST(LectureTiff, surTousLesCoeursCommeSurUn)
{
    kaltest::DossierTravail dossier;
    auto forme = [](const char* nom, int bits, int echantillons, int photometrie, int tuile, int compression, int lignesBande) {
        Disposition d{nom, bits, echantillons, photometrie, false, tuile, compression, 301, 300};
        d.lignesBande = lignesBande;
        return d;
    };
    std::vector<Disposition> cas = {
        forme("g4_une_bande", 1, 1, PHOTOMETRIC_MINISWHITE, 0, COMPRESSION_CCITTFAX4, 300),
        forme("g3_bandes", 1, 1, PHOTOMETRIC_MINISBLACK, 0, COMPRESSION_CCITTFAX3, 7),
        forme("bits_inverses", 1, 1, PHOTOMETRIC_MINISWHITE, 0, COMPRESSION_NONE, 5),
        forme("gris2_tuiles", 2, 1, PHOTOMETRIC_MINISBLACK, 32, COMPRESSION_LZW, 0),
        forme("gris4_bandes", 4, 1, PHOTOMETRIC_MINISWHITE, 0, COMPRESSION_PACKBITS, 3),
        forme("rgb16_bandes", 16, 3, PHOTOMETRIC_RGB, 0, COMPRESSION_NONE, 2),
        forme("rgb8_tuiles", 8, 3, PHOTOMETRIC_RGB, 48, COMPRESSION_LZW, 0),
        forme("rgb16_grand", 16, 3, PHOTOMETRIC_RGB, 0, COMPRESSION_NONE, 64),
        forme("jpeg_ycbcr_bandes", 8, 3, PHOTOMETRIC_YCBCR, 0, COMPRESSION_JPEG, 16),
        forme("palette4_bandes", 4, 1, PHOTOMETRIC_PALETTE, 0, COMPRESSION_LZW, 5),
    };
    cas[2].ordreBits = FILLORDER_LSB2MSB;
    cas[7].largeur = 2400;  // 17 MB: the file itself read in pieces on every core
    cas[7].hauteur = 1200;
    for (const Disposition& d : cas) {
        SCOPED_TRACE(d.nom);
        const QString chemin = dossier.fichier(QString::fromLatin1(d.nom) + ".tif");
        ecrireTiff(chemin, d);
        QImage tous, un;
        ASSERT_NO_THROW(tous = img::lireFichier(chemin));
        img::definirFils(1);
        try {
            un = img::lireFichier(chemin);
        } catch (const kal::Erreur& e) {
            ADD_FAILURE() << e.description().toStdString();
        }
        img::definirFils(0);
        EXPECT_TRUE(tous == un);
        EXPECT_EQ(tous.format(), d.echantillons == 1 && d.photometrie != PHOTOMETRIC_PALETTE ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        EXPECT_EQ(ecartLibtiff(tous, chemin), 0);
    }
}

// A fax page cut inside its data, in Group 3 (1D with its rows ending on a byte, and 2D) and
// Group 4, in strips (bits from the last, as GraphicsMagick writes them) and in one strip, at
// several places: every pixel kept is the whole file's, the pixels kept are the first ones of
// the page (the last row kept in part where its data ends inside it), the rest transparent; a
// longer cut keeps more, and on every core as on one.
TEST(LectureTiff, faxCoupeLuJusquOuSesDonneesDecident)
{
    kaltest::DossierTravail dossier;
    QImage page(512, 300, QImage::Format_Grayscale8);
    page.fill(255);
    {
        QPainter p(&page);
        QFont police(QStringLiteral("DejaVu Serif"));
        police.setPixelSize(15);
        p.setFont(police);
        for (int y = 18, i = 0; y < 290; y += 19, ++i)
            p.drawText(8, y, QStringLiteral("Ligne %1 : relevé des pages imprimées, légendes et photos %2").arg(i).arg(i * 7919));
        // Thin strokes only: with a wide pen Qt's raster engine works on threads of its own pool,
        // which ThreadSanitizer (Qt not being built for it) reports as racing.
        for (int k = 0; k < 3; ++k)
            p.drawEllipse(140 + k, 60 + k, 240 - 2 * k, 170 - 2 * k);
        p.drawLine(0, 299, 511, 150);
    }
    struct Genre {
        const char* nom;
        int compression, options;
    };
    const Genre genres[] = {{"g3_1d", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS},
                            {"g3_2d", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING},
                            {"g4", COMPRESSION_CCITTFAX4, 0}};
    for (const Genre& g : genres)
        for (int lignesBande : {300, 37}) {
            SCOPED_TRACE(std::string(g.nom) + " " + std::to_string(lignesBande));
            Disposition d{g.nom, 1, 1, PHOTOMETRIC_MINISWHITE, false, 0, g.compression, 512, 300};
            d.lignesBande = lignesBande;
            d.optionsG3 = g.options;
            d.page = &page;
            d.ordreBits = lignesBande == 37 ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB;  // as GraphicsMagick writes them
            const QString entier = dossier.fichier("entier.tif"), coupe = dossier.fichier("coupe.tif");
            ecrireTiff(entier, d);
            const QImage tout = img::lireFichier(entier);
            ASSERT_EQ(tout.format(), QImage::Format_Grayscale8);
            const QByteArray octets = contenu(entier);
            qint64 avant = 0;
            bool enPartie = false;
            for (int pourMille : {200, 201, 430, 610, 611, 780, 930}) {
                SCOPED_TRACE(pourMille);
                ecrireFichierBrut(coupe, octets.left(octets.size() * pourMille / 1000));
                QImage lue;
                ASSERT_NO_THROW(lue = img::lireFichier(coupe));
                ASSERT_EQ(lue.format(), QImage::Format_ARGB32);
                if (pourMille == 430) {
                    img::definirFils(1);
                    EXPECT_TRUE(lue == img::lireFichier(coupe));
                    img::definirFils(0);
                }
                qint64 gardes = 0, faux = 0, apres = 0;
                for (int y = 0; y < 300; ++y)
                    for (int x = 0; x < 512; ++x) {
                        const QRgb p = lue.pixel(x, y);
                        if (qAlpha(p) == 0) {
                            faux += p != 0;
                            continue;
                        }
                        apres += gardes != qint64(y) * 512 + x;  // a pixel kept after one left out
                        ++gardes;
                        faux += p != tout.pixel(x, y);
                    }
                EXPECT_EQ(faux, 0);
                EXPECT_EQ(apres, 0);
                EXPECT_GT(gardes, avant);
                EXPECT_LT(gardes, 512 * 300);
                enPartie = enPartie || gardes % 512 != 0;
                avant = gardes;
            }
            EXPECT_TRUE(enPartie);  // some cut keeps its last row in part
        }
}

namespace {

// A TIFF of strips rewritten with its directory first (so that a cut keeps it), the strips'
// bytes as the maker coded them.
void repertoireDevant(const QString& source, const QString& cible)
{
    TIFF* e = TIFFOpen(QFile::encodeName(source).constData(), "r");
    ASSERT_TRUE(e);
    TIFF* s = TIFFOpen(QFile::encodeName(cible).constData(), "w");
    ASSERT_TRUE(s);
    quint32 v32 = 0;
    quint16 v16 = 0;
    for (const ttag_t etiquette : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_ROWSPERSTRIP})
        if (TIFFGetField(e, etiquette, &v32))
            TIFFSetField(s, etiquette, v32);
    for (const ttag_t etiquette : {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_PHOTOMETRIC, TIFFTAG_COMPRESSION,
                                   TIFFTAG_FILLORDER, TIFFTAG_PLANARCONFIG})
        if (TIFFGetField(e, etiquette, &v16))
            TIFFSetField(s, etiquette, v16);
    if (TIFFGetField(e, TIFFTAG_GROUP3OPTIONS, &v32))
        TIFFSetField(s, TIFFTAG_GROUP3OPTIONS, v32);
    TIFFDeferStrileArrayWriting(s);
    TIFFWriteCheck(s, 0, "essai");
    TIFFWriteDirectory(s);
    TIFFSetDirectory(s, 0);
    std::vector<uchar> brut;
    for (quint32 b = 0; b < TIFFNumberOfStrips(e); ++b) {
        brut.resize(size_t(TIFFGetStrileByteCount(e, b)));
        ASSERT_GE(TIFFReadRawStrip(e, b, brut.data(), tmsize_t(brut.size())), 0);
        ASSERT_GE(TIFFWriteRawStrip(s, b, brut.data(), tmsize_t(brut.size())), 0);
    }
    TIFFForceStrileArrayWriting(s);
    TIFFClose(s);
    TIFFClose(e);
}

// Runs a tool of the test machine (GraphicsMagick's gm); false when it fails.
bool lancer(const QString& programme, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(programme, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A fax page of 1728 x 40 pixels whose every row holds text, long black bars (make-up codes) or
// scattered dots.
QImage pageDeTelecopie()
{
    const int largeur = 1728, hauteur = 40;
    QImage page(largeur, hauteur, QImage::Format_Grayscale8);
    page.fill(255);
    {
        QPainter p(&page);
        QFont police(QStringLiteral("DejaVu Sans"));
        police.setPixelSize(13);
        p.setFont(police);
        for (int y = 11, i = 0; y < hauteur + 10; y += 12, ++i)
            p.drawText(4 + 9 * i, y, QStringLiteral("%1 relevé des pages imprimées, légendes et photos %2 ").arg(i).repeated(3).arg(i * 7919));
        quint32 graine = 12345;
        for (int y = 0; y < hauteur; ++y) {
            uchar* l = page.scanLine(y);
            for (int x = 60 + 7 * y; x < 60 + 7 * y + 1650 && y % 5 == 2; ++x)  // bars of long runs
                l[x] = 0;
            for (int k = 0; k < 40; ++k) {
                graine = graine * 1103515245u + 12345u;
                l[(graine >> 8) % largeur] = 0;
            }
        }
    }
    return page;
}

// A field of the first directory changed in place (a value held in its entry).
// A file cut after its first n bytes, read and compared with the whole file's picture `tout`
// (ARGB32): `faux` counts the pixels kept that differ from it and the transparent ones that are not
// 0, `apres` the pixels kept after a gap (what is kept runs from the top), `gardes` those kept.
// A refusal is a failure of the test.
struct Coupe {
    bool lue = false;
    qint64 faux = 0, gardes = 0, apres = 0;
};
Coupe lireCoupe(const QByteArray& octets, qint64 n, const QImage& tout)
{
    Coupe c;
    QImage lue;
    try {
        lue = img::lireDonnees(octets.left(n)).convertToFormat(QImage::Format_ARGB32);
    } catch (const kal::Erreur& e) {
        ADD_FAILURE() << n << ": " << e.description().toStdString();
        return c;
    }
    c.lue = true;
    for (int y = 0; y < tout.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(lue.constScanLine(y));
        const auto* v = reinterpret_cast<const QRgb*>(tout.constScanLine(y));
        for (int x = 0; x < tout.width(); ++x) {
            if (qAlpha(l[x]) == 0) {
                c.faux += l[x] != 0;
                continue;
            }
            c.apres += c.gardes != qint64(y) * tout.width() + x;
            ++c.gardes;
            c.faux += l[x] != v[x];
        }
    }
    return c;
}

void changerChamp(QByteArray& octets, quint16 tag, quint32 valeur)
{
    const auto* p = reinterpret_cast<const uchar*>(octets.constData());
    const quint32 ifd = p[4] | p[5] << 8 | p[6] << 16 | quint32(p[7]) << 24;
    for (int i = 0; i < (p[ifd] | p[ifd + 1] << 8); ++i) {
        const qsizetype e = ifd + 2 + 12 * i;
        if ((p[e] | p[e + 1] << 8) != tag)
            continue;
        if ((p[e + 2] | p[e + 3] << 8) == TIFF_SHORT)
            valeur &= 0xFFFF;
        std::memcpy(octets.data() + e + 8, &valeur, 4);
        return;
    }
    ADD_FAILURE() << "champ " << tag << " absent";
}

}  // namespace

// Files cut at each byte of their last strip, in Deflate (grey and RGB, with and without the
// predictor) and in Modified Huffman on words: every pixel kept is the whole file's, kept from
// the top on, the rest transparent, and every cut keeps the strips before. Fax pages none of
// whose data decodes (two bits a sample; a first row of more runs than it can hold) are refused,
// whole and cut at each of their last bytes.
TEST(LectureTiff, coupeAChaqueOctetNeGardeQueCeQueSesDonneesDonnent)
{
    kaltest::DossierTravail dossier;
    const QImage page = pageDeTelecopie();
    auto disposition = [&](const char* nom, int bits, int echantillons, int compression, int predicteur) {
        Disposition d{nom, bits, echantillons, echantillons == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB, false, 0, compression, 97, 40};
        d.lignesBande = 16;
        d.predicteur = predicteur;
        d.doux = true;
        if (bits == 1) {
            d.photometrie = PHOTOMETRIC_MINISWHITE;
            d.largeur = page.width();
            d.page = &page;
        }
        return d;
    };
    const Disposition cas[] = {
        disposition("deflate_gris", 8, 1, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE),
        disposition("deflate_gris_predicteur", 8, 1, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL),
        disposition("deflate_rgb16_predicteur", 16, 3, COMPRESSION_DEFLATE, PREDICTOR_HORIZONTAL),
        disposition("rlew", 1, 1, COMPRESSION_CCITTRLEW, PREDICTOR_NONE),
    };
    for (const Disposition& d : cas) {
        SCOPED_TRACE(d.nom);
        const QString chemin = dossier.fichier(QString::fromLatin1(d.nom) + ".tif");
        ecrireTiff(chemin, d);
        const QByteArray octets = contenu(chemin);
        const QImage tout = img::lireDonnees(octets).convertToFormat(QImage::Format_ARGB32);
        qint64 debut = 0;
        {
            TIFF* t = TIFFOpen(QFile::encodeName(chemin).constData(), "r");
            ASSERT_TRUE(t);
            debut = qint64(TIFFGetStrileOffset(t, TIFFNumberOfStrips(t) - 1));
            TIFFClose(t);
        }
        qint64 mauvaises = 0, premiere = -1;
        for (qint64 n = debut + 1; n < octets.size(); ++n) {
            const Coupe c = lireCoupe(octets, n, tout);
            if (!c.lue)
                continue;
            if (c.faux || c.apres || c.gardes < qint64(tout.width()) * 32) {
                ++mauvaises;
                if (premiere < 0)
                    premiere = octets.size() - n;
            }
        }
        EXPECT_EQ(mauvaises, 0) << "sur " << octets.size() - debut - 1 << " coupes, la première à " << premiere << " octets de la fin";
    }

    Disposition g4{"g4", 1, 1, PHOTOMETRIC_MINISWHITE, false, 0, COMPRESSION_CCITTFAX4, page.width(), page.height()};
    g4.lignesBande = page.height();
    g4.page = &page;
    const QString chemin = dossier.fichier("g4.tif");
    ecrireTiff(chemin, g4);
    QByteArray illisibles[] = {contenu(chemin), contenu(chemin)};
    changerChamp(illisibles[0], TIFFTAG_BITSPERSAMPLE, 2);
    // The first row made of 3,000 horizontal codes of two empty runs: more runs than a row holds,
    // which libtiff's decoder refuses.
    QByteArray codes;
    for (int i = 0; i < 3000 * 21 / 8; ++i)  // 001 00110101 0000110111, eight of them in 21 bytes
        codes.append("\x26\xA1\xB9\x35\x0D\xC9\xA8\x6E\x4D\x43\x72\x6A\x1B\x93\x50\xDC\x9A\x86\xE4\xD4\x37"[i % 21]);
    {
        TIFF* t = TIFFOpen(QFile::encodeName(chemin).constData(), "r");
        ASSERT_TRUE(t);
        illisibles[1].truncate(qsizetype(TIFFGetStrileOffset(t, 0)));
        TIFFClose(t);
    }
    changerChamp(illisibles[1], TIFFTAG_STRIPBYTECOUNTS, quint32(codes.size()));
    illisibles[1] += codes;
    for (const QByteArray& o : illisibles)
        for (qint64 n = o.size(); n > o.size() - 24; --n) {
            SCOPED_TRACE(&o == &illisibles[0] ? "g4, 2 bits" : "g4, first row overflowing");
            SCOPED_TRACE(o.size() - n);
            try {
                img::lireDonnees(o.left(n));
                ADD_FAILURE() << "lu";
            } catch (const kal::Erreur& e) {
                EXPECT_EQ(e.numero(), img::err::FichierEndommage) << e.description().toStdString();
            }
        }
}


// Palettes of 1, 2, 4 and 8 bits made by GraphicsMagick (16-bit entries of its own) and written
// here with 8-bit values shifted left (white 65280, as Pillow writes them): every pixel that of
// libtiff's RGBA interface, which takes an entry's high byte.
TEST(LectureTiff, paletteCommeLInterfaceRgba)
{
    kaltest::DossierTravail dossier;
    QImage couleurs(61, 37, QImage::Format_RGB32);
    quint32 graine = 777;
    for (int y = 0; y < couleurs.height(); ++y)
        for (int x = 0; x < couleurs.width(); ++x) {
            graine = graine * 1103515245u + 12345u;
            couleurs.setPixel(x, y, qRgb(x * 4, (graine >> 16) & 0xFF, y * 7));
        }
    const QString ppm = dossier.fichier("couleurs.ppm");
    ASSERT_TRUE(couleurs.save(ppm, "PPM"));
    for (const int bits : {1, 2, 4, 8}) {
        SCOPED_TRACE(bits);
        const QString gm = dossier.fichier(QStringLiteral("gm%1.tif").arg(bits));
        ASSERT_TRUE(lancer(QStringLiteral("gm"), {"convert", ppm, "-colors", QString::number(1 << bits), "-type", "Palette", "-define",
                                                  QStringLiteral("tiff:bits-per-sample=%1").arg(bits), gm}));
        TIFF* t = TIFFOpen(QFile::encodeName(gm).constData(), "r");
        ASSERT_TRUE(t);
        quint16 photometrie = 0, bps = 0;
        TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometrie);
        TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFClose(t);
        ASSERT_EQ(photometrie, PHOTOMETRIC_PALETTE);
        ASSERT_EQ(bps, bits);
        QImage lue;
        ASSERT_NO_THROW(lue = img::lireFichier(gm));
        EXPECT_EQ(ecartLibtiff(lue, gm), 0);

        Disposition d{"decalee", bits, 1, PHOTOMETRIC_PALETTE, false, 0, COMPRESSION_LZW, 45, 21};
        d.lignesBande = 5;
        d.paletteDecalee = true;
        const QString decalee = dossier.fichier(QStringLiteral("decalee%1.tif").arg(bits));
        ecrireTiff(decalee, d);
        ASSERT_NO_THROW(lue = img::lireFichier(decalee));
        EXPECT_EQ(ecartLibtiff(lue, decalee), 0);
        if (bits == 8) {
            for (int y = 0; y < d.hauteur; ++y)
                for (int x = 0; x < d.largeur; ++x)
                    ASSERT_EQ(lue.pixel(x, y), attendu(d, x, y)) << x << ", " << y;
        }
    }
}

// Fax pages cut at every byte of their last rows (Group 3 1D, 2D and Group 4, coded by libtiff
// here and by GraphicsMagick, in one strip and in strips): every pixel kept is the whole file's,
// kept from the top of the page on, the rest transparent. The rows hold text, long black bars
// (make-up codes) and scattered dots.
TEST(LectureTiff, faxCoupeAChaqueOctetDeSesDernieresLignes)
{
    kaltest::DossierTravail dossier;
    const QImage page = pageDeTelecopie();
    const int largeur = page.width(), hauteur = page.height();
    const QString pbm = dossier.fichier("page.pbm");
    ASSERT_TRUE(page.convertToFormat(QImage::Format_Mono).save(pbm, "PBM"));
    struct Cas {
        const char* nom;
        QStringList gm;  // GraphicsMagick's options; none: written here through libtiff
        int compression, options, lignesBande, ordre;
    };
    const QString bande = QStringLiteral("-define"), rps = QStringLiteral("tiff:rows-per-strip=16");
    const Cas cas[] = {
        {"libtiff_g3_1d", {}, COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, hauteur, FILLORDER_MSB2LSB},
        {"libtiff_g3_2d_bandes", {}, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 16, FILLORDER_LSB2MSB},
        {"libtiff_g4", {}, COMPRESSION_CCITTFAX4, 0, hauteur, FILLORDER_MSB2LSB},
        {"gm_g3_1d_bandes", {"-compress", "Fax", bande, rps}, 0, 0, 0, 0},
        {"gm_g3_2d", {"-compress", "Fax", bande, "tiff:group-three-options=1"}, 0, 0, 0, 0},
        {"gm_g4_bandes", {"-compress", "Group4", bande, rps}, 0, 0, 0, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString chemin = dossier.fichier(QString::fromLatin1(c.nom) + ".tif");
        if (c.gm.isEmpty()) {
            Disposition d{c.nom, 1, 1, PHOTOMETRIC_MINISWHITE, false, 0, c.compression, largeur, hauteur};
            d.lignesBande = c.lignesBande;
            d.optionsG3 = c.options;
            d.ordreBits = c.ordre;
            d.page = &page;
            ecrireTiff(chemin, d);
        } else {
            const QString fait = dossier.fichier(QString::fromLatin1(c.nom) + "_gm.tif");
            ASSERT_TRUE(lancer(QStringLiteral("gm"), QStringList{"convert", pbm} + c.gm + QStringList{fait}));
            repertoireDevant(fait, chemin);
        }
        const QByteArray octets = contenu(chemin);
        const QImage tout = img::lireDonnees(octets).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(tout.size(), QSize(largeur, hauteur));
        // The last strip's bytes that hold its last rows (on average): every cut among them.
        qint64 debut = 0, lignes = 0;
        {
            TIFF* t = TIFFOpen(QFile::encodeName(chemin).constData(), "r");
            ASSERT_TRUE(t);
            const quint32 derniere = TIFFNumberOfStrips(t) - 1;
            quint32 rpsLu = 0;
            TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rpsLu);
            lignes = std::min<qint64>(rpsLu, hauteur - qint64(derniere) * rpsLu);
            ASSERT_EQ(qint64(TIFFGetStrileOffset(t, derniere) + TIFFGetStrileByteCount(t, derniere)), octets.size());
            debut = octets.size() - qint64(TIFFGetStrileByteCount(t, derniere)) * std::min<qint64>(lignes, 4) / lignes;
            TIFFClose(t);
        }
        qint64 coupes = 0, mauvaises = 0, premiere = -1, enPartie = 0, perdus = 0;
        for (qint64 n = debut; n < octets.size(); ++n) {
            const Coupe c = lireCoupe(octets, n, tout);
            if (!c.lue)
                continue;
            ++coupes;
            enPartie += c.gardes % largeur != 0;
            if (c.faux || c.apres) {
                ++mauvaises;
                if (premiere < 0)
                    premiere = n;
            }
            perdus += c.faux;
        }
        EXPECT_EQ(mauvaises, 0) << "sur " << coupes << " coupes, la première à " << premiere << " octets, " << perdus << " pixels faux";
        EXPECT_GT(enPartie, coupes / 2);  // most cuts keep their last row in part
    }
}

// A fax page in strips cut inside its first row: every strip fails, the first cut short, the
// others wholly past the end, each read on its own thread; the page is refused, always with the
// first strip's cause, whatever the number of threads and whichever fails first.
TEST(LectureTiff, faxCoupeDesSaPremiereLigneToujoursLeMemeRefus)
{
    kaltest::DossierTravail dossier;
    const QImage page = pageDeTelecopie();
    for (const int compression : {COMPRESSION_CCITTFAX4, COMPRESSION_CCITTFAX3}) {
        SCOPED_TRACE(compression);
        Disposition d{"d", 1, 1, PHOTOMETRIC_MINISWHITE, false, 0, compression, page.width(), page.height()};
        d.lignesBande = 2;
        d.optionsG3 = GROUP3OPT_2DENCODING;
        d.page = &page;
        const QString chemin = dossier.fichier("fax.tif");
        ecrireTiff(chemin, d);
        const QByteArray octets = contenu(chemin);
        qint64 debut = 0;
        {
            TIFF* t = TIFFOpen(QFile::encodeName(chemin).constData(), "r");
            ASSERT_TRUE(t);
            debut = qint64(TIFFGetStrileOffset(t, 0));
            TIFFClose(t);
        }
        // The cuts that leave the first row's first code unfinished.
        for (qint64 coupe = debut + 1; coupe <= debut + 2; ++coupe) {
            std::set<std::string> messages;
            for (const int fils : {0, 1, 2, 3, 8}) {
                img::definirFils(fils);
                for (int k = 0; k < 30; ++k)
                    try {
                        img::lireDonnees(octets.left(coupe));
                        messages.insert("lu");
                    } catch (const kal::Erreur& e) {
                        messages.insert(e.description().toStdString());
                    }
            }
            img::definirFils(0);
            ASSERT_EQ(messages.size(), 1u) << *messages.begin() << " / " << *messages.rbegin();
            EXPECT_NE(messages.begin()->find("fichier TIFF coupé avant la fin des données de l'image"), std::string::npos) << "[" << *messages.begin() << "]";
        }
    }
}

// TARGA: grey with transparency (8 + 8 bits), plain and in runs; a run-length file ending early
// leaves the rest transparent.
TEST(LectureTarga, grisAvecTransparenceEtFinPrematuree)
{
    kaltest::DossierTravail dossier;
    auto entete = [](int type, int l, int h) {
        QByteArray e(18, '\0');
        e[2] = char(type);
        e[12] = char(l); e[14] = char(h);
        e[16] = 16;
        e[17] = char(0x28);  // rows from the top, 8 bits of alpha
        return e;
    };
    QByteArray brut = entete(3, 3, 2), rle = entete(11, 3, 2);
    for (int i = 0; i < 6; ++i)
        brut.append(char(i * 40)).append(char(255 - i * 50));
    rle.append(char(0x82)).append(char(200)).append(char(100));   // 3 pixels grey 200, alpha 100
    rle.append(char(0x00)).append(char(10)).append(char(20));     // 1 pixel as it is; then the file ends
    ecrireFichierBrut(dossier.fichier("brut.tga"), brut);
    ecrireFichierBrut(dossier.fichier("rle.tga"), rle);
    const QImage a = img::lireFichier(dossier.fichier("brut.tga"));
    ASSERT_EQ(a.format(), QImage::Format_ARGB32);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(a.pixel(i % 3, i / 3), qRgba(i * 40, i * 40, i * 40, 255 - i * 50)) << i;
    const QImage b = img::lireFichier(dossier.fichier("rle.tga"));
    ASSERT_EQ(b.format(), QImage::Format_ARGB32);
    EXPECT_EQ(b.pixel(2, 0), qRgba(200, 200, 200, 100));
    EXPECT_EQ(b.pixel(0, 1), qRgba(10, 10, 10, 20));
    EXPECT_EQ(b.pixel(2, 1), 0u);
}

// Stray bytes between a JPEG's start marker and its first segment: the decoder skips them, so
// does the layer.
TEST(LectureJpeg, desOctetsParasitesApresLeDebut)
{
    QImage photo(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            photo.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    const QByteArray sain = img::encoderImage(photo, img::code::JPEG, 24, 20);
    const QByteArray parasite = sain.left(2) + QByteArray("\x00\x13\x37\x00", 4) + sain.mid(2);
    img::InfoFichier info;
    QImage lue;
    ASSERT_NO_THROW(lue = img::lireDonnees(parasite, &info));
    EXPECT_EQ(info.codeformat, img::code::JPEG);
    EXPECT_TRUE(lue == img::lireDonnees(sain));
    // One the decoder refuses after such bytes is a damaged JPEG, not an unknown format.
    try {
        img::lireDonnees(QByteArray("\xFF\xD8\x00\x01\xFF\xD9", 6));
        ADD_FAILURE() << "lu";
    } catch (const kal::Erreur& e) {
        EXPECT_EQ(e.numero(), img::err::FichierEndommage);
    }
}

// Every refusal is French: files each library refuses, none of their English words.
TEST(Refus, chaqueRefusEstEnFrancais)
{
    kaltest::DossierTravail dossier;
    Disposition d{"d", 8, 3, PHOTOMETRIC_RGB, false, 0, COMPRESSION_LZW, 40, 30};
    const QString tif = dossier.fichier("base.tif");
    ecrireTiff(tif, d);
    const QByteArray tiff = contenu(tif);
    QByteArray lzwAbime = tiff;  // every LZW code scrambled, the directory kept
    {
        TIFF* t = TIFFOpen(QFile::encodeName(tif).constData(), "r");
        ASSERT_TRUE(t);
        for (qsizetype i = qsizetype(TIFFGetStrileOffset(t, 0)); i < lzwAbime.size(); ++i)
            lzwAbime[i] = char(0xFF);
        TIFFClose(t);
    }
    QByteArray compressionInconnue = tiff;  // compression 0x7777
    {
        const uchar* p = reinterpret_cast<const uchar*>(tiff.constData());
        const quint32 ifd = p[4] | p[5] << 8 | p[6] << 16 | quint32(p[7]) << 24;
        for (int i = 0; i < (p[ifd] | p[ifd + 1] << 8); ++i) {
            const qsizetype e = ifd + 2 + 12 * i;
            if ((p[e] | p[e + 1] << 8) == TIFFTAG_COMPRESSION)
                compressionInconnue[e + 8] = compressionInconnue[e + 9] = char(0x77);
        }
    }
    const QByteArray pcxCoupe = contenu(kaltest::donnee("imaging/endommages/tronque_moitie.pcx"));
    const QByteArray ico = contenu(kaltest::donnee("imaging/icone.ico"));
    const QByteArray wmf = contenu(kaltest::donnee("imaging/quadrants.wmf"));
    QByteArray icoAbime = ico;
    for (qsizetype i = 22 + 40; i < icoAbime.size(); ++i)
        icoAbime[i] = char(0x3C);
    const QByteArray essais[] = {tiff.left(tiff.size() / 3), lzwAbime, compressionInconnue, tiff.left(40),
                                 pcxCoupe, icoAbime, ico.left(30), wmf.left(wmf.size() - 30),
                                 contenu(kaltest::donnee("imaging/endommages/sans_fin.cmp"))};
    int refus = 0;
    for (const QByteArray& e : essais) {
        try {
            img::lireDonnees(e);
        } catch (const kal::Erreur& err) {
            ++refus;
            SCOPED_TRACE(err.description().toStdString());
            EXPECT_FALSE(err.description().isEmpty());
            EXPECT_FALSE(anglais.match(err.description()).hasMatch());
        }
    }
    EXPECT_GE(refus, 7);
}

namespace {

// A PCX of largeur x hauteur pixels: `bits` a plane, `plans` planes, rows of `octetsLigne` bytes a
// plane (0: the least, made even), the 16 header entries and `apres` after the coded rows. The rows
// are runs of random bytes below `valeurMax`, coded as one stream (runs go on into the next row)
// when `codage` is 1.
QByteArray pcxVariante(int largeur, int hauteur, int bits, int plans, int version, int codage, quint32 graine,
                       const QByteArray& apres = {}, int valeurMax = 256, int octetsLigne = 0)
{
    if (!octetsLigne)
        octetsLigne = ((largeur * bits + 7) / 8 + 1) & ~1;
    QByteArray d(128, '\0');
    auto mot = [&](int pos, int v) { d[pos] = char(v & 0xFF), d[pos + 1] = char(v >> 8); };
    d[0] = 0x0A, d[1] = char(version), d[2] = char(codage), d[3] = char(bits), d[65] = char(plans);
    mot(8, largeur - 1), mot(10, hauteur - 1), mot(12, 96), mot(14, 96), mot(66, octetsLigne), mot(68, 1);
    for (int i = 0; i < 48; ++i)
        d[16 + i] = char((i * 37 + 11) & 0xFF);
    QByteArray brut;
    while (brut.size() < qsizetype(octetsLigne) * plans * hauteur) {
        graine = graine * 1103515245u + 12345u;
        brut += QByteArray(int((graine >> 20) % 9) + 1, char((graine >> 8) % quint32(valeurMax)));
    }
    brut.truncate(qsizetype(octetsLigne) * plans * hauteur);
    for (qsizetype i = 0; i < brut.size();) {
        qsizetype n = 1;
        while (codage && i + n < brut.size() && n < 63 && brut[i + n] == brut[i])
            ++n;
        if (codage && (n > 1 || (uchar(brut[i]) & 0xC0) == 0xC0))
            d.append(char(0xC0 | n));
        d.append(brut[i]);
        i += codage ? n : 1;
    }
    return d + apres;
}

}  // namespace

// Our PCX reader gives GraphicsMagick's pixels (which read them before, at 12 to 15 bytes a pixel):
// every layout it reads, compared with its `gm convert` of the same bytes, odd widths, uncoded rows
// and runs going on into the next row included; the files it refuses (an index beyond a 16-entry
// palette, rows or a palette cut short, a row shorter than the picture) are refused, and so are
// the layouts it gave pixels for that do not follow from the file (planes of 2 or 4 bits, two
// planes of 8). Files whose bytes stand each alone, as short as a valid file can be, are read.
TEST(LecturePcx, lesPixelsDeGraphicsMagick)
{
    kaltest::DossierTravail dossier;
    QByteArray palette, paletteGrise;
    for (int i = 0; i < 256; ++i) {
        palette += QByteArray(1, char(i)) + char(255 - i) + char((i * 7) & 0xFF);
        paletteGrise += QByteArray(3, char(i));
    }
    struct Cas {
        QByteArray octets;
        int erreur;  // 0: read as GraphicsMagick reads it
    };
    const QByteArray finPalette = QByteArray(1, '\x0C') + palette;
    // Coded rows as given, one byte a plane's row: every byte below 0xC0 stands alone.
    auto brut = [](int largeur, int hauteur, int bits, const QByteArray& rangs) {
        QByteArray d = pcxVariante(largeur, hauteur, bits, 1, 5, 1, 0, {}, 256, 1).left(128);
        return d + rangs;
    };
    const Cas cas[] = {
        {brut(8, 64, 1, QByteArray("\xFF\x55\x55", 3)), 0},
        {brut(1, 1, 1, QByteArray("\x80", 1)), 0},
        {brut(1, 1, 4, QByteArray("\x50", 1)), 0},
        {pcxVariante(37, 9, 1, 1, 5, 1, 1), 0},
        {pcxVariante(37, 9, 1, 2, 5, 1, 2), 0},
        {pcxVariante(13, 9, 1, 3, 5, 1, 3), 0},
        {pcxVariante(17, 9, 1, 4, 5, 1, 4), 0},
        {pcxVariante(13, 9, 2, 1, 5, 1, 5), 0},
        {pcxVariante(13, 9, 2, 1, 3, 1, 6), 0},
        {pcxVariante(13, 9, 4, 1, 5, 1, 7), 0},
        {pcxVariante(13, 9, 4, 1, 0, 1, 8), 0},
        {pcxVariante(13, 9, 8, 1, 5, 1, 9, finPalette), 0},
        {pcxVariante(13, 9, 8, 1, 5, 1, 10, QByteArray(1, '\x0C') + paletteGrise), 0},
        {pcxVariante(13, 9, 8, 1, 3, 1, 11), 0},
        {pcxVariante(13, 9, 8, 1, 2, 1, 12, {}, 16), 0},
        {pcxVariante(13, 9, 8, 3, 5, 1, 13), 0},
        {pcxVariante(13, 9, 8, 4, 5, 1, 14), 0},
        {pcxVariante(13, 9, 8, 3, 5, 0, 15), 0},
        {pcxVariante(40, 9, 1, 1, 5, 0, 16, {}, 256, 8), 0},
        {pcxVariante(13, 9, 8, 1, 2, 1, 17), img::err::FichierEndommage},
        {pcxVariante(13, 9, 8, 1, 5, 1, 18, finPalette.left(300)), img::err::FichierEndommage},
        {pcxVariante(13, 9, 8, 3, 5, 1, 19).left(200), img::err::FichierEndommage},
        {pcxVariante(40, 2, 1, 1, 5, 1, 20, {}, 256, 4), img::err::FichierEndommage},
        {pcxVariante(13, 9, 2, 2, 5, 1, 21), img::err::FormatNonPris},
        {pcxVariante(13, 9, 4, 4, 5, 1, 22), img::err::FormatNonPris},
        {pcxVariante(13, 9, 8, 2, 5, 1, 23), img::err::FormatNonPris},
    };
    int n = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE("cas " + std::to_string(n));
        const QString chemin = dossier.fichier(QStringLiteral("v%1.pcx").arg(n++));
        {
            QFile f(chemin);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.octets);
        }
        if (c.erreur) {
            try {
                img::lireFichier(chemin);
                ADD_FAILURE() << "lu";
            } catch (const kal::Erreur& e) {
                EXPECT_EQ(e.numero(), c.erreur) << e.description().toStdString();
                EXPECT_TRUE(e.description().contains(QStringLiteral("PCX"))) << e.description().toStdString();
            }
            if (c.erreur == img::err::FichierEndommage) {
                EXPECT_FALSE(lancer(QStringLiteral("gm"), {"convert", "pcx:" + chemin, "-depth", "8", "rgba:" + chemin + ".rgba"}));
            }
            continue;
        }
        ASSERT_TRUE(lancer(QStringLiteral("gm"), {"convert", "pcx:" + chemin, "-depth", "8", "rgba:" + chemin + ".rgba"}));
        const QByteArray attendu = contenu(chemin + ".rgba");
        const QImage lue = img::lireFichier(chemin).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(attendu.size(), qsizetype(lue.width()) * lue.height() * 4);
        int ecarts = 0;
        for (int y = 0; y < lue.height(); ++y)
            for (int x = 0; x < lue.width(); ++x) {
                const uchar* a = reinterpret_cast<const uchar*>(attendu.constData()) + (qsizetype(y) * lue.width() + x) * 4;
                ecarts += lue.pixel(x, y) != qRgba(a[0], a[1], a[2], a[3]);
            }
        EXPECT_EQ(ecarts, 0);
    }
}
