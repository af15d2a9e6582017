// The layer's own compressed format (code 5, extension CMP): a JPEG 2000 file (JP2 boxes around
// the codestream) written and read with openjpeg. Quality: see docs/image-files.md.
#include "platform/base/erreursysteme.h"
#include "platform/imaging/codecs/interne.h"

#include <QLocale>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include <openjpeg.h>

namespace kal::image::interne {

namespace {

// ---- memory streams ---------------------------------------------------------------------------------

struct Lecture {
    const uchar* donnees;
    OPJ_SIZE_T taille;
    OPJ_SIZE_T pos;
};

OPJ_SIZE_T lireFlux(void* tampon, OPJ_SIZE_T n, void* u)
{
    auto* l = static_cast<Lecture*>(u);
    if (l->pos >= l->taille)
        return OPJ_SIZE_T(-1);
    const OPJ_SIZE_T k = std::min(n, l->taille - l->pos);
    std::memcpy(tampon, l->donnees + l->pos, k);
    l->pos += k;
    return k;
}

OPJ_OFF_T sauterLecture(OPJ_OFF_T n, void* u)
{
    auto* l = static_cast<Lecture*>(u);
    if (n < 0) {
        const OPJ_SIZE_T recul = std::min(OPJ_SIZE_T(-n), l->pos);
        l->pos -= recul;
        return -OPJ_OFF_T(recul);
    }
    const OPJ_SIZE_T avance = std::min(OPJ_SIZE_T(n), l->taille - std::min(l->pos, l->taille));
    l->pos += avance;
    return OPJ_OFF_T(avance);
}

OPJ_BOOL placerLecture(OPJ_OFF_T n, void* u)
{
    auto* l = static_cast<Lecture*>(u);
    if (n < 0 || OPJ_SIZE_T(n) > l->taille)
        return OPJ_FALSE;
    l->pos = OPJ_SIZE_T(n);
    return OPJ_TRUE;
}

struct Ecriture {
    QByteArray donnees;
    qsizetype pos = 0;
};

OPJ_SIZE_T ecrireFlux(void* tampon, OPJ_SIZE_T n, void* u)
{
    auto* e = static_cast<Ecriture*>(u);
    const qsizetype fin = e->pos + qsizetype(n);
    if (fin > e->donnees.size())
        e->donnees.resize(fin);
    std::memcpy(e->donnees.data() + e->pos, tampon, n);
    e->pos = fin;
    return n;
}

OPJ_OFF_T sauterEcriture(OPJ_OFF_T n, void* u)
{
    auto* e = static_cast<Ecriture*>(u);
    const qsizetype fin = e->pos + qsizetype(n);
    if (fin < 0)
        return -1;
    if (fin > e->donnees.size())
        e->donnees.resize(fin);
    e->pos = fin;
    return n;
}

OPJ_BOOL placerEcriture(OPJ_OFF_T n, void* u)
{
    auto* e = static_cast<Ecriture*>(u);
    if (n < 0)
        return OPJ_FALSE;
    if (qsizetype(n) > e->donnees.size())
        e->donnees.resize(qsizetype(n));
    e->pos = qsizetype(n);
    return OPJ_TRUE;
}

// ---- messages -----------------------------------------------------------------------------------------

struct Messages {
    QString erreur;
};

void messageErreur(const char* m, void* u)
{
    auto* s = static_cast<Messages*>(u);
    if (s->erreur.isEmpty())
        s->erreur = QString::fromLocal8Bit(m).trimmed();
}

void messageIgnore(const char*, void*) {}

// opj_codec_t and opj_stream_t are both void: each needs its own deleter type.
struct LiberationCodec {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct LiberationFlux {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct LiberationImage {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using Codec = std::unique_ptr<opj_codec_t, LiberationCodec>;
using Flux = std::unique_ptr<opj_stream_t, LiberationFlux>;
using ImageJ2k = std::unique_ptr<opj_image_t, LiberationImage>;

int filsDisponibles() { return std::max(1, QThread::idealThreadCount()); }

// ---- what the codestream asks of the decoder --------------------------------------------------------
// From the markers alone, before openjpeg sees them: the code-blocks and packets of every tile, as
// its main header and its tile-parts' own COD, COC and POC segments set them (a tile's segments
// before the main header's, a component's COC before a COD at the same level). openjpeg sets up
// every code-block and goes through every packet the file declares, data or not, once for each
// progression a POC segment gives: 4 x 4 code-blocks over 4096 x 4096 pixels (a million) take
// half a GB, and 65,535 layers in a thousand tiles a minute, from a few hundred bytes. Each packet
// takes a byte at least in a whole file (its header, a byte at the least), and code-blocks smaller
// than 8 x 8 are a curiosity.

struct Codage {
    int niveaux = 5, xcb = 6, ycb = 6;  // levels of the wavelet, code-block sides (powers of 2)
    quint8 ppx[33], ppy[33];            // precinct sides a resolution (powers of 2)
    Codage() { std::fill(ppx, ppx + 33, quint8(15)), std::fill(ppy, ppy + 33, quint8(15)); }
};

// SPcod or SPcoc at p (n bytes), `precincts`: the style says the sides follow.
bool lireCodage(const uchar* p, qsizetype n, bool precincts, Codage& c)
{
    if (n < 5 || p[0] > 32)
        return false;
    c.niveaux = p[0];
    c.xcb = std::clamp(p[1] + 2, 2, 10);
    c.ycb = std::clamp(p[2] + 2, 2, 10);
    for (int r = 0; r <= c.niveaux; ++r) {
        const quint8 v = precincts && 5 + r < n ? p[5 + r] : quint8(0xFF);
        c.ppx[r] = v == 0xFF ? 15 : quint8(v & 0x0F);
        c.ppy[r] = v == 0xFF ? 15 : quint8(v >> 4);
    }
    return true;
}

struct Travail {
    double blocs = 0, paquets = 0, octets = 0, echantillons = 0, pixelsTuileMoyen = 0;
    qint64 largeur = 0, hauteur = 0;
};

// What a header's segments set: its COD (`cod`: there is one; `codage`, `couches`: the layers),
// its COCs (a component's number and coding) and the progressions of its POCs.
struct EnTete {
    bool cod = false;
    Codage codage;
    int couches = 1;
    std::vector<std::pair<int, Codage>> cocs;
    int progressions = 0;
};
// The segments from p up to a marker that is none (SOT, SOD, EOC: returns where it is; -1 when a
// segment runs past the end or no marker follows).
qsizetype lireEnTete(const uchar* d, qsizetype n, qsizetype p, int composantes, EnTete& e)
{
    while (p + 4 <= n && d[p] == 0xFF) {
        const int m = d[p + 1];
        if (m == 0x90 || m == 0x93 || m == 0xD9)
            return p;
        const int l = lireU16be(d + p + 2);
        if (l < 2 || p + 2 + l > n)
            return -1;
        const uchar* s = d + p + 4;
        if (m == 0x52 && l >= 12) {  // COD: Scod, progression, layers, colour transform, SPcod
            e.cod = lireCodage(s + 5, l - 7, s[0] & 1, e.codage) || e.cod;
            e.couches = std::max(1, int(lireU16be(s + 2)));
        } else if (m == 0x53 && l >= 9) {  // COC: Ccoc (1 or 2 bytes), Scoc, SPcoc
            const int k = composantes < 257 ? 1 : 2;
            Codage c;
            if (lireCodage(s + k + 1, l - 3 - k, s[k] & 1, c))
                e.cocs.emplace_back(k == 1 ? s[0] : lireU16be(s), c);
        } else if (m == 0x5F) {  // POC: progressions of 7 bytes (9 with 2-byte component numbers)
            e.progressions += (l - 2) / (composantes < 257 ? 7 : 9);
        }
        p += 2 + l;
    }
    return -1;
}

// The codestream in `donnees` (a bare one, or the jp2c box of a JP2 file): its start and end.
std::pair<qsizetype, qsizetype> fluxCode(const QByteArray& donnees)
{
    const uchar* d = octets(donnees);
    const qsizetype n = donnees.size();
    if (n >= 2 && d[0] == 0xFF && d[1] == 0x4F)
        return {0, n};
    for (qsizetype p = 0; p + 8 <= n;) {
        qint64 l = lireU32be(d + p);
        qsizetype entete = 8;
        if (l == 1 && p + 16 <= n) {
            l = qint64((quint64(lireU32be(d + p + 8)) << 32) | lireU32be(d + p + 12));
            entete = 16;
        } else if (l == 0) {
            l = n - p;
        }
        if (l < entete)
            break;
        if (lireU32be(d + p + 4) == 0x6A703263)  // jp2c
            return {p + entete, qsizetype(std::min<qint64>(n, p + l))};
        if (l > n - p)
            break;
        p += qsizetype(l);
    }
    return {-1, -1};
}

// The code-blocks and packets of the whole picture (nothing counted when the markers cannot be
// walked: openjpeg refuses the file itself then).
Travail travailJp2(const QByteArray& donnees)
{
    Travail t;
    const auto [debut, fin] = fluxCode(donnees);
    if (debut < 0 || fin - debut < 46)
        return t;
    const uchar* d = octets(donnees) + debut;
    const qsizetype n = fin - debut;
    t.octets = double(n);
    if (d[2] != 0xFF || d[3] != 0x51)
        return t;
    const qint64 x1 = lireU32be(d + 8), y1 = lireU32be(d + 12), x0 = lireU32be(d + 16), y0 = lireU32be(d + 20);
    const qint64 tx = lireU32be(d + 24), ty = lireU32be(d + 28), tx0 = lireU32be(d + 32), ty0 = lireU32be(d + 36);
    const int composantes = lireU16be(d + 40);
    if (x1 <= x0 || y1 <= y0 || tx == 0 || ty == 0 || composantes < 1 || composantes > 4)
        return t;
    const qint64 colonnes = (x1 - tx0 + tx - 1) / tx, rangees = (y1 - ty0 + ty - 1) / ty;
    if (colonnes * rangees > (qint64(1) << 20))
        return t;
    EnTete principal;
    const qsizetype p = lireEnTete(d, n, 2 + 2 + lireU16be(d + 4), composantes, principal);
    // Each tile's own segments, from every start of tile-part (SOT, 10 bytes long) after the main
    // header, found by its marker rather than by the lengths the tile-parts give: coded data never
    // holds FF followed by a byte above 8F, so that none is missed whatever those lengths say.
    std::vector<std::unique_ptr<EnTete>> propres(size_t(colonnes * rangees));
    for (qsizetype q = std::max<qsizetype>(p, 0); q + 12 <= n; ++q) {
        const auto* ff = static_cast<const uchar*>(std::memchr(d + q, 0xFF, size_t(n - 12 - q)));
        if (!ff)
            break;
        q = ff - d;
        if (d[q + 1] != 0x90 || lireU16be(d + q + 2) != 10)
            continue;
        const int tuile = lireU16be(d + q + 4);
        if (tuile < qint64(propres.size())) {
            auto& e = propres[size_t(tuile)];
            if (!e)
                e = std::make_unique<EnTete>();
            lireEnTete(d, n, q + 12, composantes, *e);
        }
    }
    // A tile's codings a component, its layers and how many times its packets are gone through.
    auto codages = [&](const EnTete* propre, std::array<Codage, 4>& c, int& couches, int& parcours) {
        for (int k = 0; k < composantes; ++k)
            c[size_t(k)] = principal.codage;
        for (const auto& [k, cc] : principal.cocs)
            if (k < composantes)
                c[size_t(k)] = cc;
        couches = propre && propre->cod ? propre->couches : principal.couches;
        parcours = std::max(1, propre && propre->progressions ? propre->progressions : principal.progressions);
        if (!propre)
            return;
        if (propre->cod)
            for (int k = 0; k < composantes; ++k)
                c[size_t(k)] = propre->codage;
        for (const auto& [k, cc] : propre->cocs)
            if (k < composantes)
                c[size_t(k)] = cc;
    };
    // Cells of side 2^e over [a, b): how many it meets.
    auto cellules = [](qint64 a, qint64 b, int e) -> double {
        return b > a ? double(((b + (qint64(1) << e) - 1) >> e) - (a >> e)) : 0.0;
    };
    auto plafond = [](qint64 v, int e) { return (v + (qint64(1) << e) - 1) >> e; };
    std::array<Codage, 4> c;
    int couches = 1, parcours = 1;
    for (qint64 i = 0; i < colonnes * rangees; ++i) {
        codages(propres[size_t(i)].get(), c, couches, parcours);
        const qint64 ax = std::max(x0, tx0 + (i % colonnes) * tx), bx = std::min(x1, tx0 + (i % colonnes + 1) * tx);
        const qint64 ay = std::max(y0, ty0 + (i / colonnes) * ty), by = std::min(y1, ty0 + (i / colonnes + 1) * ty);
        for (int k = 0; k < composantes; ++k) {
            const Codage& g = c[size_t(k)];
            for (int r = 0; r <= g.niveaux; ++r) {
                const int e = g.niveaux - r;  // the resolution's scale
                const qint64 rx0 = plafond(ax, e), rx1 = plafond(bx, e), ry0 = plafond(ay, e), ry1 = plafond(by, e);
                t.paquets += double(parcours) * couches * cellules(rx0, rx1, g.ppx[r]) * cellules(ry0, ry1, g.ppy[r]);
                const int cx = std::min(g.xcb, r == 0 ? int(g.ppx[r]) : g.ppx[r] - 1);
                const int cy = std::min(g.ycb, r == 0 ? int(g.ppy[r]) : g.ppy[r] - 1);
                if (r == 0) {
                    t.blocs += cellules(rx0, rx1, std::max(cx, 0)) * cellules(ry0, ry1, std::max(cy, 0));
                    continue;
                }
                // The three bands of the level e + 1: high-pass across (x), down (y), or both.
                const int n1 = e + 1;
                const qint64 demi = qint64(1) << e;
                auto bande = [&](int hx, int hy) {
                    const qint64 bx0 = plafond(ax - hx * demi, n1), bx1 = plafond(bx - hx * demi, n1);
                    const qint64 by0 = plafond(ay - hy * demi, n1), by1 = plafond(by - hy * demi, n1);
                    return cellules(bx0, bx1, std::max(cx, 0)) * cellules(by0, by1, std::max(cy, 0));
                };
                t.blocs += bande(1, 0) + bande(0, 1) + bande(1, 1);
            }
        }
    }
    t.largeur = x1 - x0;
    t.hauteur = y1 - y0;
    t.echantillons = double(t.largeur) * double(t.hauteur) * composantes;
    t.pixelsTuileMoyen = double(t.largeur) * double(t.hauteur) / double(colonnes * rangees);
    return t;
}

}  // namespace

QImage lireJp2(const QByteArray& donnees)
{
    const bool boites = donnees.size() >= 12 && std::memcmp(donnees.constData(), "\0\0\0\x0CjP  ", 8) == 0;
    Codec codec(opj_create_decompress(boites ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    Messages messages;
    opj_set_error_handler(codec.get(), messageErreur, &messages);
    opj_set_warning_handler(codec.get(), messageIgnore, nullptr);
    opj_set_info_handler(codec.get(), messageIgnore, nullptr);
    opj_dparameters_t parametres;
    opj_set_default_decoder_parameters(&parametres);
    if (!opj_setup_decoder(codec.get(), &parametres))
        echec(err::FichierEndommage, QStringLiteral("JPEG 2000: décodeur indisponible"));
    opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);  // a truncated codestream is an error
    // What the markers ask, against the picture: beyond 262,144 code-blocks, one for every 64
    // samples (8 x 8 on average), and beyond a million packets, 8 for every byte of codestream.
    const Travail travail = travailJp2(donnees);
    auto tropDeCalcul = [&](const QString& quoi) {
        echec(err::FichierTropGrand, QStringLiteral("fichier JPEG 2000 qui demande trop de calcul pour être lu (%1 pour une image de %2 x %3 pixels)")
                                         .arg(quoi).arg(travail.largeur).arg(travail.hauteur));
    };
    const QLocale francais(QLocale::French, QLocale::France);
    if (travail.blocs > double(1 << 18) + travail.echantillons / 64)
        tropDeCalcul(QStringLiteral("%1 blocs de code").arg(francais.toString(qint64(travail.blocs))));
    if (travail.paquets > double(1 << 20) + 8 * travail.octets)
        tropDeCalcul(QStringLiteral("%1 paquets en %2 octets").arg(francais.toString(qint64(travail.paquets)), francais.toString(qint64(travail.octets))));
    // openjpeg's threads take the code-blocks one at a time and each tile in turn: they pay for
    // code-blocks of 512 samples or more on average that carry data, in tiles of 128 x 128 pixels
    // or more; over many small tiles or code-blocks, or code-blocks with hardly a byte each, their
    // hand-overs cost many times the decoding itself.
    const bool fils = travail.pixelsTuileMoyen >= 16384 && travail.echantillons >= 512 * travail.blocs && travail.octets >= 16 * travail.blocs;
    opj_codec_set_threads(codec.get(), fils ? filsDisponibles() : 0);

    Lecture lecture{reinterpret_cast<const uchar*>(donnees.constData()), OPJ_SIZE_T(donnees.size()), 0};
    Flux flux(opj_stream_create(1 << 16, OPJ_TRUE));
    opj_stream_set_user_data(flux.get(), &lecture, nullptr);
    opj_stream_set_user_data_length(flux.get(), OPJ_UINT64(donnees.size()));
    opj_stream_set_read_function(flux.get(), lireFlux);
    opj_stream_set_skip_function(flux.get(), sauterLecture);
    opj_stream_set_seek_function(flux.get(), placerLecture);

    // The decoder's English message turned into a French cause.
    auto endommage = [&](const QString& parDefaut) {
        const QString m = messages.erreur.toLower();
        QString cause = parDefaut;
        if (m.contains(QLatin1String("length")) || m.contains(QLatin1String("truncat")) || m.contains(QLatin1String("short"))
            || m.contains(QLatin1String("end of")) || m.contains(QLatin1String("not enough")))
            cause = QStringLiteral("flux JPEG 2000 coupé, ou aux longueurs incohérentes");
        else if (m.contains(QLatin1String("marker")))
            cause = QStringLiteral("marqueur JPEG 2000 absent ou inattendu");
        else if (m.contains(QLatin1String("memory")) || m.contains(QLatin1String("alloc")))
            cause = QStringLiteral("mémoire insuffisante pour décoder le JPEG 2000");
        echec(err::FichierEndommage, cause);
    };
    opj_image_t* brute = nullptr;
    if (!opj_read_header(flux.get(), codec.get(), &brute)) {
        opj_image_destroy(brute);
        endommage(QStringLiteral("en-tête JPEG 2000 endommagé"));
    }
    ImageJ2k image(brute);
    const qint64 l = qint64(image->x1) - image->x0, h = qint64(image->y1) - image->y0;
    verifierTaille(l, h);
    const int nc = int(image->numcomps);
    if (nc < 1 || nc > 4)
        echec(err::FormatNonPris, QStringLiteral("JPEG 2000 à %1 composantes").arg(nc));
    if (!opj_decode(codec.get(), flux.get(), image.get()) || !opj_end_decompress(codec.get(), flux.get()))
        endommage(QStringLiteral("données de l'image JPEG 2000 endommagées"));
    for (int c = 0; c < nc; ++c) {
        const opj_image_comp_t& k = image->comps[c];
        if (!k.data || qint64(k.w) != l || qint64(k.h) != h || k.prec < 1 || k.prec > 31)
            echec(err::FormatNonPris, QStringLiteral("JPEG 2000 à composantes sous-échantillonnées"));
    }
    // Samples of any precision are brought to 8 bits.
    auto valeur = [&](int c, qsizetype i) {
        const opj_image_comp_t& k = image->comps[c];
        qint64 v = k.data[i];
        if (k.sgnd)
            v += qint64(1) << (k.prec - 1);
        v = k.prec > 8 ? v >> (k.prec - 8) : v << (8 - k.prec);
        return int(std::clamp<qint64>(v, 0, 255));
    };
    const bool gris = nc <= 2;
    const bool alpha = nc == 2 || nc == 4;
    QImage sortie(int(l), int(h), gris && !alpha ? QImage::Format_Grayscale8 : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    if (sortie.isNull())
        echec(err::FichierTropGrand, QStringLiteral("mémoire insuffisante pour %1 x %2 pixels").arg(l).arg(h));
    for (int y = 0; y < int(h); ++y) {
        const qsizetype base = qsizetype(y) * l;
        if (gris && !alpha) {
            uchar* ligne = sortie.scanLine(y);
            for (int x = 0; x < int(l); ++x)
                ligne[x] = uchar(valeur(0, base + x));
            continue;
        }
        auto* ligne = reinterpret_cast<QRgb*>(sortie.scanLine(y));
        for (int x = 0; x < int(l); ++x) {
            const qsizetype i = base + x;
            const int r = valeur(0, i);
            const int v = gris ? r : valeur(1, i);
            const int b = gris ? r : valeur(2, i);
            ligne[x] = qRgba(r, v, b, alpha ? valeur(nc - 1, i) : 255);
        }
    }
    return formeLecture(sortie);
}

QByteArray ecrireJp2(const QImage& source, bool gris, int qualite)
{
    const QImage image = gris ? enGris(source) : formeOpaque(source);
    if (image.isNull())
        echec(err::EcritureImpossible, QStringLiteral("mémoire insuffisante"));
    const int l = image.width(), h = image.height(), nc = gris ? 1 : 3;
    opj_image_cmptparm_t parametresComp[3];
    std::memset(parametresComp, 0, sizeof parametresComp);
    for (int c = 0; c < nc; ++c) {
        parametresComp[c].dx = parametresComp[c].dy = 1;
        parametresComp[c].w = OPJ_UINT32(l);
        parametresComp[c].h = OPJ_UINT32(h);
        parametresComp[c].prec = 8;
        parametresComp[c].sgnd = 0;
    }
    ImageJ2k j2k(opj_image_create(OPJ_UINT32(nc), parametresComp, gris ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (!j2k)
        echec(err::EcritureImpossible, QStringLiteral("mémoire insuffisante"));
    j2k->x0 = j2k->y0 = 0;
    j2k->x1 = OPJ_UINT32(l);
    j2k->y1 = OPJ_UINT32(h);
    for (int y = 0; y < h; ++y) {
        const qsizetype base = qsizetype(y) * l;
        if (gris) {
            const uchar* ligne = image.constScanLine(y);
            for (int x = 0; x < l; ++x)
                j2k->comps[0].data[base + x] = ligne[x];
            continue;
        }
        const auto* ligne = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < l; ++x) {
            j2k->comps[0].data[base + x] = qRed(ligne[x]);
            j2k->comps[1].data[base + x] = qGreen(ligne[x]);
            j2k->comps[2].data[base + x] = qBlue(ligne[x]);
        }
    }

    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    p.tcp_mct = gris ? 0 : 1;
    if (qualite >= 100) {  // the finest factor stores the picture without loss
        p.irreversible = 0;
        p.tcp_rates[0] = 0;
        p.cp_disto_alloc = 1;
    } else {
        p.irreversible = 1;
        p.cp_fixed_quality = 1;
        p.tcp_distoratio[0] = float(22.0 + 0.2 * qualite);  // target PSNR in dB
    }
    // Each resolution level halves the picture; a small picture has fewer levels.
    while (p.numresolution > 1 && (1 << (p.numresolution - 1)) > std::min(l, h))
        --p.numresolution;

    Codec codec(opj_create_compress(OPJ_CODEC_JP2));
    Messages messages;
    opj_set_error_handler(codec.get(), messageErreur, &messages);
    opj_set_warning_handler(codec.get(), messageIgnore, nullptr);
    opj_set_info_handler(codec.get(), messageIgnore, nullptr);
    if (!opj_setup_encoder(codec.get(), &p, j2k.get()))
        echec(err::EcritureImpossible, avecDetail(QStringLiteral("JPEG 2000: l'image n'a pas pu être compressée"), messages.erreur));
    opj_codec_set_threads(codec.get(), filsDisponibles());
    Ecriture ecriture;
    Flux flux(opj_stream_create(1 << 16, OPJ_FALSE));
    opj_stream_set_user_data(flux.get(), &ecriture, nullptr);
    opj_stream_set_write_function(flux.get(), ecrireFlux);
    opj_stream_set_skip_function(flux.get(), sauterEcriture);
    opj_stream_set_seek_function(flux.get(), placerEcriture);
    if (!opj_start_compress(codec.get(), j2k.get(), flux.get()) || !opj_encode(codec.get(), flux.get())
        || !opj_end_compress(codec.get(), flux.get()))
        echec(err::EcritureImpossible, avecDetail(QStringLiteral("JPEG 2000: l'image n'a pas pu être compressée"), messages.erreur));
    flux.reset();  // flushes what the stream still holds
    return ecriture.donnees;
}

}  // namespace kal::image::interne
