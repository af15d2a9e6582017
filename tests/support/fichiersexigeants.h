#pragma once
// Small files that ask a reader for much work, built byte by byte (no encoder writes them): a grey
// progressive JPEG of many scans over blank blocks, a bare JPEG 2000 codestream of many empty
// tiles, placeable metafiles of many shapes, and a large 1-bit PCX page in a few run-length codes.
// Shared by the tests and bench_lecteurs, which times each against its plain twin.
#include <QByteArray>
#include <QPoint>
#include <initializer_list>
#include <vector>

#include <algorithm>
#include <cstring>

namespace kaltest {

namespace detail {

inline void u16(QByteArray& a, int v)
{
    a.append(char(v >> 8)).append(char(v & 0xFF));
}

inline void u32(QByteArray& a, quint32 v)
{
    u16(a, int(v >> 16));
    u16(a, int(v & 0xFFFF));
}

// Bits written from the most significant one; the last byte padded with ones, a 0xFF followed by 0.
struct Bits {
    QByteArray octets;
    quint32 tampon = 0;
    int n = 0;
    void mettre(quint32 v, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            tampon = (tampon << 1) | ((v >> i) & 1);
            if (++n == 8)
                vider();
        }
    }
    void vider()
    {
        octets.append(char(tampon));
        if (tampon == 0xFF)
            octets.append('\0');
        tampon = 0;
        n = 0;
    }
    QByteArray fin()
    {
        if (n)
            mettre(0xFF, 8 - n);
        return octets;
    }
};

}  // namespace detail

enum class GenrePasses {
    AcVides,   // every AC scan a first scan of nothing but end-of-band runs
    Affinages, // an AC first scan of one bit less, then refinements of that same bit, again and again
};

// A grey progressive JPEG of `largeur` x `hauteur`, every block blank: a DC scan, then `passesAc`
// scans of the AC coefficients 1 to `coefficients`. Huffman-coded, or arithmetic-coded with no
// coded byte at all (the decoder reads zeros where the data ends, without a word).
inline QByteArray jpegProgressif(int largeur, int hauteur, int passesAc, GenrePasses genre, bool arithmetique = false,
                                 int coefficients = 63)
{
    using namespace detail;
    QByteArray a("\xFF\xD8", 2);
    a.append("\xFF\xDB", 2);  // one quantisation table of ones
    u16(a, 67);
    a.append('\0').append(QByteArray(64, 1));
    a.append("\xFF", 1).append(char(arithmetique ? 0xCA : 0xC2));
    u16(a, 11);
    a.append(char(8));
    u16(a, hauteur);
    u16(a, largeur);
    a.append(char(1)).append(char(1)).append(char(0x11)).append('\0');
    const qint64 blocs = qint64((largeur + 7) / 8) * ((hauteur + 7) / 8);
    if (!arithmetique) {
        // DC: one code "0", difference category 0. AC: the 15 end-of-band runs EOB0..EOB14, codes of 4 bits.
        a.append("\xFF\xC4", 2);
        u16(a, 2 + 17 + 1);
        a.append('\0').append('\1').append(QByteArray(15, 0)).append('\0');
        a.append("\xFF\xC4", 2);
        u16(a, 2 + 17 + 15);
        a.append(char(0x10)).append(QByteArray(3, 0)).append(char(15)).append(QByteArray(12, 0));
        for (int r = 0; r <= 14; ++r)
            a.append(char(r << 4));
    }
    auto scan = [&](int ss, int se, int ah, int al) {
        a.append("\xFF\xDA", 2);
        u16(a, 8);
        a.append(char(1)).append(char(1)).append('\0').append(char(ss)).append(char(se)).append(char(ah << 4 | al));
        if (arithmetique)
            return;
        Bits b;
        if (ss == 0) {
            for (qint64 i = 0; i < blocs; ++i)
                b.mettre(0, 1);
        } else {
            for (qint64 reste = blocs; reste > 0;) {
                const int run = int(std::min<qint64>(reste, 32767));
                int r = 0;
                while ((2 << r) <= run)
                    ++r;
                b.mettre(quint32(r), 4);
                b.mettre(quint32(run - (1 << r)), r);
                reste -= run;
            }
        }
        a.append(b.fin());
    };
    scan(0, 0, 0, 0);
    for (int i = 0; i < passesAc; ++i) {
        if (genre == GenrePasses::AcVides || i == 0)
            scan(1, coefficients, 0, genre == GenrePasses::AcVides ? 0 : 1);
        else
            scan(1, coefficients, 1, 0);
    }
    a.append("\xFF\xD9", 2);
    return a;
}

// A bare JPEG 2000 codestream, one grey 8-bit component of `largeur` x `hauteur` in tiles of
// `cote` x `cote`, each tile one empty packet (no wavelet levels, one layer): 15 bytes a tile.
// Optionally code-blocks of 2^(blocs + 2) pixels a side, `couches` layers declared (their packets
// left out) and a comment of `commentaire` bytes in the main header.
inline QByteArray jp2EnTuiles(int largeur, int hauteur, int cote, int blocs = 4, int couches = 1, int commentaire = 0)
{
    using namespace detail;
    QByteArray a("\xFF\x4F\xFF\x51", 4);
    u16(a, 41);
    u16(a, 0);
    for (quint32 v : {quint32(largeur), quint32(hauteur), 0u, 0u, quint32(cote), quint32(cote), 0u, 0u})
        u32(a, v);
    u16(a, 1);
    a.append(char(7)).append(char(1)).append(char(1));
    a.append("\xFF\x52", 2);  // COD: LRCP, the layers, no transform of colours, no levels, the blocks, 5/3
    u16(a, 12);
    a.append('\0').append('\0');
    u16(a, couches);
    a.append('\0').append('\0').append(char(blocs)).append(char(blocs)).append('\0').append(char(1));
    if (commentaire > 0) {
        a.append("\xFF\x64", 2);
        u16(a, 4 + commentaire);
        u16(a, 1);
        a.append(QByteArray(commentaire, ' '));
    }
    a.append("\xFF\x5C", 2);  // QCD: no quantisation, 2 guard bits
    u16(a, 4);
    a.append(char(0x40)).append(char(9 << 3));
    const int tuiles = ((largeur + cote - 1) / cote) * ((hauteur + cote - 1) / cote);
    for (int t = 0; t < tuiles; ++t) {
        a.append("\xFF\x90", 2);
        u16(a, 10);
        u16(a, t);
        u32(a, 15);
        a.append('\0').append(char(1));
        a.append("\xFF\x93", 2).append('\0');
    }
    a.append("\xFF\xD9", 2);
    return a;
}

// A placeable metafile of largeur x hauteur pixels (96 units an inch, the window the same) drawing
// `dessins` with a red brush.
inline QByteArray metafichier(int largeur, int hauteur, const QByteArray& dessins)
{
    auto mot = [](QByteArray& d, int v) { d.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    QByteArray e;
    auto enregistrement = [&](int fonction, std::initializer_list<int> args) {
        const int mots = 3 + int(args.size());
        mot(e, mots & 0xFFFF);
        mot(e, mots >> 16);
        mot(e, fonction);
        for (int a : args)
            mot(e, a);
    };
    enregistrement(0x020B, {0, 0});                   // SetWindowOrg
    enregistrement(0x020C, {hauteur, largeur});       // SetWindowExt
    enregistrement(0x02FC, {0, 0x00FF, 0x0000, 0});   // CreateBrushIndirect: solid red
    enregistrement(0x012D, {0});                      // SelectObject
    e += dessins;
    enregistrement(0x0000, {});
    QByteArray d;
    const int placable[10] = {0xCDD7, 0x9AC6, 0, 0, 0, largeur, hauteur, 96, 0, 0};
    int somme = 0;
    for (int v : placable) {
        mot(d, v);
        somme ^= v;
    }
    mot(d, somme);
    int plusLong = 0;  // the longest record, in words: libwmf reads no further than it
    for (qsizetype pos = 0; pos + 4 <= e.size();) {
        const int mots = int(uchar(e[pos])) | int(uchar(e[pos + 1])) << 8 | int(uchar(e[pos + 2])) << 16;
        plusLong = std::max(plusLong, mots);
        pos += 2 * mots;
    }
    for (int v : {1, 9, 0x0300, int(9 + e.size() / 2) & 0xFFFF, int(9 + e.size() / 2) >> 16, 2, plusLong & 0xFFFF, plusLong >> 16, 0})
        mot(d, v);
    return d + e;
}

// A polygon record through the given points.
inline QByteArray polygone(const std::vector<QPoint>& points)
{
    QByteArray r;
    auto mot = [&](int v) { r.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const int mots = 3 + 1 + 2 * int(points.size());
    mot(mots & 0xFFFF);
    mot(mots >> 16);
    mot(0x0324);
    mot(int(points.size()));
    for (const QPoint& p : points) {
        mot(p.x());
        mot(p.y());
    }
    return r;
}

// A polyline record through the given points (drawn with the default pen, black, one unit wide).
inline QByteArray polyligne(const std::vector<QPoint>& points)
{
    QByteArray r = polygone(points);
    r[4] = char(0x25);  // the polygon's function, 0x0324, becomes the polyline's, 0x0325
    return r;
}

// A chart's line: `n` points across largeur x hauteur pixels, each a few pixels above or below the
// one before (a walk of steps from -12 to 12 pixels, the same for the same arguments).
inline std::vector<QPoint> courbe(int n, int largeur, int hauteur)
{
    std::vector<QPoint> points;
    int y = hauteur / 2;
    quint32 graine = 12345;
    for (int i = 0; i < n; ++i) {
        graine = graine * 1103515245u + 12345u;
        y = std::clamp(y + int((graine >> 16) % 25) - 12, 5, hauteur - 5);
        points.push_back(QPoint(int(qint64(i) * largeur / n), y));
    }
    return points;
}

// A font record (CreateFontIndirect) of `hauteur` units, its pitch and family byte and face name (in
// `octetsFace` bytes, an even number: 32 as most writers give it, or fewer, as some do), its selection
// (it is the metafile's second object, after the brush) and a TextOut of `texte` at (x, y).
inline QByteArray texteWmf(const char* face, int pitchFamille, const char* texte, int x, int y, int hauteur = 30, int octetsFace = 32)
{
    QByteArray r;
    auto mot = [](QByteArray& d, int v) { d.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    QByteArray police;
    for (int v : {-hauteur, 0, 0, 0, 400})
        mot(police, v);
    police.append(char(0)).append(char(0)).append(char(0)).append(char(std::strcmp(face, "Symbol") == 0 ? 2 : 0));
    police.append(char(0)).append(char(0)).append(char(0)).append(char(pitchFamille));
    QByteArray nom(face);
    nom.resize(octetsFace, '\0');
    police += nom;
    mot(r, 3 + int(police.size()) / 2);
    mot(r, 0);
    mot(r, 0x02FB);
    r += police;
    for (int v : {4, 0, 0x012D, 1})  // SelectObject(1)
        mot(r, v);
    QByteArray t(texte);
    const int n = int(t.size());
    if (t.size() % 2)
        t.append('\0');
    mot(r, 3 + 1 + int(t.size()) / 2 + 2);
    mot(r, 0);
    mot(r, 0x0521);
    mot(r, n);
    r += t;
    mot(r, y);
    mot(r, x);
    return r;
}

// A StretchDIB record drawing over largeur x hauteur (at most 255 pixels a side) an 8-bit bitmap of
// a grey palette whose row y is of grey 4 y modulo 256: stored plainly, or in RLE8 runs (a run a
// row, then the end of the bitmap) with, as its header's image size, that of the bitmap uncompressed,
// as writers often give it.
inline QByteArray imageWmf(int largeur, int hauteur, bool rle)
{
    auto mot = [](QByteArray& d, int v) { d.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto double_mot = [&](QByteArray& d, quint32 v) { mot(d, int(v & 0xFFFF)), mot(d, int(v >> 16)); };
    const int ligne = (largeur + 3) & ~3;
    QByteArray pixels;
    for (int y = 0; y < hauteur; ++y) {  // bottom-up rows
        const char g = char((4 * y) & 0xFF);
        if (rle) {
            pixels.append(char(largeur)).append(g);
            pixels.append(char(0)).append(char(y + 1 < hauteur ? 0 : 1));  // end of the row, or of the bitmap
        } else {
            pixels += QByteArray(largeur, g) + QByteArray(ligne - largeur, '\0');
        }
    }
    QByteArray dib;
    double_mot(dib, 40);
    double_mot(dib, quint32(largeur));
    double_mot(dib, quint32(hauteur));
    mot(dib, 1);
    mot(dib, 8);
    double_mot(dib, rle ? 1 : 0);
    double_mot(dib, quint32(ligne * hauteur));
    for (int i = 0; i < 4; ++i)
        double_mot(dib, 0);
    for (int i = 0; i < 256; ++i)
        dib.append(char(i)).append(char(i)).append(char(i)).append('\0');
    dib += pixels;
    if (dib.size() % 2)
        dib.append('\0');
    QByteArray r;
    double_mot(r, quint32(3 + 11 + dib.size() / 2));
    mot(r, 0x0F43);
    double_mot(r, 0x00CC0020);  // copy the source
    for (int v : {0, hauteur, largeur, 0, 0, hauteur, largeur, 0, 0})
        mot(r, v);
    return r + dib;
}

// A region of n rectangles side by side in one band over cote x cote (CreateRegion, the metafile's
// second object after the brush), filled with the brush (FillRegion).
inline QByteArray regionWmf(int n, int cote)
{
    QByteArray corps;
    auto mot = [](QByteArray& d, int v) { d.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const int l = cote / n;
    QByteArray bande;
    for (int v : {2 * n, 0, cote - 1})
        mot(bande, v);
    for (int i = 0; i < n; ++i)
        mot(bande, i * l), mot(bande, i * l + l / 2);
    mot(bande, 2 * n);
    for (int v : {0, 6, 0, 0, 22 + int(bande.size()), 1, 2 * n, 0, 0, cote - 1, cote - 1})
        mot(corps, v);
    corps += bande;
    QByteArray r;
    mot(r, 3 + int(corps.size()) / 2);
    mot(r, (3 + int(corps.size()) / 2) >> 16);
    mot(r, 0x06FF);
    r += corps;
    for (int v : {5, 0, 0x0228, 1, 0})  // FillRegion(region 1, brush 0)
        mot(r, v);
    return r;
}

// n rectangle records, each over the whole picture.
inline QByteArray rectangles(int n, int largeur, int hauteur)
{
    QByteArray r;
    const char un[14] = {7, 0, 0, 0, 0x1B, 0x04, char(hauteur & 0xFF), char(hauteur >> 8), char(largeur & 0xFF), char(largeur >> 8), 0, 0, 0, 0};
    for (int i = 0; i < n; ++i)
        r.append(un, 14);
    return r;
}

// A 1-bit PCX page of vertical stripes (4 black, 4 white), each row a few run-length codes.
inline QByteArray pcx1Bit(int largeur, int hauteur)
{
    const int octetsLigne = (largeur / 8 + 1) & ~1;
    QByteArray d(128, '\0');
    d[0] = 0x0A, d[1] = 5, d[2] = 1, d[3] = 1, d[65] = 1;
    d[8] = char((largeur - 1) & 0xFF), d[9] = char((largeur - 1) >> 8), d[10] = char((hauteur - 1) & 0xFF), d[11] = char((hauteur - 1) >> 8);
    d[66] = char(octetsLigne & 0xFF), d[67] = char(octetsLigne >> 8);
    QByteArray ligne;
    for (int reste = octetsLigne; reste > 0; reste -= 63)
        ligne.append(char(0xC0 | std::min(63, reste))).append(char(0x0F));
    for (int y = 0; y < hauteur; ++y)
        d += ligne;
    return d;
}

// A Zstandard frame of `n` zero bytes in blocks that each repeat one byte (4 bytes for 128 KB).
inline QByteArray zstdZeros(qint64 n)
{
    QByteArray a("\x28\xB5\x2F\xFD\x00\x38", 6);  // no size given, a window of 128 KB
    for (qint64 fait = 0; fait < n || fait == 0;) {
        const qint64 k = std::min<qint64>(n - fait, 131072);
        fait += k;
        const quint32 entete = (fait >= n ? 1u : 0u) | (1u << 1) | (quint32(k) << 3);
        a.append(char(entete & 0xFF)).append(char((entete >> 8) & 0xFF)).append(char(entete >> 16)).append('\0');
        if (k == 0)
            break;
    }
    return a;
}

// A little-endian TIFF of `largeur` x `hauteur` pixels of 8-bit grey (1 sample) or RGB (3) in
// tiles of `lt` x `ht`, every tile holding a copy of `tuile` coded by `compression`; each tile's
// byte count says `enTrop` bytes more than it has (past the end of the file for the last).
inline QByteArray tiffEnTuiles(quint32 largeur, quint32 hauteur, quint32 lt, quint32 ht, int echantillons, int compression,
                               const QByteArray& tuile, quint32 enTrop = 0)
{
    const quint32 tuiles = ((largeur + lt - 1) / lt) * ((hauteur + ht - 1) / ht);
    QByteArray f("II*\0\0\0\0\0", 8);
    auto u16 = [&](quint32 v) { f.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto u32 = [&](quint32 v) { u16(v & 0xFFFF); u16(v >> 16); };
    const quint32 bits = quint32(f.size());
    for (int i = 0; i < 4; ++i)
        u16(8);
    const quint32 debut = quint32(f.size());
    for (quint32 t = 0; t < tuiles; ++t)
        f.append(tuile);
    const quint32 offsets = quint32(f.size());
    for (quint32 t = 0; t < tuiles; ++t)
        u32(debut + t * quint32(tuile.size()));
    const quint32 comptes = quint32(f.size());
    for (quint32 t = 0; t < tuiles; ++t)
        u32(quint32(tuile.size()) + enTrop);
    const quint32 ifd = quint32(f.size());
    f[4] = char(ifd & 0xFF), f[5] = char((ifd >> 8) & 0xFF), f[6] = char((ifd >> 16) & 0xFF), f[7] = char(ifd >> 24);
    struct Champ {
        quint16 tag, type;
        quint32 nombre, valeur;
    };
    const bool rgb = echantillons == 3;
    const Champ champs[] = {{256, 4, 1, largeur}, {257, 4, 1, hauteur}, {258, 3, quint32(echantillons), rgb ? bits : 8},
                            {259, 3, 1, quint32(compression)}, {262, 3, 1, rgb ? 2u : 1u}, {277, 3, 1, quint32(echantillons)},
                            {284, 3, 1, 1}, {322, 4, 1, lt}, {323, 4, 1, ht},
                            {324, 4, tuiles, tuiles == 1 ? debut : offsets}, {325, 4, tuiles, tuiles == 1 ? quint32(tuile.size()) + enTrop : comptes}};
    u16(quint32(std::size(champs)));
    for (const Champ& c : champs) {
        u16(c.tag);
        u16(c.type);
        u32(c.nombre);
        if (c.type == 3 && c.nombre == 1) {
            u16(c.valeur);
            u16(0);
        } else {
            u32(c.valeur);
        }
    }
    u32(0);
    return f;
}

}  // namespace kaltest
