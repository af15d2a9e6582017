// One file read through the image-file layer (kal::image::lireFichier), its size and the mean of
// its channels printed (a grey pixel counted once): a whole process to time beside another
// program reading the same file (`vips avg FICHIER`), on the files `bench_lecteurs --garder`
// writes.
//
//   lire_fichier FICHIER
#include "platform/base/erreur.h"
#include "platform/imaging/codecs/fichiersimage.h"
#include "platform/imaging/pixels.h"

#include <QImage>
#include <atomic>
#include <cstdio>

namespace image = kal::image;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lire_fichier FICHIER\n");
        return 2;
    }
    QImage i;
    try {
        i = image::lireFichier(QString::fromLocal8Bit(argv[1]));
    } catch (const kal::Erreur& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 3;
    }
    // Summed on the pool's threads, as `vips avg` sums.
    std::atomic<quint64> total{0};
    const bool gris = i.format() == QImage::Format_Grayscale8;
    image::enParallele(i.height(), 16, [&](int y0, int y1) {
        quint64 s = 0;
        for (int y = y0; y < y1; ++y) {
            const uchar* l = i.constScanLine(y);
            if (gris)
                for (int x = 0; x < i.width(); ++x)
                    s += l[x];
            else
                for (int x = 0; x < i.width(); ++x) {
                    const QRgb p = reinterpret_cast<const QRgb*>(l)[x];
                    s += quint64(qRed(p) + qGreen(p) + qBlue(p));
                }
        }
        total += s;
    });
    const double n = double(i.width()) * i.height() * (gris ? 1 : 3);
    std::printf("%d x %d, mean %.6f\n", i.width(), i.height(), n > 0 ? double(total.load()) / n : 0.0);
    return 0;
}
