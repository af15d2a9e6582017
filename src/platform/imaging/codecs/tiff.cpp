// TIFF read by libtiff, from memory (or, for the header alone, from an open file), the first
// directory only. Integer samples of grey, RGB and CMYK pictures, in any layout (one plane or
// one per sample, strips or tiles) and any depth from 8 to 32 bits, and grey of 1, 2 or 4 bits
// (bilevel scans and faxes, given as 8-bit grey), palette indexes of 1 to 8 bits and JPEG-coded
// YCbCr (given by libjpeg as RGB), are read as the file stores them and scaled here, on the
// threads of the pixel work's pool; every other kind (colour of fewer than 8 bits, YCbCr not
// coded in JPEG, CIE L*a*b*, ...) goes through libtiff's RGBA interface. Both give the picture as
// stored; the Orientation tag is applied afterwards. The rows of a strip that the file does not
// hold whole, and a tile libtiff cannot give, are left fully transparent. libtiff's own messages
// never reach stderr: they are kept and turned into a French cause, that of the first strip or
// tile in the file's order that failed, whichever thread met its failure first (and the fax
// decoder's say where a cut strip's data ends). The samples read here are in tiffechantillons.cpp.
#include "platform/imaging/codecs/tiffinterne.h"
#include "platform/imaging/pixels.h"
#include "platform/imaging/pixelsinternes.h"

#include <QIODevice>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kal::image::interne {

namespace tiff {

namespace {

// ---- the file as libtiff sees it -----------------------------------------------------------------

tmsize_t lire(thandle_t h, void* tampon, tmsize_t n)
{
    auto* f = static_cast<Flux*>(h);
    if (f->appareil) {
        if (!f->appareil->seek(f->pos))
            return 0;
        const qint64 lu = f->appareil->read(static_cast<char*>(tampon), n);
        if (lu > 0)
            f->pos += lu;
        return tmsize_t(std::max<qint64>(lu, 0));
    }
    const qint64 k = std::clamp<qint64>(f->taille - f->pos, 0, n);
    if (k > 0)
        std::memcpy(tampon, f->octets + f->pos, size_t(k));
    f->pos += k;
    return tmsize_t(k);
}

tmsize_t ecrire(thandle_t, void*, tmsize_t) { return 0; }

toff_t placer(thandle_t h, toff_t o, int depuis)
{
    auto* f = static_cast<Flux*>(h);
    const qint64 taille = f->appareil ? f->appareil->size() : f->taille;
    const qint64 base = depuis == SEEK_CUR ? f->pos : depuis == SEEK_END ? taille : 0;
    f->pos = base + qint64(o);
    return toff_t(f->pos);
}

int fermer(thandle_t) { return 0; }
toff_t longueur(thandle_t h)
{
    auto* f = static_cast<Flux*>(h);
    return toff_t(f->appareil ? f->appareil->size() : f->taille);
}

int projeter(thandle_t h, void** base, toff_t* taille)
{
    auto* f = static_cast<Flux*>(h);
    if (f->appareil)
        return 0;
    *base = const_cast<char*>(f->octets);
    *taille = toff_t(f->taille);
    return 1;
}

void oublier(thandle_t, void*, toff_t) {}

// A message of the fax decoder that says where in a strip (or tile) it stopped taking pixels from
// the data: "... at line L of strip S (x X)" or "... at line L of strip S (got X, expected W)".
void noterFax(const Ecoute& e, const char* module, const char* texte)
{
    if (!e.arret || std::strncmp(module, "Fax", 3) != 0)
        return;
    const char* l = std::strstr(texte, " at line ");
    const char* x = std::strstr(texte, "(x ");
    const char* g = std::strstr(texte, "(got ");
    if (!l || (!x && !g))
        return;
    const unsigned long ligne = std::strtoul(l + 9, nullptr, 10);
    const unsigned long px = x ? std::strtoul(x + 3, nullptr, 10) : std::strtoul(g + 5, nullptr, 10);
    e.arret->noter(quint32(std::min<unsigned long>(ligne, 0xFFFFFFFFu)), quint32(std::min<unsigned long>(px, 0xFFFFFFFFu)));
}

int surErreur(TIFF*, void* u, const char* module, const char* fmt, va_list ap)
{
    auto* e = static_cast<Ecoute*>(u);
    char texte[512];
    std::vsnprintf(texte, sizeof texte, fmt, ap);
    noterFax(*e, module ? module : "", texte);
    if (e->erreur.isEmpty())
        e->erreur = texte;
    QMutexLocker garde(&e->journal->verrou);
    if (e->journal->erreur.isEmpty())
        e->journal->erreur = texte;
    return 1;  // handled: nothing goes to stderr
}

int surAvertissement(TIFF*, void* u, const char* module, const char* fmt, va_list ap)
{
    auto* e = static_cast<Ecoute*>(u);
    if (!e->arret)
        return 1;
    char texte[512];
    std::vsnprintf(texte, sizeof texte, fmt, ap);
    noterFax(*e, module ? module : "", texte);
    return 1;
}

// Messages given before a handle exists go to the global handlers: silenced once.
void silencer()
{
    static const bool fait = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)fait;
}

// ---- French causes -------------------------------------------------------------------------------

bool contient(const QByteArray& a, const char* b) { return a.contains(b); }

// What stops the reading, in French, from libtiff's first error.
QString cause(const QByteArray& e)
{
    if (contient(e, "Not a TIFF") || contient(e, "bad magic") || contient(e, "header"))
        return QStringLiteral("en-tête TIFF illisible");
    if (contient(e, "directory") || contient(e, "Directory") || contient(e, "IFD"))
        return QStringLiteral("répertoire TIFF illisible ou hors du fichier");
    if (contient(e, "required") || contient(e, "missing"))
        return QStringLiteral("un champ obligatoire manque au répertoire TIFF");
    if (contient(e, "Read error") || contient(e, "Not enough data") || contient(e, "short") || contient(e, "Premature"))
        return QStringLiteral("fichier TIFF coupé avant la fin des données de l'image");
    if (contient(e, "not configured") || contient(e, "not implemented") || contient(e, "Sorry") || contient(e, "unsupported"))
        return QStringLiteral("codage TIFF non pris en charge");
    if (contient(e, "emory") || contient(e, "exceeds") || contient(e, "too large"))
        return QStringLiteral("mémoire demandée par le fichier TIFF hors des limites");
    return QStringLiteral("données de l'image TIFF endommagées");
}

QString nomCompression(int c)
{
    switch (c) {
    case COMPRESSION_NONE: return QStringLiteral("sans compression");
    case COMPRESSION_CCITTRLE: case COMPRESSION_CCITTRLEW: case COMPRESSION_CCITTFAX3: case COMPRESSION_CCITTFAX4:
        return QStringLiteral("codage de télécopie");
    case COMPRESSION_LZW: return QStringLiteral("compression LZW");
    case COMPRESSION_OJPEG: case COMPRESSION_JPEG: return QStringLiteral("compression JPEG");
    case COMPRESSION_ADOBE_DEFLATE: case COMPRESSION_DEFLATE: return QStringLiteral("compression Deflate");
    case COMPRESSION_PACKBITS: return QStringLiteral("compression PackBits");
    default: return QStringLiteral("compression n° %1").arg(c);
    }
}

}  // namespace

Poignee::Poignee(const Flux& source, Journal& journal, ArretFax* arret) : flux(source), ecoute{&journal, arret, {}}
{
    flux.pos = 0;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // libtiff's own wall against a directory or strip asking for absurd memory.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(pixelsMax) * 8);
    TIFFOpenOptionsSetErrorHandlerExtR(options, surErreur, &ecoute);
    TIFFOpenOptionsSetWarningHandlerExtR(options, surAvertissement, &ecoute);
    tiff.reset(TIFFClientOpenExt("TIFF", "r", &flux, lire, ecrire, placer, fermer, longueur, projeter, oublier, options));
    TIFFOpenOptionsFree(options);
}

void refus(const Journal& j, int compression)
{
    QByteArray e;
    {
        QMutexLocker garde(&j.verrou);
        e = j.piece != 0xFFFFFFFFu ? j.erreurPiece : j.erreur;
    }
    const QString c = cause(e);
    if (c.startsWith(QStringLiteral("codage")))
        echec(err::FormatNonPris, compression >= 0 ? QStringLiteral("TIFF en ") + nomCompression(compression) + QStringLiteral(", non prise en charge") : c);
    if (compression >= 0 && c.startsWith(QStringLiteral("données")))
        echec(err::FichierEndommage, c + QStringLiteral(" (") + nomCompression(compression) + QLatin1Char(')'));
    echec(err::FichierEndommage, c);
}

void noterEchecPiece(Journal& j, const Poignee& p, quint32 s)
{
    const quint64 o = TIFFGetStrileOffset(*p, s), n = TIFFGetStrileByteCount(*p, s), taille = quint64(p.flux.taille);
    const bool coupee = o >= taille || n > taille - o;
    j.echecPiece(s, coupee ? QByteArrayLiteral("Premature end of the file in the piece's data") : p.ecoute.erreur);
}

namespace {

Description decrire(TIFF* t)
{
    Description d;
    quint16 v16 = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &d.largeur);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &d.hauteur);
    if (TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &v16)) d.bits = v16;
    if (TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &v16)) d.echantillons = v16;
    if (TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &v16)) d.photometrie = v16;
    else d.photometrie = d.echantillons >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &v16)) d.plans = v16;
    if (TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &v16)) d.format = v16;
    if (TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &v16)) d.orientation = v16;
    if (TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &v16)) d.compression = v16;
    d.tuiles = TIFFIsTiled(t);
    if (d.tuiles) {
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &d.largeurTuile);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &d.hauteurTuile);
    } else {
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &d.lignesBande);
        if (d.lignesBande == 0 || d.lignesBande > d.hauteur)
            d.lignesBande = d.hauteur;
    }
    if (d.orientation < 1 || d.orientation > 8)
        d.orientation = ORIENTATION_TOPLEFT;
    // Integer samples of grey, RGB or CMYK are read here; the rest by the RGBA interface.
    int couleurs = 0;
    quint16 encre = INKSET_CMYK;
    TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &encre);
    if (d.photometrie == PHOTOMETRIC_MINISBLACK || d.photometrie == PHOTOMETRIC_MINISWHITE)
        couleurs = 1;
    else if (d.photometrie == PHOTOMETRIC_RGB)
        couleurs = 3;
    else if (d.photometrie == PHOTOMETRIC_SEPARATED && encre == INKSET_CMYK)
        couleurs = 4;
    const bool entiers = d.format == SAMPLEFORMAT_UINT || d.format == SAMPLEFORMAT_VOID;
    // Grey of 1, 2 or 4 bits (bilevel scans and faxes) too, alone in its pixel, as the RGBA
    // interface takes it.
    const bool grisPacke = couleurs == 1 && d.echantillons == 1 && (d.bits == 1 || d.bits == 2 || d.bits == 4);
    if (couleurs && entiers && ((d.bits >= 8 && d.bits <= 32) || grisPacke) && d.echantillons >= couleurs && d.echantillons <= 64
        && d.compression != COMPRESSION_OJPEG && (d.plans == PLANARCONFIG_CONTIG || d.plans == PLANARCONFIG_SEPARATE))
        d.couleurs = couleurs;
    // A palette of 1 to 8 bits alone in its pixel: the indexes read here and turned into colours.
    // Its 16-bit entries give their high byte, as the RGBA interface and the other readers take
    // them (an 8-bit value shifted left, white 65280, is then 255, as it was meant); a palette
    // whose values all stay below 256 is taken as 8-bit values, as the RGBA interface takes it.
    quint16 *pr = nullptr, *pg = nullptr, *pb = nullptr;
    if (d.photometrie == PHOTOMETRIC_PALETTE && entiers && d.echantillons == 1 && (d.bits == 1 || d.bits == 2 || d.bits == 4 || d.bits == 8)
        && d.compression != COMPRESSION_OJPEG && TIFFGetField(t, TIFFTAG_COLORMAP, &pr, &pg, &pb) && pr && pg && pb) {
        const int n = 1 << d.bits;
        bool seize = false;
        for (int i = 0; i < n; ++i)
            seize = seize || pr[i] > 255 || pg[i] > 255 || pb[i] > 255;
        auto huit = [&](quint16 v) { return seize ? int(v >> 8) : int(v); };
        d.couleursPalette.resize(size_t(n));
        d.paletteGrise = true;
        for (int i = 0; i < n; ++i) {
            d.couleursPalette[size_t(i)] = qRgb(huit(pr[i]), huit(pg[i]), huit(pb[i]));
            d.paletteGrise = d.paletteGrise && pr[i] == pg[i] && pg[i] == pb[i];
        }
        d.couleurs = 1;
        d.palette = true;
    }
    // YCbCr coded in JPEG (the usual JPEG-coded colour TIFF), one plane of three 8-bit samples:
    // libjpeg gives it as RGB, as it gives it to the RGBA interface.
    if (d.photometrie == PHOTOMETRIC_YCBCR && d.compression == COMPRESSION_JPEG && d.plans == PLANARCONFIG_CONTIG && d.bits == 8
        && d.echantillons == 3 && entiers) {
        d.couleurs = 3;
        d.jpegRgb = true;
    }
    // The first extra sample is the transparency as the RGBA interface takes it: an unspecified
    // one counts as associated alpha when it follows three or more samples, and so does the
    // fourth sample of an RGB picture whose directory has no ExtraSamples tag (libtiff's default).
    quint16 extras = 0;
    quint16* genres = nullptr;
    if (TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extras, &genres) && extras >= 1 && genres) {
        if (genres[0] == EXTRASAMPLE_ASSOCALPHA || genres[0] == EXTRASAMPLE_UNASSALPHA)
            d.alpha = genres[0];
        else if (genres[0] == EXTRASAMPLE_UNSPECIFIED && d.echantillons > 3)
            d.alpha = EXTRASAMPLE_ASSOCALPHA;
    }
    if (extras == 0 && d.echantillons == 4 && TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &v16) && v16 == PHOTOMETRIC_RGB)
        d.alpha = EXTRASAMPLE_ASSOCALPHA;
    if (d.couleurs == 4 || (d.couleurs && d.echantillons <= d.couleurs))
        d.alpha = 0;  // the RGBA interface ignores a CMYK picture's extra samples
    return d;
}

// The most a compression can shrink the pixels (a safe bound; 0 when none is known).
double tauxMaximal(int compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;     // 128 bytes at most in 2
    case COMPRESSION_LZW: return 4096;        // a 9-bit code gives at most a table entry of about 4,000 bytes
    case COMPRESSION_ADOBE_DEFLATE: case COMPRESSION_DEFLATE: return 1032;
    case COMPRESSION_JPEG: case COMPRESSION_OJPEG: return 1024;  // at least 2 bits a block of 64 samples
    case COMPRESSION_ZSTD: return 32768;     // a block of at most 128 KB in no fewer than 4 bytes
    case COMPRESSION_LZMA: return 349526;    // a chunk of at most 2 MB in no fewer than 6 bytes
    default: return 0;  // WebP and LERC code a plain tile in a few bytes whatever its size
    }
}

// What the tiles ask of the decoders against what a file of the picture in strips asks: every
// tile is decoded whole, however little of it lies in the picture. Beyond 8 times the picture's
// samples and 64 MB more (a small picture in one large tile, a thin one in a column of tiles),
// the file is refused before any tile is decoded: tiles of 16384 x 8192 over a picture of 16
// pixels a row ask gigabytes of decoding from a few kilobytes. Tiles whose bytes are not in the
// file are not decoded.
void verifierTuiles(TIFF* t, const Description& d, qint64 longueurFichier)
{
    if (!d.tuiles)
        return;
    const quint32 tuiles = TIFFNumberOfTiles(t);
    const double tuile = double(TIFFTileSize64(t));
    const double image = double(TIFFScanlineSize64(t)) * d.hauteur * (d.plans == PLANARCONFIG_SEPARATE ? d.echantillons : 1);
    double travail = 0;
    for (quint32 i = 0; i < tuiles; ++i) {
        const quint64 o = TIFFGetStrileOffset(t, i), n = TIFFGetStrileByteCount(t, i);
        if (n > 0 && o > 0 && o < quint64(longueurFichier))
            travail += tuile;
    }
    if (travail > 8 * image + double(64 << 20))
        echec(err::FichierTropGrand, QStringLiteral("fichier TIFF qui demande trop de calcul pour être lu "
                                                    "(tuiles de %1 x %2 pixels pour une image de %3 x %4 pixels)")
                                         .arg(d.largeurTuile).arg(d.hauteurTuile).arg(d.largeur).arg(d.hauteur));
}

// The sizes against the limits, and the pieces as libtiff will read them (its own estimate when
// the directory's byte counts are bogus) against what they claim to hold: refused when no piece
// begins in the file, or when the bytes the pieces have in the file could not hold their rows
// even at the compression's best. A piece running past the end of the file (a cut file) is read
// as far as its bytes go: it counts neither its rows nor the bytes it has not. A piece without
// bytes is not read.
void verifier(TIFF* t, const Description& d, qint64 longueurFichier)
{
    verifierTaille(d.largeur, d.hauteur);
    if (d.bits < 1 || d.bits > 64 || d.echantillons < 1)
        echec(err::FichierEndommage, QStringLiteral("TIFF de %1 bits par échantillon et %2 échantillons par pixel").arg(d.bits).arg(d.echantillons));
    verifierTuiles(t, d, longueurFichier);
    const quint32 pieces = d.tuiles ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    const double ligne = double(TIFFScanlineSize64(t)), tuile = double(TIFFTileSize64(t));
    const quint32 bandesParPlan = d.tuiles ? 1 : std::max<quint32>(1, (d.hauteur + d.lignesBande - 1) / d.lignesBande);
    double donnees = 0, attendu = 0, lignes = 0;
    bool dedans = false;
    for (quint32 i = 0; i < pieces; ++i) {
        const quint64 o = TIFFGetStrileOffset(t, i), n = TIFFGetStrileByteCount(t, i);
        if (n == 0)
            continue;
        dedans = dedans || (o > 0 && o < quint64(longueurFichier));
        if (o >= quint64(longueurFichier) || n > quint64(longueurFichier) - o)
            continue;
        donnees += double(n);
        const quint32 y0 = (i % bandesParPlan) * d.lignesBande;
        const quint32 rangs = d.tuiles ? d.hauteurTuile : (y0 < d.hauteur ? std::min(d.lignesBande, d.hauteur - y0) : 0);
        attendu += d.tuiles ? tuile : ligne * rangs;
        lignes += rangs;
    }
    if (!dedans)
        echec(err::FichierEndommage, QStringLiteral("fichier TIFF sans données de l'image (ou coupé avant elles)"));
    const double taux = tauxMaximal(d.compression);
    const bool fax = telecopie(d.compression);
    if ((fax && donnees * 8 < lignes) || (!fax && taux > 0 && donnees * taux < attendu))
        echec(err::FichierEndommage, QStringLiteral("fichier TIFF trop court pour une image de %1 x %2 pixels").arg(d.largeur).arg(d.hauteur));
}

// A JPEG-coded picture whose pieces ask libjpeg for many scans each (a progressive JPEG with
// repeated refinement scans, shared by every strip) costs their number times the decode of a
// piece: refused beyond 32 scans a pixel of the pieces on average (a progressive JPEG has about
// 10), before any is decoded (the pieces' own size against the picture's is verifierTuiles').
// Neighbouring pieces sharing bytes are walked once; pieces overlapping so much that more than 8
// times the file would be walked are refused as well.
void verifierPassesJpeg(TIFF* t, const Description& d, const QByteArray& donnees)
{
    const quint32 pieces = d.tuiles ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    const quint32 bandesParPlan = d.tuiles ? 1 : std::max<quint32>(1, (d.hauteur + d.lignesBande - 1) / d.lignesBande);
    const auto taille = quint64(donnees.size());
    const auto* octets = reinterpret_cast<const uchar*>(donnees.constData());
    double budget = 0;
    for (quint32 i = 0; i < pieces; ++i) {
        const quint32 y0 = (i % bandesParPlan) * d.lignesBande;
        budget += 32.0 * (d.tuiles ? double(d.largeurTuile) * d.hauteurTuile
                                   : double(d.largeur) * (y0 < d.hauteur ? std::min(d.lignesBande, d.hauteur - y0) : 0));
    }
    double travail = 0;
    quint64 oPrec = ~quint64(0), nPrec = 0, passes = 0, parcourus = 0;
    for (quint32 i = 0; i < pieces; ++i) {
        const quint64 o = TIFFGetStrileOffset(t, i), n = TIFFGetStrileByteCount(t, i);
        if (o >= taille || n == 0)
            continue;
        if (o != oPrec || n != nPrec) {
            parcourus += std::min(n, taille - o);
            if (parcourus > 8 * taille)
                echec(err::FichierTropGrand, QStringLiteral("fichier TIFF qui demande trop de calcul pour être lu "
                                                            "(pièces JPEG qui reprennent les mêmes données)"));
            passes = quint64(passesJpeg(octets + o, qsizetype(std::min(n, taille - o))).passes);
            oPrec = o;
            nPrec = n;
        }
        const quint32 y0 = (i % bandesParPlan) * d.lignesBande;
        const double pixels = d.tuiles ? double(d.largeurTuile) * d.hauteurTuile
                                       : double(d.largeur) * (y0 < d.hauteur ? std::min(d.lignesBande, d.hauteur - y0) : 0);
        travail += double(passes) * pixels;
        if (travail > budget)
            echec(err::FichierTropGrand, QStringLiteral("fichier TIFF qui demande trop de calcul pour être lu "
                                                        "(%1 passes JPEG par %2)").arg(passes).arg(d.tuiles ? QStringLiteral("tuile") : QStringLiteral("bande")));
    }
}

Description ouvrirEtVerifier(const Flux& flux, qint64 longueurFichier, InfoFichier& info, Journal& journal,
                             std::unique_ptr<Poignee>& poignee)
{
    silencer();
    poignee = std::make_unique<Poignee>(flux, journal);
    if (!**poignee)
        refus(journal);
    const Description d = decrire(**poignee);
    verifier(**poignee, d, longueurFichier);
    const bool tourne = d.orientation >= ORIENTATION_LEFTTOP;
    info.largeur = int(tourne ? d.hauteur : d.largeur);
    info.hauteur = int(tourne ? d.largeur : d.hauteur);
    info.bitsParPixel = d.bits * d.echantillons;
    return d;
}

// ---- the RGBA interface -----------------------------------------------------------------------------

struct FinRgba {
    void operator()(TIFFRGBAImage* i) const { TIFFRGBAImageEnd(i); }
};

// Every other kind, strip by strip (a tile row by tile row, then tile by tile where a row fails),
// as stored: libtiff's own flips are turned off and the orientation applied afterwards.
QImage lireRgba(TIFF* t, const Description& d, Manques& manques)
{
    char message[1024] = {};
    TIFFRGBAImage img{};
    if (!TIFFRGBAImageOK(t, message) || !TIFFRGBAImageBegin(&img, t, 1, message)) {
        echec(err::FormatNonPris, QStringLiteral("TIFF de %1 bits par échantillon, %2 échantillons par pixel, interprétation "
                                                 "photométrique %3, format d'échantillon %4 : non pris en charge")
                                      .arg(d.bits).arg(d.echantillons).arg(d.photometrie).arg(d.format));
    }
    std::unique_ptr<TIFFRGBAImage, FinRgba> fin(&img);
    img.req_orientation = ORIENTATION_TOPLEFT;
    img.orientation = ORIENTATION_TOPLEFT;
    const int largeur = int(d.largeur), hauteur = int(d.hauteur);
    // Bytes R, G, B, A: the interface's packing of its 32-bit values on this machine.
    QImage image = nouvelleImage(largeur, hauteur, QImage::Format_RGBA8888_Premultiplied);
    auto* raster = reinterpret_cast<uint32_t*>(image.bits());
    auto bande = [&](int y0, int x0, int l, int h, uint32_t* cible) {
        img.row_offset = y0;
        img.col_offset = x0;
        return TIFFRGBAImageGet(&img, cible, quint32(l), quint32(h)) != 0;
    };
    const int pas = d.tuiles ? int(d.hauteurTuile) : int(d.lignesBande);
    std::vector<uint32_t> tuile;
    for (int y0 = 0; y0 < hauteur; y0 += pas) {
        const int h = std::min(pas, hauteur - y0);
        if (bande(y0, 0, largeur, h, raster + qsizetype(y0) * largeur))
            continue;
        if (!d.tuiles) {
            manques.ajouter(QRect(0, y0, largeur, h));
            continue;
        }
        const int lt = int(d.largeurTuile);
        tuile.resize(size_t(lt) * size_t(h));
        for (int x0 = 0; x0 < largeur; x0 += lt) {
            const int l = std::min(lt, largeur - x0);
            if (!bande(y0, x0, l, h, tuile.data())) {
                manques.ajouter(QRect(x0, y0, l, h));
                continue;
            }
            for (int y = 0; y < h; ++y)
                std::memcpy(raster + qsizetype(y0 + y) * largeur + x0, tuile.data() + qsizetype(y) * l, size_t(l) * 4);
        }
    }
    const bool alpha = img.alpha != 0;
    // R and B exchanged in place: the layer's ARGB32 / RGB32 form (transparency divided out
    // here too, so that the picture is never held twice).
    enParallele(hauteur, 64, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint32_t* px = raster + qsizetype(y) * largeur;
            for (int x = 0; x < largeur; ++x) {
                const uint32_t v = px[x];
                const QRgb p = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
                px[x] = alpha ? qUnpremultiply(p) : p | 0xFF000000u;
            }
        }
    });
    if (!alpha) {
        image.reinterpretAsFormat(QImage::Format_RGB32);
        // A grey picture of fewer than 8 bits, or with a grey palette, is given as grey.
        quint16 *r = nullptr, *g = nullptr, *b = nullptr;
        bool gris = d.photometrie == PHOTOMETRIC_MINISBLACK || d.photometrie == PHOTOMETRIC_MINISWHITE;
        if (d.photometrie == PHOTOMETRIC_PALETTE && d.bits <= 16 && TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) {
            gris = true;
            for (int i = 0; i < (1 << d.bits) && gris; ++i)
                gris = r[i] == g[i] && g[i] == b[i];
        }
        return gris && manques.zones.empty() ? enGris(image) : image;
    }
    image.reinterpretAsFormat(QImage::Format_ARGB32);
    return image;
}

// ---- orientation ------------------------------------------------------------------------------------

template <typename P>
void orienterPixels(const QImage& source, QImage& sortie, int orientation)
{
    const int l = source.width(), h = source.height();
    const int ls = sortie.width();
    const uchar* base = source.constBits();
    const qsizetype pas = source.bytesPerLine();
    auto in = [&](int x, int y) { return reinterpret_cast<const P*>(base + y * pas)[x]; };
    const Lignes s = lignes(sortie);
    enParallele(sortie.height(), 32, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            P* o = reinterpret_cast<P*>(s(y));
            for (int x = 0; x < ls; ++x) {
                switch (orientation) {
                case ORIENTATION_TOPRIGHT: o[x] = in(l - 1 - x, y); break;
                case ORIENTATION_BOTRIGHT: o[x] = in(l - 1 - x, h - 1 - y); break;
                case ORIENTATION_BOTLEFT: o[x] = in(x, h - 1 - y); break;
                case ORIENTATION_LEFTTOP: o[x] = in(y, x); break;
                case ORIENTATION_RIGHTTOP: o[x] = in(y, h - 1 - x); break;
                case ORIENTATION_RIGHTBOT: o[x] = in(l - 1 - y, h - 1 - x); break;
                default: o[x] = in(l - 1 - y, x); break;  // left, bottom
                }
            }
        }
    });
}

// The picture as it is to be seen: rows and columns as the Orientation tag says.
QImage orienter(const QImage& source, int orientation)
{
    if (orientation == ORIENTATION_TOPLEFT)
        return source;
    const bool tourne = orientation >= ORIENTATION_LEFTTOP;
    QImage sortie = nouvelleImage(tourne ? source.height() : source.width(), tourne ? source.width() : source.height(), source.format());
    if (source.depth() == 8)
        orienterPixels<uchar>(source, sortie, orientation);
    else
        orienterPixels<QRgb>(source, sortie, orientation);
    return sortie;
}

Flux fluxMemoire(const QByteArray& donnees) { return Flux{donnees.constData(), donnees.size(), nullptr, 0}; }

// Hands the whole pages inside [debut, debut + n) back to the system: their contents are no
// longer needed (they read as zeros when next touched).
void rendrePages(const uchar* debut, qsizetype n)
{
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr a = (quintptr(debut) + page - 1) / page * page, b = (quintptr(debut) + quintptr(n)) / page * page;
    if (b > a)
        madvise(reinterpret_cast<void*>(a), size_t(b - a), MADV_DONTNEED);
}

}  // namespace

}  // namespace tiff

using namespace tiff;

void enteteTiff(const QByteArray& donnees, InfoFichier& info)
{
    Journal journal;
    std::unique_ptr<Poignee> p;
    ouvrirEtVerifier(fluxMemoire(donnees), donnees.size(), info, journal, p);
}

void enteteTiffAppareil(QIODevice* appareil, InfoFichier& info)
{
    Journal journal;
    std::unique_ptr<Poignee> p;
    ouvrirEtVerifier(Flux{nullptr, 0, appareil, 0}, appareil->size(), info, journal, p);
}

QImage lireTiff(const QByteArray& donnees)
{
    Journal journal;
    std::unique_ptr<Poignee> p;
    InfoFichier info;
    const Flux flux = fluxMemoire(donnees);
    const Description d = ouvrirEtVerifier(flux, donnees.size(), info, journal, p);
    if (d.compression == COMPRESSION_JPEG)
        verifierPassesJpeg(**p, d, donnees);
    Manques manques;
    QImage image;
    if (d.couleurs) {
        const bool gris = d.couleurs == 1 && !d.alpha && (!d.palette || d.paletteGrise);
        image = nouvelleImage(int(d.largeur), int(d.hauteur),
                              gris ? QImage::Format_Grayscale8 : (d.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32));
        p.reset();
        lireEchantillons(flux, d, image, manques, journal);
    } else {
        image = lireRgba(**p, d, manques);
    }
    if (!manques.zones.empty()) {
        qint64 perdus = 0;
        for (const QRect& r : manques.zones)
            perdus += qint64(r.width()) * r.height();
        if (perdus >= qint64(d.largeur) * d.hauteur)
            refus(journal, d.compression);
        // What the file does not give is fully transparent (grey turned into ARGB32 in memory
        // from the pictures' reserve, on every core: a fax page is a large picture). The grey
        // rows' memory is handed back to the system as they are turned, so that the picture is
        // not held twice.
        if (image.format() == QImage::Format_Grayscale8) {
            QImage argb = nouvelleImage(image.width(), image.height(), QImage::Format_ARGB32);
            const Lignes sortie = lignes(argb);
            const int largeur = image.width();
            const qsizetype pas = image.bytesPerLine();
            enParallele(image.height(), 64, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const uchar* g = image.constScanLine(y);
                    auto* px = reinterpret_cast<QRgb*>(sortie(y));
                    for (int x = 0; x < largeur; ++x)
                        px[x] = 0xFF000000u | quint32(g[x]) * 0x010101u;
                }
                rendrePages(image.constScanLine(y0), pas * (y1 - y0));
            });
            image = argb;
        } else if (image.format() == QImage::Format_RGB32) {
            image.reinterpretAsFormat(QImage::Format_ARGB32);
        }
        const Lignes sortie = lignes(image);
        for (const QRect& r : manques.zones)
            enParallele(r.height(), 64, [&](int y0, int y1) {
                for (int y = r.top() + y0; y < r.top() + y1; ++y)
                    std::memset(sortie(y) + qsizetype(r.left()) * 4, 0, size_t(r.width()) * 4);
            });
    }
    return orienter(image, d.orientation);
}

}  // namespace kal::image::interne
