// Metafiles read, and PCX written, through GraphicsMagick (TARGA and PCX files have readers of
// their own, tga.cpp and pcx.cpp). The format is always
// named, so the library never guesses a format of its own from the content. The library is loaded
// the first time one of these files is met, not with the program: with its coders it brings some
// fifty libraries that a start, or a session of JPEG photos, need not map.
// Every call into it runs under the C locale (LocaleC): its metafile reader draws through a text of
// its own with numbers written and read back by the C library, so that under a decimal comma a
// metafile came out blank or damaged. The conversions that reach the picture all run on the calling
// thread; those on the library's OpenMP threads only name its pixel caches for its log.
// A metafile's drawing is bounded: its picture, shapes and bitmaps from its records before it is
// drawn (verifierCoutWmf), and the time of its drawing as a whole through the library's progress
// monitor, which it calls on the calling thread before each shape it draws: past the time allowed
// for the picture's size, the monitor says stop and the library gives up the drawing.
#include "platform/imaging/codecs/interne.h"
#include "platform/imaging/codecs/localec.h"
#include "platform/base/bibliotheque.h"

#include <QLocale>

#include <chrono>
#include <ctime>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>

#include <magick/api.h>

namespace kal::image::interne {

namespace {

// The library's entry points used here, taken from it once loaded.
struct Gm {
    decltype(&::InitializeMagick) InitializeMagick;
    decltype(&::SetMagickResourceLimit) SetMagickResourceLimit;
    decltype(&::SetMonitorHandler) SetMonitorHandler;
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

// The end of the drawing in progress on this thread (none: no limit), and whether it was reached.
// The drawing runs on the calling thread: its budget is counted in that thread's processor time,
// so that a busy machine does not refuse a file that would be read on an idle one; a ceiling in
// real time, ten times as long, still stops a drawing whose work the library hands to other threads.
using Horloge = std::chrono::steady_clock;
thread_local double finProcesseur = 0;   // seconds of this thread's processor time; 0: no limit
thread_local Horloge::time_point finReelle{};
thread_local bool dessinArrete = false;

double tempsProcesseur()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The library's progress monitor: called before each shape is drawn (on the thread drawing it), it
// stops a drawing past its end. Elsewhere (another thread, a PCX written) it lets all go on.
MagickPassFail surveiller(const char*, const magick_int64_t, const magick_uint64_t, ExceptionInfo*)
{
    if (finProcesseur == 0 || (tempsProcesseur() < finProcesseur && Horloge::now() < finReelle))
        return MagickPass;
    dessinArrete = true;
    return MagickFail;
}

// The time a drawing is allowed on this thread for the life of the object.
class DureeDessin {
public:
    explicit DureeDessin(double secondes)
    {
        finProcesseur = tempsProcesseur() + secondes;
        finReelle = Horloge::now() + std::chrono::duration_cast<Horloge::duration>(std::chrono::duration<double>(10 * secondes));
        dessinArrete = false;
    }
    ~DureeDessin() { finProcesseur = 0; }
    DureeDessin(const DureeDessin&) = delete;
    DureeDessin& operator=(const DureeDessin&) = delete;
};

Gm charger()
{
    Gm g{};
    Bibliotheque b(KAL_SONAME_GM);
    auto prendre = [&](auto& p, const char* nom) { b.prendre(p, nom); };
    prendre(g.InitializeMagick, "InitializeMagick");
    prendre(g.SetMagickResourceLimit, "SetMagickResourceLimit");
    prendre(g.SetMonitorHandler, "SetMonitorHandler");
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
    g.InitializeMagick(nullptr);
    // The library's own walls, behind the header checks made before it is called.
    g.SetMagickResourceLimit(WidthResource, coteMax);
    g.SetMagickResourceLimit(HeightResource, coteMax);
    g.SetMagickResourceLimit(PixelsResource, pixelsMax);
    // No pixel cache on disk: a picture the memory cannot hold fails instead of filling the
    // temporary folder.
    g.SetMagickResourceLimit(DiskResource, 0);
    g.SetMonitorHandler(surveiller);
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
    const double secondes = secondesMetafichier(qint64(taille.largeur) * taille.hauteur);
    Exception e;
    ImageGm image;
    {
        std::optional<DureeDessin> duree;
        if (metafichier)
            duree.emplace(secondes);
        image.reset(g.BlobToImage(info.get(), donnees.constData(), size_t(donnees.size()), &e.info));
    }
    if (metafichier && dessinArrete)
        echec(err::FichierTropGrand, QStringLiteral("métafichier qui demande trop de calcul pour être lu (plus de %1 s de dessin pour %2 x %3 pixels)")
                                         .arg(QLocale(QLocale::French).toString(secondes, 'f', 1)).arg(taille.largeur).arg(taille.hauteur));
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
