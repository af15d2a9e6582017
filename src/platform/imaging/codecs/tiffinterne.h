// What the TIFF reader's two halves share (tiff.cpp: the file through libtiff, the directory, the
// RGBA interface, the orientation; tiffechantillons.cpp: the samples read and scaled here, on the
// pool's threads). Internal to the image-file layer.
#pragma once

#include "platform/imaging/codecs/interne.h"

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QRect>

#include <tiffio.h>

#include <atomic>
#include <memory>
#include <vector>

class QIODevice;

namespace kal::image::interne::tiff {

// Where libtiff reads: bytes in memory (mapped, so strips are decoded in place), or a device.
struct Flux {
    const char* octets = nullptr;
    qint64 taille = 0;
    QIODevice* appareil = nullptr;
    qint64 pos = 0;
};

// libtiff's messages for the handles on one file: the first error is kept for the French cause,
// and the failure of the first strip or tile in the file's order that failed, which is the cause
// when there is one (the pieces are read on several threads at once: the first error in time
// may come from any of them).
struct Journal {
    mutable QMutex verrou;
    QByteArray erreur;
    quint32 piece = 0xFFFFFFFFu;
    QByteArray erreurPiece;
    // The bytes the extra decodes of cut fax strips have been given so far, against their budget.
    std::atomic<quint64> octetsFaxCoupes{0};
    void echecPiece(quint32 p, const QByteArray& cause)
    {
        QMutexLocker garde(&verrou);
        if (p < piece) {
            piece = p;
            erreurPiece = cause;
        }
    }
};

// The fax codings, read by libtiff's fax decoder: Modified Huffman rows (on bytes or on 16-bit
// words), Group 3 and Group 4.
inline bool telecopie(int compression)
{
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW || compression == COMPRESSION_CCITTFAX3
           || compression == COMPRESSION_CCITTFAX4;
}

struct Fermeture {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// Where libtiff's fax decoder stopped taking its rows from the data, as its messages say (the
// first row, within the strip or tile, and the pixels of it decoded): a fax decode that runs out
// of data completes the row and may go on with rows of its own, so that its output alone does not
// show where the data ended. Kept for one handle, read by the thread that decodes through it.
struct ArretFax {
    bool vu = false;
    quint32 ligne = 0, x = 0;
    void oublier() { vu = false; }
    void noter(quint32 l, quint32 px)
    {
        if (!vu || l < ligne || (l == ligne && px < x)) {
            ligne = l;
            x = px;
        }
        vu = true;
    }
};

// What a handle's messages go to; `erreur`: its own first error since it was emptied (read by
// the thread that reads through the handle).
struct Ecoute {
    Journal* journal = nullptr;
    ArretFax* arret = nullptr;
    QByteArray erreur;
};

// One handle on the file with its own position; several can read the same bytes at once.
struct Poignee {
    Flux flux;
    Ecoute ecoute;
    std::unique_ptr<TIFF, Fermeture> tiff;
    Poignee(const Flux& source, Journal& journal, ArretFax* arret = nullptr);
    Poignee(const Poignee&) = delete;
    Poignee& operator=(const Poignee&) = delete;
    TIFF* operator*() const { return tiff.get(); }
};

// ---- what the directory says ---------------------------------------------------------------------

struct Description {
    quint32 largeur = 0, hauteur = 0;
    int bits = 1, echantillons = 1, photometrie = PHOTOMETRIC_MINISBLACK, plans = PLANARCONFIG_CONTIG;
    int format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE;
    bool tuiles = false;
    quint32 lignesBande = 0, largeurTuile = 0, hauteurTuile = 0;
    int couleurs = 0;  // colour samples read here: 1 grey or palette, 3 RGB, 4 CMYK; 0: the RGBA interface
    // A palette of 1, 2, 4 or 8 bits: its colours (8 bits a channel), and whether all are grey.
    bool palette = false, paletteGrise = false;
    std::vector<QRgb> couleursPalette;
    bool jpegRgb = false;  // YCbCr coded in JPEG, asked of libjpeg as RGB (as the RGBA interface asks)
    int alpha = 0;     // 0 none, EXTRASAMPLE_ASSOCALPHA or EXTRASAMPLE_UNASSALPHA
};

// Rectangles of the stored picture that libtiff could not give.
struct Manques {
    QMutex verrou;
    std::vector<QRect> zones;
    void ajouter(const QRect& r)
    {
        QMutexLocker garde(&verrou);
        zones.push_back(r);
    }
};

// Refuses the file with the cause of the first piece's failure, or else of libtiff's first
// error; `compression` (>= 0) names the coding of the pixels when they are what failed.
[[noreturn]] void refus(const Journal& j, int compression = -1);

// What is kept of a piece (strip s, or tile s) that did not give all its rows: its failure, for
// the refusal's cause: cut short when its bytes run past the end of the file, else the handle's
// first error while reading it.
void noterEchecPiece(Journal& j, const Poignee& p, quint32 s);

// The samples of a picture that `Description::couleurs` says are read here, into `image`
// (Grayscale8, RGB32 or ARGB32, of the stored size); the pieces the file does not give go to
// `manques`.
void lireEchantillons(const Flux& flux, const Description& d, QImage& image, Manques& manques, Journal& journal);

}  // namespace kal::image::interne::tiff
