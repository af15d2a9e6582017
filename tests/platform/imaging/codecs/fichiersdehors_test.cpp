// Files from outside that the readers once read otherwise than the reference decoders, each made
// here from a few bytes or from a file of the public BMP suite:
// - a JPEG with the bytes FF 00 among stray bytes after its start marker or between two segments
//   gives the picture libjpeg decodes from the same bytes (it skips them, with a warning);
// - a BMP whose pixel offset points at the headers' end, inside the palette it declares, gives the
//   suite's pal8 picture (its pixels follow the palette), one no reader can agree on is refused
//   in French naming the fault;
// - TARGA files of depths their type does not have are refused in French, read from a heap buffer
//   of exactly their length so that AddressSanitizer stops on any byte read past their data.
#include "platform/base/erreur.h"
#include "platform/imaging/codecs/fichiersimage.h"
#include "platform/imaging/codecs/interne.h"
#include "platform/imaging/codecs/jpeginterne.h"
#include "support/dossiertemp.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace img = kal::image;
namespace interne = kal::image::interne;

namespace {

QByteArray contenu(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ecrire(const QString& chemin, const QByteArray& d)
{
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(d), d.size());
}

QString suite(const char* nom) { return QStringLiteral(KAL_ECHANTILLONS "/bmpsuite/") + QLatin1String(nom); }

// A file's bytes in a heap buffer of exactly their length, without a terminating zero or spare
// room after them: a read past the data is a heap-buffer-overflow under AddressSanitizer.
class Exact {
public:
    explicit Exact(const QByteArray& a) : copie_(std::make_unique<char[]>(size_t(a.size())))
    {
        std::memcpy(copie_.get(), a.constData(), size_t(a.size()));
        octets_ = QByteArray::fromRawData(copie_.get(), a.size());
    }
    const QByteArray& octets() const { return octets_; }

private:
    std::unique_ptr<char[]> copie_;
    QByteArray octets_;
};

bool francais(const QString& s)
{
    return !s.isEmpty() && !s.contains(QRegularExpression(QStringLiteral("\\b(the|not|invalid|unsupported|error|bad)\\b")));
}

// The refusal of reading `d` (header and picture, from a buffer of exactly its length): its number
// and text, the same from both.
std::pair<int, QString> refus(const QByteArray& d)
{
    const Exact e(d);
    std::pair<int, QString> r{0, {}};
    try {
        img::lireInfoDonnees(e.octets());
    } catch (const kal::Erreur& err) {
        r = {err.numero(), err.description()};
    }
    try {
        img::lireDonnees(e.octets());
        ADD_FAILURE() << "lu au lieu d'être refusé";
    } catch (const kal::Erreur& err) {
        EXPECT_EQ(err.numero(), r.first) << "l'en-tête seul ne refuse pas comme la lecture: " << err.description().toStdString();
        r = {err.numero(), err.description()};
    }
    return r;
}

// ---- libjpeg's own decode of a file, the reference ----------------------------------------------
// The functions that call setjmp hold only plain data (the jump skips no destructor).

struct ErreurRef {
    jpeg_error_mgr pub;
    std::jmp_buf saut;
};

extern "C" void sortieRef(j_common_ptr c) { std::longjmp(reinterpret_cast<ErreurRef*>(c->err)->saut, 1); }
extern "C" void muetRef(j_common_ptr) {}

struct DecodeurRef {
    jpeg_decompress_struct c;
    ErreurRef e;
    bool cree = false;
    ~DecodeurRef()
    {
        if (cree)
            jpeg_destroy_decompress(&c);
    }
};

bool enteteRef(DecodeurRef* r, const uchar* d, size_t n)
{
    r->c.err = jpeg_std_error(&r->e.pub);
    r->e.pub.error_exit = sortieRef;
    r->e.pub.output_message = muetRef;
    if (setjmp(r->e.saut))
        return false;
    jpeg_create_decompress(&r->c);
    r->cree = true;
    jpeg_mem_src(&r->c, d, static_cast<unsigned long>(n));
    jpeg_read_header(&r->c, TRUE);
    r->c.out_color_space = r->c.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    return true;
}

bool pixelsRef(DecodeurRef* r, uchar* sortie, size_t pas)
{
    if (setjmp(r->e.saut))
        return false;
    jpeg_start_decompress(&r->c);
    while (r->c.output_scanline < r->c.output_height) {
        JSAMPROW ligne = sortie + pas * r->c.output_scanline;
        jpeg_read_scanlines(&r->c, &ligne, 1);
    }
    jpeg_finish_decompress(&r->c);
    return true;
}

// The picture libjpeg gives for `d` (RGB32, or Grayscale8 for a grey file) and the warnings it
// gave; a null picture when it refuses the file.
QImage libjpeg(const QByteArray& d, long* avertissements)
{
    DecodeurRef r;
    if (!enteteRef(&r, reinterpret_cast<const uchar*>(d.constData()), size_t(d.size())))
        return {};
    QImage i(int(r.c.image_width), int(r.c.image_height),
             r.c.out_color_space == JCS_GRAYSCALE ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (!pixelsRef(&r, i.bits(), size_t(i.bytesPerLine())))
        return {};
    *avertissements = r.e.pub.num_warnings;
    return i;
}

// Smooth shades and edges: every block codes something.
QImage photo(int l, int h)
{
    QImage i(l, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < l; ++x)
            i.setPixel(x, y, qRgb(x * 255 / l, y * 255 / h, ((x / 9 + y / 7) % 2) ? 210 : 40));
    return i;
}

// The end of the JPEG's first segment after its start marker.
qsizetype finPremierSegment(const QByteArray& j)
{
    return 4 + ((uchar(j[4]) << 8) | uchar(j[5]));
}

}  // namespace

// FF 00 among stray bytes after the start marker, between two segments, after fill bytes: libjpeg
// skips them all and decodes the picture; so does the layer, by every path (header, picture,
// reduced, display copy, bands, the stamp).
TEST(FichiersDuDehors, jpegAvecFF00ParmiDesOctetsParasites)
{
    const QByteArray sain = img::encoderImage(photo(64, 48), img::code::JPEG, 24, 20);
    const qsizetype apres = finPremierSegment(sain);
    ASSERT_LT(apres, sain.size());
    const QByteArray cas[] = {
        sain.left(2) + QByteArray("\x13\xFF\x00\x37\xFF\x00", 6) + sain.mid(2),        // after the start marker
        sain.left(apres) + QByteArray("\xFF\x00\x12", 3) + sain.mid(apres),           // between two segments
        sain.left(apres) + QByteArray("\x00\xFF\xFF\x00\xFF", 5) + sain.mid(apres),   // fill, then FF 00, then fill
    };
    const QImage attendue = img::lireDonnees(sain);
    for (const QByteArray& d : cas) {
        SCOPED_TRACE(d.left(12).toHex().toStdString());
        long avertissements = 0;
        const QImage reference = libjpeg(d, &avertissements);
        ASSERT_FALSE(reference.isNull()) << "libjpeg refuse ce fichier";
        EXPECT_GT(avertissements, 0);  // it saw the stray bytes
        const Exact e(d);
        img::InfoFichier info;
        QImage lue;
        try {
            EXPECT_EQ(img::lireInfoDonnees(e.octets()).largeur, 64);
            lue = img::lireDonnees(e.octets(), &info);
        } catch (const kal::Erreur& err) {
            FAIL() << err.description().toStdString();
        }
        EXPECT_EQ(info.codeformat, img::code::JPEG);
        EXPECT_EQ(QSize(info.largeur, info.hauteur), QSize(64, 48));
        EXPECT_TRUE(lue == reference);
        EXPECT_TRUE(lue == attendue);
        EXPECT_TRUE(img::lireDonnees(e.octets(), nullptr, QSize(16, 12)) == img::lireDonnees(sain, nullptr, QSize(16, 12)));
        EXPECT_TRUE(img::lireDonneesReduites(e.octets(), QSize(23, 17)) == img::lireDonneesReduites(sain, QSize(23, 17)));
    }

    // A large picture with restart markers is still cut into bands, with the pixels of libjpeg.
    const QByteArray grand = img::encoderImage(photo(1024, 1024), img::code::JPEG, 24, 20);
    const qsizetype apresGrand = finPremierSegment(grand);
    const QByteArray grandParasite = grand.left(apresGrand) + QByteArray("\xFF\x00", 2) + grand.mid(apresGrand);
    interne::Bandes bandes;
    EXPECT_TRUE(interne::decouper(grandParasite, bandes));
    long avertissements = 0;
    const QImage reference = libjpeg(grandParasite, &avertissements);
    ASSERT_FALSE(reference.isNull());
    EXPECT_TRUE(img::lireDonnees(Exact(grandParasite).octets()) == reference);

    // The stamp behind such bytes is found.
    kaltest::DossierTravail dossier;
    const QString chemin = dossier.fichier(QStringLiteral("vignette.jpg"));
    const QImage vignette = photo(16, 12);
    img::ecrireVignette(photo(64, 48), chemin, img::code::JPEG, 24, 20, vignette);
    const QByteArray avecVignette = contenu(chemin);
    ecrire(chemin, avecVignette.left(2) + QByteArray("\xFF\x00\x01", 3) + avecVignette.mid(2));
    EXPECT_TRUE(img::lireInfo(chemin).vignette);
    QImage lueVignette;
    ASSERT_NO_THROW(lueVignette = img::lireVignette(chemin));
    EXPECT_EQ(lueVignette.size(), vignette.size());
}

// The suite's pal8.bmp with its pixel offset set to the headers' end (54), inside the 252 colours
// it declares, and one byte short (its last row's padding): the pixels follow the declared
// palette, the suite's picture. Where the offset leaves no place to agree on, a French refusal
// naming the palette.
TEST(FichiersDuDehors, bmpDontLesPixelsSontDitsDansLaPalette)
{
    const QByteArray pal8 = contenu(suite("g/pal8.bmp"));
    ASSERT_EQ(pal8.size(), 9254);
    const QImage attendue = img::lireDonnees(pal8);
    auto decale = [](QByteArray d, quint32 debut, int couleurs = -1) {
        for (int i = 0; i < 4; ++i)
            d[10 + i] = char((debut >> (8 * i)) & 0xFF);
        if (couleurs >= 0)
            for (int i = 0; i < 4; ++i)
                d[46 + i] = char((quint32(couleurs) >> (8 * i)) & 0xFF);
        return d;
    };
    const struct {
        const char* nom;
        QByteArray octets;
    } lus[] = {
        {"pal8, début 54, un octet de moins", decale(pal8, 54).left(pal8.size() - 1)},
        {"pal8, début 54", decale(pal8, 54)},
        {"pal8-0 (256 couleurs dites par 0), début 54", decale(contenu(suite("g/pal8-0.bmp")), 54)},
        {"pal8rle, début 54", decale(contenu(suite("g/pal8rle.bmp")), 54)},
    };
    for (const auto& c : lus) {
        SCOPED_TRACE(c.nom);
        const Exact e(c.octets);
        QImage lue;
        try {
            const img::InfoFichier entete = img::lireInfoDonnees(e.octets());
            EXPECT_EQ(QSize(entete.largeur, entete.hauteur), QSize(127, 64));
            EXPECT_EQ(entete.bitsParPixel, 8);
            lue = img::lireDonnees(e.octets());
        } catch (const kal::Erreur& err) {
            FAIL() << err.description().toStdString();
        }
        EXPECT_EQ(lue.format(), attendue.format());
        EXPECT_TRUE(lue == attendue);
    }

    const struct {
        const char* nom;
        QByteArray octets;
        const char* motif;
    } refuses[] = {
        {"début dans la première couleur", decale(pal8, 56), "palette"},
        {"début à la fin de l'en-tête, 300 couleurs dites", decale(pal8, 54, 300), "palette"},
        {"début 54, deux octets de moins: le dernier pixel manque", decale(pal8, 54).left(pal8.size() - 2), "palette de 252 couleurs"},
        {"pal8, deux octets de moins", pal8.left(pal8.size() - 2), "tronqué"},
    };
    for (const auto& c : refuses) {
        SCOPED_TRACE(c.nom);
        const auto [numero, texte] = refus(c.octets);
        EXPECT_EQ(numero, img::err::FichierEndommage) << texte.toStdString();
        EXPECT_TRUE(texte.contains(QString::fromUtf8(c.motif))) << texte.toStdString();
        EXPECT_TRUE(francais(texte)) << texte.toStdString();
    }
}

// TARGA depths a type does not have, in files of 19 to 35 bytes: each was read up to 2 bytes past
// its data (the colour helper took 3 or 4 bytes whatever the depth). Refused in French, from the
// header, without a byte read past the data.
TEST(FichiersDuDehors, targaDUneProfondeurQueSonTypeNaPas)
{
    auto entete = [](int type, int largeur, int bits, int carte = 0, int bitsCarte = 0) {
        QByteArray e(18, '\0');
        e[1] = char(carte || bitsCarte ? 1 : 0);
        e[2] = char(type);
        e[5] = char(carte);
        e[7] = char(bitsCarte);
        e[12] = char(largeur);
        e[14] = 1;
        e[16] = char(bits);
        return e;
    };
    // The TARGA 2.0 signature ends the file, over the last bytes of the header and pixels: what
    // makes a file a TARGA whatever its header holds.
    auto signe = [](QByteArray d) {
        const QByteArray s("TRUEVISION-XFILE.\0", 18);
        d.replace(d.size() - 18, 18, s);
        return d;
    };
    const struct {
        const char* nom;
        QByteArray octets;
        const char* motif;
    } cas[] = {
        {"gris (type 3), palette de 0 bits", entete(3, 1, 8, 1, 0) + QByteArray(1, '\x80'), "palette TARGA de 0 bits"},
        {"gris en RLE (type 11), palette de 0 bits", entete(11, 1, 8, 1, 0) + QByteArray("\x80\x80", 2), "palette TARGA de 0 bits"},
        {"couleurs vraies (type 2) de 8 bits, signé", signe(entete(2, 17, 8) + QByteArray(17, '\x40')), "8 bits"},
        {"couleurs vraies en RLE (type 10) de 9 bits, signé", signe(entete(10, 8, 9) + QByteArray(17, '\x40')), "9 bits"},
        {"palette (type 1) sans couleur", entete(1, 1, 8, 0, 24) + QByteArray(1, '\0'), "sans couleur"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_GE(c.octets.size(), 19);
        EXPECT_LE(c.octets.size(), 35);
        ASSERT_EQ(interne::detecterFormat(c.octets, c.octets.right(26)), img::code::TARGA);
        const auto [numero, texte] = refus(c.octets);
        EXPECT_NE(numero, 0);
        EXPECT_TRUE(texte.contains(QString::fromUtf8(c.motif))) << texte.toStdString();
        EXPECT_TRUE(francais(texte)) << texte.toStdString();
    }

    // A true-colour file may carry a palette it does not use: passed over, not read.
    QByteArray avecCarte = entete(2, 1, 24, 2, 24) + QByteArray("\x01\x02\x03\x04\x05\x06", 6) + QByteArray("\x30\x20\x10", 3);
    QImage lue;
    ASSERT_NO_THROW(lue = img::lireDonnees(Exact(avecCarte).octets()));
    EXPECT_EQ(lue.pixel(0, 0), qRgb(0x10, 0x20, 0x30));
}
