// Every path that shares its work between threads, on pictures large enough to be cut: the JPEG
// reader in pieces and in bands and its display copy resampled on a second thread, files read side
// by side on the cores, the JPEG writer in bands, TIFF strips, tiles, one strip, a fax (whole and
// cut short), a palette and JPEG-coded YCbCr, a large file read in pieces, BMP and TARGA,
// the pixel loops and the imaging control's operations. Each result is checked against the same
// work done on one thread (and against the pixels written where the format keeps them).
// Built in the ThreadSanitizer build only (KAL_TSAN, see docs/imaging.md), where the test
// command runs it: a report of the sanitizer fails it.
#include "platform/base/erreur.h"
#include "platform/imaging/codecs/fichiersimage.h"
#include "platform/imaging/controleimage.h"
#include "platform/imaging/photo.h"
#include "platform/imaging/pixels.h"
#include "support/dossiertemp.h"

#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <gtest/gtest.h>

#include <tiffio.h>

#include <vector>

namespace img = kal::image;

namespace {

// A picture with detail everywhere (so that a JPEG of it has plenty of coded data) and smooth
// parts (so that the adjustments have something to do).
QImage motif(int l, int h)
{
    QImage i(l, h, QImage::Format_RGB32);
    quint32 x = 12345;
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<QRgb*>(i.scanLine(y));
        for (int c = 0; c < l; ++c) {
            x = x * 1664525u + 1013904223u;
            const int bruit = int(x >> 27);
            p[c] = qRgb((c * 255 / l + bruit) & 255, (y * 255 / h + 2 * bruit) & 255, ((c + y) / 4 + bruit) & 255);
        }
    }
    return i;
}

// f's result with the pixel work on one thread.
template <typename F>
auto surUnFil(F f)
{
    img::definirFils(1);
    auto r = f();
    img::definirFils(0);
    return r;
}

// The largest and the mean difference of one channel between two pictures of the same size.
struct Ecarts {
    int max = 256;
    double moyen = 256;
};
Ecarts ecarts(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return {};
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    Ecarts r{0, 0};
    qint64 somme = 0;
    for (int j = 0; j < x.height(); ++j) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(j));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(j));
        for (int i = 0; i < x.width(); ++i)
            for (int d : {std::abs(qRed(p[i]) - qRed(q[i])), std::abs(qGreen(p[i]) - qGreen(q[i])), std::abs(qBlue(p[i]) - qBlue(q[i]))}) {
                r.max = std::max(r.max, d);
                somme += d;
            }
    }
    r.moyen = double(somme) / (3.0 * x.width() * x.height());
    return r;
}

// Reads a file on every core and on one: the same pixels.
QImage lireDeuxFois(const QString& chemin)
{
    const QImage tous = img::lireFichier(chemin);
    EXPECT_EQ(tous, surUnFil([&] { return img::lireFichier(chemin); })) << chemin.toStdString();
    return tous;
}

struct Tiff {
    int largeur, hauteur;
    int compression = COMPRESSION_NONE;
    int bits = 8, echantillons = 3, photometrie = PHOTOMETRIC_RGB;
    int lignesBande = 16;   // strips
    int tuile = 0;          // side of the tiles, 0: strips
    bool separe = false;
    int orientation = ORIENTATION_TOPLEFT;
    bool repertoireDevant = false;  // the directory before the data, so that a cut keeps it
};

// Writes source (RGB32; for one sample, its green; for one bit, its green's top bit) as t says.
void ecrireTiff(const QString& chemin, const QImage& source, const Tiff& t)
{
    TIFF* f = TIFFOpen(QFile::encodeName(chemin).constData(), "w");
    ASSERT_TRUE(f);
    TIFFSetField(f, TIFFTAG_IMAGEWIDTH, t.largeur);
    TIFFSetField(f, TIFFTAG_IMAGELENGTH, t.hauteur);
    TIFFSetField(f, TIFFTAG_BITSPERSAMPLE, t.bits);
    TIFFSetField(f, TIFFTAG_SAMPLESPERPIXEL, t.echantillons);
    TIFFSetField(f, TIFFTAG_PHOTOMETRIC, t.photometrie);
    TIFFSetField(f, TIFFTAG_PLANARCONFIG, t.separe ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(f, TIFFTAG_COMPRESSION, t.compression);
    TIFFSetField(f, TIFFTAG_ORIENTATION, t.orientation);
    if (t.compression == COMPRESSION_JPEG && t.photometrie == PHOTOMETRIC_YCBCR)
        TIFFSetField(f, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // RGB given, stored as YCbCr
    std::vector<quint16> carte(256);
    if (t.photometrie == PHOTOMETRIC_PALETTE) {
        for (int i = 0; i < 256; ++i)
            carte[size_t(i)] = quint16(i * 257);
        std::vector<quint16> v(256), b(256);
        for (int i = 0; i < 256; ++i)
            v[size_t(i)] = quint16((255 - i) * 257), b[size_t(i)] = quint16((i * 37 % 256) * 257);
        TIFFSetField(f, TIFFTAG_COLORMAP, carte.data(), v.data(), b.data());
    }
    const int cote = t.tuile ? t.tuile : t.largeur;
    if (t.tuile) {
        TIFFSetField(f, TIFFTAG_TILEWIDTH, t.tuile);
        TIFFSetField(f, TIFFTAG_TILELENGTH, t.tuile);
    } else {
        TIFFSetField(f, TIFFTAG_ROWSPERSTRIP, t.lignesBande);
    }
    if (t.repertoireDevant) {
        TIFFDeferStrileArrayWriting(f);
        TIFFWriteCheck(f, t.tuile != 0, "essai");
        TIFFWriteDirectory(f);
        TIFFSetDirectory(f, 0);
    }
    const int plans = t.separe ? t.echantillons : 1, parPixel = t.separe ? 1 : t.echantillons;
    const int hauteurBloc = t.tuile ? t.tuile : t.lignesBande;
    // The samples of one block: rows y0.., columns x0.. of plane p.
    auto bloc = [&](int x0, int y0, int p) {
        std::vector<uchar> o(size_t((qint64(cote) * parPixel * t.bits + 7) / 8) * size_t(hauteurBloc));
        const size_t pasBloc = o.size() / size_t(hauteurBloc);
        for (int y = 0; y < hauteurBloc; ++y) {
            const QRgb* s = reinterpret_cast<const QRgb*>(source.constScanLine(std::min(y0 + y, t.hauteur - 1)));
            uchar* d = o.data() + pasBloc * size_t(y);
            for (int x = 0; x < cote; ++x) {
                const QRgb v = s[std::min(x0 + x, t.largeur - 1)];
                if (t.bits == 1) {
                    if (qGreen(v) < 128)
                        d[x / 8] |= uchar(0x80 >> (x % 8));
                    continue;
                }
                const int canaux[3] = {qRed(v), qGreen(v), qBlue(v)};
                for (int c = 0; c < parPixel; ++c)
                    d[x * parPixel + c] = uchar(t.echantillons == 1 ? qGreen(v) : canaux[t.separe ? p : c]);
            }
        }
        return o;
    };
    for (int p = 0; p < plans; ++p)
        for (int y0 = 0; y0 < t.hauteur; y0 += hauteurBloc)
            for (int x0 = 0; x0 < t.largeur; x0 += cote) {
                std::vector<uchar> o = bloc(x0, y0, p);
                if (!t.tuile)
                    o.resize(o.size() / size_t(hauteurBloc) * size_t(std::min(hauteurBloc, t.hauteur - y0)));
                const tmsize_t n = t.tuile
                    ? TIFFWriteEncodedTile(f, TIFFComputeTile(f, quint32(x0), quint32(y0), 0, quint16(p)), o.data(), tmsize_t(o.size()))
                    : TIFFWriteEncodedStrip(f, TIFFComputeStrip(f, quint32(y0), quint16(p)), o.data(), tmsize_t(o.size()));
                ASSERT_GE(n, 0);
            }
    if (t.repertoireDevant)
        TIFFForceStrileArrayWriting(f);
    TIFFClose(f);
}

}  // namespace

TEST(Paralleles, JpegEnMorceauxEnBandesEtReduit)
{
    kaltest::DossierTravail dossier;
    const QImage source = motif(2400, 1600);
    // Without restart markers (Qt's writer): the coded data read in pieces on every core, at full
    // size and for a display copy; near the reference decoder's pixels.
    const QString sans = dossier.fichier("sans.jpg");
    QImageWriter w(sans, "jpeg");
    w.setQuality(92);
    ASSERT_TRUE(w.write(source));
    const QImage qt(sans);
    EXPECT_LE(ecarts(img::lireFichier(sans), qt).max, 2);
    // Its display copy: read in pieces at half size, then resampled.
    const QByteArray octetsSans = img::lireOctets(sans);
    const QSize cible(700, 466);
    EXPECT_LE(ecarts(img::lireDonneesReduites(octetsSans, cible), img::reechantillonner(qt, 700, 466)).moyen, 2.0);
    // A smaller one: decoded on this thread, resampled on a second as the rows come.
    const QString petit = dossier.fichier("petit.jpg");
    ASSERT_TRUE(img::reechantillonner(source, 1200, 800).save(petit, "jpeg", 90));
    const QByteArray octetsPetit = img::lireOctets(petit);
    const QImage reduite = img::lireDonneesReduites(octetsPetit, QSize(280, 180));
    EXPECT_EQ(reduite, img::reechantillonner(img::lireDonnees(octetsPetit, nullptr, QSize(280, 180)), 280, 180));

    // With restart markers (the program's writer, in bands): the same bytes on one thread and on
    // every core, decoded in bands.
    const QByteArray jpeg = img::encoderImage(source, img::code::JPEG, 24, 10);
    EXPECT_EQ(jpeg, surUnFil([&] { return img::encoderImage(source, img::code::JPEG, 24, 10); }));
    const QString avec = dossier.fichier("avec.jpg");
    img::ecrireFichier(source, avec, img::code::JPEG, 24, 10);
    const QImage bandes = lireDeuxFois(avec);
    EXPECT_EQ(bandes, QImage(avec).convertToFormat(QImage::Format_RGB32));

    // Several files read side by side on the cores, as the check of a saved page reads its
    // pictures, each read sharing its own work out too.
    const QString fichiers[] = {sans, avec, petit, sans, avec, petit};
    std::vector<QImage> lues(std::size(fichiers)), reduites(std::size(fichiers));
    img::enParallele(int(std::size(fichiers)), 1, [&](int a, int b) {
        for (int i = a; i < b; ++i) {
            lues[size_t(i)] = img::lireFichier(fichiers[i]);
            reduites[size_t(i)] = img::lireFichier(fichiers[i], nullptr, QSize(1, 1));
        }
    });
    for (size_t i = 0; i < lues.size(); ++i) {
        EXPECT_EQ(lues[i], img::lireFichier(fichiers[i]));
        EXPECT_EQ(reduites[i], img::lireFichier(fichiers[i], nullptr, QSize(1, 1)));
    }
}

TEST(Paralleles, TiffEnBandesEnTuilesEtEnMorceaux)
{
    kaltest::DossierTravail dossier;
    const QImage source = motif(1600, 1200);
    struct Cas {
        const char* nom;
        Tiff t;
        bool exact;  // the pixels written come back as they are
    };
    const Cas cas[] = {
        {"bandes_lzw", {1600, 1200, COMPRESSION_LZW}, true},
        {"une_bande", {1600, 1200, COMPRESSION_ADOBE_DEFLATE, 8, 3, PHOTOMETRIC_RGB, 1200}, true},
        {"tuiles_plans", {1600, 1200, COMPRESSION_ADOBE_DEFLATE, 8, 3, PHOTOMETRIC_RGB, 0, 128, true}, true},
        {"fax", {1600, 1200, COMPRESSION_CCITTFAX4, 1, 1, PHOTOMETRIC_MINISWHITE, 64}, false},
        {"palette", {1600, 1200, COMPRESSION_PACKBITS, 8, 1, PHOTOMETRIC_PALETTE, 32}, false},
        {"jpeg_ycbcr", {1600, 1200, COMPRESSION_JPEG, 8, 3, PHOTOMETRIC_YCBCR, 16}, false},
        {"tourne", {1600, 1200, COMPRESSION_NONE, 8, 3, PHOTOMETRIC_RGB, 16, 0, false, ORIENTATION_RIGHTTOP}, false},
        // More than 16 MB: the file itself read in pieces on the pool's threads.
        {"grand", {2400, 2400}, false},
    };
    const QImage grandeSource = motif(2400, 2400);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString chemin = dossier.fichier(QString::fromLatin1(c.nom) + QStringLiteral(".tif"));
        const QImage& s = c.t.largeur == 2400 ? grandeSource : source;
        ecrireTiff(chemin, s, c.t);
        const QImage lue = lireDeuxFois(chemin);
        if (c.exact || c.t.largeur == 2400) {
            EXPECT_EQ(lue.convertToFormat(QImage::Format_RGB32), s);
        }
        for (const QPoint q : {QPoint(5, 7), QPoint(1599, 1199), QPoint(800, 611)}) {
            const int g = qGreen(s.pixel(q));
            const QRgb v = lue.pixel(c.t.orientation == ORIENTATION_TOPLEFT ? q : QPoint(1199 - q.y(), q.x()));
            if (c.t.bits == 1)
                EXPECT_EQ(qGreen(v) < 128, g < 128);
            else if (c.t.photometrie == PHOTOMETRIC_PALETTE)
                EXPECT_EQ(v & 0xFFFFFFu, qRgb(g, 255 - g, g * 37 % 256) & 0xFFFFFFu);
            else if (c.t.compression == COMPRESSION_JPEG)
                EXPECT_LE(std::abs(qGreen(v) - g), 48);
            else
                EXPECT_EQ(v & 0xFFFFFFu, s.pixel(q) & 0xFFFFFFu);
        }
    }
    EXPECT_GE(QFile(dossier.fichier("grand.tif")).size(), qint64(16) << 20);
    // A damaged file: strips in its middle fail on several threads at once, each noting its loss
    // and libtiff's message.
    const QString abime = dossier.fichier("abime.tif");
    ecrireTiff(abime, source, {1600, 1200, COMPRESSION_LZW, 8, 3, PHOTOMETRIC_RGB, 4});
    QFile f(abime);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray octets = f.readAll();
    for (qsizetype i = octets.size() / 3; i < octets.size() * 2 / 3; i += 4096)
        octets[i] = char(octets[i] ^ 0x5A);
    f.seek(0);
    f.write(octets);
    f.close();
    EXPECT_TRUE(lireDeuxFois(abime).hasAlphaChannel());
    // Fax pages cut short: in strips and in one strip, the cut strip decoded again on the pool's
    // threads; cut inside its first row, every strip failing at once, refused with one message.
    for (const int lignes : {64, 1200}) {
        const QString fax = dossier.fichier(QStringLiteral("fax%1.tif").arg(lignes));
        Tiff t{1600, 1200, COMPRESSION_CCITTFAX4, 1, 1, PHOTOMETRIC_MINISWHITE, lignes};
        t.repertoireDevant = true;
        ecrireTiff(fax, source, t);
        QFile g(fax);
        ASSERT_TRUE(g.open(QIODevice::ReadWrite));
        const QByteArray entier = g.readAll();
        g.resize(entier.size() * 3 / 5);
        g.close();
        EXPECT_TRUE(lireDeuxFois(fax).hasAlphaChannel());
    }
    const QString fax = dossier.fichier("fax64.tif");
    QFile g(fax);
    ASSERT_TRUE(g.open(QIODevice::ReadWrite));
    quint64 debut = 0;
    {
        TIFF* t = TIFFOpen(QFile::encodeName(fax).constData(), "r");
        ASSERT_TRUE(t);
        debut = TIFFGetStrileOffset(t, 0);
        TIFFClose(t);
    }
    g.resize(qint64(debut) + 1);
    g.close();
    auto refus = [&] {
        try {
            img::lireFichier(fax);
        } catch (const kal::Erreur& e) {
            return e.description();
        }
        return QString();
    };
    const QString message = refus();
    EXPECT_FALSE(message.isEmpty());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(refus(), message);
    EXPECT_EQ(surUnFil(refus), message);
}

TEST(Paralleles, BmpEtTarga)
{
    kaltest::DossierTravail dossier;
    // 24 bits, more than 16 MB: read in pieces, then the rows on every core.
    const QImage grande = motif(2400, 2400);
    const QString bmp24 = dossier.fichier("grand.bmp"), tga24 = dossier.fichier("grand.tga");
    img::ecrireFichier(grande, bmp24, img::code::BMP, 24, 0);
    img::ecrireFichier(grande, tga24, img::code::TARGA, 24, 0);
    EXPECT_GE(QFile(bmp24).size(), qint64(16) << 20);
    EXPECT_EQ(lireDeuxFois(bmp24), grande);
    EXPECT_EQ(lireDeuxFois(tga24), grande);
    // A palette, and 32 bits a pixel.
    const QImage source = motif(1600, 1200);
    const QString bmp8 = dossier.fichier("palette.bmp"), bmp32 = dossier.fichier("alpha.bmp");
    img::ecrireFichier(source, bmp8, img::code::BMP, 8, 0);
    EXPECT_FALSE(lireDeuxFois(bmp8).isNull());
    QImage alpha = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < alpha.height(); ++y)
        reinterpret_cast<QRgb*>(alpha.scanLine(y))[y % alpha.width()] &= 0x80FFFFFFu;
    img::ecrireFichier(alpha, bmp32, img::code::BMP, 32, 0);
    EXPECT_FALSE(lireDeuxFois(bmp32).isNull());
}

TEST(Paralleles, BouclesDePixels)
{
    const QImage source = motif(1600, 1200);
    auto memes = [&](const char* nom, const std::function<QImage()>& f) {
        SCOPED_TRACE(nom);
        const QImage r = f();
        EXPECT_FALSE(r.isNull());
        EXPECT_EQ(r, surUnFil(f));
    };
    const img::Reglages un[] = {{300, 0, 0, 0, 0}, {0, 40, 0, 0, 0}, {0, 0, -250, 0, 0}, {0, 0, 0, 600, 0},
                                {0, 0, 0, -600, 0}, {0, 0, 0, 0, 500}, {200, -30, 100, 400, -300}};
    for (const img::Reglages& r : un)
        memes("reglages", [&] { return img::appliquerReglages(source, r); });
    memes("quart de tour", [&] { return img::tourner(source, 9000, 0); });
    memes("tour", [&] { return img::tourner(source, 1234, qRgb(1, 2, 3)); });
    memes("reduction", [&] { return img::reechantillonner(source, 700, 500); });
    memes("agrandissement", [&] { return img::reechantillonner(source, 2000, 1500); });
    memes("gamma", [&] { return img::appliquerGamma(source, 150); });
    memes("yeux rouges", [&] {
        QImage i = source.copy();
        img::corrigerYeuxRouges(i, QRect(100, 100, 1200, 900), qRgb(20, 20, 20), 120, 80);
        return i;
    });
}

TEST(Paralleles, ControleImage)
{
    // Each operation the control offers on its picture, and a text drawn in bands of rows.
    const QImage source = motif(2400, 1800);
    auto suite = [&] {
        kal::ControleImage c;
        c.placer(0, 0, 600 * 15, 450 * 15);
        c.definirModeechelle(kal::modeechelle::Pixels);
        c.definirBitmap(img::Photo(source));
        c.contraste(300);
        c.teinte(40);
        c.intensite(-200);
        c.nettete(500);
        c.saturation(-300);
        c.rotation(1500, 0, 0xFFFFFF);
        c.rogner(50, 60, 2000, 1700);
        c.redimensionner(1900, 1500);
        c.textegauche = 100;
        c.textehaut = 200;
        c.textelargeur = 1500;
        c.textehauteur = 900;
        c.dessinertexte(QStringLiteral("Été à la montagne, un texte qui passe sur plusieurs bandes"));
        c.definirGammaaffichage(150);
        QImage ecran(600, 450, QImage::Format_RGB32);
        QPainter p(&ecran);
        c.rendudc(p, 0, 0, 600, 450);
        p.end();
        return std::make_pair(c.bitmap().pleine(), ecran);
    };
    const auto tous = suite();
    const auto un = surUnFil(suite);
    EXPECT_EQ(tous.first, un.first);
    EXPECT_EQ(tous.second, un.second);
}
