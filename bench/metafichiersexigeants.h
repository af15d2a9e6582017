/*
 * Builds each row's metafile in memory, writes it and a one-rectangle twin of the same size into
 * the given folder, then times both reads through lireFichier. mesurer drives the rows, lire times
 * one read and gives its outcome in words, and processeur supplies the clock. The read made under
 * load is not timed: only its outcome is compared. Both files keep fixed names in the folder, so
 * each row overwrites the files of the row before.
 */
#pragma once
// Metafiles crafted to ask much, beside plain twins, for bench_lecteurs (its "WMF" rows).
#include "support/fichiersexigeants.h"
#include "platform/base/erreur.h"
#include "platform/imaging/codecs/fichiersimage.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Each crafted metafile is read beside its plain twin (one rectangle over the same picture) in
// processor time of the whole process (every thread), then read again while a busy loop runs on
// every core: its answer (read or the refusal's words) must be the same. Charts of thousands of
// points are read. The goal: no file costs more than ten times its twin, or a second more.
namespace metafichiers {

namespace image = kal::image;

// Seconds of processor used so far by every thread of the process, so a read spread over four
// cores for 0.1 s counts 0.4 s.
inline double processeur()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A refusal is timed like a read, so a file refused early counts as cheap; the outcome string is
// what the loaded read is compared with.
inline std::string lire(const QString& chemin, double& secondes)
{
    const double debut = processeur();
    std::string issue;
    try {
        const QImage i = image::lireFichier(chemin);
        issue = "read " + std::to_string(i.width()) + " x " + std::to_string(i.height());
    } catch (const kal::Erreur& e) {
        issue = "refused: " + e.description().toStdString();
    }
    secondes = processeur() - debut;
    return issue;
}

// Returns the number of selected rows that failed, or 1 at once when a file cannot be written;
// voulu picks rows by their name.
inline int mesurer(const QString& dossier, const std::function<bool(const char*)>& voulu)
{
    using kaltest::metafichier;
    using kaltest::polygone;
    using kaltest::rectangles;
    // Builds n copies of one polygon whose points alternate between y = cote − 1 and y = 0, x
    // spread evenly. Example: 4 points, cote 1000 gives x 0, 250, 500, 750 and y 999, 0, 999, 0.
    auto zigzags = [](int n, int points, int cote) {
        QByteArray r;
        std::vector<QPoint> z;
        for (int i = 0; i < points; ++i)
            z.push_back(QPoint(int(qint64(i) * cote / points), i % 2 ? 0 : cote - 1));
        for (int k = 0; k < n; ++k)
            r += polygone(z);
        return r;
    };
    std::vector<QPoint> aire = kaltest::courbe(1500, 768, 480);
    // Closing the curve down to both bottom corners makes the polygon fill the area under it.
    aire.insert(aire.begin(), QPoint(0, 479));
    aire.push_back(QPoint(767, 479));
    auto decoupes = [](int n) {  // IntersectClipRect, then a rectangle of 5 x 5, n times
        QByteArray r;
        const char un[28] = {7, 0, 0, 0, 0x16, 0x04, char(0x84), 3, char(0x84), 3, 100, 0, 100, 0,
                             7, 0, 0, 0, 0x1B, 0x04, 5, 0, 5, 0, 0, 0, 0, 0};
        for (int i = 0; i < n; ++i)
            r.append(un, 28);
        return r;
    };
    struct Cas {
        const char* nom;
        QByteArray octets;
        // The picture's width and height, from which the twin of the same size is built.
        int cote[2];
    };
    const Cas cas[] = {
        {"WMF chart 3,000 points 768 × 480", metafichier(768, 480, kaltest::polyligne(kaltest::courbe(3000, 768, 480))), {768, 480}},
        {"WMF chart 3,500 points 960 × 672", metafichier(960, 672, rectangles(1, 960, 672) + kaltest::polyligne(kaltest::courbe(3500, 960, 672))), {960, 672}},
        {"WMF area chart 1,500 points 768 × 480", metafichier(768, 480, polygone(aire)), {768, 480}},
        {"WMF 30 zigzags of 100 points 4096²", metafichier(4096, 4096, zigzags(30, 100, 4096)), {4096, 4096}},
        {"WMF 70,000 rectangles 4096²", metafichier(4096, 4096, rectangles(70000, 4096, 4096)), {4096, 4096}},
        {"WMF 5,000 rectangles 1000²", metafichier(1000, 1000, rectangles(5000, 1000, 1000)), {1000, 1000}},
        {"WMF four zigzags of 499 points 1000²", metafichier(1000, 1000, zigzags(4, 499, 1000)), {1000, 1000}},
        {"WMF one zigzag of 100 points 1000²", metafichier(1000, 1000, zigzags(1, 100, 1000)), {1000, 1000}},
        {"WMF 20 rectangles 1000²", metafichier(1000, 1000, rectangles(20, 1000, 1000)), {1000, 1000}},
        {"WMF 500 clips of a small rectangle 1000²", metafichier(1000, 1000, decoupes(500)), {1000, 1000}},
        {"WMF a region of 500 rectangles 4096²", metafichier(4096, 4096, rectangles(1, 4096, 4096) + kaltest::regionWmf(500, 4096)), {4096, 4096}},
    };
    std::printf("Metafiles beside a plain twin (one rectangle over the picture), processor time of the process\n");
    std::printf("%-40s %9s %9s %7s %6s  %s\n", "row", "file s", "twin s", "ratio", "load", "outcome");
    int faux = 0;
    for (const Cas& c : cas) {
        if (!voulu(c.nom))
            continue;
        auto ecrire = [&](const char* nom, const QByteArray& octets) {
            QFile f(dossier + QLatin1Char('/') + QLatin1String(nom));
            // An empty path means the open failed or fewer bytes were written than given.
            return f.open(QIODevice::WriteOnly) && f.write(octets) == octets.size() ? f.fileName() : QString();
        };
        const QString chemin = ecrire("exigeant.wmf", c.octets);
        const QString jumeau = ecrire("jumeau.wmf", metafichier(c.cote[0], c.cote[1], rectangles(1, c.cote[0], c.cote[1])));
        if (chemin.isEmpty() || jumeau.isEmpty())
            return 1;
        double t = 0, tj = 0;
        const std::string issueJumeau = lire(jumeau, tj);
        const std::string issue = lire(chemin, t);
        // The same file with every core kept busy by a loop of its own.
        std::atomic<bool> fin{false};
        std::vector<std::thread> boucles;
        // At least one loop, even when hardware_concurrency reports 0.
        for (unsigned k = 0; k < std::max(1u, std::thread::hardware_concurrency()); ++k)
            boucles.emplace_back([&] {
                // volatile keeps each increment from being optimised away, so every loop really
                // holds a core.
                volatile quint64 n = 0;
                while (!fin.load(std::memory_order_relaxed))
                    n = n + 1;
            });
        std::string issueChargee;
        try {
            const QImage i = image::lireFichier(chemin);
            issueChargee = "read " + std::to_string(i.width()) + " x " + std::to_string(i.height());
        } catch (const kal::Erreur& e) {
            issueChargee = "refused: " + e.description().toStdString();
        }
        // Set before the joins, or the loops never stop.
        fin = true;
        for (std::thread& b : boucles)
            b.join();
        const bool pareil = issueChargee == issue;
        // Example: a twin of 0.02 s allows 1.02 s; a twin of 0.5 s allows 5 s.
        const bool tenu = t <= std::max(10 * tj, tj + 1.0);
        // A row fails on a different answer under load, a time over the goal, or a twin that was
        // not read (its outcome not starting with "read").
        faux += !pareil || !tenu || issueJumeau.rfind("read", 0) != 0;
        std::printf("%-40s %9.3f %9.3f %7.1f %6s  %s%s\n", c.nom, t, tj, t / tj, pareil ? "same" : "DIFF", issue.c_str(),
                    tenu ? "" : "  (OVER THE GOAL)");
        std::fflush(stdout);
    }
    std::printf("\n");
    return faux;
}

}  // namespace metafichiers
