// Damaged files: every reader turns truncated, corrupt and absurdly sized files into the layer's
// error. The corpus lies in tests/data/imaging/endommages (names starting "grand" claim sizes beyond
// the limits, "minuscule" files are a few hundred bytes claiming a picture of 16,000 pixels a side
// or more, "vignette" files have a broken stamp, "tolere" files are odd but readable: they must only
// not crash, as a cut run-length TARGA); on top of it, every fixture is cut and scrambled
// here in many ways. Built with the sanitizers, this also proves that no reader overruns memory.
#include "platform/base/erreur.h"
#include "platform/imaging/codecs/fichiersimage.h"
#include "support/dossiertemp.h"
#include "support/fichiersexigeants.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace img = kal::image;

// Under the leak checker: GraphicsMagick's metafile reader loses a few error strings when libwmf
// stops on a scrambled record (inside the library, not ours). Only that library is excused.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libGraphicsMagick\n";
}

namespace {

bool erreurDeLaCouche(int n)
{
    return n == img::err::FormatNonPris || n == img::err::FichierEndommage || n == img::err::FichierTropGrand;
}

// 0 when the call succeeded, the error number when it raised kal::Erreur; other exceptions go on.
template <typename F>
int essai(F f)
{
    try {
        f();
    } catch (const kal::Erreur& e) {
        return e.numero();
    }
    return 0;
}

QStringList corpus()
{
    const QDir d(kaltest::donnee("imaging/endommages"));
    return d.entryList(QDir::Files, QDir::Name);
}

// Under AddressSanitizer every allocation carries red zones and the code runs several times slower:
// the bounds of time and memory below are scaled for that build.
#if defined(__SANITIZE_ADDRESS__)
constexpr int Instrumente = 10;
#else
constexpr int Instrumente = 1;
#endif

// The process's peak resident memory (kB) since it was last brought back.
qint64 picMemoire()
{
    std::ifstream f("/proc/self/status");
    std::string ligne;
    while (std::getline(f, ligne))
        if (ligne.rfind("VmHWM:", 0) == 0)
            return std::stoll(ligne.substr(6));
    return -1;
}

// Brings the peak back to the memory held now (Linux: 5 written to clear_refs).
bool remettreLePic()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    f.close();
    return bool(f);
}

void ecrire(const QString& chemin, const QByteArray& d)
{
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(d);
}

}  // namespace

TEST(Endommages, chaqueFichierDuCorpusDonneLErreurDeLaCouche)
{
    const QStringList noms = corpus();
    ASSERT_GE(noms.size(), 40);
    for (const QString& nom : noms) {
        SCOPED_TRACE(nom.toStdString());
        const QString chemin = kaltest::donnee("imaging/endommages/" + nom);
        if (nom.startsWith("minuscule")) {
            continue;  // below, with their time and memory
        }
        if (nom.startsWith("vignette")) {
            EXPECT_EQ(essai([&] { img::lireVignette(chemin); }), img::err::VignetteAbsente);
            continue;
        }
        const int lecture = essai([&] { img::lireFichier(chemin); });
        // A run-length TARGA cut short is read as far as it goes, the rest transparent.
        if (nom.startsWith("tolere") || nom == "tronque_moitie.rle.tga")
            EXPECT_TRUE(lecture == 0 || erreurDeLaCouche(lecture)) << "lireFichier: " << lecture;
        else
            EXPECT_TRUE(erreurDeLaCouche(lecture)) << "lireFichier: " << lecture;
        // The header alone may look sound when the damage lies further on.
        const int info = essai([&] { img::lireInfo(chemin); });
        EXPECT_TRUE(info == 0 || erreurDeLaCouche(info)) << "lireInfo: " << info;
        if (nom.startsWith("grand")) {
            EXPECT_EQ(lecture, img::err::FichierTropGrand);
            EXPECT_EQ(info, img::err::FichierTropGrand);
        }
        const int vignette = essai([&] { img::lireVignette(chemin); });
        EXPECT_TRUE(vignette == img::err::VignetteAbsente || erreurDeLaCouche(vignette)) << "lireVignette: " << vignette;
    }
}

// A tiny file that claims a huge picture is refused from its header, against its length: at once,
// and without the memory of the picture it claims (measured as the growth of the peak resident
// memory over the call; a picture of 16,000 x 16,000 pixels would take 256 MB to 1 GB).
TEST(Endommages, unPetitFichierQuiPretendUneGrandeImageEstRefuseSansLaPrendre)
{
    QStringList noms;
    for (const QString& nom : corpus())
        if (nom.startsWith("minuscule"))
            noms << nom;
    ASSERT_GE(noms.size(), 12);
    QStringList formats;
    for (const QString& nom : noms) {
        SCOPED_TRACE(nom.toStdString());
        const QString chemin = kaltest::donnee("imaging/endommages/" + nom);
        const bool vignette = nom.startsWith("minuscule_vignette");
        const QString suffixe = QFileInfo(nom).suffix();
        if (!formats.contains(suffixe))
            formats << suffixe;
        for (int appel = 0; appel < (vignette ? 1 : 3); ++appel) {
            ASSERT_TRUE(remettreLePic()) << "/proc/self/clear_refs";
            const qint64 avant = picMemoire();
            QElapsedTimer chrono;
            chrono.start();
            const int n = essai([&] {
                if (vignette)
                    img::lireVignette(chemin);
                else if (appel == 0)
                    img::lireFichier(chemin);
                else if (appel == 1)
                    img::lireInfo(chemin);
                else
                    img::lireFichier(chemin, nullptr, {100, 100});
            });
            const qint64 ms = chrono.elapsed();
            const qint64 croissance = picMemoire() - avant;
            EXPECT_EQ(n, img::err::FichierEndommage) << "appel " << appel;
            EXPECT_LT(ms, 100 * Instrumente) << "appel " << appel;
            EXPECT_LT(croissance, 32 * 1024 * (Instrumente > 1 ? 2 : 1))
                << "appel " << appel << ": " << croissance << " kB";
        }
        if (vignette) {  // the picture itself is sound
            EXPECT_EQ(essai([&] { img::lireFichier(chemin); }), 0);
        }
    }
    // Every format read, and the stamp.
    for (const char* f : {"jpg", "cmp", "bmp", "tif", "tga", "pcx", "wmf", "ico"})
        EXPECT_TRUE(formats.contains(QString::fromLatin1(f))) << f;
}

// What the readers say of a file: empty when it was read, else its error's number and description.
template <typename F>
std::string refus(F f)
{
    try {
        f();
    } catch (const kal::Erreur& e) {
        return (QString::number(e.numero()) + QLatin1Char(' ') + e.description()).toStdString();
    }
    return {};
}

// Small progressive JPEGs whose scans would cost minutes are refused from their scans, before
// anything is decoded; at the limits they are read. Whole, reduced and as a display copy alike.
TEST(Endommages, unJpegQuiDemandeTropDeCalculEstRefuseAvantDEtreDecode)
{
    using kaltest::GenrePasses;
    const QString tropGrand = QString::number(img::err::FichierTropGrand) + QStringLiteral(" fichier JPEG qui demande trop de calcul pour être lu (");
    const struct {
        QByteArray octets;
        QString attendu;  // the start of the refusal, empty when read
    } cas[] = {
        // 100 scans (the DC one and 99 of one coefficient), then 101.
        {kaltest::jpegProgressif(64, 48, 99, GenrePasses::AcVides, false, 1), {}},
        {kaltest::jpegProgressif(64, 48, 100, GenrePasses::AcVides, false, 1), tropGrand + QStringLiteral("101 passes sur l'image, ")},
        // Each coefficient gone over 14 times, then 15.
        {kaltest::jpegProgressif(64, 48, 14, GenrePasses::AcVides), {}},
        {kaltest::jpegProgressif(64, 48, 15, GenrePasses::AcVides), tropGrand + QStringLiteral("ses 16 passes reprennent l'image entière 15 fois")},
        // Files that took minutes.
        {kaltest::jpegProgressif(2048, 2048, 52000, GenrePasses::Affinages), tropGrand + QStringLiteral("52\u202F001 passes")},
        {kaltest::jpegProgressif(16384, 16384, 1000, GenrePasses::Affinages, true), tropGrand + QStringLiteral("1\u202F001 passes")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.attendu.toStdString());
        for (int appel = 0; appel < 3; ++appel) {
            const std::string r = refus([&] {
                if (appel == 0)
                    EXPECT_EQ(img::lireDonnees(c.octets).size(), QSize(64, 48));
                else if (appel == 1)
                    img::lireDonnees(c.octets, nullptr, {8, 6});
                else
                    img::lireDonneesReduites(c.octets, {20, 15});
            });
            EXPECT_TRUE(c.attendu.isEmpty() ? r.empty() : r.rfind(c.attendu.toStdString(), 0) == 0) << "appel " << appel << ": " << r;
        }
    }
    // Warnings of damage beyond 100 (here stray bytes before each of many comments) refuse a file.
    const QByteArray sain = img::lireOctets(kaltest::donnee("imaging/quadrants.jpg"));
    for (const int parasites : {100, 101}) {
        QByteArray f = sain.left(2);
        for (int i = 0; i < parasites; ++i)
            f.append(QByteArray("\x00\xFF\xFE\x00\x02", 5));
        f.append(sain.mid(2));
        EXPECT_EQ(refus([&] { img::lireDonnees(f); }),
                  parasites <= 100 ? std::string() : std::to_string(img::err::FichierEndommage) + " données de l'image JPEG endommagées (plus de 100 défauts relevés par le décodeur)");
    }
}

// A JPEG 2000 codestream is weighed by what its markers ask: tens of thousands of tiny tiles are
// refused from its header, a million 4 x 4 code-blocks in 400 bytes and 65,535 layers declared
// in every tile before anything is decoded; pictures in small tiles that cost little are read
// (4096 x 4080 in 1,024 tiles, 2000 x 1072 in tiles of 32 x 32, 4096 x 4096 in 64 x 64).
TEST(Endommages, unJpeg2000EstPeseParLeTravailQuIlDemande)
{
    const std::string tropGrand = std::to_string(img::err::FichierTropGrand) + " fichier JPEG 2000 qui demande trop ";
    EXPECT_EQ(refus([] { img::lireDonnees(kaltest::jp2EnTuiles(4096, 4080, 16)); }),
              tropGrand + "de mémoire pour être lu (65\u202F280 tuiles pour une image de 4096 x 4080 pixels)");
    EXPECT_EQ(refus([] { img::lireDonnees(kaltest::jp2EnTuiles(4096, 4096, 4096, 0, 1, 300)); }),
              tropGrand + "de calcul pour être lu (1\u202F048\u202F576 blocs de code pour une image de 4096 x 4096 pixels)");
    EXPECT_EQ(refus([] { img::lireDonnees(kaltest::jp2EnTuiles(4096, 4096, 128, 4, 65535)); }),
              tropGrand + "de calcul pour être lu (67\u202F107\u202F840 paquets en 15\u202F427 octets pour une image de 4096 x 4096 pixels)");
    for (const QByteArray& f : {kaltest::jp2EnTuiles(4096, 4080, 128), kaltest::jp2EnTuiles(1024, 1024, 32),
                                kaltest::jp2EnTuiles(2000, 1072, 32), kaltest::jp2EnTuiles(4096, 4096, 64)}) {
        QImage i;
        EXPECT_EQ(refus([&] { i = img::lireDonnees(f); }), "");
        EXPECT_EQ(i.pixel(i.width() - 1, i.height() - 1), qRgb(128, 128, 128));
    }
}

// Refusals name their true cause: a JPEG of 12-bit samples says so, and a JPEG 2000 whose SIZ
// segment counts more components than its length holds is damaged, not a variant.
TEST(Endommages, unRefusDitSaVraieCause)
{
    QByteArray douze = kaltest::jpegProgressif(64, 48, 1, kaltest::GenrePasses::AcVides);
    douze[douze.indexOf("\xFF\xC2") + 4] = 12;
    EXPECT_EQ(refus([&] { img::lireDonnees(douze); }),
              std::to_string(img::err::FormatNonPris) + " JPEG de 12 bits par échantillon, non pris en charge (8 bits seulement)");
    QByteArray siz = kaltest::jp2EnTuiles(64, 64, 64);
    siz[41] = 5;  // Csiz (after SOC, FF51, Lsiz and 36 bytes)
    EXPECT_EQ(refus([&] { img::lireDonnees(siz); }),
              std::to_string(img::err::FichierEndommage) + " en-tête JPEG 2000 endommagé (segment SIZ de 41 octets pour 5 composantes)");
}

// A TIFF of a thin picture in tiles far larger than it (a few KB of Zstandard decoding into
// gigabytes, or JPEG tiles) is refused before any tile is decoded, the memory barely touched, for
// its tiles; the same picture in tiles of 256 x 512 is read.
TEST(Endommages, unTiffAuxTuilesBienPlusGrandesQueLImageEstRefuseSansLesDecoder)
{
    const QByteArray fichier = kaltest::tiffEnTuiles(16, 57345, 16384, 8192, 3, 50000, kaltest::zstdZeros(16384 * 8192 * 3));
    ASSERT_LT(fichier.size(), 100000);
    ASSERT_TRUE(remettreLePic()) << "/proc/self/clear_refs";
    const qint64 avant = picMemoire();
    EXPECT_EQ(refus([&] { img::lireDonnees(fichier); }),
              std::to_string(img::err::FichierTropGrand)
                  + " fichier TIFF qui demande trop de calcul pour être lu (tuiles de 16384 x 8192 pixels pour une image de 16 x 57345 pixels)");
    EXPECT_LT(picMemoire() - avant, 64 * 1024 * Instrumente);
    // JPEG tiles alike: the cause is the tiles, whatever their scans.
    EXPECT_EQ(refus([&] { img::lireDonnees(kaltest::tiffEnTuiles(16, 57345, 16384, 8192, 1, 7, QByteArray(200000, '\0'))); }),
              std::to_string(img::err::FichierTropGrand)
                  + " fichier TIFF qui demande trop de calcul pour être lu (tuiles de 16384 x 8192 pixels pour une image de 16 x 57345 pixels)");
    QImage i;
    EXPECT_EQ(refus([&] { i = img::lireDonnees(kaltest::tiffEnTuiles(16, 57345, 256, 512, 3, 50000, kaltest::zstdZeros(256 * 512 * 3))); }), "");
    EXPECT_EQ(i.size(), QSize(16, 57345));
    EXPECT_EQ(i.pixel(15, 57344), qRgb(0, 0, 0));
}

TEST(Endommages, coupesEtOctetsBrouillesNeFontJamaisPlanter)
{
    kaltest::DossierTravail dossier;
    // The fixtures, plus a stamped JPEG and a larger CMP written here.
    QStringList sources;
    for (const QString& n : QDir(kaltest::donnee("imaging")).entryList(QDir::Files, QDir::Name))
        sources << kaltest::donnee("imaging/" + n);
    QImage photo(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            photo.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) % 256));
    img::ecrireVignette(photo, dossier.fichier("vignette.jpg"), img::code::JPEG, 24, 20, photo.scaled(48, 32));
    img::ecrireFichier(photo, dossier.fichier("photo.cmp"), img::code::CMP, 24, 20);
    img::ecrireFichier(photo, dossier.fichier("photo.pcx"), img::code::PCX, 8, 1);
    sources << dossier.fichier("vignette.jpg") << dossier.fichier("photo.cmp") << dossier.fichier("photo.pcx");

    QRandomGenerator hasard(20260101);
    const QString essaiChemin = dossier.fichier("essai");
    int erreurs = 0, reussites = 0;
    for (const QString& source : sources) {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray original = f.readAll();
        for (int k = 0; k < 48; ++k) {
            QByteArray d = original;
            if (k < 16) {  // cut at evenly spread lengths
                d.truncate(qsizetype(d.size()) * k / 16);
            } else {  // a few bytes replaced, more of them as k grows, some in the header
                const int n = 1 + k / 8;
                for (int i = 0; i < n; ++i) {
                    const qsizetype pos = (i == 0 && k % 2) ? hasard.bounded(qMin<qsizetype>(64, d.size())) : hasard.bounded(d.size());
                    d[pos] = char(hasard.bounded(256));
                }
            }
            ecrire(essaiChemin, d);
            SCOPED_TRACE((QFileInfo(source).fileName() + " essai " + QString::number(k)).toStdString());
            for (int appel = 0; appel < 4; ++appel) {
                const int n = essai([&] {
                    switch (appel) {
                    case 0: img::lireFichier(essaiChemin); break;
                    case 1: img::lireInfo(essaiChemin); break;
                    case 2: img::lireVignette(essaiChemin); break;
                    default: img::lireFichier(essaiChemin, nullptr, {8, 8}); break;
                    }
                });
                EXPECT_TRUE(n == 0 || n == img::err::VignetteAbsente || erreurDeLaCouche(n)) << "appel " << appel << ": " << n;
                (n == 0 ? reussites : erreurs) += 1;
            }
        }
    }
    EXPECT_GT(erreurs, 0);
    EXPECT_GT(reussites, 0);
}

// Bytes after a TARGA picture are not read as a second picture: here they look like the header
// of one of 63,216 x 4,112 pixels, which GraphicsMagick would take gigabytes for and then find
// without data, refusing the whole file. The picture before them is read as it stands.
TEST(Endommages, lesOctetsApresUneImageTargaNeSontPasLusCommeUneAutre)
{
    kaltest::DossierTravail dossier;
    QFile f(kaltest::donnee("imaging/quadrants_bas.tga"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    const QByteArray enTete("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\xF0\xF6\x10\x10\x18\x20", 18);
    const QString chemin = dossier.fichier("suivie.tga");
    ecrire(chemin, original + enTete + QByteArray(8, '\x7F'));

    ASSERT_TRUE(remettreLePic()) << "/proc/self/clear_refs";
    const qint64 avant = picMemoire();
    QImage image;
    EXPECT_EQ(essai([&] { image = img::lireFichier(chemin); }), 0);
    EXPECT_TRUE(image == img::lireFichier(kaltest::donnee("imaging/quadrants_bas.tga")));
    EXPECT_LT(picMemoire() - avant, 32 * 1024 * (Instrumente > 1 ? 2 : 1));
}

using kaltest::metafichier;
using kaltest::polygone;
using kaltest::rectangles;

// Small metafiles that would keep the library drawing for minutes or take gigabytes are refused,
// saying in French that they ask too much: a picture of 16384 x 16384 pixels in 102 bytes, a shape
// of 10,000 points, a zigzag of 2,000 edges over the whole picture, 5,000 rectangles over it (each
// refused from its records before it is drawn); each beside its plain twin of the same picture, which reads.
TEST(Endommages, unMetafichierQuiDemandeTropEstRefuseEnFrancais)
{
    kaltest::DossierTravail dossier;
    std::vector<QPoint> points, zigzag;
    for (int i = 0; i < 10000; ++i)
        points.push_back(QPoint(i % 997, (i * 7919) % 991));
    for (int i = 0; i < 2000; ++i)
        zigzag.push_back(QPoint(i / 2, i % 2 ? 0 : 999));
    // Labels of one letter: the library opens its font anew for each text.
    QByteArray etiquettes = rectangles(1, 1000, 1000);
    for (int i = 0; i < 3000; ++i)
        etiquettes += kaltest::texteWmf("Arial", 0x22, "a", (i * 37) % 980, (i * 53) % 980, 12);
    // A letter drawn 2,000 times over an opaque rectangle of the whole picture (ExtTextOut,
    // ETO_OPAQUE): each fills the picture.
    QByteArray fonds = rectangles(1, 1000, 1000);
    for (int i = 0; i < 2000; ++i)
        for (int mot : {12, 0, 0x0A32, 5, 5, 1, 0x0002, 0, 0, 1000, 1000, int('x')})
            fonds.append(char(mot & 0xFF)).append(char((mot >> 8) & 0xFF));
    // A clip, then 200 SaveDC and RestoreDC: each RestoreDC draws the clip back into a mask.
    QByteArray restaurations = rectangles(1, 1000, 1000);
    for (int mot : {7, 0, 0x0416, 995, 995, 5, 5})
        restaurations.append(char(mot & 0xFF)).append(char((mot >> 8) & 0xFF));
    for (int i = 0; i < 200; ++i)
        for (int mot : {3, 0, 0x001E, 4, 0, 0x0127, -1})
            restaurations.append(char(mot & 0xFF)).append(char((mot >> 8) & 0xFF));
    struct Cas {
        const char* nom;
        QByteArray octets;
        const char* cause;
    };
    const Cas cas[] = {
        {"immense", metafichier(16384, 16384, rectangles(1, 16384, 16384)), "demande trop de mémoire pour être lu (16384 x 16384 pixels"},
        {"points", metafichier(1000, 1000, polygone(points)), "demande trop de mémoire pour être lu (une forme de 10\u202F000 points"},
        {"zigzag", metafichier(1000, 1000, polygone(zigzag)), "demande trop de calcul pour être lu (le travail de 205 rectangles sur toute l'image de 1000 x 1000 pixels, au plus 23)"},
        {"rectangles", metafichier(1000, 1000, rectangles(5000, 1000, 1000)), "demande trop de calcul pour être lu (le travail de 5\u202F017 rectangles"},
        {"etiquettes", metafichier(1000, 1000, etiquettes), "demande trop de calcul pour être lu (le travail de"},
        {"fonds", metafichier(1000, 1000, fonds), "demande trop de calcul pour être lu (le travail de"},
        {"restaurations", metafichier(1000, 1000, restaurations), "demande trop de calcul pour être lu (le travail de"},
        {"simple", metafichier(1000, 1000, rectangles(1, 1000, 1000)), nullptr},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString chemin = dossier.fichier(QString::fromLatin1(c.nom) + ".wmf");
        ecrire(chemin, c.octets);
        ASSERT_TRUE(remettreLePic()) << "/proc/self/clear_refs";
        const qint64 avant = picMemoire();
        try {
            const QImage image = img::lireFichier(chemin);
            EXPECT_EQ(c.cause, nullptr);
            EXPECT_EQ(image.size(), QSize(1000, 1000));
            EXPECT_EQ(image.pixel(500, 500), qRgb(255, 0, 0));
        } catch (const kal::Erreur& e) {
            ASSERT_NE(c.cause, nullptr) << e.description().toStdString();
            EXPECT_EQ(e.numero(), img::err::FichierTropGrand);
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("métafichier qui ")) && e.description().contains(QString::fromUtf8(c.cause)))
                << e.description().toStdString();
        }
        EXPECT_LT(picMemoire() - avant, 64 * 1024 * (Instrumente > 1 ? 2 : 1));
        EXPECT_EQ(img::lireInfo(chemin).largeur, c.octets.size() == 102 && c.cause ? 16384 : 1000);  // its header still reads
    }
}

// A PCX goes straight into its picture: a 1-bit file of 16384 x 15850 pixels (1 MB) takes the
// picture's 260 MB (one byte a pixel, grey) and little more, where the library took 2.7 GB.
TEST(Endommages, unGrandPcxNePrendQueSonImage)
{
    kaltest::DossierTravail dossier;
    const int largeur = 16384, hauteur = 15850;
    const QByteArray d = kaltest::pcx1Bit(largeur, hauteur);
    ASSERT_LE(d.size(), 1100000);
    const QString chemin = dossier.fichier("grand.pcx");
    ecrire(chemin, d);
    ASSERT_TRUE(remettreLePic()) << "/proc/self/clear_refs";
    const qint64 avant = picMemoire();
    {
        const QImage image = img::lireFichier(chemin);
        ASSERT_EQ(image.size(), QSize(largeur, hauteur));
        EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(qGray(image.pixel(3, hauteur - 1)), 0);
        EXPECT_EQ(qGray(image.pixel(largeur - 1, hauteur - 1)), 255);
    }
    EXPECT_LT(picMemoire() - avant, qint64(largeur) * hauteur / 1024 + 32 * 1024 * (Instrumente > 1 ? 2 : 1));
}

// What a metafile asks is counted from its records, as the library draws them: the rows each edge
// spans, once the drawing is stretched onto the picture as the library stretches it. Charts of
// thousands of short edges read (a 3,000-point line over 768 x 480, a 3,500-point one over 960 x 672
// on a background, an area of 1,500 points filled); a zigzag of 400 points in a 10 x 10 corner of a
// 1000 x 1000 frame, which the library stretches over the whole picture, is refused.
TEST(Endommages, unGraphiqueSeLitEtUnZigzagEtireNon)
{
    kaltest::DossierTravail dossier;
    std::vector<QPoint> aire = kaltest::courbe(1500, 768, 480);
    aire.insert(aire.begin(), QPoint(0, 479));
    aire.push_back(QPoint(767, 479));
    std::vector<QPoint> coin;
    for (int i = 0; i < 400; ++i)
        coin.push_back(QPoint(i / 40, i % 2 ? 0 : 9));
    struct Cas {
        const char* nom;
        QByteArray octets;
        QSize taille;
    };
    const Cas cas[] = {
        {"courbe", metafichier(768, 480, kaltest::polyligne(kaltest::courbe(3000, 768, 480))), QSize(768, 480)},
        {"fond", metafichier(960, 672, rectangles(1, 960, 672) + kaltest::polyligne(kaltest::courbe(3500, 960, 672))), QSize(960, 672)},
        {"aire", metafichier(768, 480, polygone(aire)), QSize(768, 480)},
        {"coin", metafichier(1000, 1000, polygone(coin)), QSize()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString chemin = dossier.fichier(QString::fromLatin1(c.nom) + ".wmf");
        ecrire(chemin, c.octets);
        try {
            const QImage image = img::lireFichier(chemin);
            EXPECT_EQ(image.size(), c.taille);
            EXPECT_EQ(image.pixel(c.taille.width() / 2, c.taille.height() - 3) & 0xFFFFFF, c.nom[0] == 'c' ? 0xFFFFFFu : 0xFF0000u);
        } catch (const kal::Erreur& e) {
            EXPECT_FALSE(c.taille.isValid()) << e.description().toStdString();
            EXPECT_EQ(e.numero(), img::err::FichierTropGrand);
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("métafichier qui demande trop de calcul pour être lu (le travail de ")))
                << e.description().toStdString();
        }
    }
}

// Text is drawn in the standard fonts, whatever name the library's own font map gives their files: a
// word in faces named by the file (Arial, Times New Roman, Courier New, Monotype Corsiva, Symbol) and in
// every family the format names (roman, swiss, modern, script, decorative, of fixed or variable pitch,
// or none), with no face or one the system does not have, is read, its letters dark on the white
// background (Symbol's letters are Greek ones at other places, which the library does not find: it
// draws none). The named faces each draw in a face of their own; a font of no face, or of a face the
// system does not have, in the face of its family (a sans serif face for the swiss family, Courier New
// for the modern one or a fixed pitch, Times New Roman for the roman one, Monotype Corsiva for script,
// Times for the others), also where its record holds too few bytes for that face's name. A drawing of
// text alone, which the library could not frame, is read in its frame too; a metafile that draws
// nothing is refused, saying so.
TEST(Endommages, unMetafichierAvecDuTexteSeLit)
{
    kaltest::DossierTravail dossier;
    const struct {
        const char* face;
        int pitchFamille;
        int octetsFace;
        const char* comme;  // the face whose letters it draws, if not its own
    } polices[] = {{"Arial", 0x22, 32, nullptr}, {"Times New Roman", 0x12, 32, nullptr}, {"Courier New", 0x31, 32, nullptr},
                   {"Monotype Corsiva", 0x42, 32, nullptr}, {"Symbol", 0x12, 32, nullptr},
                   {"", 0x00, 32, "Times New Roman"}, {"", 0x12, 32, "Times New Roman"}, {"", 0x22, 32, "Arial"},
                   {"", 0x31, 32, "Courier New"}, {"", 0x42, 32, "Monotype Corsiva"}, {"", 0x52, 32, "Times New Roman"},
                   {"", 0x01, 32, "Courier New"}, {"", 0x02, 32, "Times New Roman"}, {"Inconnue", 0x22, 32, "Arial"},
                   {"Lucida Console", 0x31, 32, "Courier New"}, {"Garamond", 0x12, 10, "Times New Roman"}, {"", 0x30, 0, "Courier New"}};
    std::map<std::string, QImage> lues;
    for (const auto& p : polices) {
        SCOPED_TRACE(std::string(p.face) + " " + std::to_string(p.pitchFamille) + " " + std::to_string(p.octetsFace));
        const QString chemin = dossier.fichier("texte.wmf");
        // A white background (the brush made white), then the word.
        QByteArray d = metafichier(200, 60,
                                   rectangles(1, 200, 60) + kaltest::texteWmf(p.face, p.pitchFamille, "Bonjour", 10, 10, 30, p.octetsFace));
        d.replace(QByteArray("\xFC\x02\x00\x00\xFF\x00\x00\x00", 8), QByteArray("\xFC\x02\x00\x00\xFF\xFF\xFF\x00", 8));
        ecrire(chemin, d);
        QImage image;
        ASSERT_EQ(essai([&] { image = img::lireFichier(chemin); }), 0);
        int sombres = 0;  // inside the rectangle's black outline
        for (int y = 2; y < image.height() - 2; ++y)
            for (int x = 2; x < image.width() - 2; ++x)
                sombres += qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(sombres, 50);
        if (p.comme)
            EXPECT_EQ(image, lues[p.comme]) << "not drawn in " << p.comme;
        else
            lues[p.face] = image;
    }
    EXPECT_NE(lues["Arial"], lues["Times New Roman"]);
    EXPECT_NE(lues["Courier New"], lues["Times New Roman"]);
    EXPECT_NE(lues["Courier New"], lues["Arial"]);
    EXPECT_NE(lues["Monotype Corsiva"], lues["Times New Roman"]);
    const QString seul = dossier.fichier("seul.wmf");
    ecrire(seul, metafichier(200, 60, kaltest::texteWmf("Arial", 0x22, "Bonjour", 10, 10)));
    QImage image;
    ASSERT_EQ(essai([&] { image = img::lireFichier(seul); }), 0);
    ASSERT_EQ(image.size(), QSize(200, 60));
    int sombres = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            sombres += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(sombres, 50);
    EXPECT_EQ(qGray(image.pixel(190, 55)), 255);  // drawn in place, not stretched over the frame
    const QString rien = dossier.fichier("rien.wmf");
    ecrire(rien, metafichier(200, 60, {}));
    try {
        img::lireFichier(rien);
        ADD_FAILURE() << "lu";
    } catch (const kal::Erreur& e) {
        EXPECT_EQ(e.numero(), img::err::FormatNonPris);
        EXPECT_EQ(e.description(), QStringLiteral("métafichier qui ne dessine rien (ni forme, ni texte)"));
    }
}

// A whole RLE8 bitmap inside a metafile whose header gives the size of the bitmap uncompressed (as
// writers often do) reads, with the pixels of the same bitmap stored plainly.
TEST(Endommages, uneImageRleEntiereDansUnMetafichierSeLit)
{
    kaltest::DossierTravail dossier;
    ecrire(dossier.fichier("rle.wmf"), metafichier(64, 48, kaltest::imageWmf(64, 48, true)));
    ecrire(dossier.fichier("brute.wmf"), metafichier(64, 48, kaltest::imageWmf(64, 48, false)));
    QImage rle;
    ASSERT_EQ(essai([&] { rle = img::lireFichier(dossier.fichier("rle.wmf")); }), 0);
    const QImage brute = img::lireFichier(dossier.fichier("brute.wmf"));
    EXPECT_EQ(rle, brute);
    EXPECT_NEAR(qGray(brute.pixel(10, 0)), 4 * 47, 4);  // the bitmap's last row at the top (the library smooths a little)
}
