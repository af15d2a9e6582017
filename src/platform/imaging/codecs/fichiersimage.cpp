// Image files of the imaging layer: recognition by content, the limits, and atomic writing.
#include "platform/imaging/codecs/fichiersimage.h"

#include "platform/base/conversions.h"
#include "platform/base/erreur.h"
#include "platform/base/erreursysteme.h"
#include "platform/base/fichiers.h"
#include "platform/imaging/codecs/interne.h"
#include "platform/imaging/pixels.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <sys/mman.h>
#include <unistd.h>

namespace kal::image {

namespace interne {

// Throws and never returns (interne.h declares it noreturn), so a switch branch that ends in echec
// needs no return or break after it, as in encoder and verifierArguments.
void echec(int numero, const QString& description) { throw Erreur(numero, description); }

}  // namespace interne

using namespace interne;

namespace {

// 256 KB. lireInfo and lireVignette read this much first; the whole file is read only when the
// header or the stamp lies beyond it.
constexpr qint64 debutLu = 256 * 1024;  // what lireInfo reads first

// The format's name for error messages; an unknown code is shown by its number, e.g. 7 gives "code
// 7".
QString nomFormat(int codeformat)
{
    switch (codeformat) {
    case code::PCX: return QStringLiteral("PCX");
    case code::TIFF: return QStringLiteral("TIFF");
    case code::TARGA: return QStringLiteral("TARGA");
    case code::CMP: return QStringLiteral("CMP");
    case code::BMP: return QStringLiteral("BMP");
    case code::JPEG: return QStringLiteral("JPEG");
    case code::WMF: return QStringLiteral("WMF");
    case code::ICO: return QStringLiteral("ICO");
    default: return QStringLiteral("code %1").arg(codeformat);
    }
}

// Opens a file for reading: 53 when it is missing, 75 when it cannot be read, FichierTropGrand past
// the length limit.
void ouvrir(QFile& fichier)
{
    // The checks run on the path before opening, so that a missing file (FichierIntrouvable), a
    // directory and a file over octetsFichierMax (2^30 bytes) each get their own error, and an
    // oversized file is refused before a byte is read.
    const QFileInfo fi(fichier.fileName());
    if (fichier.fileName().isEmpty() || !fi.exists())
        throw Erreur(kal::err::FichierIntrouvable, fichier.fileName());
    if (fi.isDir())
        throw Erreur(kal::err::AccesChemin, fichier.fileName());
    if (fi.size() > octetsFichierMax)
        echec(err::FichierTropGrand, QStringLiteral("fichier de %1 octets").arg(fi.size()));
    if (!fichier.open(QIODevice::ReadOnly))
        throw Erreur(kal::err::AccesChemin, fichier.fileName() + QStringLiteral(": ") + enFrancais(fichier.errorString()));
}

// The whole file. A large one is read in pieces of a few megabytes on the pool's threads, each at
// its place (pread): the copy from the system's cache and the first touch of the new memory
// are spread over the cores, and that memory is asked for in 2 MB pages as the pictures' is.
QByteArray lireTout(QFile& fichier)
{
    // Pieces of 4 MiB. A file under 16 MiB, or one without a system descriptor, is read in one
    // readAll whose length is checked; e.g. 10 MiB goes that way, while 100 MiB makes 25 pieces.
    constexpr qint64 piece = 4 << 20;
    const qint64 taille = fichier.size();
    if (taille < 4 * piece || fichier.handle() < 0) {
        fichier.seek(0);
        QByteArray d = fichier.readAll();
        if (d.size() != taille)
            throw Erreur(kal::err::AccesChemin, fichier.fileName() + QStringLiteral(": ") + enFrancais(fichier.errorString()));
        return d;
    }
    // Left uninitialised: every byte is then written by pread, or an error is thrown.
    QByteArray d(qsizetype(taille), Qt::Uninitialized);
#if defined(MADV_HUGEPAGE)
    if (grandesPages()) {
        constexpr uintptr_t page = 2 << 20;
        // The start is rounded up and the end rounded down to 2 MiB, so only whole aligned pages
        // inside the buffer are advised. E.g. data at 0x10000100, 5 MiB long: debut 0x10200000,
        // fin 0x10400000, one 2 MiB page. A buffer holding no whole page gives fin <= debut and is
        // skipped.
        const uintptr_t debut = (reinterpret_cast<uintptr_t>(d.data()) + page - 1) & ~(page - 1);
        const uintptr_t fin = (reinterpret_cast<uintptr_t>(d.data()) + uintptr_t(taille)) & ~(page - 1);
        if (fin > debut)
            madvise(reinterpret_cast<void*>(debut), fin - debut, MADV_HUGEPAGE);
    }
#endif
    const int descripteur = fichier.handle();
    // Shared by all workers: the first failure stores errno (or EIO), and every other worker's
    // loop stops at its next check.
    std::atomic<int> erreur{0};
    // Each call covers pieces p0 to p1 - 1. The offsets are computed in qint64 because piece is
    // qint64.
    enParallele(int((taille + piece - 1) / piece), 1, [&](int p0, int p1) {
        qint64 o = p0 * piece;
        // The last piece is clamped to the length: a file of 100 MiB + 1 byte has 26 pieces, the
        // last holding 1 byte.
        const qint64 fin = std::min(taille, p1 * piece);
        while (o < fin && erreur.load() == 0) {
            // pread takes its own offset, so the workers share no file position. It may return
            // fewer bytes than asked, and the loop then goes on from o.
            const ssize_t n = ::pread(descripteur, d.data() + o, size_t(fin - o), off_t(o));
            if (n < 0 && errno == EINTR)
                continue;
            // A return of 0 means the file ended before the length taken at the start.
            if (n <= 0)
                erreur = n < 0 ? errno : EIO;  // an error, or the file shorter than it was
            else
                o += n;
        }
    });
    // This runs after every worker has finished, so the buffer is no longer written to.
    if (erreur.load() != 0)
        throw Erreur(kal::err::AccesChemin, fichier.fileName() + QStringLiteral(": ") + texteErreurSysteme(erreur.load()));
    return d;
}

// The last 26 bytes at most, the whole file when it is shorter. This leaves the position at the
// end; lireTout does not depend on it, and the ICO path seeks back to 0.
QByteArray finDe(QFile& fichier)
{
    const qint64 n = qMin<qint64>(fichier.size(), 26);
    fichier.seek(fichier.size() - n);
    return fichier.read(n);
}

// Detection uses both the beginning and the tail. Empty data gets its own message.
int reconnaitre(const QByteArray& debut, const QByteArray& fin)
{
    const int format = detecterFormat(debut, fin);
    if (format == 0)
        echec(err::FormatNonPris, debut.isEmpty() ? QStringLiteral("fichier vide") : QStringLiteral("format d'image inconnu"));
    return format;
}

// Header fields of the formats read by hand, from `donnees` (the whole file, or its beginning
// when `entier` is false). Returns false when more of the file is needed.
bool entete(int format, const QByteArray& donnees, qint64 longueur, InfoFichier& info)
{
    // codeformat is set before parsing. Only JPEG, CMP and TIFF can return false.
    info.codeformat = format;
    switch (format) {
    case code::JPEG:
        return enteteJpeg(donnees, info, longueur);
    case code::BMP:
        enteteBmp(donnees, longueur, info);
        return true;
    case code::PCX:
        entetePcx(donnees, longueur, info);
        return true;
    case code::TARGA:
        enteteTga(donnees, longueur, info);
        return true;
    case code::WMF:
        enteteWmf(donnees, longueur, info);
        return true;
    case code::CMP:
        return enteteJp2(donnees, longueur, info);
    case code::TIFF:  // its directory may lie anywhere: the whole file is needed
        // In lireInfo a TIFF never comes here: it is read from the device. The callers that work
        // from memory pass the whole file, so false there means a truncated file.
        if (donnees.size() < longueur)
            return false;
        enteteTiff(donnees, info);
        return true;
    case code::ICO:
        // Only checks the icon's entries against the length; the size is filled afterwards by Qt's
        // reader.
        verifierIco(donnees, longueur);
        return true;
    default:
        return true;
    }
}

// Runs before any encoding, so bad arguments never reach a codec or the disk.
void verifierArguments(const QImage& image, int codeformat, int bitsParPixel)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        echec(err::EcritureImpossible, QStringLiteral("aucune image à écrire"));
    if (bitsParPixel < 1 || bitsParPixel > 32)
        echec(err::FormatNonPris, QStringLiteral("%1 bits par pixel").arg(bitsParPixel));
    switch (codeformat) {
    case code::PCX: case code::TIFF: case code::TARGA: case code::CMP: case code::BMP: case code::JPEG: case code::WMF:
        return;
    case code::ICO:
        // The icon case does not fall through, because echec does not return.
        echec(err::FormatNonPris, QStringLiteral("les icônes se lisent mais ne s'écrivent pas"));
    default:
        echec(err::FormatNonPris, QStringLiteral("format d'écriture inconnu (%1)").arg(nomFormat(codeformat)));
    }
}

// For JPEG and CMP, bits of 8 or fewer select a grey picture, and only those two formats map the
// quality factor.
QByteArray encoder(const QImage& image, int codeformat, int bits, int qualite)
{
    switch (codeformat) {
    case code::JPEG: return ecrireJpeg(image, bits <= 8, qualiteEncodeur(qualite));
    case code::CMP: return ecrireJp2(image, bits <= 8, qualiteEncodeur(qualite));
    case code::BMP: return ecrireQt(image, "bmp", bits);
    case code::TIFF: return ecrireQt(image, "tiff", bits);
    case code::TARGA: return ecrireTga(image, bits);
    case code::PCX: return ecrirePcx(image, bits);
    case code::WMF: return ecrireWmf(image);
    default: echec(err::FormatNonPris, nomFormat(codeformat));
    }
}

// The new file replaces the old one only once it is whole, written as every file of the program
// is: flushed to the disk first, unless it is a work copy (the program makes those again).
void enregistrer(const QString& chemin, const QByteArray& donnees)
{
    // Any Erreur from the writer is raised again as EcritureImpossible, keeping its description,
    // cause and system code.
    try {
        fs::ecrireFichier(chemin, donnees);
    } catch (const Erreur& e) {
        throw Erreur(err::EcritureImpossible, e.description(), e.cause(), e.systeme());
    }
}

}  // namespace

int qualiteEncodeur(int facteur)
{
    // Worked values: f = 2 gives 100, f = 52 gives 50, f = 53 gives 2500/51 ≈ 49, and f = 255
    // gives 2500/253 ≈ 10. qMax keeps the result at 1 or more.
    const int f = qBound(2, facteur, 255);
    if (f <= 52)
        return 102 - f;
    return qMax(1, arrondi(2500.0 / (f - 2)));
}

InfoFichier lireInfo(const QString& chemin)
{
    QFile fichier(chemin);
    ouvrir(fichier);
    const qint64 longueur = fichier.size();
    QByteArray debut = fichier.read(debutLu);
    const int format = reconnaitre(debut, finDe(fichier));
    InfoFichier info;
    // enteteTiffAppareil fills info, so codeformat is set after it.
    if (format == code::TIFF) {  // libtiff reads the directory from the file where it lies
        enteteTiffAppareil(&fichier, info);
        info.codeformat = format;
        return info;
    }
    if (format == code::ICO) {
        // verifierIco sees only the first 256 KB, but with the true length; its result is ignored
        // because it is always true for ICO. The seek undoes the move to the end made by finDe.
        entete(format, debut, longueur, info);
        fichier.seek(0);
        lireQtAppareil(&fichier, "ico", info, false);
        info.codeformat = format;
        return info;
    }
    // A false result means the header goes past the 256 KB read. The whole file is read only when
    // it is longer, and a second false means the file itself ends inside its header.
    if (!entete(format, debut, longueur, info)) {
        if (debut.size() < longueur)
            debut = lireTout(fichier);
        if (!entete(format, debut, longueur, info))
            echec(err::FichierEndommage, QStringLiteral("en-tête %1 tronqué").arg(nomFormat(format)));
    }
    return info;
}

QByteArray lireOctets(const QString& chemin)
{
    QFile fichier(chemin);
    ouvrir(fichier);
    return lireTout(fichier);
}

InfoFichier lireInfoDonnees(const QByteArray& donnees)
{
    // The same tail that finDe takes from a file. The data is the whole file here, so false can
    // only mean damage.
    const int format = reconnaitre(donnees, donnees.right(26));
    InfoFichier info;
    if (!entete(format, donnees, donnees.size(), info))
        echec(err::FichierEndommage, QStringLiteral("en-tête %1 tronqué").arg(nomFormat(format)));
    if (format == code::ICO) {
        QBuffer tampon;
        tampon.setData(donnees);
        tampon.open(QIODevice::ReadOnly);
        lireQtAppareil(&tampon, "ico", info, false);
    }
    info.codeformat = format;
    return info;
}

QImage lireDonnees(const QByteArray& donnees, InfoFichier* info, QSize tailleMin)
{
    // Checked again because the bytes may come from somewhere other than lireOctets.
    if (donnees.size() > octetsFichierMax)
        echec(err::FichierTropGrand, QStringLiteral("fichier de %1 octets").arg(donnees.size()));
    const int format = reconnaitre(donnees, donnees.right(26));
    InfoFichier local;
    // i aliases the caller's info or a local one, and is reset so that no field from an earlier
    // call survives.
    InfoFichier& i = info ? *info : local;
    i = InfoFichier{};
    // The header, and its claim against the file's length, before any picture memory is taken.
    if (!entete(format, donnees, donnees.size(), i))
        echec(err::FichierEndommage, QStringLiteral("en-tête %1 tronqué").arg(nomFormat(format)));
    QImage image;
    switch (format) {
    // Only JPEG uses tailleMin.
    case code::JPEG: image = lireJpeg(donnees, tailleMin); break;
    case code::CMP: image = lireJp2(donnees); break;
    case code::BMP: image = lireBmp(donnees); break;
    case code::TIFF: image = lireTiff(donnees); break;
    case code::ICO: image = lireQt(donnees, "ico", &i); break;
    case code::PCX: image = lirePcx(donnees); break;
    case code::TARGA: image = lireTga(donnees); break;
    case code::WMF: image = formeLecture(lireMagick(donnees, "WMF")); break;
    default: echec(err::FormatNonPris, nomFormat(format));
    }
    i.codeformat = format;
    // A JPEG keeps its header's full dimensions, because the decoded picture may be reduced.
    if (format != code::JPEG) {  // the picture as decoded gives the size
        i.largeur = image.width();
        i.hauteur = image.height();
    }
    return image;
}

QImage lireDonneesReduites(const QByteArray& donnees, QSize cible)
{
    if (donnees.size() > octetsFichierMax)
        echec(err::FichierTropGrand, QStringLiteral("fichier de %1 octets").arg(donnees.size()));
    // A JPEG with a valid, non-empty target takes the reduced reader. Anything else is decoded
    // whole and resampled, unless it already has the exact size, in which case it is only turned
    // into RGB32. E.g. an 800 x 600 BMP with a 200 x 150 target is resampled.
    if (reconnaitre(donnees, donnees.right(26)) == code::JPEG && cible.isValid() && !cible.isEmpty())
        return lireJpegReduite(donnees, cible);
    const QImage r = lireDonnees(donnees, nullptr, cible);
    return r.size() == cible ? enRgb32(r) : reechantillonner(r, cible.width(), cible.height());
}

QImage lireFichier(const QString& chemin, InfoFichier* info, QSize tailleMin)
{
    return lireDonnees(lireOctets(chemin), info, tailleMin);
}

QByteArray encoderImage(const QImage& image, int codeformat, int bitsParPixel, int qualite)
{
    verifierArguments(image, codeformat, bitsParPixel);
    return encoder(image, codeformat, bitsParPixel, qualite);
}

void ecrireFichier(const QImage& image, const QString& chemin, int codeformat, int bitsParPixel, int qualite)
{
    verifierArguments(image, codeformat, bitsParPixel);
    // The file is encoded fully in memory first, so an encoding failure never touches the old
    // file.
    enregistrer(chemin, encoder(image, codeformat, bitsParPixel, qualite));
}

void ecrireVignette(const QImage& image, const QString& chemin, int codeformat, int bitsParPixel, int qualite,
                    const QImage& vignette)
{
    verifierArguments(image, codeformat, bitsParPixel);
    // The general checks come first, then the JPEG-only rule.
    if (codeformat != code::JPEG)
        echec(err::FormatNonPris, QStringLiteral("la vignette ne se range que dans un JPEG"));
    if (vignette.isNull())
        echec(err::EcritureImpossible, QStringLiteral("vignette vide"));
    // One quality for both pictures. The stamp is always encoded in colour, and its Exif payload
    // is written ahead of the main picture.
    const int q = qualiteEncodeur(qualite);
    const QByteArray segment = segmentExif(ecrireJpeg(vignette, false, q));
    enregistrer(chemin, ecrireJpeg(image, bitsParPixel <= 8, q, segment));
}

QImage lireVignette(const QString& chemin)
{
    QFile fichier(chemin);
    ouvrir(fichier);
    // The stamp sits in the segments before the picture: the file's beginning is read first.
    QByteArray donnees = fichier.read(debutLu);
    // An empty tail is enough, since a JPEG is recognised from its first bytes.
    if (detecterFormat(donnees, {}) != code::JPEG)
        echec(err::VignetteAbsente, QStringLiteral("pas de vignette dans ce fichier"));
    QByteArray vignette = vignetteJpeg(donnees);
    // The whole file is read only when the first 256 KB gave no stamp and the file is longer than
    // that.
    if (vignette.isEmpty() && donnees.size() < fichier.size())
        vignette = vignetteJpeg(lireTout(fichier));
    if (vignette.isEmpty())
        echec(err::VignetteAbsente, QStringLiteral("pas de vignette dans ce fichier"));
    // An empty size asks for no reduction: the stamp is decoded at its full size.
    return lireJpeg(vignette, {});
}

}  // namespace kal::image
