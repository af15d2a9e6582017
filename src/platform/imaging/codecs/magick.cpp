// Metafiles read, and PCX written, through GraphicsMagick (TARGA and PCX files have readers of
// their own, tga.cpp and pcx.cpp). The format is always
// named, so the library never guesses a format of its own from the content. The library is loaded
// the first time one of these files is met, not with the program: with its coders it brings some
// fifty libraries that a start, or a session of JPEG photos, need not map.
// Every call into it runs under the C locale (LocaleC): its metafile reader draws through a text of
// its own with numbers written and read back by the C library, so that under a decimal comma a
// metafile came out blank or damaged. The conversions that reach the picture all run on the calling
// thread; those on the library's OpenMP threads only name its pixel caches for its log.
// A metafile's drawing is bounded from its records before it is drawn (verifierCoutWmf, coutwmf.cpp):
// its picture, shapes, bitmaps and the work of the drawing as a whole, so that a file gets the same
// answer on any machine.
#include "platform/imaging/codecs/interne.h"
#include "platform/imaging/codecs/localec.h"
#include "platform/base/bibliotheque.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <magick/api.h>

namespace kal::image::interne {

namespace {

// The library's entry points used here, taken from it once loaded.
struct Gm {
    decltype(&::InitializeMagick) InitializeMagick;
    decltype(&::SetMagickResourceLimit) SetMagickResourceLimit;
    decltype(&::GetExceptionInfo) GetExceptionInfo;
    decltype(&::DestroyExceptionInfo) DestroyExceptionInfo;
    decltype(&::DestroyImageList) DestroyImageList;
    decltype(&::DestroyImageInfo) DestroyImageInfo;
    decltype(&::CloneImageInfo) CloneImageInfo;
    decltype(&::CloneString) CloneString;
    decltype(&::BlobToImage) BlobToImage;
    decltype(&::IsGrayImage) IsGrayImage;
    decltype(&::DispatchImage) DispatchImage;
    decltype(&::ConstituteImage) ConstituteImage;
    decltype(&::SetImageType) SetImageType;
    decltype(&::ImageToBlob) ImageToBlob;
    decltype(&::MagickFree) MagickFree;
    bool ok = false;
};

// The library's font map names the standard PostScript fonts by the files they once had; the fonts
// are now installed under other names (fonts-urw-base35), so that every metafile with text failed
// as damaged. The library is given a map of its own, written once in a folder of the process and
// named before the library starts (MAGICK_CONFIGURE_PATH, ahead of any folder already named there):
// the same fonts under their present names, those that are installed.
struct Police {
    const char* nom;      // the PostScript name the library's metafile reader asks for
    const char* famille;
    int graisse;
    const char* style;
    const char* etirement;
    const char* fichier;  // in the folder below, without its extension (.t1, .afm)
};
constexpr const char* dossierPolices = "/usr/share/fonts/opentype/urw-base35/";
constexpr Police polices[] = {
    {"AvantGarde-Book", "AvantGarde", 400, "normal", "normal", "URWGothic-Book"},
    {"AvantGarde-BookOblique", "AvantGarde", 400, "oblique", "normal", "URWGothic-BookOblique"},
    {"AvantGarde-Demi", "AvantGarde", 600, "normal", "normal", "URWGothic-Demi"},
    {"AvantGarde-DemiOblique", "AvantGarde", 600, "oblique", "normal", "URWGothic-DemiOblique"},
    {"Bookman-Demi", "Bookman", 600, "normal", "normal", "URWBookman-Demi"},
    {"Bookman-DemiItalic", "Bookman", 600, "italic", "normal", "URWBookman-DemiItalic"},
    {"Bookman-Light", "Bookman", 300, "normal", "normal", "URWBookman-Light"},
    {"Bookman-LightItalic", "Bookman", 300, "italic", "normal", "URWBookman-LightItalic"},
    {"Courier", "Courier", 400, "normal", "normal", "NimbusMonoPS-Regular"},
    {"Courier-Bold", "Courier", 700, "normal", "normal", "NimbusMonoPS-Bold"},
    {"Courier-Oblique", "Courier", 400, "oblique", "normal", "NimbusMonoPS-Italic"},
    {"Courier-BoldOblique", "Courier", 700, "oblique", "normal", "NimbusMonoPS-BoldItalic"},
    {"Helvetica", "Helvetica", 400, "normal", "normal", "NimbusSans-Regular"},
    {"Helvetica-Bold", "Helvetica", 700, "normal", "normal", "NimbusSans-Bold"},
    {"Helvetica-Oblique", "Helvetica", 400, "italic", "normal", "NimbusSans-Italic"},
    {"Helvetica-BoldOblique", "Helvetica", 700, "italic", "normal", "NimbusSans-BoldItalic"},
    {"Helvetica-Narrow", "Helvetica Narrow", 400, "normal", "condensed", "NimbusSansNarrow-Regular"},
    {"Helvetica-Narrow-Oblique", "Helvetica Narrow", 400, "oblique", "condensed", "NimbusSansNarrow-Oblique"},
    {"Helvetica-Narrow-Bold", "Helvetica Narrow", 700, "normal", "condensed", "NimbusSansNarrow-Bold"},
    {"Helvetica-Narrow-BoldOblique", "Helvetica Narrow", 700, "oblique", "condensed", "NimbusSansNarrow-BoldOblique"},
    {"NewCenturySchlbk-Roman", "NewCenturySchlbk", 400, "normal", "normal", "C059-Roman"},
    {"NewCenturySchlbk-Italic", "NewCenturySchlbk", 400, "italic", "normal", "C059-Italic"},
    {"NewCenturySchlbk-Bold", "NewCenturySchlbk", 700, "normal", "normal", "C059-Bold"},
    {"NewCenturySchlbk-BoldItalic", "NewCenturySchlbk", 700, "italic", "normal", "C059-BdIta"},
    {"Palatino-Roman", "Palatino", 400, "normal", "normal", "P052-Roman"},
    {"Palatino-Italic", "Palatino", 400, "italic", "normal", "P052-Italic"},
    {"Palatino-Bold", "Palatino", 700, "normal", "normal", "P052-Bold"},
    {"Palatino-BoldItalic", "Palatino", 700, "italic", "normal", "P052-BoldItalic"},
    {"Times-Roman", "Times", 400, "normal", "normal", "NimbusRoman-Regular"},
    {"Times-Bold", "Times", 700, "normal", "normal", "NimbusRoman-Bold"},
    {"Times-Italic", "Times", 400, "italic", "normal", "NimbusRoman-Italic"},
    {"Times-BoldItalic", "Times", 700, "italic", "normal", "NimbusRoman-BoldItalic"},
    {"Symbol", "Symbol", 400, "normal", "normal", "StandardSymbolsPS"},
    {"ZapfChancery-MediumItalic", "ZapfChancery", 500, "italic", "normal", "Z003-MediumItalic"},
    {"ZapfDingbats", "ZapfDingbats", 400, "normal", "normal", "D050000L"},
    // The faces metafiles name most, as families of their own: the library's reader looks a face up
    // by its family first, and otherwise takes Times for any face but a few (Courier New among them).
    {"Arial", "Arial", 400, "normal", "normal", "NimbusSans-Regular"},
    {"Arial-Bold", "Arial", 700, "normal", "normal", "NimbusSans-Bold"},
    {"Arial-Italic", "Arial", 400, "italic", "normal", "NimbusSans-Italic"},
    {"Arial-BoldItalic", "Arial", 700, "italic", "normal", "NimbusSans-BoldItalic"},
    {"ArialNarrow", "Arial Narrow", 400, "normal", "condensed", "NimbusSansNarrow-Regular"},
    {"ArialNarrow-Bold", "Arial Narrow", 700, "normal", "condensed", "NimbusSansNarrow-Bold"},
    {"ArialNarrow-Italic", "Arial Narrow", 400, "italic", "condensed", "NimbusSansNarrow-Oblique"},
    {"ArialNarrow-BoldItalic", "Arial Narrow", 700, "italic", "condensed", "NimbusSansNarrow-BoldOblique"},
    {"TimesNewRoman", "Times New Roman", 400, "normal", "normal", "NimbusRoman-Regular"},
    {"TimesNewRoman-Bold", "Times New Roman", 700, "normal", "normal", "NimbusRoman-Bold"},
    {"TimesNewRoman-Italic", "Times New Roman", 400, "italic", "normal", "NimbusRoman-Italic"},
    {"TimesNewRoman-BoldItalic", "Times New Roman", 700, "italic", "normal", "NimbusRoman-BoldItalic"},
    {"CourierNew", "Courier New", 400, "normal", "normal", "NimbusMonoPS-Regular"},
    {"CourierNew-Bold", "Courier New", 700, "normal", "normal", "NimbusMonoPS-Bold"},
    {"CourierNew-Italic", "Courier New", 400, "italic", "normal", "NimbusMonoPS-Italic"},
    {"CourierNew-BoldItalic", "Courier New", 700, "italic", "normal", "NimbusMonoPS-BoldItalic"},
    {"BookAntiqua", "Book Antiqua", 400, "normal", "normal", "P052-Roman"},
    {"BookAntiqua-Bold", "Book Antiqua", 700, "normal", "normal", "P052-Bold"},
    {"BookAntiqua-Italic", "Book Antiqua", 400, "italic", "normal", "P052-Italic"},
    {"BookAntiqua-BoldItalic", "Book Antiqua", 700, "italic", "normal", "P052-BoldItalic"},
    {"CenturySchoolbook", "Century Schoolbook", 400, "normal", "normal", "C059-Roman"},
    {"CenturySchoolbook-Bold", "Century Schoolbook", 700, "normal", "normal", "C059-Bold"},
    {"CenturySchoolbook-Italic", "Century Schoolbook", 400, "italic", "normal", "C059-Italic"},
    {"CenturySchoolbook-BoldItalic", "Century Schoolbook", 700, "italic", "normal", "C059-BdIta"},
    {"CenturyGothic", "Century Gothic", 400, "normal", "normal", "URWGothic-Book"},
    {"CenturyGothic-Bold", "Century Gothic", 700, "normal", "normal", "URWGothic-Demi"},
    {"CenturyGothic-Italic", "Century Gothic", 400, "italic", "normal", "URWGothic-BookOblique"},
    {"CenturyGothic-BoldItalic", "Century Gothic", 700, "italic", "normal", "URWGothic-DemiOblique"},
    {"BookmanOldStyle", "Bookman Old Style", 300, "normal", "normal", "URWBookman-Light"},
    {"BookmanOldStyle-Bold", "Bookman Old Style", 600, "normal", "normal", "URWBookman-Demi"},
    {"BookmanOldStyle-Italic", "Bookman Old Style", 300, "italic", "normal", "URWBookman-LightItalic"},
    {"BookmanOldStyle-BoldItalic", "Bookman Old Style", 600, "italic", "normal", "URWBookman-DemiItalic"},
    {"MonotypeCorsiva", "Monotype Corsiva", 500, "italic", "normal", "Z003-MediumItalic"},
};

void nommerPolicesUneFois()
{
    static QTemporaryDir dossier;  // for the life of the process: the library reads the map when it first needs a font
    if (!dossier.isValid())
        return;
    QByteArray carte = "<?xml version=\"1.0\"?>\n<typemap>\n";
    for (const Police& p : polices) {
        const QByteArray chemin = QByteArray(dossierPolices) + p.fichier;
        if (!QFile::exists(QString::fromLatin1(chemin + ".otf")))
            continue;
        carte += "  <type name=\"" + QByteArray(p.nom) + "\" fullname=\"" + QByteArray(p.nom) + "\" family=\"" + p.famille +
                 "\" foundry=\"URW\" weight=\"" + QByteArray::number(p.graisse) + "\" style=\"" + p.style + "\" stretch=\"" +
                 p.etirement + "\" format=\"truetype\" glyphs=\"" + chemin + ".otf\" />\n";
    }
    carte += "</typemap>\n";
    QFile f(dossier.filePath(QStringLiteral("type.mgk")));
    if (!f.open(QIODevice::WriteOnly) || f.write(carte) != carte.size())
        return;
    f.close();
    QByteArray chemins = QFile::encodeName(QDir::toNativeSeparators(dossier.path())) + '/';
    if (const char* avant = std::getenv("MAGICK_CONFIGURE_PATH"); avant && *avant)
        chemins += ':' + QByteArray(avant);
    ::setenv("MAGICK_CONFIGURE_PATH", chemins.constData(), 1);
}

void nommerPolices()
{
    static std::once_flag fait;
    std::call_once(fait, nommerPolicesUneFois);
}

Gm charger()
{
    Gm g{};
    Bibliotheque b(KAL_SONAME_GM);
    auto prendre = [&](auto& p, const char* nom) { b.prendre(p, nom); };
    prendre(g.InitializeMagick, "InitializeMagick");
    prendre(g.SetMagickResourceLimit, "SetMagickResourceLimit");
    prendre(g.GetExceptionInfo, "GetExceptionInfo");
    prendre(g.DestroyExceptionInfo, "DestroyExceptionInfo");
    prendre(g.DestroyImageList, "DestroyImageList");
    prendre(g.DestroyImageInfo, "DestroyImageInfo");
    prendre(g.CloneImageInfo, "CloneImageInfo");
    prendre(g.CloneString, "CloneString");
    prendre(g.BlobToImage, "BlobToImage");
    prendre(g.IsGrayImage, "IsGrayImage");
    prendre(g.DispatchImage, "DispatchImage");
    prendre(g.ConstituteImage, "ConstituteImage");
    prendre(g.SetImageType, "SetImageType");
    prendre(g.ImageToBlob, "ImageToBlob");
    prendre(g.MagickFree, "MagickFree");
    if (!b.complete())
        return g;
    nommerPolices();
    g.InitializeMagick(nullptr);
    // The library's own walls, behind the header checks made before it is called.
    g.SetMagickResourceLimit(WidthResource, coteMax);
    g.SetMagickResourceLimit(HeightResource, coteMax);
    g.SetMagickResourceLimit(PixelsResource, pixelsMax);
    // No pixel cache on disk: a picture the memory cannot hold fails instead of filling the
    // temporary folder.
    g.SetMagickResourceLimit(DiskResource, 0);
    g.ok = true;
    return g;
}

// The library, loaded and set up on the first call.
const Gm& bibliotheque()
{
    static const Gm g = charger();
    return g;
}

// The same, for a file of that format; code is the error raised when it cannot be loaded.
const Gm& gm(int code, const char* format)
{
    const Gm& g = bibliotheque();
    if (!g.ok)
        echec(code, QString::fromLatin1(format) + QStringLiteral(" : bibliothèque GraphicsMagick (" KAL_SONAME_GM ") introuvable"));
    return g;
}

struct Exception {
    ExceptionInfo info;
    Exception() { bibliotheque().GetExceptionInfo(&info); }
    ~Exception() { bibliotheque().DestroyExceptionInfo(&info); }
    // The library's English reason, for the French cause below.
    QByteArray texte() const
    {
        QByteArray t(info.reason ? info.reason : "");
        if (info.description)
            t += QByteArray(" ") + info.description;
        return t.toLower();
    }
};

// What stops the reading of a file of `format`, in French, from the library's exception.
[[noreturn]] void refuser(const Exception& e, const char* format)
{
    const QString nom = std::strcmp(format, "WMF") == 0 ? QStringLiteral("métafichier") : QStringLiteral("fichier ") + QString::fromLatin1(format);
    const QByteArray t = e.texte();
    if (e.info.severity == ResourceLimitError)
        echec(err::FichierTropGrand, nom + QStringLiteral(" : image trop grande pour la mémoire permise"));
    if (e.info.severity == MissingDelegateError || t.contains("not supported") || t.contains("unsupported"))
        echec(err::FormatNonPris, nom + QStringLiteral(" d'une variante non prise en charge"));
    if (t.contains("end-of-file") || t.contains("end of file") || t.contains("insufficient") || t.contains("short"))
        echec(err::FichierEndommage, nom + QStringLiteral(" coupé avant la fin de l'image"));
    if (t.contains("header") && std::strcmp(format, "WMF") == 0)  // its header has passed enteteWmf
        echec(err::FormatNonPris, nom + QStringLiteral(" qui ne dessine rien (ni forme, ni texte)"));
    if (t.contains("header"))
        echec(err::FichierEndommage, nom + QStringLiteral(" à l'en-tête impossible"));
    echec(err::FichierEndommage, nom + QStringLiteral(" endommagé : les données de l'image sont illisibles"));
}

struct Liberation {
    void operator()(Image* i) const { bibliotheque().DestroyImageList(i); }
    void operator()(ImageInfo* i) const { bibliotheque().DestroyImageInfo(i); }
};
using ImageGm = std::unique_ptr<Image, Liberation>;
using InfoGm = std::unique_ptr<ImageInfo, Liberation>;

InfoGm infoPour(const char* format)
{
    InfoGm info(bibliotheque().CloneImageInfo(nullptr));
    std::strncpy(info->magick, format, MaxTextExtent - 1);
    info->affirm = MagickTrue;  // the named format and no other
    // The first picture only: bytes after it are never read as further pictures (a TARGA
    // reader would take them for the header of a second one, unchecked).
    info->subimage = 0;
    info->subrange = 1;
    return info;
}

// A run-length bitmap (RLE8, RLE4) inside a metafile whose header gives for its size that of the
// bitmap uncompressed, as writers often do, more than the record holds: the library's reader asks for
// that many bytes and refuses the whole metafile as cut short. The data handed to it says instead what
// the record holds (the runs end with their own code); the file itself is not touched.
QByteArray imagesRleAjustees(const QByteArray& d)
{
    QByteArray sortie = d;  // shared: copied only if a size is set right
    qint64 pos = 22 + 18;
    while (pos + 6 <= d.size()) {
        const uchar* p = octets(d);
        const qint64 mots = lireU32le(p + pos);
        const int fonction = lireU16le(p + pos + 4);
        if (mots < 3 || fonction == 0 || pos + 2 * mots > d.size())
            break;
        const qint64 entete = enteteImageWmf(fonction, mots);  // the bitmap's header after the record's fixed arguments
        const qint64 b = pos + 6 + entete, fin = pos + 2 * mots;
        if (entete >= 0 && b + 40 <= fin && lireU32le(p + b) >= 40) {
            const quint32 taille = lireU32le(p + b), compression = lireU32le(p + b + 16);
            const int bits = lireU16le(p + b + 14);
            const qint64 couleurs = lireU32le(p + b + 32) ? qint64(lireU32le(p + b + 32)) : (bits <= 8 ? qint64(1) << bits : 0);
            const qint64 donnees = b + qint64(taille) + 4 * couleurs;
            const qint64 disponible = fin - donnees;
            if ((compression == 1 || compression == 2) && disponible > 0 && lireU32le(p + b + 20) > disponible) {
                const quint32 v = quint32(disponible);
                uchar* q = reinterpret_cast<uchar*>(sortie.data()) + b + 20;
                q[0] = uchar(v), q[1] = uchar(v >> 8), q[2] = uchar(v >> 16), q[3] = uchar(v >> 24);
            }
        }
        pos = fin;
    }
    return sortie;
}

// The face of the map a font record's pitch-and-family byte asks for (its pitch in the low two bits,
// its family in the high four): Courier New for the modern family or a fixed pitch, Arial for the
// swiss one, Times New Roman for the roman one, Monotype Corsiva for script; none for the decorative
// family or none at all, which the library draws in Times.
const char* faceDeFamille(uchar pasEtFamille)
{
    const int famille = pasEtFamille & 0xF0, pas = pasEtFamille & 0x03;
    if (famille == 0x30 || pas == 1)
        return "Courier New";
    if (famille == 0x20)
        return "Arial";
    if (famille == 0x10)
        return "Times New Roman";
    if (famille == 0x40)
        return "Monotype Corsiva";
    return nullptr;
}

// A face of the map, as the library looks a face up: by family, whatever the case.
bool faceDeLaCarte(const QByteArray& face)
{
    return std::any_of(std::begin(polices), std::end(polices), [&](const Police& p) { return qstricmp(face.constData(), p.famille) == 0; });
}

// The library draws a font whose record names no face, or a face the map does not have, in Times,
// whatever family its pitch-and-family byte asks. The data handed to it names instead the face of the
// map that the byte asks for (faceDeFamille); the file itself is not touched. The face's name fills the
// rest of the record (libwmf reads it all, up to the first zero): where it holds too few bytes for the
// new name, the record is made longer, and the header's counts with it (the metafile's length in
// words, and its longest record, beyond which libwmf reads nothing).
QByteArray policesNommees(const QByteArray& d)
{
    const uchar* p = octets(d);
    QByteArray sortie;       // from the first record changed: d up to `copie`, and the records rewritten
    qint64 copie = 0;
    qint64 plusLong = 0;     // the longest record rewritten, in words
    qint64 pos = 22 + 18;
    while (pos + 6 <= d.size()) {
        const qint64 mots = lireU32le(p + pos);
        const int fonction = lireU16le(p + pos + 4);
        if (mots < 3 || fonction == 0 || pos + 2 * mots > d.size())
            break;
        const qint64 fin = pos + 2 * mots, face = pos + 6 + 18;  // the face after the font's nine words
        if (fonction == 0x02FB && face <= fin) {
            const char* nom = faceDeFamille(p[face - 1]);
            const QByteArray actuelle(reinterpret_cast<const char*>(p + face), std::find(p + face, p + fin, 0) - (p + face));
            if (nom && !faceDeLaCarte(actuelle)) {
                const qint64 longueur = qint64(std::strlen(nom));
                QByteArray r(reinterpret_cast<const char*>(p + pos), qsizetype(face - pos));
                r += QByteArray(nom).leftJustified(qsizetype(std::max(fin - face, (longueur + 2) & ~qint64(1))), '\0');
                const quint32 n = quint32(r.size() / 2);
                r[0] = char(n), r[1] = char(n >> 8), r[2] = char(n >> 16), r[3] = char(n >> 24);
                sortie.append(d.constData() + copie, qsizetype(pos - copie));
                sortie += r;
                copie = fin;
                plusLong = std::max(plusLong, qint64(n));
            }
        }
        pos = fin;
    }
    if (copie == 0)
        return d;
    sortie.append(d.constData() + copie, d.size() - copie);
    uchar* q = reinterpret_cast<uchar*>(sortie.data()) + 22;
    auto ecrire32 = [](uchar* o, quint32 v) { o[0] = uchar(v), o[1] = uchar(v >> 8), o[2] = uchar(v >> 16), o[3] = uchar(v >> 24); };
    ecrire32(q + 6, lireU32le(q + 6) + quint32((sortie.size() - d.size()) / 2));
    if (lireU32le(q + 12) < plusLong)
        ecrire32(q + 12, quint32(plusLong));
    return sortie;
}

}  // namespace

QImage lireMagick(const QByteArray& donnees, const char* format)
{
    const LocaleC c;  // first: it outlives every object of the library below
    const Gm& g = gm(err::FichierEndommage, format);
    InfoGm info = infoPour(format);
    const bool metafichier = std::strcmp(format, "WMF") == 0;
    InfoFichier taille;
    if (metafichier) {
        g.CloneString(&info->density, "96x96");
        enteteWmf(donnees, donnees.size(), taille);
        verifierCoutWmf(donnees, taille.largeur, taille.hauteur);
    }
    // A metafile is drawn on the calling thread alone (the library's setting for its threads is kept
    // by each calling thread): its processor time is then the work counted from its records, where
    // the library's worker threads, on a busy machine, spent more time waiting for each other than
    // drawing its many small shapes.
    if (metafichier)
        g.SetMagickResourceLimit(ThreadsResource, 1);
    QByteArray donneesLues = metafichier ? policesNommees(imagesRleAjustees(donnees)) : donnees;
    if (metafichier)
        if (QByteArray cadre = metafichierCadre(donneesLues); !cadre.isEmpty())
            donneesLues = cadre;
    Exception e;
    ImageGm image(g.BlobToImage(info.get(), donneesLues.constData(), size_t(donneesLues.size()), &e.info));
    const bool abime = e.info.severity >= ErrorException || e.info.severity == CorruptImageWarning;
    if (!image || abime)
        refuser(e, format);
    verifierTaille(qint64(image->columns), qint64(image->rows));
    const int l = int(image->columns), h = int(image->rows);
    const bool alpha = image->matte != MagickFalse;
    Exception e2;
    const bool gris = !alpha && g.IsGrayImage(image.get(), &e2.info) != MagickFalse;
    QImage sortie(l, h, gris ? QImage::Format_Grayscale8 : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    if (sortie.isNull())
        echec(err::FichierTropGrand, QStringLiteral("mémoire insuffisante pour %1 x %2 pixels").arg(l).arg(h));
    // One row at a time: QImage rows may be padded.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const char* ordre = gris ? "I" : (alpha ? "BGRA" : "BGRP");
#else
    const char* ordre = gris ? "I" : (alpha ? "ARGB" : "PRGB");
#endif
    for (int y = 0; y < h; ++y) {
        Exception e3;
        if (g.DispatchImage(image.get(), 0, y, (unsigned long)l, 1, ordre, CharPixel, sortie.scanLine(y), &e3.info) != MagickPass)
            refuser(e3, format);
    }
    if (!gris && !alpha)  // the padding byte is left as found: make the picture opaque
        for (int y = 0; y < h; ++y) {
            auto* ligne = reinterpret_cast<QRgb*>(sortie.scanLine(y));
            for (int x = 0; x < l; ++x)
                ligne[x] |= 0xFF000000u;
        }
    return sortie;
}

QByteArray ecrirePcx(const QImage& source, int bits)
{
    const LocaleC c;
    const Gm& g = gm(err::EcritureImpossible, "PCX");
    const QImage image = formeOpaque(source);
    if (image.isNull())
        echec(err::EcritureImpossible, QStringLiteral("mémoire insuffisante"));
    const int l = image.width(), h = image.height();
    Exception e;
    QByteArray pixels;  // rows without padding, as the library wants them
    pixels.resize(qsizetype(l) * h * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(pixels.data() + qsizetype(y) * l * 4, image.constScanLine(y), size_t(l) * 4);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const char* ordre = "BGRP";
#else
    const char* ordre = "PRGB";
#endif
    ImageGm gmi(g.ConstituteImage((unsigned long)l, (unsigned long)h, ordre, CharPixel, pixels.constData(), &e.info));
    if (!gmi)
        echec(err::EcritureImpossible, QStringLiteral("PCX : l'image n'a pas pu être préparée pour l'écriture"));
    gmi->matte = MagickFalse;
    if (bits <= 8)  // one plane of palette indexes (a grey palette for a grey picture)
        g.SetImageType(gmi.get(), estGris(image) ? GrayscaleType : PaletteType);
    InfoGm info = infoPour("PCX");
    std::strncpy(gmi->magick, "PCX", MaxTextExtent - 1);
    size_t longueur = 0;
    Exception e2;
    void* blob = g.ImageToBlob(info.get(), gmi.get(), &longueur, &e2.info);
    if (!blob || longueur == 0) {
        g.MagickFree(blob);
        echec(err::EcritureImpossible, QStringLiteral("PCX : le fichier n'a pas pu être codé"));
    }
    QByteArray sortie(static_cast<const char*>(blob), qsizetype(longueur));
    g.MagickFree(blob);
    return sortie;
}

}  // namespace kal::image::interne

namespace kal::image {

void preparerLecteurs()
{
    interne::nommerPolices();
}

}  // namespace kal::image
