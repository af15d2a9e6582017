#pragma once
// The journals of persopag. A step on its folders that a stop between two renames would leave
// halfway (a replace on a disk that cannot exchange two names, ".journal-Ab12Cd"; the move of an
// old page, ".deplacement-Ab12Cd") first writes, and flushes with the folder, a journal naming what
// the next start needs to finish or undo it: its kind on the first line, then the step's lines.
// Both kinds are named, written, read and bounded here; each step reads its own lines. A journal
// that cannot be read is kept, and so is everything it may name: only a file read whole and found
// to be no journal of its kind may be removed.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace kal::perso::journal {

enum class Sorte { Echange, Deplacement };

// Whether a name of persopag is a journal's, of that kind.
bool estNom(const QString& nom, Sorte sorte);

// A new journal of that kind in the folder open as `dossier` (`chemin` its path): the kind's line,
// then `lignes`, written, flushed, and the folder flushed, before the step goes on. Gives its name;
// raises 75 (the path and the cause, "le disque est plein") when it cannot be written whole, and
// then leaves nothing.
QString ecrire(int dossier, const QString& chemin, Sorte sorte, const QStringList& lignes);
// Removes it; false when the disk refuses (the next start finds its step done and removes it).
bool supprimer(int dossier, const QString& chemin, const QString& nom);

struct Lecture {
    enum class Etat {
        Journal,    // read whole, of its kind: `lignes` holds its lines after the kind's
        Autre,      // read whole (or too long for any journal of its kind): no journal
        Illisible,  // the disk refused the read: kept, with all it may name
        Absent,     // gone meanwhile, or not an ordinary file (never read, never removed)
    };
    Etat etat = Etat::Autre;
    QStringList lignes;
    int erreur = 0;   // the errno of the refused read
};
Lecture lire(int dossier, const QString& chemin, const QString& nom, Sorte sorte);

// The names of the journals of that kind in the folder, sorted; false, with errno, when the folder
// cannot be listed to its end (what its journals keep is then unknown).
bool lister(int dossier, const QString& chemin, Sorte sorte, QStringList& noms);

// The journals' own hidden copies that earlier versions of the program wrote aside and a stop left.
void supprimerRestes(const QString& chemin);

// The line that tells the user a journal could not be read and what is kept: the journal itself
// and the hidden folders of persopag.
QStringList lignesIllisible(const QString& chemin, int erreur);

// The same when persopag itself could not be listed: its journals and hidden folders are all kept.
QStringList lignesListeIllisible(const QString& chemin, int erreur);

}  // namespace kal::perso::journal
