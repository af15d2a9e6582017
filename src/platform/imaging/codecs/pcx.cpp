// PCX read by hand, straight into the picture it gives: the run-length codes are decoded a row at
// a time into one buffer of a row, and each row turned into pixels at once. GraphicsMagick, which
// read them before, held the whole decoded data, its pixel cache of 8 bytes a pixel and its colour
// indexes besides the picture it handed over (12 to 15 bytes a pixel in all); here the picture is
// all the memory a file takes. The pixels, colours and refusals are the ones GraphicsMagick gave:
// - one plane of 1, 2, 4 or 8 bits of colour index, or 2 to 4 planes of 1 bit (the index's bits,
//   the first plane the lowest); three or four planes of 8 bits are red, green, blue (and alpha);
// - the palette: black and white for 1 bit; 256 entries at the end of a version 5 file of 8 bits,
//   right after the coded rows (a signature byte, then 768 bytes); a grey ramp for 8 bits in a
//   version 3 file; the header's 16 entries otherwise, a version 0, 2 or 4 file of 8 bits having
//   only those 16 (an index beyond them is damage);
// - a runs's codes may go on into the next row; a row holds `octetsLigne` bytes a plane, of which
//   the picture's width takes the first.
// Grey pictures come as Format_Grayscale8: a palette of grey entries only, or planes of colour whose
// every pixel is grey. Other layouts (planes of 2 or 4 bits, two planes of 8) gave pixels that do
// not follow from the file: they are refused as a variant not taken.
#include "platform/imaging/codecs/interne.h"
#include "platform/imaging/pixels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kal::image::interne {

namespace {

// The coded rows, one after the other: a run-length code (two top bits set) repeats the next byte
// up to 63 times, any other byte is itself; an uncoded file (encoding 0) holds the bytes as they are.
class RangsPcx {
public:
    RangsPcx(const QByteArray& d, bool code) : p_(octets(d)), n_(d.size()), code_(code) {}
    // The next `k` bytes of rows into `sortie`; false when the file ends first.
    bool suivants(uchar* sortie, qsizetype k)
    {
        for (qsizetype i = 0; i < k;) {
            if (reste_ > 0) {
                const qsizetype m = std::min<qsizetype>(reste_, k - i);
                std::memset(sortie + i, valeur_, size_t(m));
                i += m;
                reste_ -= int(m);
                continue;
            }
            if (pos_ >= n_)
                return false;
            const uchar b = p_[pos_++];
            if (!code_ || (b & 0xC0) != 0xC0) {
                sortie[i++] = b;
                continue;
            }
            if (pos_ >= n_)
                return false;
            reste_ = b & 0x3F;
            valeur_ = p_[pos_++];
        }
        return true;
    }
    // Where the bytes after the last row start (what is left of a run ending past it is dropped).
    qint64 position() const { return pos_; }

private:
    const uchar* p_;
    qint64 n_;
    bool code_;
    qint64 pos_ = 128;
    int reste_ = 0;
    uchar valeur_ = 0;
};

[[noreturn]] void coupe() { echec(err::FichierEndommage, QStringLiteral("fichier PCX coupé avant la fin de l'image")); }

}  // namespace

QImage lirePcx(const QByteArray& donnees)
{
    const uchar* p = octets(donnees);
    const int version = p[1], bits = p[3], plans = p[65];
    const int largeur = lireU16le(p + 8) - lireU16le(p + 4) + 1, hauteur = lireU16le(p + 10) - lireU16le(p + 6) + 1;
    const qsizetype octetsLigne = lireU16le(p + 66);
    const bool direct = bits == 8 && plans > 1;
    if (direct ? plans < 3 : (plans > 1 && bits != 1))
        echec(err::FormatNonPris, QStringLiteral("PCX de %1 plans de %2 bits").arg(plans).arg(bits));
    if (octetsLigne < (qsizetype(largeur) * bits + 7) / 8)
        echec(err::FichierEndommage, QStringLiteral("en-tête PCX impossible (%1 octets par ligne pour %2 pixels)").arg(octetsLigne).arg(largeur));
    const int bitsIndex = bits * plans;
    const qsizetype octetsRang = octetsLigne * plans;
    std::vector<uchar> rang(static_cast<size_t>(octetsRang));

    // A first reading of the rows: the file must hold them all, a version 5 palette lies after
    // them, and planes of colour give grey only when every pixel is grey.
    bool grisDirect = direct && plans == 3;
    RangsPcx premiere(donnees, p[2] != 0);
    for (int y = 0; y < hauteur; ++y) {
        if (!premiere.suivants(rang.data(), octetsRang))
            coupe();
        for (int x = 0; grisDirect && x < largeur; ++x)
            grisDirect = rang[size_t(x)] == rang[size_t(octetsLigne + x)] && rang[size_t(x)] == rang[size_t(2 * octetsLigne + x)];
    }

    std::vector<QRgb> carte;
    bool grisCarte = false;
    if (!direct) {
        const int couleurs = (version == 3 || version == 5 || bitsIndex == 1) ? 1 << bitsIndex : 16;
        for (int i = 0; i < couleurs; ++i) {
            const uchar* e = p + 16 + 3 * i;
            carte.push_back(couleurs <= 16 ? qRgb(e[0], e[1], e[2]) : qRgb(i * 255 / (couleurs - 1), i * 255 / (couleurs - 1), i * 255 / (couleurs - 1)));
        }
        if (bitsIndex == 1) {
            carte = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        } else if (version == 5 && couleurs > 16) {
            const qint64 debut = premiere.position() + 1;  // after the palette's signature byte
            if (debut + 768 > donnees.size())
                echec(err::FichierEndommage, QStringLiteral("fichier PCX coupé avant la fin de sa palette"));
            for (int i = 0; i < couleurs; ++i)
                carte[size_t(i)] = qRgb(p[debut + 3 * i], p[debut + 3 * i + 1], p[debut + 3 * i + 2]);
        }
        grisCarte = std::all_of(carte.begin(), carte.end(), [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); });
    }

    const QImage::Format forme = (grisDirect || grisCarte) ? QImage::Format_Grayscale8
                                                           : (direct && plans == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage image = nouvelleImage(largeur, hauteur, forme);
    std::vector<uchar> indices(direct ? 0 : size_t(largeur));
    std::array<std::array<uchar, 8>, 256> blancNoir{};
    for (int o = 0; o < 256; ++o)
        for (int b = 0; b < 8; ++b)
            blancNoir[size_t(o)][size_t(b)] = ((o >> (7 - b)) & 1) ? 255 : 0;
    RangsPcx rangs(donnees, p[2] != 0);
    for (int y = 0; y < hauteur; ++y) {
        rangs.suivants(rang.data(), octetsRang);  // whole: the first reading saw them
        const uchar* r = rang.data();
        uchar* ligne = image.scanLine(y);
        if (direct) {
            if (grisDirect) {
                std::memcpy(ligne, r, size_t(largeur));
                continue;
            }
            auto* q = reinterpret_cast<QRgb*>(ligne);
            for (int x = 0; x < largeur; ++x)
                q[x] = qRgba(r[x], r[octetsLigne + x], r[2 * octetsLigne + x], plans == 4 ? r[3 * octetsLigne + x] : 255);
            continue;
        }
        if (bitsIndex == 1) {  // black and white, eight pixels a byte
            int x = 0;
            for (; x + 8 <= largeur; x += 8)
                std::memcpy(ligne + x, blancNoir[r[x / 8]].data(), 8);
            for (; x < largeur; ++x)
                ligne[x] = uchar((r[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0);
            continue;
        }
        // The colour indexes of the row.
        if (plans > 1) {
            std::fill(indices.begin(), indices.end(), uchar(0));
            for (int i = 0; i < plans; ++i)
                for (int x = 0; x < largeur; ++x)
                    indices[size_t(x)] |= uchar(((r[i * octetsLigne + x / 8] >> (7 - x % 8)) & 1) << i);
        } else {
            const int parOctet = 8 / bits, masque = (1 << bits) - 1;
            for (int x = 0; x < largeur; ++x)
                indices[size_t(x)] = uchar((r[x / parOctet] >> (8 - bits * (x % parOctet + 1))) & masque);
        }
        for (int x = 0; x < largeur; ++x)
            if (indices[size_t(x)] >= carte.size())
                echec(err::FichierEndommage, QStringLiteral("fichier PCX endommagé : l'indice de couleur %1 dépasse les %2 couleurs de sa palette")
                                                 .arg(indices[size_t(x)]).arg(carte.size()));
        if (forme == QImage::Format_Grayscale8) {
            for (int x = 0; x < largeur; ++x)
                ligne[x] = uchar(qRed(carte[indices[size_t(x)]]));
        } else {
            auto* q = reinterpret_cast<QRgb*>(ligne);
            for (int x = 0; x < largeur; ++x)
                q[x] = carte[indices[size_t(x)]];
        }
    }
    return image;
}

}  // namespace kal::image::interne
