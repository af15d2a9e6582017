// What drawing a metafile asks of GraphicsMagick, counted from its records before it is drawn.
//
// The library draws every shape (polygon, line, rectangle, ellipse, text, bitmap) by visiting each
// pixel of the shape's box, row by row, and for each pixel the edges of the shape whose rows reach
// that row (an edge: a run of the outline going one way, up or down, with the flat parts beside it; a
// rectangle or an ellipse has two, each over all its columns): an edge whose columns the pixel lies
// in costs it a measure of distance, point by point (about 14 ns), any other a test (about 3 ns). A
// chart's thousands of short edges each span a few rows and columns; a zigzag's edges each span the
// whole picture's rows, a random polygon's many rows and columns. A pen wider than two pixels draws an
// outline of its own, with a round join at each point (a curve's outline has about 2 pi r of them).
// Before it draws, the library stretches the box of everything drawn onto the picture: a drawing that
// covers a corner of its frame is drawn as large as the picture, shapes, pen widths and all. So the
// shapes are taken to pixels through that same stretch, and the work of each is summed, with that of
// each change of the clip and each region painted (drawn by the library into a mask of the whole
// picture), each character (over the square of its height) and each bitmap's pixels.
// The sum, in edge tests, is compared with what ten rectangles over the whole picture ask, or one
// rectangle and about a second of drawing, whichever is more (verifierCoutWmf). It depends on the
// records alone, never on the machine, its load or its cores.
#include "platform/imaging/codecs/interne.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <vector>

namespace kal::image::interne {

namespace {

// The work of each kind, in tests of an edge by a pixel (about 3 ns on one core).
constexpr double visitesPixel = 3;        // a pixel of a shape's box: its blending, fill and pen
constexpr double visitesEnregistrement = 2000;  // each record drawn: its own setup in the library
constexpr double visitesTexte = 90000;   // a text drawn: the library opens its font anew each time
constexpr double visitesGlyphe = 6000;   // a character of it
constexpr double visitesPixelGlyphe = 3.5;  // and each pixel of the square of its height
constexpr double visitesFond = 13;        // a pixel of a text's opaque rectangle
constexpr double visitesPixelImage = 5;   // a pixel of a bitmap inside the file, decoded
constexpr double visitesDistance = 5;     // a pixel's distance to an edge whose columns it lies in
constexpr double visitesMasque = 8;       // a pixel of the picture, for a clip's mask or a region
constexpr double visitesRectangleRegion = 0.1;  // each rectangle of a region painted, per pixel of the picture
constexpr double visitesSeconde = 2.2e8;  // about two thirds of a second of drawing, whatever the picture

struct Point {
    double x, y;
};

enum class Forme { Polygone, Ligne, Boite, Region, Texte, Image, Remplissage, Decoupe };

struct Dessin {
    Forme forme;
    std::vector<Point> points;  // in the window's units (Boite, Texte, Image: two corners)
    std::vector<int> parties;   // points of each polygon drawn as one (PolyPolygon), else one part
    double demiPlume = 0;       // the pen's half width, in the window's units; < 0: no pen
    bool plein = true;          // filled by the brush
    bool motif = false;         // by a brush of a pattern or hatches
    double quantite = 0;        // characters of a text, rectangles of a region, pixels of a bitmap
    double hauteur = 0;         // a text's character height, in the window's units
    std::vector<Point> fond;    // a text's opaque rectangle (two corners), not part of the drawing's box
};

// The objects a record creates take the lowest free place of the table; a selection names it.
struct Objet {
    enum Type { Libre, Plume, Pinceau, Region, Police, Autre } type = Libre;
    double demiLargeur = 0;  // a pen's half width; < 0: the null pen
    bool vide = false;       // a null brush
    bool motif = false;      // a brush of a pattern or hatches: each pixel takes its colour from it
    qint64 rectangles = 0;   // a region's rectangles
    double hauteur = 0;      // a font's character height
};

class Lecteur {
public:
    explicit Lecteur(const QByteArray& d) : p_(octets(d)), n_(d.size()) {}

    // The records, read into shapes in the window's units, each handed to `voir` in turn (a file's
    // shapes are never all held at once).
    void lire(const std::function<void(const Dessin&)>& voir);
    // After the reading: where the records stopped (the end record, or the end of the data), and the
    // places of the table the next two objects created would take.
    qint64 finEnregistrements() const { return finEnregistrements_; }
    // A point of the file's units in the window's, as the last records left it.
    Point enFenetre(double x, double y) const { return point(x, y); }
    std::pair<int, int> placesSuivantes() const
    {
        auto libres = libres_;
        int places[2];
        int apres = int(objets_.size());
        for (int& p : places) {
            if (!libres.empty()) {
                p = libres.top();
                libres.pop();
            } else {
                p = apres++;
            }
        }
        return {places[0], places[1]};
    }

private:
    int mot(qint64 i) const { return args_ + 2 * i + 2 <= fin_ ? qint16(lireU16le(p_ + args_ + 2 * i)) : 0; }
    unsigned motNonSigne(qint64 i) const { return args_ + 2 * i + 2 <= fin_ ? lireU16le(p_ + args_ + 2 * i) : 0; }
    qint64 mots() const { return (fin_ - args_) / 2; }
    Point point(double x, double y) const { return {(x - orgX_) * echX_, (y - orgY_) * echY_}; }
    void creer(const Objet& o);
    Dessin nouveau(Forme f) const
    {
        // The pen's width in the same units as the points.
        const double plume = incertain_ ? std::max(plume_, plumeMax_) : plume_;
        Dessin d{};
        d.forme = f;
        d.demiPlume = plume < 0 ? -1.0 : plume * std::sqrt(std::abs(echX_ * echY_));
        d.plein = !pinceauVide_ || incertain_;
        d.motif = pinceauMotif_ || incertain_;
        return d;
    }

    const uchar* p_;
    qint64 n_;
    qint64 args_ = 0, fin_ = 0;
    std::vector<Objet> objets_;
    double orgX_ = 0, orgY_ = 0, echX_ = 1, echY_ = 1;
    double plume_ = 0.5;   // the pen's half width in the window's units (the default pen: one unit wide)
    bool pinceauVide_ = false, pinceauMotif_ = false;
    double police_ = 0;  // the selected font's height (0: the library's default, about 12 pixels)
    bool incertain_ = false;  // a selection named an empty place
    bool decoupe_ = false;    // a clip was set: each RestoreDC may draw one back
    double plumeMax_ = -1, policeMax_ = 0;  // the widest pen and the largest font created
    std::priority_queue<int, std::vector<int>, std::greater<int>> libres_;  // freed places, the lowest first
    Point courant_{0, 0};
    qint64 finEnregistrements_ = 0;
};

void Lecteur::creer(const Objet& o)
{
    if (o.type == Objet::Plume)
        plumeMax_ = std::max(plumeMax_, o.demiLargeur);
    if (o.type == Objet::Police)
        policeMax_ = std::max(policeMax_, o.hauteur);
    if (!libres_.empty()) {
        objets_[size_t(libres_.top())] = o;
        libres_.pop();
    } else if (objets_.size() < 65535) {
        objets_.push_back(o);
    }
}

void Lecteur::lire(const std::function<void(const Dessin&)>& voir)
{
    qint64 pos = 22 + 18;
    while (true) {
        finEnregistrements_ = std::min(pos, n_);
        if (pos + 6 > n_)
            break;
        const qint64 nMots = lireU32le(p_ + pos);
        const int fonction = lireU16le(p_ + pos + 4);
        if (nMots < 3 || fonction == 0 || pos + 2 * nMots > n_)
            break;  // enteteWmf has refused what does not end well
        args_ = pos + 6;
        fin_ = pos + 2 * nMots;
        pos = fin_;
        switch (fonction) {
        case 0x020B:  // SetWindowOrg
            orgY_ = mot(0), orgX_ = mot(1);
            break;
        case 0x020C:  // SetWindowExt: the window's units taken to a common scale
            echY_ = mot(0) ? 1.0 / mot(0) : 1.0;
            echX_ = mot(1) ? 1.0 / mot(1) : 1.0;
            break;
        case 0x02FA: {  // CreatePenIndirect: style, width
            Objet o{Objet::Plume};
            o.demiLargeur = (motNonSigne(0) & 0x0F) == 5 ? -1.0 : std::max(1, std::abs(mot(1))) / 2.0;
            creer(o);
            break;
        }
        case 0x02FC: {  // CreateBrushIndirect: style
            Objet o{Objet::Pinceau};
            o.vide = motNonSigne(0) == 1;
            o.motif = motNonSigne(0) >= 2;  // hatched or patterned
            creer(o);
            break;
        }
        case 0x06FF: {  // CreateRegion: its scans, each of count / 2 rectangles
            Objet o{Objet::Region};
            qint64 i = 11;  // the first scan, after the header and the bounding box
            for (int s = 0; s < int(motNonSigne(5)) && i + 3 <= mots(); ++s) {
                const qint64 k = motNonSigne(i);
                o.rectangles += k / 2;
                i += 3 + k + 1;
            }
            creer(o);
            break;
        }
        case 0x02FB: {  // CreateFontIndirect: its height first
            Objet o{Objet::Police};
            o.hauteur = std::abs(mot(0));
            creer(o);
            break;
        }
        case 0x01F9: case 0x0142: {  // pattern brushes
            Objet o{Objet::Pinceau};
            o.motif = true;
            creer(o);
            break;
        }
        case 0x00F7:  // palette
            creer(Objet{Objet::Autre});
            break;
        case 0x01F0: {  // DeleteObject
            const unsigned i = motNonSigne(0);
            if (i < objets_.size() && objets_[i].type != Objet::Libre) {
                objets_[i] = Objet{};
                libres_.push(int(i));
            }
            break;
        }
        case 0x012D: {  // SelectObject
            const unsigned i = motNonSigne(0);
            // A selection of an empty place: the library's table may no longer be this one, and any
            // pen or font created may be the one drawing, the widest first.
            if (i >= objets_.size() || objets_[i].type == Objet::Libre)
                incertain_ = true;
            else if (objets_[i].type == Objet::Plume)
                plume_ = objets_[i].demiLargeur;
            else if (objets_[i].type == Objet::Pinceau)
                pinceauVide_ = objets_[i].vide, pinceauMotif_ = objets_[i].motif;
            else if (objets_[i].type == Objet::Police)
                police_ = objets_[i].hauteur;
            break;
        }
        case 0x0324: case 0x0325: {  // Polygon, Polyline
            Dessin d = nouveau(fonction == 0x0324 ? Forme::Polygone : Forme::Ligne);
            const qint64 k = std::min<qint64>(motNonSigne(0), (mots() - 1) / 2);
            for (qint64 i = 0; i < k; ++i)
                d.points.push_back(point(mot(1 + 2 * i), mot(2 + 2 * i)));
            d.parties.push_back(int(k));
            voir(d);
            break;
        }
        case 0x0538: {  // PolyPolygon
            Dessin d = nouveau(Forme::Polygone);
            const qint64 nb = motNonSigne(0);
            qint64 i = 1 + nb;
            for (qint64 j = 0; j < nb && 1 + j < mots(); ++j) {
                const qint64 k = std::min<qint64>(motNonSigne(1 + j), std::max<qint64>(0, (mots() - i) / 2));
                for (qint64 m = 0; m < k; ++m, i += 2)
                    d.points.push_back(point(mot(i), mot(i + 1)));
                d.parties.push_back(int(k));
            }
            voir(d);
            break;
        }
        case 0x0214:  // MoveTo
            courant_ = point(mot(1), mot(0));
            break;
        case 0x0213: {  // LineTo
            Dessin d = nouveau(Forme::Ligne);
            const Point b = point(mot(1), mot(0));
            d.points = {courant_, b};
            d.parties = {2};
            courant_ = b;
            voir(d);
            break;
        }
        case 0x041B: case 0x0418: case 0x061C: case 0x0817: case 0x081A: case 0x0830: {
            // Rectangle, Ellipse, RoundRect, Arc, Pie, Chord: the box is in the last four words
            Dessin d = nouveau(Forme::Boite);
            if (fonction == 0x0817)
                d.plein = false;
            const qint64 b = mots() - 4;
            d.points = {point(mot(b + 3), mot(b + 2)), point(mot(b + 1), mot(b))};
            voir(d);
            break;
        }
        case 0x061D: {  // PatBlt: height, width, y, x after the operation
            Dessin d = nouveau(Forme::Boite);
            d.demiPlume = -1;
            d.points = {point(mot(5), mot(4)), point(mot(5) + mot(3), mot(4) + mot(2))};
            voir(d);
            break;
        }
        case 0x0228: case 0x012B: case 0x012A: case 0x0429: {  // Fill-, Paint-, Invert-, FrameRegion
            Dessin d = nouveau(Forme::Region);
            const unsigned i = motNonSigne(0);
            d.quantite = i < objets_.size() && objets_[i].type == Objet::Region ? double(objets_[i].rectangles) : 0;
            voir(d);
            break;
        }
        case 0x0416: case 0x012C: case 0x0220:  // IntersectClipRect, SelectClipRegion, OffsetClipRgn
            decoupe_ = true;
            voir(nouveau(Forme::Decoupe));
            break;
        case 0x0415:  // ExcludeClipRect: a clip of its own, which a RestoreDC then puts back
            decoupe_ = true;
            break;
        case 0x0127:  // RestoreDC: once a clip was set, the clip saved is drawn back into a mask
            if (decoupe_) {
                Dessin d = nouveau(Forme::Decoupe);
                d.quantite = 1.5;  // measured: half as much again as a new clip
                voir(d);
            }
            break;
        case 0x0419: case 0x0548:  // FloodFill, ExtFloodFill: the whole picture may be filled
            voir(nouveau(Forme::Remplissage));
            break;
        case 0x0521: case 0x0A32: {  // TextOut, ExtTextOut
            Dessin d = nouveau(Forme::Texte);
            d.quantite = fonction == 0x0521 ? motNonSigne(0) : motNonSigne(2);
            // ExtTextOut's options: an opaque rectangle (ETO_OPAQUE) is filled whole, as a box is.
            if (fonction == 0x0A32 && mots() >= 8 && (motNonSigne(3) & 0x0002))
                d.fond = {point(mot(4), mot(5)), point(mot(6), mot(7))};  // left, top, right, bottom
            // After a selection of an empty place, any font may be the one drawing, the largest first.
            d.hauteur = (incertain_ ? std::max(police_, policeMax_) : police_) * std::abs(echY_);
            voir(d);
            break;
        }
        case 0x0940: case 0x0B41: case 0x0F43: case 0x0922: case 0x0B23: case 0x0D33: {
            // Bitmaps: the place they are drawn to (y, x, then the height and width before them)
            Dessin d = nouveau(Forme::Image);
            const bool avecImage = fonction == 0x0F43 || fonction == 0x0D33 ||
                                   ((fonction == 0x0940 || fonction == 0x0922) ? nMots > 12 : nMots > 14);
            qint64 i = 0;  // the destination's x; its y, width and height are the words before it
            switch (fonction) {
            case 0x0940: case 0x0922: i = avecImage ? 7 : 8; break;
            case 0x0B41: case 0x0B23: i = avecImage ? 9 : 10; break;
            case 0x0F43: i = 10; break;
            default: i = 8; break;
            }
            const int x = mot(i), y = mot(i - 1), l = mot(i - 2), h = mot(i - 3);
            d.points = {point(x, y), point(double(x) + l, double(y) + h)};
            if (avecImage && args_ + 2 * (i + 1) + 12 <= fin_) {  // the bitmap's own pixels, read by the library
                const uchar* b = p_ + args_ + 2 * (i + 1);
                const bool os2 = lireU32le(b) == 12;
                d.quantite = os2 ? double(lireU16le(b + 4)) * lireU16le(b + 6)
                                 : std::abs(double(qint32(lireU32le(b + 4)))) * std::abs(double(qint32(lireU32le(b + 8))));
            }
            voir(d);
            break;
        }
        default:
            break;
        }
    }
}

// The work of drawing a shape of `parties` closed (or open) outlines over its box in pixels: every
// pixel of the box visits the edges that span its row, and measures its distance to those whose
// columns it lies in, point by point.
double travailContour(const std::vector<Point>& pts, const std::vector<int>& parties, bool fermee, double mid,
                      double largeur, double hauteur)
{
    if (pts.empty())
        return 0;
    double x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
    for (const Point& q : pts) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    if (x1 + mid + 1 < 0 || y1 + mid + 1 < 0 || x0 - mid - 1 > largeur || y0 - mid - 1 > hauteur)
        return 0;  // outside the picture: not drawn
    const double bx0 = std::clamp(x0 - mid - 1, 0.0, largeur), bx1 = std::clamp(x1 + mid + 1, 0.0, largeur);
    const double by0 = std::clamp(y0 - mid - 1, 0.0, hauteur), by1 = std::clamp(y1 + mid + 1, 0.0, hauteur);
    const double boiteL = bx1 - bx0 + 1, boiteH = by1 - by0 + 1;
    // The edges: runs of the outline going one way, with the flat parts beside them; each spans its
    // rows and columns, widened by the pen.
    double rangees = 0, dedans = 0;
    struct Course {
        double haut, bas, gauche, droite;
    };
    auto arete = [&](const Course& c) {
        const double a = std::max(by0, c.haut - mid - 0.5), b = std::min(by1, c.bas + mid + 0.5);
        const double g = std::max(bx0, c.gauche - mid - 0.5), d = std::min(bx1, c.droite + mid + 0.5);
        const double r = std::max(0.0, b - a + 1);
        rangees += r;
        dedans += r * std::max(0.0, d - g + 1);
    };
    size_t debut = 0;
    for (int k : parties) {
        const size_t n = std::min(size_t(std::max(k, 0)), pts.size() - debut);
        if (n == 0)
            continue;
        const Point& p0 = pts[debut];
        Course c{p0.y, p0.y, p0.x, p0.x};
        int sens = 0;
        const size_t fin = n + (fermee ? 1 : 0);
        for (size_t i = 1; i < fin; ++i) {
            const Point& a = pts[debut + (i - 1) % n];
            const Point& b = pts[debut + i % n];
            const int s = b.y > a.y ? 1 : (b.y < a.y ? -1 : 0);
            if (s != 0 && sens != 0 && s != sens) {
                arete(c);
                c = Course{a.y, a.y, a.x, a.x};
            }
            if (s != 0)
                sens = s;
            c.haut = std::min(c.haut, b.y), c.bas = std::max(c.bas, b.y);
            c.gauche = std::min(c.gauche, b.x), c.droite = std::max(c.droite, b.x);
        }
        arete(c);
        debut += n;
    }
    // An open outline's tests cost more (the library measures each pixel's distance to its ends).
    return boiteL * (visitesPixel * boiteH + (fermee ? 1.0 : 1.5) * rangees) + visitesDistance * dedans;
}

// The round joins a wide pen draws between the points of an outline, their arcs traced in points of
// their own: along a curve, about 0.6 tests a pixel of the pen's width across the outline's box; at the
// sharp turns of a polygon or a line, besides, about ten for each pixel of the square of its width.
double travailJoints(double points, double mid, const std::vector<Point>& pts, double largeur, bool aigus)
{
    double x0 = pts.empty() ? 0 : pts[0].x, x1 = x0;
    for (const Point& q : pts)
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
    const double boiteL = std::clamp(x1 + mid + 1, 0.0, largeur) - std::clamp(x0 - mid - 1, 0.0, largeur) + 1;
    const double w = 2 * mid;
    return points * std::max(0.6 * w * boiteL, aigus ? 10 * w * w : 0.0);
}

// The work of one rectangle over the whole picture, as travailContour counts it: its pixels, its two
// edges down every row, one over all its columns (the top, a side and the bottom), the other a side.
double travailRectangle(qint64 largeur, qint64 hauteur) { return (visitesPixel + 2 + visitesDistance) * double(largeur) * double(hauteur); }

}  // namespace

double travailMetafichier(const QByteArray& d, qint64 largeur, qint64 hauteur)
{
    // The box of everything drawn, which the library stretches onto the picture: a first reading.
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool premier = true;
    auto etendre = [&](const Point& q) {
        if (premier)
            x0 = x1 = q.x, y0 = y1 = q.y, premier = false;
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    };
    Lecteur lecteur(d);
    lecteur.lire([&](const Dessin& s) {
        for (const Point& q : s.points)
            etendre(q);
    });
    if (premier && d.size() >= 22) {  // no shape: the frame the reader adds (metafichierCadre) is the box
        const uchar* p = octets(d);
        etendre(lecteur.enFenetre(qint16(lireU16le(p + 6)), qint16(lireU16le(p + 8))));
        etendre(lecteur.enFenetre(qint16(lireU16le(p + 10)), qint16(lireU16le(p + 12))));
    }
    const double L = double(largeur), H = double(hauteur), P = L * H;
    // A box of no width is taken as a pixel's: the stretch is at most the picture's size.
    const double sx = x1 > x0 ? L / (x1 - x0) : L, sy = y1 > y0 ? H / (y1 - y0) : H;
    const double echelle = std::sqrt(sx * sy);
    // The work of each shape, in a second reading.
    double travail = 0;
    Lecteur(d).lire([&](const Dessin& s) {
        travail += visitesEnregistrement;
        std::vector<Point> pts;
        pts.reserve(s.points.size());
        for (const Point& q : s.points)
            pts.push_back({(q.x - x0) * sx, (q.y - y0) * sy});
        // The pen's half width in pixels: at least half a pixel; none for the null pen.
        const bool plume = s.demiPlume >= 0;
        const double mid = plume ? std::min(std::max(0.5, s.demiPlume * echelle), L + H) : 0;
        const double remplissage = s.plein && s.motif ? 1.5 : 1.0;  // a pattern's pixel fetched for each pixel
        switch (s.forme) {
        case Forme::Polygone:
            travail += remplissage * travailContour(pts, s.parties, true, mid, L, H);
            if (plume && mid > 1)  // a wide pen's outline: a polygon of its own, of twice the edges, and its joins
                travail += 2 * travailContour(pts, s.parties, true, mid, L, H) + travailJoints(double(pts.size()), mid, pts, L, true);
            break;
        case Forme::Ligne:
            travail += travailContour(pts, s.parties, false, mid, L, H);
            if (mid > 1)
                travail += 2 * travailContour(pts, s.parties, false, mid, L, H) + travailJoints(double(pts.size()), mid, pts, L, true);
            break;
        case Forme::Boite:
        case Forme::Image: {
            if (pts.size() < 2)
                break;
            const std::vector<Point> coins{{pts[0].x, pts[0].y}, {pts[1].x, pts[0].y}, {pts[1].x, pts[1].y}, {pts[0].x, pts[1].y}};
            // An ellipse, a rounded rectangle, a pie or a bitmap's place: the two edges of a rectangle.
            travail += (s.forme == Forme::Image ? 1.0 : remplissage) * travailContour(coins, {4}, true, s.forme == Forme::Image ? 0 : mid, L, H);
            travail += visitesPixelImage * s.quantite;
            if (plume && mid > 1 && s.forme == Forme::Boite) {
                // The outline of a curve, traced in about 2 pi r points (r its larger radius), each
                // joined to the next by the pen's round end.
                const double r = std::max(std::abs(pts[1].x - pts[0].x), std::abs(pts[1].y - pts[0].y)) / 2;
                travail += 2 * travailContour(coins, {4}, true, mid, L, H) + travailJoints(std::max(8.0, 2 * M_PI * r), mid, coins, L, false);
            }
            break;
        }
        case Forme::Region:
            travail += visitesMasque * P + s.quantite * visitesRectangleRegion * P;
            break;
        case Forme::Texte: {  // each character drawn over a square of its height
            const double h = s.hauteur > 0 ? std::min(s.hauteur * sy, H) : 12;
            travail += visitesTexte + s.quantite * (visitesGlyphe + visitesPixelGlyphe * std::min(h * h, P));
            if (s.fond.size() == 2) {
                const Point a{(s.fond[0].x - x0) * sx, (s.fond[0].y - y0) * sy}, b{(s.fond[1].x - x0) * sx, (s.fond[1].y - y0) * sy};
                travail += visitesFond / (visitesPixel + 2 + visitesDistance)
                           * travailContour({{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}}, {4}, true, 0, L, H);
            }
            break;
        }
        case Forme::Decoupe:  // the library draws the new clip into a mask of the whole picture
            travail += visitesMasque * P * std::max(1.0, s.quantite);
            break;
        case Forme::Remplissage:
            travail += 3 * visitesMasque * P;
            break;
        }
    });
    return travail;
}

double travailPermisMetafichier(qint64 largeur, qint64 hauteur)
{
    const double rectangle = travailRectangle(largeur, hauteur);
    return std::max(10 * rectangle, rectangle + visitesSeconde);
}

QByteArray metafichierCadre(const QByteArray& d)
{
    bool forme = false, texte = false;
    Lecteur lecteur(d);
    lecteur.lire([&](const Dessin& s) {
        forme = forme || !s.points.empty();
        texte = texte || s.forme == Forme::Texte;
    });
    if (forme || !texte || d.size() < 22 + 18)
        return {};
    // A pen and a brush that draw nothing, selected, and a rectangle over the header's frame (left,
    // top, right, bottom), before the end record; the header counts the two objects and the words.
    const auto [pl, pi] = lecteur.placesSuivantes();
    const uchar* p = octets(d);
    QByteArray ajout;
    auto mot = [&](int v) { ajout.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    for (int v : {8, 0, 0x02FA, 5, 0, 0, 0, 0})  // CreatePenIndirect: the null pen
        mot(v);
    for (int v : {7, 0, 0x02FC, 1, 0, 0, 0})  // CreateBrushIndirect: the null brush
        mot(v);
    for (int v : {4, 0, 0x012D, pl, 4, 0, 0x012D, pi})  // SelectObject, twice
        mot(v);
    for (int v : {7, 0, 0x041B, int(lireU16le(p + 12)), int(lireU16le(p + 10)), int(lireU16le(p + 8)), int(lireU16le(p + 6))})  // Rectangle
        mot(v);
    QByteArray sortie = d;
    sortie.insert(lecteur.finEnregistrements(), ajout);
    uchar* q = reinterpret_cast<uchar*>(sortie.data()) + 22;
    const quint32 mots = lireU32le(q + 6) + quint32(ajout.size() / 2);
    q[6] = uchar(mots), q[7] = uchar(mots >> 8), q[8] = uchar(mots >> 16), q[9] = uchar(mots >> 24);
    const int objets = std::max<int>(lireU16le(q + 10), std::max(pl, pi) + 1);
    q[10] = uchar(objets), q[11] = uchar(objets >> 8);
    if (lireU32le(q + 12) < 8)  // the longest record, in words
        q[12] = 8, q[13] = q[14] = q[15] = 0;
    return sortie;
}

// What drawing a metafile asks of GraphicsMagick, from its records, before it is drawn: the picture
// and each bitmap inside it within pixelsMaxMetafichier, each shape within pointsMaxForme points,
// and the work of the whole drawing (travailMetafichier) within travailPermisMetafichier.
void verifierCoutWmf(const QByteArray& d, qint64 largeur, qint64 hauteur)
{
    const QLocale francais(QLocale::French);
    auto memoire = [&](const QString& quoi) {
        echec(err::FichierTropGrand, QStringLiteral("métafichier qui demande trop de mémoire pour être lu (%1)").arg(quoi));
    };
    const qint64 pixels = largeur * hauteur;
    if (pixels > pixelsMaxMetafichier)
        memoire(QStringLiteral("%1 x %2 pixels, au plus %3 pixels").arg(largeur).arg(hauteur).arg(francais.toString(pixelsMaxMetafichier)));
    const uchar* p = octets(d);
    qint64 pos = 22 + 18;
    while (pos + 6 <= d.size()) {
        const qint64 mots = lireU32le(p + pos);
        const int fonction = lireU16le(p + pos + 4);
        if (mots < 3 || fonction == 0 || pos + 2 * mots > d.size())
            break;  // enteteWmf has refused what does not end well
        const uchar* a = p + pos + 6;
        const qint64 octetsArgs = 2 * mots - 6;
        qint64 points = 0;
        if ((fonction == 0x0324 || fonction == 0x0325) && octetsArgs >= 2) {  // polygon, polyline
            points = std::min<qint64>(lireU16le(a), (octetsArgs - 2) / 4);
        } else if (fonction == 0x0538 && octetsArgs >= 2) {  // polygons drawn as one shape
            const qint64 n = lireU16le(a);
            for (qint64 i = 0; i < n && 2 + 2 * i + 2 <= octetsArgs; ++i)
                points += lireU16le(a + 2 + 2 * i);
            points = std::min<qint64>(points, std::max<qint64>(0, (octetsArgs - 2 - 2 * n) / 4));
        }
        if (points > pointsMaxForme)
            memoire(QStringLiteral("une forme de %1 points, au plus %2").arg(francais.toString(points), francais.toString(pointsMaxForme)));
        // A bitmap the file holds (its header after the record's fixed arguments) becomes a picture
        // of the library too, however few bytes its compression takes.
        const qint64 entete = enteteImageWmf(fonction, mots);
        if (entete >= 0 && entete + 12 <= octetsArgs) {
            const uchar* b = a + entete;
            const bool os2 = lireU32le(b) == 12;
            const qint64 l = os2 ? lireU16le(b + 4) : qAbs(qint64(qint32(lireU32le(b + 4))));
            const qint64 h = os2 ? lireU16le(b + 6) : qAbs(qint64(qint32(lireU32le(b + 8))));
            if (l * h > pixelsMaxMetafichier)
                memoire(QStringLiteral("une image de %1 x %2 pixels en son sein").arg(l).arg(h));
        }
        pos += 2 * mots;
    }
    const double travail = travailMetafichier(d, largeur, hauteur);
    const double permis = travailPermisMetafichier(largeur, hauteur);
    if (travail > permis) {
        const double rectangle = travailRectangle(largeur, hauteur);
        echec(err::FichierTropGrand, QStringLiteral("métafichier qui demande trop de calcul pour être lu (le travail de %1 rectangles sur toute l'image de %2 x %3 pixels, au plus %4)")
                                         .arg(francais.toString(std::ceil(travail / rectangle), 'f', 0))
                                         .arg(largeur).arg(hauteur)
                                         .arg(francais.toString(std::floor(permis / rectangle), 'f', 0)));
    }
}

qint64 enteteImageWmf(int fonction, qint64 mots)
{
    switch (fonction) {
    case 0x0940: return mots > 12 ? 16 : -1;  // DIBBITBLT with its bitmap
    case 0x0B41: return mots > 14 ? 20 : -1;  // DIBSTRETCHBLT with its bitmap
    case 0x0F43: return 22;                   // STRETCHDIB
    case 0x0142: return 4;                    // DIBCREATEPATTERNBRUSH
    case 0x0D33: return 18;                   // SETDIBTODEV
    default: return -1;
    }
}

}  // namespace kal::image::interne
