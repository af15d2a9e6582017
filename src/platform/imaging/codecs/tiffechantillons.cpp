// The TIFF samples read here, in any layout (one plane or one per sample, strips or tiles) and any
// integer depth, scaled to 8 bits on the pool's threads: strips and tiles decoded several at a time,
// each thread through handles of its own; uncompressed strips read where they lie in the file's
// bytes; a strip the file does not hold whole read as far as its rows go (a fax strip as far as
// its data decides the pixels, within a row).
#include "platform/imaging/codecs/tiffinterne.h"
#include "platform/imaging/pixels.h"
#include "platform/imaging/pixelsinternes.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>

namespace kal::image::interne::tiff {

namespace {

// ---- samples read here ----------------------------------------------------------------------------

// Sample i of a row as libtiff gives it: 8, 16 and 32 bits in the machine's order, 24 bits too
// (libtiff swaps them), other depths packed from the most significant bit.
inline quint32 echantillon(const uchar* ligne, qint64 i, int bits)
{
    switch (bits) {
    case 8: return ligne[i];
    case 16: { quint16 v; std::memcpy(&v, ligne + 2 * i, 2); return v; }
    case 32: { quint32 v; std::memcpy(&v, ligne + 4 * i, 4); return v; }
    case 24: {
        const uchar* p = ligne + 3 * i;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16);
#else
        return (quint32(p[0]) << 16) | (quint32(p[1]) << 8) | quint32(p[2]);
#endif
    }
    default: {
        const quint64 bit = quint64(i) * bits;
        const uchar* p = ligne + bit / 8;
        const int decalage = int(bit % 8);
        quint64 v = 0;
        for (int k = 0; k < (decalage + bits + 7) / 8; ++k)
            v = (v << 8) | p[k];
        return quint32((v >> ((8 - (decalage + bits) % 8) % 8)) & ((quint64(1) << bits) - 1));
    }
    }
}

// How the samples become pixels: the scale of the depth, and the tables of the common cases.
struct Lecture {
    const Description& d;
    EchelleCanal echelle;  // n-bit samples to 8 bits
    int plansLus;          // separate planes read (colours and alpha), or 1
    bool sortieGrise;      // Grayscale8 out
    // Grey of 1, 2 or 4 bits: the grey levels of each byte's pixels, 8 / bits of them a byte
    // (white-is-zero already turned).
    std::vector<uchar> octetGris;
    Lecture(const Description& desc, bool gris)
        : d(desc), echelle(desc.bits), plansLus(desc.plans == PLANARCONFIG_SEPARATE ? desc.couleurs + (desc.alpha ? 1 : 0) : 1),
          sortieGrise(gris)
    {
        if (d.bits >= 8 || d.palette)
            return;
        const int parOctet = 8 / d.bits;
        const quint32 max = echelle.maximum();
        octetGris.resize(size_t(256 * parOctet));
        for (int o = 0; o < 256; ++o)
            for (int k = 0; k < parOctet; ++k) {
                const quint32 v = quint32(o >> (8 - d.bits * (k + 1))) & max;
                octetGris[size_t(o * parOctet + k)] = echelle(d.photometrie == PHOTOMETRIC_MINISWHITE ? max - v : v);
            }
    }
};

// Grey of 1, 2 or 4 bits to Grayscale8: n pixels from the start of a row, a table entry a byte.
template <int Bits>
void developperGris(const Lecture& l, const uchar* ligne, int n, uchar* sortie)
{
    constexpr int parOctet = 8 / Bits;
    const uchar* table = l.octetGris.data();
    const int entiers = n / parOctet;
    for (int i = 0; i < entiers; ++i)
        std::memcpy(sortie + i * parOctet, table + ligne[i] * parOctet, parOctet);
    if (n > entiers * parOctet)
        std::memcpy(sortie + entiers * parOctet, table + ligne[entiers] * parOctet, size_t(n - entiers * parOctet));
}

// n pixels from the rows of samples of each plane (from pixel x0 of those rows) into `sortie`.
void convertir(const Lecture& l, const uchar* const* plans, int x0, int n, uchar* sortie)
{
    const Description& d = l.d;
    const bool separe = d.plans == PLANARCONFIG_SEPARATE;
    const int pas = separe ? 1 : d.echantillons;
    const quint32 max = l.echelle.maximum();
    const bool blanc = d.photometrie == PHOTOMETRIC_MINISWHITE;
    if (d.palette) {  // indexes turned into the palette's colours (or greys)
        const QRgb* couleurs = d.couleursPalette.data();
        auto indice = [&](int x) { return d.bits == 8 ? plans[0][x0 + x] : echantillon(plans[0], x0 + x, d.bits); };
        if (l.sortieGrise) {
            for (int x = 0; x < n; ++x)
                sortie[x] = uchar(qRed(couleurs[indice(x)]));
            return;
        }
        auto* px = reinterpret_cast<QRgb*>(sortie);
        for (int x = 0; x < n; ++x)
            px[x] = couleurs[indice(x)];
        return;
    }
    // The common forms first, each a plain loop: packed grey, grey and RGB of 8 or 16 bits in one
    // plane without transparency.
    if (d.bits < 8) {  // x0 is 0: rows of strips and tiles start at a byte
        switch (d.bits) {
        case 1: developperGris<1>(l, plans[0], n, sortie); return;
        case 2: developperGris<2>(l, plans[0], n, sortie); return;
        default: developperGris<4>(l, plans[0], n, sortie); return;
        }
    }
    if (!separe && !d.alpha && (d.bits == 8 || d.bits == 16) && (d.couleurs == 1 || d.couleurs == 3)) {
        auto canal = [&](qint64 i) -> uchar {
            if (d.bits == 8)
                return plans[0][i];
            quint16 v;
            std::memcpy(&v, plans[0] + 2 * i, 2);
            return l.echelle(v);
        };
        if (l.sortieGrise) {
            for (int x = 0; x < n; ++x) {
                const uchar v = canal(qint64(x0 + x) * pas);
                sortie[x] = blanc ? uchar(255 - v) : v;
            }
            return;
        }
        auto* px = reinterpret_cast<QRgb*>(sortie);  // RGB: grey without transparency is Grayscale8
        for (int x = 0; x < n; ++x) {
            const qint64 i = qint64(x0 + x) * pas;
            px[x] = 0xFF000000u | (quint32(canal(i)) << 16) | (quint32(canal(i + 1)) << 8) | canal(i + 2);
        }
        return;
    }
    auto ech = [&](int c, int x) -> quint32 {
        return separe ? echantillon(plans[c], x0 + x, d.bits) : echantillon(plans[0], qint64(x0 + x) * pas + c, d.bits);
    };
    if (l.sortieGrise) {
        for (int x = 0; x < n; ++x) {
            const quint32 v = ech(0, x);
            sortie[x] = l.echelle(blanc ? max - v : v);
        }
        return;
    }
    auto* px = reinterpret_cast<QRgb*>(sortie);
    const bool alpha = d.alpha != 0;
    const bool associe = d.alpha == EXTRASAMPLE_ASSOCALPHA;
    for (int x = 0; x < n; ++x) {
        quint32 a = alpha ? ech(d.couleurs, x) : max;
        // Associated alpha: the colours were multiplied by it.
        auto couleur = [&](quint32 v) -> uchar {
            if (associe)
                v = a ? quint32(std::min<quint64>(max, (quint64(v) * max + a / 2) / a)) : 0;
            return l.echelle(v);
        };
        int r, g, b;
        if (d.couleurs == 1) {
            quint32 v = ech(0, x);
            r = g = b = couleur(blanc ? max - v : v);
        } else if (d.couleurs == 3) {
            r = couleur(ech(0, x));
            g = couleur(ech(1, x));
            b = couleur(ech(2, x));
        } else {  // CMYK turned to RGB as the RGBA interface turns its 8-bit inks
            const int k = 255 - l.echelle(ech(3, x));
            r = k * (255 - l.echelle(ech(0, x))) / 255;
            g = k * (255 - l.echelle(ech(1, x))) / 255;
            b = k * (255 - l.echelle(ech(2, x))) / 255;
        }
        px[x] = qRgba(r, g, b, alpha ? l.echelle(a) : 255);
    }
}

// The rows of one strip of one plane: where they lie, how many the file gives whole, and the
// pixels it gives of the next one (a fax strip cut inside a row).
struct Rangs {
    const uchar* octets = nullptr;
    int lignes = 0;
    int pixels = 0;
};

// Whether two rows of `bits` bits hold the same pixels (the bits after the last pixel, which a
// decoder may leave as they were, left out).
bool memesPixels(const uchar* a, const uchar* b, qint64 bits)
{
    const size_t entiers = size_t(bits / 8);
    const int reste = int(bits % 8);
    return std::memcmp(a, b, entiers) == 0 && (reste == 0 || ((a[entiers] ^ b[entiers]) & uchar(0xFF << (8 - reste))) == 0);
}

// Whether a decode into `tampon` (of `taille` bytes, rows of `ligne` bytes holding `bits` bits)
// left its last row as the mark put there before: a decoder that meets the end of its data
// early may stop there without failing (libtiff's Group 4 decoder does, leaving the rest of the
// buffer as it was).
// A row that is the mark itself is told apart by a second decode with another mark.
constexpr uchar marque = 0x5A, autreMarque = 0xFF - marque;
void marquer(uchar* tampon, tmsize_t taille, tmsize_t ligne, uchar m = marque)
{
    if (ligne > 0 && taille >= ligne)
        std::memset(tampon + taille - ligne, m, size_t(ligne));
}
bool marqueRestee(const uchar* tampon, tmsize_t taille, tmsize_t ligne, qint64 bits, uchar m = marque)
{
    if (ligne <= 0 || taille < ligne || bits > qint64(ligne) * 8)
        return false;
    std::vector<uchar> marques(size_t(ligne), m);
    return memesPixels(tampon + taille - ligne, marques.data(), bits);
}

// The fill of libtiff's fax decoder for the decodes that only tell where the data stops deciding
// the pixels: the runs of each row brought within it as libtiff's own fill brings them (they are
// the next row's reference, so that the decode goes as it goes with libtiff's fill), and the
// row drawn (black bits on rows cleared before) only from the row this thread's `rangsDessines`
// names on: the rows before it are not looked at.
struct RangsDessines {
    const uchar* debut = nullptr;  // the decode's first row; nullptr: nothing drawn
    tmsize_t ligne = 0;
    qint64 premiere = 0;
};
thread_local RangsDessines rangsDessines;
void dessinerFin(unsigned char* rangee, uint32_t* runs, uint32_t* fin, uint32_t largeur)
{
    const RangsDessines& r = rangsDessines;
    const bool dessiner = r.debut && rangee >= r.debut + r.premiere * r.ligne;
    if ((fin - runs) & 1)
        *fin++ = 0;
    uint32_t x = 0;
    for (bool noir = false; runs < fin; ++runs, noir = !noir) {
        if (x + *runs > largeur || *runs > largeur)
            *runs = largeur - x;
        if (dessiner && noir)
            for (uint32_t k = x; k < x + *runs; ++k)
                rangee[k / 8] |= uchar(0x80 >> (k % 8));
        x += *runs;
    }
}

// What every handle reading samples asks of libtiff before its sizes are read: YCbCr coded in
// JPEG given as RGB.
void preparer(TIFF* t, const Description& d)
{
    if (d.jpegRgb)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
}

// One plane's strips read through a handle of its own: uncompressed ones straight from the
// file's bytes where they are as libtiff would give them (first bit first, the machine's byte
// order), the others decoded by libtiff. A strip that libtiff cannot give whole (the file cut
// inside it, or its data damaged) gives its first rows, as many as its bytes decode: those a
// decode that stops early without failing writes alike whatever the buffer held (less the last,
// in which the data ended and which the decoder completes), or else the largest count libtiff
// decodes from them without failing, found by halves. Not for JPEG, whose decoder makes up the
// rows after the end of its data. A Deflate strip gives the rows zlib decodes whole from its
// bytes (lireDeflate); a fax strip cut short is read as far as its data decides the pixels,
// within its last row too (lireFaxCoupe).
class LecteurBandes {
public:
    LecteurBandes(const Flux& flux, const Description& d, Journal& journal, bool seule)
        : flux_(flux), journal_(journal), poignee_(flux, journal, &arret_), largeur_(d.largeur), seule_(seule)
    {
        if (!*poignee_)
            refus(journal);
        TIFF* t = *poignee_;
        preparer(t, d);
        octetsLigne_ = TIFFScanlineSize(t);
        bitsLigne_ = qint64(d.largeur) * d.bits * (d.plans == PLANARCONFIG_SEPARATE ? 1 : d.echantillons);
        quint16 ordre = FILLORDER_MSB2LSB;
        TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &ordre);
        direct_ = d.compression == COMPRESSION_NONE && ordre == FILLORDER_MSB2LSB && (d.bits <= 8 || !TIFFIsByteSwapped(t));
        partiel_ = d.compression != COMPRESSION_JPEG && d.compression != COMPRESSION_OJPEG;
        fax_ = telecopie(d.compression);
        deflate_ = d.compression == COMPRESSION_ADOBE_DEFLATE || d.compression == COMPRESSION_DEFLATE;
    }

    // Strip s, of n rows; a strip that does not give them all is noted in the journal.
    Rangs lire(quint32 s, int n)
    {
        poignee_.ecoute.erreur.clear();
        const Rangs r = lireBande(s, n);
        if (r.lignes < n)
            noterEchecPiece(journal_, poignee_, s);
        return r;
    }

private:
    Rangs lireBande(quint32 s, int n)
    {
        TIFF* t = *poignee_;
        const quint64 o = TIFFGetStrileOffset(t, s), c = TIFFGetStrileByteCount(t, s);
        const quint64 taille = quint64(flux_.taille);
        if (octetsLigne_ <= 0)
            return {};
        if (direct_) {
            if (o >= taille)
                return {};
            const quint64 dispo = std::min(c, taille - o);
            return {reinterpret_cast<const uchar*>(flux_.octets) + o, int(std::min<quint64>(quint64(n), dispo / quint64(octetsLigne_)))};
        }
        const tmsize_t voulu = octetsLigne_ * n;
        if (tampon_.size() < size_t(voulu))
            tampon_.resize(size_t(voulu));
        uchar* tampon = tampon_.data();
        if (fax_ && o < taille && c > taille - o)
            return lireFaxCoupe(s, n, o, taille - o);
        auto entiere = [&](uchar m) {
            marquer(tampon, voulu, octetsLigne_, m);
            return TIFFReadEncodedStrip(t, s, tampon, voulu) == voulu && !marqueRestee(tampon, voulu, octetsLigne_, bitsLigne_, m);
        };
        if (entiere(marque) || (marqueRestee(tampon, voulu, octetsLigne_, bitsLigne_) && entiere(autreMarque)))
            return {tampon, n};
        if (!partiel_ || o >= taille || c == 0)
            return {};
        if (deflate_)
            return lireDeflate(s, n, o, std::min(c, taille - o));
        // libtiff turns the bits of the bytes it is given in place and back: a copy of them.
        brut_.assign(flux_.octets + o, flux_.octets + o + std::min(c, taille - o));
        auto decode = [&](int k, uchar fond) {
            std::memset(tampon, fond, size_t(octetsLigne_ * k));
            return TIFFReadFromUserBuffer(t, s, brut_.data(), tmsize_t(brut_.size()), tampon, octetsLigne_ * k) != 0;
        };
        if (decode(n, 0x00)) {
            autre_.assign(tampon, tampon + voulu);
            if (decode(n, 0xFF)) {
                int lues = 0;
                while (lues < n && memesPixels(tampon + lues * octetsLigne_, autre_.data() + lues * octetsLigne_, bitsLigne_))
                    ++lues;
                // The row the data ended in is completed by the decoder: left out.
                return {tampon, lues < n ? std::max(0, lues - 1) : n};
            }
        }
        int bon = 0, mauvais = n;
        while (mauvais - bon > 1) {
            const int k = bon + (mauvais - bon) / 2;
            (decode(k, 0) ? bon : mauvais) = k;
        }
        if (bon > 0 && !decode(bon, 0))
            bon = 0;
        return {tampon, bon};
    }

    // Strip s in Deflate that libtiff could not give whole (cut short or damaged), of which the
    // file holds `dispo` bytes: zlib, given them, says how many bytes of rows they decide (those
    // it gives before its input runs out or its data goes wrong are exact; libdeflate, which
    // libtiff otherwise uses for a whole strip, takes missing bytes as zeros). Those rows are
    // then decoded by libtiff through zlib, its predictor undoing each row on its own: the rows
    // given whole, the one the data ends in left out.
    Rangs lireDeflate(quint32 s, int n, quint64 o, quint64 dispo)
    {
        TIFF* t = *poignee_;
        uchar* tampon = tampon_.data();
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return {};
        z.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(flux_.octets + o));
        z.avail_in = uInt(std::min<quint64>(dispo, UINT_MAX));
        z.next_out = tampon;
        z.avail_out = uInt(std::min<quint64>(quint64(octetsLigne_) * quint64(n), UINT_MAX));
        int r = Z_OK;
        while (r == Z_OK && z.avail_out > 0 && z.avail_in > 0)
            r = inflate(&z, Z_SYNC_FLUSH);
        const quint64 sortis = z.total_out, lus = z.total_in;
        inflateEnd(&z);
        const int lignes = int(std::min<quint64>(quint64(n), sortis / quint64(octetsLigne_)));
        if (lignes == 0)
            return {};
        // libtiff turns the bits of the bytes it is given in place and back: a copy of them.
        brut_.assign(flux_.octets + o, flux_.octets + o + std::min(dispo, lus));
        int sousCodec = DEFLATE_SUBCODEC_ZLIB;
        TIFFGetField(t, TIFFTAG_DEFLATE_SUBCODEC, &sousCodec);
        TIFFSetField(t, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB);
        const bool lu = TIFFReadFromUserBuffer(t, s, brut_.data(), tmsize_t(brut_.size()), tampon, octetsLigne_ * lignes) != 0;
        TIFFSetField(t, TIFFTAG_DEFLATE_SUBCODEC, sousCodec);
        return {tampon, lu ? lignes : 0};
    }

    // Strip s of a fax, of n rows, of which the file holds the first `dispo` bytes. When its data
    // runs out, libtiff's decoder completes the row it was in (and may go on with rows of its
    // own), and completes a code the last bits begin with zero bits, which may make a code the
    // file does not hold: such codes can even finish the strip's last row without a word, so that
    // this decode alone says nothing of where the data ended. Whether it ended inside the strip
    // is told by a second decode without the last 2 bytes (more than the longest code): when
    // both give every row alike without stopping, the rows were all decided before those bytes
    // and the strip is taken whole. Otherwise the strip is decoded several more times:
    // - cut after each of its last 13 bits (the longest code, so that one of these cuts falls
    //   where the last whole code ends), the bits after the cut zero: from a cut where a code
    //   ends, the zero bits only end the row (an end-of-line code or a code no table holds), and
    //   the decoder says where, at the pixel the data reached; from any other cut it says so at
    //   least as far as the codes whole before the cut reach;
    // - with all the bytes there are followed by bits of other kinds (ones, alternating bits),
    //   which make other codes of the last bits.
    // A pixel of the last row is kept only before every point where a cut decode stopped and
    // where every decode draws it alike: what the data decides whatever would have followed. The
    // rest of the strip is left out. It may fall a few codes short of the last whole one, when
    // cutting into those codes stops the decoder earlier. For a picture in one strip these
    // decodes run on the pool's threads; otherwise through this reader's own handle, whose
    // opening (the whole directory read again) would cost more than they do. A file whose cut
    // strips ask these decodes of more bytes than a few times its size (a real file has one
    // cut strip) is refused. A decode that fails or reports an error without saying where (the
    // decoder refusing the strip's form, or a first row of more runs than a row holds) decides
    // nothing. The fax decoder leaves the bytes it is given as they are
    // (it turns their bit order itself): the file's own are given where no bit is changed.
    Rangs lireFaxCoupe(quint32 s, int n, quint64 o, quint64 dispo)
    {
        TIFF* t = *poignee_;
        quint16 ordre = FILLORDER_MSB2LSB;
        TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &ordre);
        const quint64 bits = 8 * dispo, tout = quint64(n) * largeur_;
        auto* octets = const_cast<uchar*>(reinterpret_cast<const uchar*>(flux_.octets) + o);
        // The bytes of the strip up to the cut after bit b, the bits after it zero (in the file's
        // bit order), then `suite` bytes of `motif`.
        auto couper = [&](std::vector<uchar>& brut, quint64 b, uchar motif = 0, int suite = 0) {
            brut.assign(octets, octets + (b + 7) / 8);
            if (const int reste = int(b % 8))
                brut.back() &= ordre == FILLORDER_LSB2MSB ? uchar(0xFF >> (8 - reste)) : uchar(0xFF << (8 - reste));
            brut.insert(brut.end(), size_t(suite), motif);
        };
        auto arret = [&](const ArretFax& a) {
            // Rows all decoded before the end of the bits: they do not stop the strip.
            return a.vu ? std::min(quint64(a.ligne) * largeur_ + std::min<quint64>(a.x, largeur_), tout) : tout;
        };
        // The whole bytes there are, on this handle: the rows given, and the farthest stop.
        // A decode fails when libtiff says so or reports an error (its fax decoder, refusing a
        // strip at its first row, returns a value libtiff takes for success).
        Ecoute& ecoute = poignee_.ecoute;
        auto decoder = [&](TIFF* h, Ecoute& e, const uchar* donnees, quint64 taille, uchar* sortie, int lignes) {
            e.erreur.clear();
            return TIFFReadFromUserBuffer(h, s, const_cast<uchar*>(donnees), tmsize_t(taille), sortie, octetsLigne_ * lignes) != 0
                   && e.erreur.isEmpty();
        };
        arret_.oublier();
        const bool lu = decoder(t, ecoute, octets, dispo, tampon_.data(), n);
        if (!lu && !arret_.vu)
            return {};
        const quint64 premier = arret(arret_);
        arret_.oublier();
        const size_t ligne = size_t(octetsLigne_);
        if (premier == tout && dispo > 2) {
            autre_.resize(ligne * size_t(n));
            const bool sans = decoder(t, ecoute, octets, dispo - 2, autre_.data(), n);
            bool memes = sans && !arret_.vu;
            for (int y = 0; y < n && memes; ++y)
                memes = memesPixels(tampon_.data() + size_t(y) * ligne, autre_.data() + size_t(y) * ligne, qint64(largeur_));
            arret_.oublier();
            if (memes)
                return {tampon_.data(), n};
        }
        const int coupes = int(std::min<quint64>(13, bits));
        const uchar motifs[] = {0xFF, 0xAA, 0x55, 0xCC};
        constexpr int nMotifs = int(sizeof motifs), suite = 8;  // 8 bytes: more than a code, of any kind
        const int decodes = coupes - 1 + nMotifs;
        const quint64 depense = journal_.octetsFaxCoupes.fetch_add(quint64(decodes) * dispo) + quint64(decodes) * dispo;
        if (depense > quint64(decodes) * (4 * quint64(flux_.taille) + (1u << 16)))
            echec(err::FichierTropGrand, QStringLiteral("fichier TIFF qui demande trop de calcul pour être lu "
                                                        "(bandes de télécopie coupées qui reprennent les mêmes données)"));
        // The other decodes drawing only the row the first stop is in and the one before (into
        // rows cleared here; the rows before them are memory never touched), as many rows as
        // reach the first stop: a cut stopping beyond it changes nothing.
        const int derniere = int(std::min<quint64>(quint64(n) - 1, premier / largeur_));
        const int lignesUtiles = derniere + 1, dessinee = std::max(0, derniere - 1);
        const size_t dessin = size_t(lignesUtiles - dessinee) * ligne;
        std::vector<quint64> arrets(size_t(decodes), premier);
        std::vector<uchar> dessins(size_t(decodes) * dessin, 0);
        auto autres = [&](TIFF* h, ArretFax& a, Ecoute& e, int k0, int k1) {
            const std::unique_ptr<uchar[]> rangs(new uchar[ligne * size_t(lignesUtiles)]);
            std::vector<uchar> brut;
            for (int k = k0; k < k1; ++k) {
                if (k < coupes - 1)
                    couper(brut, bits - quint64(k + 1));
                else
                    couper(brut, bits, motifs[k - (coupes - 1)], suite);
                std::memset(rangs.get() + size_t(dessinee) * ligne, 0, dessin);
                rangsDessines = {rangs.get(), octetsLigne_, dessinee};
                a.oublier();
                const bool fait = decoder(h, e, brut.data(), brut.size(), rangs.get(), lignesUtiles);
                rangsDessines = {};
                if (k < coupes - 1)
                    arrets[size_t(k)] = !fait && !a.vu ? 0 : std::min(arret(a), premier);
                std::memcpy(dessins.data() + size_t(k) * dessin, rangs.get() + size_t(dessinee) * ligne, dessin);
            }
        };
        if (seule_) {
            enParallele(decodes, 1, [&](int k0, int k1) {
                ArretFax a;
                Poignee p(flux_, journal_, &a);
                if (!*p || !TIFFSetField(*p, TIFFTAG_FAXFILLFUNC, dessinerFin)) {
                    for (int k = k0; k < k1; ++k)
                        arrets[size_t(k)] = 0;  // nothing known: nothing kept
                    return;
                }
                autres(*p, a, p.ecoute, k0, k1);
            });
        } else {
            void (*remplir)(unsigned char*, uint32_t*, uint32_t*, uint32_t) = nullptr;
            TIFFGetField(t, TIFFTAG_FAXFILLFUNC, &remplir);
            TIFFSetField(t, TIFFTAG_FAXFILLFUNC, dessinerFin);
            autres(t, arret_, ecoute, 0, decodes);
            TIFFSetField(t, TIFFTAG_FAXFILLFUNC, remplir);
            arret_.oublier();
        }
        quint64 fin = *std::min_element(arrets.begin(), arrets.end());
        if (fin < quint64(dessinee) * largeur_) {
            fin -= fin % largeur_;  // a row not drawn by the other decodes: left out
        } else {
            // The rows drawn, up to the stop: every decode's pixels as the first decode's.
            for (int k = 0; k < decodes; ++k)
                for (quint64 px = quint64(dessinee) * largeur_; px < fin; ++px) {
                    const quint64 y = px / largeur_, x = px % largeur_;
                    const uchar masque = uchar(0x80 >> (x % 8));
                    const uchar* a = tampon_.data() + y * ligne + x / 8;
                    const uchar* b = dessins.data() + size_t(k) * dessin + (size_t(y) - size_t(dessinee)) * ligne + x / 8;
                    if ((*a ^ *b) & masque) {
                        fin = px;
                        break;
                    }
                }
        }
        return {tampon_.data(), int(fin / largeur_), int(fin % largeur_)};
    }

    const Flux& flux_;
    Journal& journal_;
    ArretFax arret_;
    Poignee poignee_;
    quint64 largeur_;
    tmsize_t octetsLigne_ = 0;
    qint64 bitsLigne_ = 0;
    bool direct_ = false, partiel_ = false, fax_ = false, deflate_ = false;
    bool seule_ = false;  // the picture's only strip: the extra fax decodes on the pool's threads
    std::vector<uchar> tampon_, brut_, autre_;
};

}  // namespace

// The picture's strips or tiles, read on the pool's threads, each chunk through handles of its
// own (one per plane, so that each plane is decoded straight through). A picture in one strip
// is decoded on one thread and its rows turned into pixels on all of them.
void lireEchantillons(const Flux& flux, const Description& d, QImage& image, Manques& manques, Journal& journal)
{
    const Lecture l(d, image.format() == QImage::Format_Grayscale8);
    const int octetsPixel = l.sortieGrise ? 1 : 4;
    const Lignes sortie = lignes(image);
    const int largeur = int(d.largeur), hauteur = int(d.hauteur);
    if (!d.tuiles) {
        const int rps = int(d.lignesBande);
        const int bandes = (hauteur + rps - 1) / rps;
        auto ouvrir = [&](std::vector<std::unique_ptr<LecteurBandes>>& p) {
            for (int c = 0; c < l.plansLus; ++c)
                p.push_back(std::make_unique<LecteurBandes>(flux, d, journal, bandes == 1));
        };
        // Strip b of every plane: the rows all planes give, turned into pixels (rows k0 to k1 of
        // the strip).
        std::vector<const uchar*> plansUne(size_t(l.plansLus));
        auto lireBande = [&](std::vector<std::unique_ptr<LecteurBandes>>& p, std::vector<const uchar*>& plans, int b) {
            const int y0 = b * rps, n = std::min(rps, hauteur - y0);
            int lues = n, pixels = 0;
            for (int c = 0; c < l.plansLus; ++c) {
                const Rangs r = p[size_t(c)]->lire(quint32(c * bandes + b), n);
                plans[size_t(c)] = r.octets;
                if (r.lignes < lues || (r.lignes == lues && r.pixels < pixels))
                    pixels = r.pixels;
                lues = std::min(lues, r.lignes);
            }
            if (l.plansLus > 1)
                pixels = 0;  // a part of a row only for faxes, in one plane
            if (lues < n)
                manques.ajouter(QRect(pixels, y0 + lues, largeur - pixels, 1));
            if (lues + 1 < n)
                manques.ajouter(QRect(0, y0 + lues + 1, largeur, n - lues - 1));
            // The row cut inside is turned into pixels too, its end then left out.
            return pixels > 0 ? lues + 1 : lues;
        };
        const qsizetype octetsLigne = qsizetype((qint64(largeur) * d.bits * (d.plans == PLANARCONFIG_SEPARATE ? 1 : d.echantillons) + 7) / 8);
        auto convertirLignes = [&](const std::vector<const uchar*>& plans, int y0, int k0, int k1) {
            std::vector<const uchar*> ligne(plans.size());
            for (int k = k0; k < k1; ++k) {
                for (size_t c = 0; c < plans.size(); ++c)
                    ligne[c] = plans[c] + k * octetsLigne;
                convertir(l, ligne.data(), 0, largeur, sortie(y0 + k));
            }
        };
        if (bandes == 1) {
            std::vector<std::unique_ptr<LecteurBandes>> p;
            ouvrir(p);
            const int lues = lireBande(p, plansUne, 0);
            enParallele(lues, 64, [&](int k0, int k1) { convertirLignes(plansUne, 0, k0, k1); });
            return;
        }
        // Chunks of about 64 rows at least: each opens its own handles.
        enParallele(bandes, std::max(1, 64 / rps), [&](int b0, int b1) {
            std::vector<std::unique_ptr<LecteurBandes>> p;
            ouvrir(p);
            std::vector<const uchar*> plans(size_t(l.plansLus));
            for (int b = b0; b < b1; ++b)
                convertirLignes(plans, b * rps, 0, lireBande(p, plans, b));
        });
        return;
    }
    auto ouvrirPlans = [&](std::vector<std::unique_ptr<Poignee>>& p) {
        for (int c = 0; c < l.plansLus; ++c) {
            p.push_back(std::make_unique<Poignee>(flux, journal));
            if (!*(*p.back()))
                refus(journal);
            preparer(**p.back(), d);
        }
    };
    const int lt = int(d.largeurTuile), ht = int(d.hauteurTuile);
    const int colonnes = (largeur + lt - 1) / lt, rangees = (hauteur + ht - 1) / ht;
    // The rows of tiles `prochaine` gives (-1: no more) through handles of their own, a tile of
    // each plane held at a time.
    auto lireRangees = [&](const std::function<int()>& prochaine) {
        std::vector<std::unique_ptr<Poignee>> p;
        ouvrirPlans(p);
        const tmsize_t taille = TIFFTileSize(**p[0]);
        const tmsize_t ligneTuile = TIFFTileRowSize(**p[0]);
        const qint64 bitsTuile = qint64(lt) * d.bits * (d.plans == PLANARCONFIG_SEPARATE ? 1 : d.echantillons);
        std::vector<std::vector<uchar>> tampons(size_t(l.plansLus), std::vector<uchar>(size_t(std::max<tmsize_t>(taille, 1))));
        std::vector<const uchar*> plans(size_t(l.plansLus));
        for (int r = prochaine(); r >= 0; r = prochaine())
            for (int c = 0; c < colonnes; ++c) {
                const int x0 = c * lt, y0 = r * ht;
                const int l0 = std::min(lt, largeur - x0), h0 = std::min(ht, hauteur - y0);
                bool lue = true;
                for (int k = 0; k < l.plansLus && lue; ++k) {
                    Poignee& poignee = *p[size_t(k)];
                    poignee.ecoute.erreur.clear();
                    uchar* tampon = tampons[size_t(k)].data();
                    marquer(tampon, taille, ligneTuile);
                    lue = TIFFReadTile(**p[size_t(k)], tampon, quint32(x0), quint32(y0), 0, quint16(k)) >= 0;
                    if (lue && marqueRestee(tampon, taille, ligneTuile, bitsTuile)) {  // stopped early, or a row as the mark
                        std::memset(tampon, autreMarque, size_t(taille));
                        lue = TIFFReadTile(**p[size_t(k)], tampon, quint32(x0), quint32(y0), 0, quint16(k)) >= 0
                              && marqueRestee(tampon, taille, ligneTuile, bitsTuile);
                    }
                    if (!lue)
                        noterEchecPiece(journal, poignee, TIFFComputeTile(*poignee, quint32(x0), quint32(y0), 0, quint16(k)));
                }
                if (!lue) {
                    manques.ajouter(QRect(x0, y0, l0, h0));
                    continue;
                }
                for (int y = 0; y < h0; ++y) {
                    for (int k = 0; k < l.plansLus; ++k)
                        plans[size_t(k)] = tampons[size_t(k)].data() + qsizetype(y) * ligneTuile;
                    convertir(l, plans.data(), 0, l0, sortie(y0 + y) + qsizetype(x0) * octetsPixel);
                }
            }
    };
    // Each thread holds a tile of each plane (and a decoder may hold as much again): large tiles
    // are decoded by as many threads at once as 128 MB of them allow, each taking the next row of
    // tiles in turn, so that the memory beside the picture stays bounded whatever the tiles' size.
    const int echantillonsPlan = d.plans == PLANARCONFIG_SEPARATE ? 1 : (d.jpegRgb ? 3 : d.echantillons);
    const double parFil = 2.0 * double((qint64(lt) * d.bits * echantillonsPlan + 7) / 8) * ht * l.plansLus;
    const int simultanes = int(std::clamp(double(128 << 20) / std::max(parFil, 1.0), 1.0, double(fils())));
    if (simultanes >= fils()) {
        enParallele(rangees, std::max(1, 64 / ht), [&](int r0, int r1) {
            int r = r0;
            lireRangees([&] { return r < r1 ? r++ : -1; });
        });
        return;
    }
    std::atomic<int> suivante{0};
    enParallele(simultanes, 1, [&](int f0, int f1) {
        for (int f = f0; f < f1; ++f)
            lireRangees([&] {
                const int r = suivante++;
                return r < rangees ? r : -1;
            });
    });
}

}  // namespace kal::image::interne::tiff

