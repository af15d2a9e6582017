// File to picture through the image-file layer (kal::image::lireFichier), for the large files a
// user places on pages: a 24-bit BMP, TARGA and two JPEGs (the program's writer, with restart markers,
// and Qt's, without) of 6000 x 4000 pixels, and TIFFs side by side with libvips,
// in the same run: RGB of 16 bits a channel uncompressed, RGB of 8 bits in LZW (horizontal
// predictor) in strips of 128 rows and in tiles of 128 x 128 (libvips' own layouts), 6000 x 4000,
// JPEG-coded YCbCr (4:2:0, quality 90) in strips of 16 rows, 8-bit palette indexes in LZW, two
// Group 4 fax pages, 7465 x 5536 in one strip and 4956 x 7014 in strips of 51 rows (and, in a
// table of their own, files that ask too much beside their plain twins: see below). The
// files are made here beforehand through libtiff (the photos generated, the fax pages lines of
// text drawn by Qt and thresholded, the palette the photo's colours cut to 3-3-2 bits). Then TIFFs
// made to cost much from a few bytes, each beside a plain twin (exigeants, below).
//
//   bench_lecteurs [--tours N] [--seulement TEXTE] [--garder DOSSIER] [--graines DOSSIER]
//
// --tours: rounds per row (9); --seulement: only the rows whose name holds TEXTE; --garder: the
// files are written into DOSSIER and kept, to time whole processes (`lire_fichier FICHIER`
// against `vips avg FICHIER`); --graines: only the crafted TIFFs at seed size, into DOSSIER
// (see exigeants below).
//
// Fairness. Both sides get the same threads (one per core) and the same memory policy: the
// program runs itself again with GLIBC_TUNABLES=glibc.malloc.hugetlb=1, so that libvips' and
// libtiff's buffers (and the file's bytes the layer reads) come in 2 MB pages as the layer's
// pictures do; each side writes its pixels into memory already touched (our pictures from the
// layer's reserve, as a second photo finds it in the program; libvips into one buffer of the
// picture's size kept from round to round, through vips_image_write). Both read the file from the
// page cache (one read of each side before the rounds), decode the whole picture to pixels (libvips
// in its own format: 16-bit channels stay 16 bits, a bilevel page becomes 8-bit grey as ours), and
// the sides take turns within each round. Every output is checked outside the timed region:
// against the picture the file was made from (the BMP and the bilevel pages exactly, the TIFFs of
// 16 bits within one level of round(v x 255 / 65535), LZW and the palette exactly, JPEG within
// the loss of its coding), and ours against libvips' to the level (libvips' 16-bit values scaled
// as above). The table gives the minimum and the median
// of the rounds of each side, the medians' ratio and the machine's load average as the row ends.
#include "commun.h"
#include "metafichiersexigeants.h"
#include "support/fichiersexigeants.h"
#include "platform/base/erreur.h"
#include "platform/imaging/codecs/fichiersimage.h"
#include "platform/imaging/pixels.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <tiffio.h>
#include <unistd.h>
// clang-format off
#include <jpeglib.h>
#include <zlib.h>
// clang-format on
#include <vector>
#include <vips/vips.h>

namespace image = kal::image;
using kalbench::duree;
using kalbench::Stats;

namespace {

constexpr int L = 6000, H = 4000;

// The 16-bit value of channel c (0 red, 1 green, 2 blue) of pixel (x, y): the photo's 8 bits
// with fine detail below them, so that the reduction to 8 bits has something to round.
inline quint16 valeur16(const QImage& photo, int x, int y, int c)
{
    const QRgb p = reinterpret_cast<const QRgb*>(photo.constScanLine(y))[x];
    const int v8 = c == 0 ? qRed(p) : (c == 1 ? qGreen(p) : qBlue(p));
    return quint16(v8 * 256 + ((x * 37 + y * 11 + c * 85) & 255));
}

inline int canal(const QImage& photo, int x, int y, int c)
{
    const QRgb p = reinterpret_cast<const QRgb*>(photo.constScanLine(y))[x];
    return c == 0 ? qRed(p) : (c == 1 ? qGreen(p) : qBlue(p));
}

// The palette of 3-3-2 bits: channel c of entry i, and the entry of a photo's pixel.
inline int couleur332(int i, int c)
{
    const int v = c == 0 ? i >> 5 : (c == 1 ? (i >> 2) & 7 : i & 3);
    return c == 2 ? v * 85 : (v * 255 + 3) / 7;
}
inline uchar indice332(const QImage& photo, int x, int y)
{
    return uchar((canal(photo, x, y, 0) >> 5) << 5 | (canal(photo, x, y, 1) >> 5) << 2 | canal(photo, x, y, 2) >> 6);
}

// How a TIFF is laid out: samples, compression, strips (lignesBande) or tiles (tuile).
struct Forme {
    int bits, echantillons, photometrie, compression;
    int lignesBande, tuile;
};

// A TIFF written through libtiff; echantillons(x0, y, n, sortie) gives n pixels of row y packed
// as the file holds them (for bilevel, whole bytes from x0 = 0).
bool ecrireTiff(const QString& chemin, int w, int h, const Forme& f,
                const std::function<void(int, int, int, uchar*)>& echantillons)
{
    TIFF* t = TIFFOpen(QFile::encodeName(chemin).constData(), "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, f.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, f.echantillons);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, f.photometrie);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, f.compression);
    if (f.compression == COMPRESSION_LZW && f.photometrie != PHOTOMETRIC_PALETTE)
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (f.compression == COMPRESSION_JPEG) {  // RGB given, stored as YCbCr 4:2:0
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (f.photometrie == PHOTOMETRIC_PALETTE) {
        std::vector<quint16> r(256), g(256), b(256);
        for (int i = 0; i < 256; ++i) {
            r[size_t(i)] = quint16(couleur332(i, 0) * 257);
            g[size_t(i)] = quint16(couleur332(i, 1) * 257);
            b[size_t(i)] = quint16(couleur332(i, 2) * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    const qint64 octetsPixel = qint64(f.bits) * f.echantillons;
    bool bon = true;
    if (f.tuile) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, f.tuile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, f.tuile);
        std::vector<uchar> tuile(size_t(f.tuile * f.tuile * octetsPixel / 8)), ligne(size_t(f.tuile * octetsPixel / 8));
        for (int y0 = 0; y0 < h && bon; y0 += f.tuile)
            for (int x0 = 0; x0 < w && bon; x0 += f.tuile) {
                std::fill(tuile.begin(), tuile.end(), 0);
                for (int y = y0; y < std::min(h, y0 + f.tuile); ++y)
                    echantillons(x0, y, std::min(f.tuile, w - x0), tuile.data() + size_t(y - y0) * ligne.size());
                bon = TIFFWriteEncodedTile(t, TIFFComputeTile(t, quint32(x0), quint32(y0), 0, 0), tuile.data(), tmsize_t(tuile.size())) >= 0;
            }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, f.lignesBande);
        const size_t octetsLigne = size_t((qint64(w) * octetsPixel + 7) / 8);
        std::vector<uchar> bande;
        for (int y0 = 0; y0 < h && bon; y0 += f.lignesBande) {
            const int n = std::min(f.lignesBande, h - y0);
            bande.assign(octetsLigne * size_t(n), 0);
            image::enParallele(n, 16, [&](int a, int b) {
                for (int y = a; y < b; ++y)
                    echantillons(0, y0 + y, w, bande.data() + size_t(y) * octetsLigne);
            });
            bon = TIFFWriteEncodedStrip(t, TIFFComputeStrip(t, quint32(y0), 0), bande.data(), tmsize_t(bande.size())) >= 0;
        }
    }
    TIFFClose(t);
    return bon;
}

// A page of text as a scanner gives it in black and white: lines of words of many widths, a
// title, a frame and a table's rules; 1 is black.
QImage pageTexte(int w, int h, unsigned graine)
{
    QImage page(w, h, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, std::max(3, w / 1500)));
    const int marge = w / 12;
    p.drawRect(marge / 2, marge / 2, w - marge, h - marge);
    QFont titre(QStringLiteral("DejaVu Serif"));
    titre.setPixelSize(h / 40);
    titre.setBold(true);
    p.setFont(titre);
    p.drawText(QRect(marge, marge, w - 2 * marge, h / 20), Qt::AlignCenter, QStringLiteral("Relevé des travaux de l'année"));
    QFont corps(QStringLiteral("DejaVu Serif"));
    const int taille = std::max(12, h / 110);
    corps.setPixelSize(taille);
    p.setFont(corps);
    std::mt19937 g(graine);
    const char* mots[] = {"le", "registre", "des", "pages", "imprimées", "est", "tenu", "chaque", "semaine", "par", "atelier",
                          "avec", "les", "photographies", "et", "leurs", "légendes", "jusqu'à", "la", "fin", "du", "mois"};
    int y = marge + h / 14;
    int ligne = 0;
    while (y < h - marge - taille) {
        if (ligne % 23 == 22) {  // a table's rules between paragraphs
            for (int k = 0; k < 4; ++k)
                p.drawLine(marge + k * (w - 2 * marge) / 3, y, marge + k * (w - 2 * marge) / 3, y + 3 * taille);
            p.drawLine(marge, y, w - marge, y);
            p.drawLine(marge, y + 3 * taille, w - marge, y + 3 * taille);
            y += 4 * taille;
        }
        QString texte;
        while (texte.size() < (w - 2 * marge) / (taille / 2))
            texte += QString::fromUtf8(mots[g() % std::size(mots)]) + QLatin1Char(' ');
        p.drawText(QRect(marge, y, w - 2 * marge, taille * 3 / 2), Qt::AlignLeft | Qt::AlignVCenter, texte);
        y += taille * 3 / 2;
        ++ligne;
    }
    p.end();
    return page;
}

// The row's bits of a page (1 black), packed from the most significant bit.
void bitsPage(const QImage& page, int y, uchar* sortie)
{
    const uchar* l = page.constScanLine(y);
    const int w = page.width();
    for (int x = 0; x < w; x += 8) {
        uchar o = 0;
        for (int k = 0; k < 8 && x + k < w; ++k)
            o |= uchar((l[x + k] < 128) << (7 - k));
        sortie[x / 8] = o;
    }
}

// libvips' reading of a file into a buffer of the picture's size kept from round to round.
struct LectureVips {
    std::vector<uchar> tampon;
    int w = 0, h = 0, bandes = 0;
    VipsBandFormat format = VIPS_FORMAT_UCHAR;
    bool lire(const std::string& chemin)
    {
        VipsImage* in = vips_image_new_from_file(chemin.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, NULL);
        if (!in)
            return false;
        const size_t n = VIPS_IMAGE_SIZEOF_IMAGE(in);
        if (tampon.size() != n)
            tampon.assign(n, 0);
        w = in->Xsize;
        h = in->Ysize;
        bandes = in->Bands;
        format = in->BandFmt;
        VipsImage* out = vips_image_new_from_memory(tampon.data(), n, w, h, bandes, format);
        const int r = vips_image_write(in, out);
        g_object_unref(out);
        g_object_unref(in);
        return r == 0;
    }
    // Channel c of pixel (x, y) scaled to 8 bits.
    int valeur(int x, int y, int c) const
    {
        const int cc = bandes == 1 ? 0 : c;
        const size_t i = (size_t(y) * size_t(w) + size_t(x)) * size_t(bandes) + size_t(cc);
        if (format == VIPS_FORMAT_USHORT) {
            quint16 v;
            std::memcpy(&v, tampon.data() + 2 * i, 2);
            return int((v * 510u + 65535u) / 131070u);
        }
        return tampon[i];
    }
};

// The largest difference of a channel between the picture read and the expected value of each
// pixel; -1 when the size is not the one expected.
int ecartMax(const QImage& lue, int w, int h, const std::function<int(int, int, int)>& attendu)
{
    if (lue.size() != QSize(w, h))
        return -1;
    const QImage l = lue.format() == QImage::Format_RGB32 ? lue : lue.convertToFormat(QImage::Format_RGB32);
    std::atomic<int> pire{0};
    image::enParallele(h, 16, [&](int y0, int y1) {
        int p = 0;
        for (int y = y0; y < y1; ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(l.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                p = std::max({p, std::abs(qRed(s[x]) - attendu(x, y, 0)), std::abs(qGreen(s[x]) - attendu(x, y, 1)),
                              std::abs(qBlue(s[x]) - attendu(x, y, 2))});
            }
        }
        int v = pire.load();
        while (p > v && !pire.compare_exchange_weak(v, p)) {
        }
    });
    return pire.load();
}

double chargeMachine()
{
    std::ifstream f("/proc/loadavg");
    double c = -1;
    f >> c;
    return c;
}

struct Ligne {
    const char* nom;
    QString chemin;
    int w, h;
    int tolerance;
    std::function<int(int, int, int)> attendu;
    bool vips;
};

// A zlib stream of `n` zero bytes at zlib's best (about 1,000 to 1).
QByteArray deflateZeros(qint64 n)
{
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<uchar> zeros(1 << 20, 0), sortie(1 << 16);
    QByteArray a;
    for (qint64 fait = 0;;) {
        const qint64 k = std::min<qint64>(n - fait, qint64(zeros.size()));
        fait += k;
        z.next_in = zeros.data();
        z.avail_in = uInt(k);
        const int fin = fait >= n ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = sortie.data();
            z.avail_out = uInt(sortie.size());
            deflate(&z, fin);
            a.append(reinterpret_cast<const char*>(sortie.data()), qsizetype(sortie.size() - z.avail_out));
        } while (z.avail_out == 0);
        if (fin == Z_FINISH)
            break;
    }
    deflateEnd(&z);
    return a;
}

// Small files that ask much of a reader (built byte by byte, tests/support/fichiersexigeants.h),
// each timed against its plain twin (the same picture as an ordinary file) in one run: the time
// to the refusal, or to the picture at the limits the readers keep. Returns the rows whose outcome
// is not the one expected.
int fichiersExigeants(int tours, const std::function<bool(const char*)>& voulu, const QString& garder)
{
    using kaltest::GenrePasses;
    using kaltest::jpegProgressif;
    using kaltest::tiffEnTuiles;
    using kaltest::zstdZeros;
    const QByteArray deflate = deflateZeros(qint64(16384) * 8192);
    struct Exigeant {
        const char* nom;
        QByteArray fichier, jumeau;
        bool refuse;
        int tours;  // at most
    };
    const Exigeant lignes[] = {
        {"JPEG 10,000 refinement scans 2048 x 2048", jpegProgressif(2048, 2048, 10000, GenrePasses::Affinages),
         jpegProgressif(2048, 2048, 1, GenrePasses::Affinages), true, 99},
        {"JPEG 52,000 refinement scans 2048 x 2048", jpegProgressif(2048, 2048, 52000, GenrePasses::Affinages),
         jpegProgressif(2048, 2048, 1, GenrePasses::Affinages), true, 99},
        {"JPEG 54,000 empty AC scans 2048 x 2048", jpegProgressif(2048, 2048, 54000, GenrePasses::AcVides),
         jpegProgressif(2048, 2048, 1, GenrePasses::AcVides), true, 99},
        {"JPEG arith. 1,000 scans 16384 x 16384", jpegProgressif(16384, 16384, 1000, GenrePasses::Affinages, true),
         jpegProgressif(16384, 16384, 1, GenrePasses::Affinages, true), true, 3},
        {"JPEG limit: 14 AC scans 2048 x 2048", jpegProgressif(2048, 2048, 14, GenrePasses::AcVides),
         jpegProgressif(2048, 2048, 1, GenrePasses::AcVides), false, 99},
        {"JPEG limit: 99 1-coef. scans 2048 x 2048", jpegProgressif(2048, 2048, 99, GenrePasses::AcVides, false, 1),
         jpegProgressif(2048, 2048, 1, GenrePasses::AcVides), false, 99},
        {"JPEG limit: 14 AC scans 16384 x 16384", jpegProgressif(16384, 16384, 14, GenrePasses::AcVides),
         jpegProgressif(16384, 16384, 1, GenrePasses::AcVides), false, 3},
        {"JPEG 2000 65,280 tiles 4096 x 4080", kaltest::jp2EnTuiles(4096, 4080, 16), kaltest::jp2EnTuiles(4096, 4080, 256), true, 99},
        {"JPEG 2000 limit: 1,024 tiles 4096 x 4080", kaltest::jp2EnTuiles(4096, 4080, 128), kaltest::jp2EnTuiles(4096, 4080, 256), false, 99},
        {"JPEG 2000 2,142 tiles 2000 x 1072", kaltest::jp2EnTuiles(2000, 1072, 32), kaltest::jp2EnTuiles(2000, 1072, 2000, 4, 1, 100), false, 99},
        {"JPEG 2000 4,096 tiles 4096 x 4096", kaltest::jp2EnTuiles(4096, 4096, 64), kaltest::jp2EnTuiles(4096, 4096, 4096, 4, 1, 300), false, 99},
        {"JPEG 2000 16,384 tiles 16384 x 16384", kaltest::jp2EnTuiles(16384, 16384, 128), kaltest::jp2EnTuiles(16384, 16384, 16384, 4, 1, 5000), false, 3},
        {"JPEG 2000 4 x 4 code-blocks 4096 x 4096", kaltest::jp2EnTuiles(4096, 4096, 4096, 0, 1, 300), kaltest::jp2EnTuiles(4096, 4096, 4096, 4, 1, 300), true, 99},
        {"JPEG 2000 limit: 8 x 8 code-blocks 4096 x 4096", kaltest::jp2EnTuiles(4096, 4096, 4096, 1, 1, 300), kaltest::jp2EnTuiles(4096, 4096, 4096, 4, 1, 300), false, 99},
        {"JPEG 2000 65,535 layers, 1,024 tiles", kaltest::jp2EnTuiles(4096, 4096, 128, 4, 65535), kaltest::jp2EnTuiles(4096, 4096, 128), true, 99},
        // Tiles far larger than the picture; the twin: the same picture in tiles of its width.
        {"TIFF ZSTD tiles 16384 x 8192 over 16 x 57345", tiffEnTuiles(16, 57345, 16384, 8192, 3, COMPRESSION_ZSTD, zstdZeros(16384 * 8192 * 3)),
         tiffEnTuiles(16, 57345, 16, 8192, 3, COMPRESSION_ZSTD, zstdZeros(16 * 8192 * 3)), true, 5},
        {"TIFF Deflate tiles 16384 x 8192 over 16 x 28673", tiffEnTuiles(16, 28673, 16384, 8192, 1, COMPRESSION_ADOBE_DEFLATE, deflate),
         tiffEnTuiles(16, 28673, 16, 8192, 1, COMPRESSION_ADOBE_DEFLATE, deflateZeros(16 * 8192)), true, 5},
        {"TIFF Deflate, counts 300 MB past the end", tiffEnTuiles(16, 28673, 16384, 8192, 1, COMPRESSION_ADOBE_DEFLATE, deflate, 300u << 20),
         tiffEnTuiles(16, 28673, 16, 8192, 1, COMPRESSION_ADOBE_DEFLATE, deflateZeros(16 * 8192)), true, 5},
        {"TIFF limit: 16 x 57345 in tiles 256 x 512", tiffEnTuiles(16, 57345, 256, 512, 3, COMPRESSION_ZSTD, zstdZeros(256 * 512 * 3)),
         tiffEnTuiles(16, 57345, 16, 8192, 3, COMPRESSION_ZSTD, zstdZeros(16 * 8192 * 3)), false, 5},
    };
    std::printf("\nSmall files asking much, against their plain twin (ms, min / median)\n");
    std::printf("%-42s %8s %19s %19s %8s %6s\n", "row", "KB", "file", "plain twin", "ratio", "result");
    int faux = 0;
    for (const Exigeant& l : lignes) {
        if (!voulu(l.nom))
            continue;
        if (!garder.isEmpty()) {  // for whole processes: lire_fichier FILE
            const QString base = garder + QLatin1Char('/') + QString::fromLatin1(l.nom).replace(QLatin1Char(' '), QLatin1Char('_'))
                                     .remove(QLatin1Char(',')).remove(QLatin1Char(':'));
            QFile f(base + QStringLiteral(".dat")), j(base + QStringLiteral("_twin.dat"));
            if (!f.open(QIODevice::WriteOnly) || f.write(l.fichier) != l.fichier.size() || !j.open(QIODevice::WriteOnly)
                || j.write(l.jumeau) != l.jumeau.size())
                return 1;
        }
        Stats fichier, jumeau;
        QString cause;
        bool twinLu = true;
        for (int t = 0; t < std::min(tours, l.tours); ++t) {
            fichier.v.push_back(duree([&] {
                try {
                    image::lireDonnees(l.fichier);
                    cause.clear();
                } catch (const kal::Erreur& e) {
                    cause = e.description();
                }
            }));
            jumeau.v.push_back(duree([&] {
                try {
                    image::lireDonnees(l.jumeau);
                } catch (const kal::Erreur&) {
                    twinLu = false;
                }
            }));
        }
        const bool bon = twinLu && cause.isEmpty() != l.refuse;
        faux += !bon;
        char a[32], b[32];
        std::snprintf(a, sizeof a, "%.1f / %.1f", fichier.min(), fichier.mediane());
        std::snprintf(b, sizeof b, "%.1f / %.1f", jumeau.min(), jumeau.mediane());
        std::printf("%-42s %8.1f %19s %19s %8.2f %6s\n", l.nom, double(l.fichier.size()) / 1024, a, b, fichier.mediane() / jumeau.mediane(),
                    !bon ? "FAUX" : (l.refuse ? "refus" : "lu"));
        if (!cause.isEmpty())
            std::printf("    %s\n", qPrintable(cause));
        std::fflush(stdout);
    }
    return faux;
}

}  // namespace


// ---- files that ask too much, beside their plain twins ---------------------------------------------
// Metafiles built to keep the drawing library busy (5,000 rectangles over the whole picture, a
// zigzag of 2,000 edges) or to take gigabytes (16384 x 16384 pixels in 102 bytes), each timed
// beside its plain twin of the same picture size (one rectangle) in the same rounds, as the time
// from the file to a picture or to the refusal; and PCX files, which were read with 12 to 15 bytes a
// pixel: a 1-bit page of 16384 x 15850 pixels in 1 MB. Peak memory is a whole process's
// (`lire_fichier FICHIER` under /usr/bin/time -v, on the files --garder keeps).
namespace {

// Times one file, `tours` rounds: its minimum and median in ms, and what came of it.
std::string lectureBench(const QString& chemin, int tours, Stats& s)
{
    std::string issue;
    for (int t = 0; t < tours; ++t)
        s.v.push_back(duree([&] {
            try {
                const QImage i = image::lireFichier(chemin);
                issue = "read " + std::to_string(i.width()) + " x " + std::to_string(i.height());
            } catch (const kal::Erreur& e) {
                issue = "refused: " + e.description().toStdString();
            }
        }));
    return issue;
}

int fichiersQuiDemandentTrop(const QString& dossier, const std::function<bool(const char*)>& voulu, int tours)
{
    struct Paire {
        const char* nom;
        const char* fichier;
        QByteArray octets;
        const char* jumeau;
        QByteArray octetsJumeau;
    };
    using kaltest::metafichier;
    using kaltest::rectangles;
    std::vector<QPoint> zigzag;
    for (int i = 0; i < 2000; ++i)
        zigzag.push_back(QPoint(i / 2, i % 2 ? 0 : 999));
    const QByteArray simple = metafichier(1000, 1000, rectangles(1, 1000, 1000));
    const Paire paires[] = {
        {"WMF 5,000 rectangles 1000 × 1000", "rectangles.wmf", metafichier(1000, 1000, rectangles(5000, 1000, 1000)), "simple.wmf", simple},
        {"WMF zigzag of 2,000 edges 1000 × 1000", "zigzag.wmf", metafichier(1000, 1000, kaltest::polygone(zigzag)), "simple.wmf", simple},
        {"WMF 16384 × 16384 in 102 bytes", "immense.wmf", metafichier(16384, 16384, rectangles(1, 16384, 16384)), nullptr, {}},
        {"PCX 1 bit 16384 × 15850 (1 MB)", "page.pcx", kaltest::pcx1Bit(16384, 15850), nullptr, {}},
        {"PCX 1 bit 4000 × 4000", "page4000.pcx", kaltest::pcx1Bit(4000, 4000), nullptr, {}},
    };
    tours = std::min(tours, 3);
    std::printf("Files that ask too much beside a plain twin of the same picture size, %d rounds\n", tours);
    std::printf("%-40s %17s %17s %8s  %s\n", "row", "file ms min/med", "twin ms min/med", "ratio", "outcome");
    int faux = 0;
    for (const Paire& p : paires) {
        if (!voulu(p.nom))
            continue;
        auto ecrire = [&](const char* nom, const QByteArray& octets) {
            QFile f(dossier + QLatin1Char('/') + QLatin1String(nom));
            return f.open(QIODevice::WriteOnly) && f.write(octets) == octets.size() ? f.fileName() : QString();
        };
        const QString chemin = ecrire(p.fichier, p.octets);
        const QString jumeau = p.jumeau ? ecrire(p.jumeau, p.octetsJumeau) : QString();
        if (chemin.isEmpty() || (p.jumeau && jumeau.isEmpty()))
            return 1;
        Stats s, sj;
        const std::string issue = lectureBench(chemin, tours, s);
        char temps[32], tempsJumeau[32] = "-", ratio[16] = "-";
        std::snprintf(temps, sizeof temps, "%.1f / %.1f", s.min(), s.mediane());
        if (p.jumeau) {
            const std::string issueJumeau = lectureBench(jumeau, tours, sj);
            faux += issueJumeau.rfind("read", 0) != 0;
            std::snprintf(tempsJumeau, sizeof tempsJumeau, "%.1f / %.1f", sj.min(), sj.mediane());
            std::snprintf(ratio, sizeof ratio, "%.1f", s.mediane() / sj.mediane());
        }
        std::printf("%-40s %17s %17s %8s  %s\n", p.nom, temps, tempsJumeau, ratio, issue.c_str());
        std::fflush(stdout);
    }
    std::printf("\n");
    return faux;
}

// ---- TIFFs made to cost much from a few bytes, beside plain twins of the same picture size ----
//
// Each crafted file is timed against its twin in the same run (lireFichier, or the refusal it
// ends in): a Group 4 page of 32,000 one-row strips all pointing at the same 64 bytes with byte
// counts running past the end of the file (the twin: the same strips with their true counts),
// and the same whose shared row is cut short, so that every strip's data really ends in it; a
// grey JPEG-coded picture whose strips all point at one progressive JPEG of 99 scans (the twin:
// the picture in plain JPEG strips); a grey picture of 16384 x 16384 in LZW whose 1,024 strips
// share one code stream giving a row and a half, then a code no table holds (the twin: the
// picture whole in LZW). Peak memory: run lire_fichier on the files `--garder` keeps, under
// /usr/bin/time -v. The same files at 4 megapixels or less are the fuzz targets' seeds
// (`--graines DOSSIER`).
namespace exigeants {

// A little-endian TIFF put together by hand: the pieces' data, then their offsets and byte
// counts (pointing into that data), then the directory.
struct Piece {
    quint32 debut, octets;  // within `donnees`; octets as the directory gives it
};
QByteArray tiffBrut(quint32 w, quint32 h, quint16 bits, quint16 photometrie, quint16 compression, quint32 lignesBande,
                    const QByteArray& donnees, const std::vector<Piece>& pieces)
{
    QByteArray f("II*\0\0\0\0\0", 8);
    auto u16 = [&](quint16 v) { f.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) { u16(quint16(v & 0xFFFF)); u16(quint16(v >> 16)); };
    const quint32 base = 8;
    f.append(donnees);
    const quint32 offsets = quint32(f.size());
    for (const Piece& p : pieces)
        u32(base + p.debut);
    const quint32 comptes = quint32(f.size());
    for (const Piece& p : pieces)
        u32(p.octets);
    const quint32 ifd = quint32(f.size());
    std::memcpy(f.data() + 4, &ifd, 4);
    const quint32 n = quint32(pieces.size());
    struct Champ {
        quint16 tag, type;
        quint32 nombre, valeur;
    };
    const Champ champs[] = {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, bits}, {259, 3, 1, compression}, {262, 3, 1, photometrie},
                            {273, 4, n, n == 1 ? base + pieces[0].debut : offsets}, {277, 3, 1, 1}, {278, 4, 1, lignesBande},
                            {279, 4, n, n == 1 ? pieces[0].octets : comptes}};
    u16(quint16(std::size(champs)));
    for (const Champ& c : champs) {
        u16(c.tag);
        u16(c.type);
        u32(c.nombre);
        if (c.type == 3 && c.nombre == 1) {
            u16(quint16(c.valeur));
            u16(0);
        } else {
            u32(c.valeur);
        }
    }
    u32(0);
    return f;
}

// The first strip of a file written by libtiff, raw.
QByteArray premiereBande(const QString& chemin)
{
    QByteArray b;
    if (TIFF* t = TIFFOpen(QFile::encodeName(chemin).constData(), "r")) {
        b.resize(qsizetype(TIFFGetStrileByteCount(t, 0)));
        TIFFReadRawStrip(t, 0, b.data(), b.size());
        TIFFClose(t);
    }
    return b;
}

// G4: one row of a few runs, coded by libtiff, shared by every one-row strip (or only its first
// 24 bytes, the rest zeros: a row whose data ends inside it).
QByteArray faxPartage(const QString& dossier, int w, int h, bool vraisComptes, bool rangCoupe = false)
{
    const QString un = dossier + "/rang_g4.tif";
    ecrireTiff(un, w, 1, {1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 1, 0}, [](int, int, int n, uchar* o) {
        for (int i = 0; i < (n + 7) / 8; ++i)
            o[i] = uchar(i % 20 == 0 ? 0x3C : (i % 27 == 0 ? 0xF0 : 0));
    });
    QByteArray rang = premiereBande(un);
    const quint32 vrai = quint32(rang.size());
    if (rangCoupe)
        rang.truncate(24);
    rang.resize(64, '\0');
    std::vector<Piece> pieces(size_t(h), Piece{0, vraisComptes ? vrai : 0x7FFFFFFFu});
    return tiffBrut(quint32(w), quint32(h), 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 1, rang, pieces);
}

// A grey JPEG of w x lignes in memory (progressive or not), its last scan repeated until the
// stream holds `passes` scans.
QByteArray jpegGris(int w, int lignes, bool progressif, int passes)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* sortie = nullptr;
    unsigned long taille = 0;
    jpeg_mem_dest(&c, &sortie, &taille);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(lignes);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    if (progressif)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uchar> rang(static_cast<size_t>(w));
    for (int y = 0; y < lignes; ++y) {
        for (int x = 0; x < w; ++x)
            rang[size_t(x)] = uchar((x * 7 + y * 13) ^ (x >> 3));
        JSAMPROW r = rang.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    QByteArray j(reinterpret_cast<const char*>(sortie), qsizetype(taille));
    std::free(sortie);
    jpeg_destroy_compress(&c);
    if (!progressif)
        return j;
    const qsizetype dernier = j.lastIndexOf(QByteArray("\xFF\xDA", 2)), fin = j.size() - 2;
    const QByteArray scan = j.mid(dernier, fin - dernier);
    QByteArray r = j.left(fin);
    for (int k = int(j.count(QByteArray("\xFF\xDA", 2))); k < passes; ++k)
        r.append(scan);
    return r.append("\xFF\xD9", 2);
}

// Strips of 16 rows all pointing at one JPEG of w x 16.
QByteArray jpegPartage(int w, int h, bool progressif)
{
    const QByteArray j = jpegGris(w, 16, progressif, 99);
    std::vector<Piece> pieces(size_t((h + 15) / 16), Piece{0, quint32(j.size())});
    return tiffBrut(quint32(w), quint32(h), 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG, 16, j, pieces);
}

// LZW of 9-bit codes, first bit first: a clear code, the grey 154, then codes each one byte
// longer than the one before, until a row and a half is given, then a code no table holds.
QByteArray lzwFaux(int w)
{
    std::vector<int> codes = {256, 154};
    qint64 donne = 1;
    for (int c = 258; donne < w + w / 2; ++c) {
        codes.push_back(c);
        donne += c - 256;
    }
    codes.push_back(510);
    QByteArray o;
    quint32 acc = 0;
    int nb = 0;
    for (int c : codes) {
        acc = (acc << 9) | quint32(c);
        nb += 9;
        while (nb >= 8) {
            o.append(char((acc >> (nb - 8)) & 0xFF));
            nb -= 8;
        }
    }
    if (nb)
        o.append(char((acc << (8 - nb)) & 0xFF));
    return o;
}

QByteArray lzwPartage(int w, int h)
{
    const QByteArray z = lzwFaux(w);
    std::vector<Piece> pieces(size_t((h + 15) / 16), Piece{0, quint32(z.size())});
    return tiffBrut(quint32(w), quint32(h), 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 16, z, pieces);
}

bool ecrireOctets(const QString& chemin, const QByteArray& o)
{
    QFile f(chemin);
    return f.open(QIODevice::WriteOnly) && f.write(o) == o.size();
}

// The rows: the crafted file and its twin, timed in turn; returns the rows that could not be made.
int comparer(const QString& dossier, int tours, const std::function<bool(const char*)>& voulu)
{
    struct Paire {
        const char* nom;
        QString fait, jumeau;
    };
    const int lg = 16384;
    const Paire paires[] = {
        {"TIFF crafted: G4 32,000 strips, one 64-byte row, counts past the end", dossier + "/fax_partage.tif", dossier + "/fax_partage_jumeau.tif"},
        {"TIFF crafted: G4 32,000 strips sharing a row cut short", dossier + "/fax_coupe_partage.tif", dossier + "/fax_partage_jumeau.tif"},
        {"TIFF crafted: JPEG strips sharing 99 progressive scans 2048 x 2048", dossier + "/jpeg_passes.tif", dossier + "/jpeg_passes_jumeau.tif"},
        {"TIFF crafted: LZW 16384 x 16384 strips with a bad code", dossier + "/lzw_faux.tif", dossier + "/lzw_faux_jumeau.tif"},
    };
    bool ecrit = true;
    if (voulu(paires[0].nom))
        ecrit = ecrireOctets(paires[0].fait, faxPartage(dossier, 1728, 32000, false)) && ecrireOctets(paires[0].jumeau, faxPartage(dossier, 1728, 32000, true));
    if (voulu(paires[1].nom))
        ecrit = ecrit && ecrireOctets(paires[1].fait, faxPartage(dossier, 1728, 32000, false, true))
                && ecrireOctets(paires[1].jumeau, faxPartage(dossier, 1728, 32000, true));
    if (voulu(paires[2].nom))
        ecrit = ecrit && ecrireOctets(paires[2].fait, jpegPartage(2048, 2048, true)) && ecrireOctets(paires[2].jumeau, jpegPartage(2048, 2048, false));
    if (voulu(paires[3].nom))
        ecrit = ecrit && ecrireOctets(paires[3].fait, lzwPartage(lg, lg))
                && ecrireTiff(paires[3].jumeau, lg, lg, {8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 16, 0},
                              [](int, int, int n, uchar* o) { std::memset(o, 154, size_t(n)); });
    if (!ecrit) {
        std::fprintf(stderr, "cannot write the crafted TIFFs in %s\n", qPrintable(dossier));
        return 1;
    }
    std::printf("\nCrafted TIFFs beside plain twins of the same picture size, %d rounds (ms min / median)\n", tours);
    std::printf("%-70s %19s %19s %8s  %s\n", "row", "crafted", "twin", "ratio", "crafted file's outcome");
    for (const Paire& p : paires) {
        if (!voulu(p.nom))
            continue;
        Stats fait, jumeau;
        QString issue;
        for (int t = 0; t < tours; ++t) {
            fait.v.push_back(duree([&] {
                try {
                    const QImage i = image::lireFichier(p.fait);
                    issue = QStringLiteral("read, %1 x %2").arg(i.width()).arg(i.height());
                } catch (const kal::Erreur& e) {
                    issue = QStringLiteral("refused: ") + e.description();
                }
            }));
            jumeau.v.push_back(duree([&] {
                try {
                    image::lireFichier(p.jumeau);
                } catch (const kal::Erreur&) {
                }
            }));
        }
        char a[32], b[32];
        std::snprintf(a, sizeof a, "%.1f / %.1f", fait.min(), fait.mediane());
        std::snprintf(b, sizeof b, "%.1f / %.1f", jumeau.min(), jumeau.mediane());
        std::printf("%-70s %19s %19s %8.2f  %s\n", p.nom, a, b, fait.mediane() / jumeau.mediane(), qPrintable(issue));
        std::fflush(stdout);
    }
    return 0;
}

// The same files at 4 megapixels or less, for the fuzz targets' seeds: the fax page 256 wide in
// 16,000 strips, which the reader took 16 s for before its cut strips were bounded; and a picture
// of 16 x 57,345 in Zstandard tiles of 16384 x 8192 (gigabytes of decoding before its tiles were
// weighed).
bool graines(const QString& dossier)
{
    return ecrireOctets(dossier + "/exigeant_fax_partage.tif", faxPartage(dossier, 256, 16000, false))
           && ecrireOctets(dossier + "/exigeant_jpeg_passes.tif", jpegPartage(64, 1024, true))
           && ecrireOctets(dossier + "/exigeant_lzw_faux.tif", lzwPartage(2000, 2000))
           && ecrireOctets(dossier + "/exigeant_tuiles_zstd.tif",
                           kaltest::tiffEnTuiles(16, 57345, 16384, 8192, 3, COMPRESSION_ZSTD, kaltest::zstdZeros(16384 * 8192 * 3)))
           && QFile::remove(dossier + "/rang_g4.tif");
}

}  // namespace exigeants

}  // namespace

int main(int argc, char** argv)
{
    kalbench::horsEcran();
    int tours = 9;
    std::string seulement, garder, semences;
    bool relance = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tours" && i + 1 < argc)
            tours = std::max(1, std::atoi(argv[++i]));
        else if (a == "--seulement" && i + 1 < argc)
            seulement = argv[++i];
        else if (a == "--garder" && i + 1 < argc)
            garder = argv[++i];
        else if (a == "--graines" && i + 1 < argc)
            semences = argv[++i];
        else if (a == "--relance")
            relance = true;
        else {
            std::fprintf(stderr, "usage: bench_lecteurs [--tours N] [--seulement TEXTE] [--garder DOSSIER] [--graines DOSSIER]\n");
            return 2;
        }
    }
    // glibc reads its tunables at start: the rounds run in a process started with them.
    if (!relance) {
        std::string commande = "env GLIBC_TUNABLES=glibc.malloc.hugetlb=1 /proc/" + std::to_string(getpid()) + "/exe --relance --tours " +
                               std::to_string(tours);
        if (!seulement.empty())
            commande += " --seulement '" + seulement + "'";
        if (!garder.empty())
            commande += " --garder '" + garder + "'";
        if (!semences.empty())
            commande += " --graines '" + semences + "'";
        return std::system(commande.c_str()) == 0 ? 0 : 1;
    }
    QGuiApplication app(argc, argv);
    if (!semences.empty())
        return exigeants::graines(QString::fromStdString(semences)) ? 0 : 3;
    QTemporaryDir temporaire;
    const QString dossier = garder.empty() ? temporaire.path() : QString::fromStdString(garder);
    auto chemin = [&](const char* n) { return dossier + QLatin1Char('/') + QLatin1String(n); };
    auto voulu = [&](const char* nom) { return seulement.empty() || std::string(nom).find(seulement) != std::string::npos; };
    // Before libvips starts: its loaders bring ImageMagick, whose functions of the same names
    // GraphicsMagick's own calls would then reach.
    int faux = fichiersQuiDemandentTrop(dossier, voulu, tours);
    faux += metafichiers::mesurer(dossier, voulu);

    if (VIPS_INIT(argv[0]))
        return 3;
    vips_cache_set_max(0);
    vips_concurrency_set(image::fils());

    const QImage photo = kalbench::photoBandes(L, H, 3);
    const QImage fax1 = pageTexte(7465, 5536, 1), fax2 = pageTexte(4956, 7014, 2);
    const auto octet = [&](int x, int y, int c) { return canal(photo, x, y, c); };
    const auto seize = [&](int x, int y, int c) { return int((valeur16(photo, x, y, c) * 510u + 65535u) / 131070u); };
    const auto palette = [&](int x, int y, int c) { return couleur332(indice332(photo, x, y), c); };
    const auto page = [](const QImage& p) { return [&p](int x, int y, int) { return p.constScanLine(y)[x] < 128 ? 0 : 255; }; };
    const auto rgb8 = [&](int x0, int y, int n, uchar* o) {
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 3; ++c)
                *o++ = uchar(canal(photo, x0 + x, y, c));
    };
    const auto rgb16 = [&](int x0, int y, int n, uchar* o) {
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 3; ++c) {
                const quint16 v = valeur16(photo, x0 + x, y, c);
                std::memcpy(o, &v, 2);
                o += 2;
            }
    };
    // The JPEGs are checked against Qt's reader (libjpeg) decoding the same file.
    QImage refJpeg, refJpegQt;
    const auto selon = [](const QImage& r) {
        return [&r](int x, int y, int c) {
            const QRgb p = reinterpret_cast<const QRgb*>(r.constScanLine(y))[x];
            return c == 0 ? qRed(p) : (c == 1 ? qGreen(p) : qBlue(p));
        };
    };
    const Ligne lignes[] = {
        {"BMP 24 bits 6000 × 4000", chemin("photo.bmp"), L, H, 0, octet, false},
        {"TARGA 24 bits 6000 × 4000", chemin("photo.tga"), L, H, 0, octet, false},
        {"JPEG (our writer) 6000 × 4000", chemin("photo.jpg"), L, H, 0, selon(refJpeg), false},
        {"JPEG (Qt, no restarts) 6000 × 4000", chemin("photo_qt.jpg"), L, H, 0, selon(refJpegQt), false},
        {"TIFF RGB 16 bits 6000 × 4000", chemin("rgb16.tif"), L, H, 1, seize, true},
        {"TIFF RGB 8 LZW strips 6000 × 4000", chemin("lzw_bandes.tif"), L, H, 0, octet, true},
        {"TIFF RGB 8 LZW tiles 6000 × 4000", chemin("lzw_tuiles.tif"), L, H, 0, octet, true},
        {"TIFF JPEG YCbCr strips 6000 × 4000", chemin("jpeg_bandes.tif"), L, H, 48, octet, true},
        {"TIFF palette 8 LZW 6000 × 4000", chemin("palette_lzw.tif"), L, H, 0, palette, true},
        {"TIFF G4 fax 1 strip 7465 × 5536", chemin("g4_une.tif"), 7465, 5536, 0, page(fax1), true},
        {"TIFF G4 fax strips 4956 × 7014", chemin("g4_bandes.tif"), 4956, 7014, 0, page(fax2), true},
    };
    bool ecrit = true;
    if (voulu(lignes[0].nom))
        image::ecrireFichier(photo, lignes[0].chemin, image::code::BMP, 24, 1);
    if (voulu(lignes[1].nom))
        image::ecrireFichier(photo, lignes[1].chemin, image::code::TARGA, 24, 1);
    if (voulu(lignes[2].nom)) {
        image::ecrireFichier(photo, lignes[2].chemin, image::code::JPEG, 24, 20);
        refJpeg = QImage(lignes[2].chemin).convertToFormat(QImage::Format_RGB32);
    }
    if (voulu(lignes[3].nom)) {
        ecrit = ecrit && photo.save(lignes[3].chemin, "JPEG", 82);
        refJpegQt = QImage(lignes[3].chemin).convertToFormat(QImage::Format_RGB32);
    }
    if (voulu(lignes[4].nom))
        ecrit = ecrit && ecrireTiff(lignes[4].chemin, L, H, {16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 64, 0}, rgb16);
    if (voulu(lignes[5].nom))
        ecrit = ecrit && ecrireTiff(lignes[5].chemin, L, H, {8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 128, 0}, rgb8);
    if (voulu(lignes[6].nom))
        ecrit = ecrit && ecrireTiff(lignes[6].chemin, L, H, {8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 0, 128}, rgb8);
    if (voulu(lignes[7].nom))
        ecrit = ecrit && ecrireTiff(lignes[7].chemin, L, H, {8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, 16, 0}, rgb8);
    const auto indices = [&](int x0, int y, int n, uchar* o) {
        for (int x = 0; x < n; ++x)
            *o++ = indice332(photo, x0 + x, y);
    };
    if (voulu(lignes[8].nom))
        ecrit = ecrit && ecrireTiff(lignes[8].chemin, L, H, {8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, 128, 0}, indices);
    const auto bits = [](const QImage& p) { return [&p](int, int y, int, uchar* o) { bitsPage(p, y, o); }; };
    if (voulu(lignes[9].nom))
        ecrit = ecrit && ecrireTiff(lignes[9].chemin, 7465, 5536, {1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 5536, 0}, bits(fax1));
    if (voulu(lignes[10].nom))
        ecrit = ecrit && ecrireTiff(lignes[10].chemin, 4956, 7014, {1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 51, 0}, bits(fax2));
    if (!ecrit) {
        std::fprintf(stderr, "cannot write the files in %s\n", qPrintable(dossier));
        return 3;
    }

    std::printf("File to picture (lireFichier) beside libvips %s, %d rounds, %d threads each side, 2 MB pages each side\n",
                vips_version_string(), tours, image::fils());
    std::printf("%-36s %19s %19s %8s %6s %6s %5s\n", "row", "ours ms min/med", "libvips ms min/med", "vips/our", "check", "=vips", "load");
    for (const Ligne& l : lignes) {
        if (!voulu(l.nom))
            continue;
        const std::string fichier = l.chemin.toStdString();
        LectureVips lv;
        QImage lue;
        try {
            lue = image::lireFichier(l.chemin);  // the file into the page cache, the reserve warm
            lue = QImage();
        } catch (const kal::Erreur& e) {
            std::fprintf(stderr, "%s: %s\n", l.nom, qPrintable(e.description()));
            return 3;
        }
        if (l.vips && !lv.lire(fichier)) {
            std::fprintf(stderr, "%s: libvips: %s\n", l.nom, vips_error_buffer());
            return 3;
        }
        Stats nous, eux;
        int ecart = 0;
        for (int t = 0; t < tours; ++t) {
            for (int cote = 0; cote < 2; ++cote) {
                if ((cote ^ (t & 1)) == 0) {
                    nous.v.push_back(duree([&] { lue = image::lireFichier(l.chemin); }));
                    if (t + 1 < tours) {
                        const int e = ecartMax(lue, l.w, l.h, l.attendu);
                        ecart = e < 0 ? 1000 : std::max(ecart, e);
                        lue = QImage();
                    }
                } else if (l.vips) {
                    bool bon = true;
                    eux.v.push_back(duree([&] { bon = lv.lire(fichier); }));
                    if (!bon)
                        ecart = 1000;
                }
            }
        }
        const int e = ecartMax(lue, l.w, l.h, l.attendu);
        ecart = e < 0 ? 1000 : std::max(ecart, e);
        const bool bon = ecart <= l.tolerance;
        int ecartVips = 0;
        if (l.vips) {
            ecartVips = lv.w == l.w && lv.h == l.h ? ecartMax(lue, l.w, l.h, [&](int x, int y, int c) { return lv.valeur(x, y, c); }) : 1000;
            if (ecartVips < 0)
                ecartVips = 1000;
        }
        faux += !bon || ecartVips > 0;
        char ratio[16] = "-", tempsVips[32] = "-";
        if (l.vips) {
            std::snprintf(ratio, sizeof ratio, "%.2f", eux.mediane() / nous.mediane());
            std::snprintf(tempsVips, sizeof tempsVips, "%.1f / %.1f", eux.min(), eux.mediane());
        }
        char tempsNous[32];
        std::snprintf(tempsNous, sizeof tempsNous, "%.1f / %.1f", nous.min(), nous.mediane());
        std::printf("%-36s %19s %19s %8s %6s %6s %5.2f\n", l.nom, tempsNous, tempsVips, ratio,
                    bon ? "ok" : qPrintable(QStringLiteral("FAUX%1").arg(ecart)),
                    !l.vips ? "-" : (ecartVips == 0 ? "ok" : qPrintable(QStringLiteral("FAUX%1").arg(ecartVips))), chargeMachine());
        std::fflush(stdout);
    }
    faux += fichiersExigeants(tours, voulu, garder.empty() ? QString() : dossier);
    faux += exigeants::comparer(dossier, tours, voulu);
    std::printf("peak resident memory %ld MB\n", kalbench::picMemoireKo() / 1024);
    vips_shutdown();
    return faux ? 1 : 0;
}
