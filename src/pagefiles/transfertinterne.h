#pragma once
// What the move of the old pages (transfert.cpp) and the finishing of a move an earlier run left
// (reprisetransfert.cpp) share: handles, what a file or folder is whatever its name, the move's
// journal, persopag as the move reaches it, and the box's words.
#include "pagefiles/dossiersperso.h"
#include "platform/base/erreur.h"
#include "platform/base/fichiers.h"
#include "platform/base/poignee.h"

#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kal::perso::deplacement {

using kal::Poignee;

// What a file or a folder is on the disk, whatever its name.
struct Identite {
    unsigned long long dev = 0, ino = 0;
    bool operator==(const Identite&) const = default;
};
inline Identite identite(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// A file of a page as it was copied, to know it again before deleting it.
struct Fiche {
    std::string nom;   // its bytes
    unsigned long long ino = 0;
    long long taille = 0, sec = 0, nsec = 0;
    static Fiche de(const std::string& nom, const struct stat& st)
    {
        return {nom, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
    bool pareil(const struct stat& st) const
    {
        return S_ISREG(st.st_mode) && st.st_ino == ino && st.st_size == taille && st.st_mtim.tv_sec == sec
               && st.st_mtim.tv_nsec == nsec;
    }
};

inline QString texte(const std::string& octets) { return QString::fromUtf8(octets.data(), static_cast<qsizetype>(octets.size())); }

inline QString cause(int e) { return causeDossier(e); }
inline QString cause(const Erreur& err) { return fs::disquePlein(err) ? QStringLiteral("le disque est plein") : err.cause(); }

// A name between French quotation marks, held to them by no-break spaces when the line wraps.
inline QString guillemets(const QString& nom) { return QStringLiteral("«\u00A0") + nomAffichable(nom) + QStringLiteral("\u00A0»"); }

// The names the handle's folder holds ("." and ".." left out), sorted by their bytes; false, with
// errno, when it cannot be read to its end.
inline bool lister(int fd, const QString& chemin, std::vector<std::string>& noms) { return fs::listerNoms(fd, chemin, noms); }

inline bool estMarqueur(const std::string& nom)
{
    const QString n = texte(nom).toLower();
    return n == marqueur(false) || n == marqueur(true);
}

// The journal of a move (".deplacement-Ab12Cd" in persopag, journaux.h), written once the copy is
// whole and before it takes the page's name: what the next start needs to finish the move when the
// program stopped before the old files were deleted. Lines: the page's name, the identities of the
// copy, of the old page folder and of the old folder, the old folder's path ("dossier" and its
// bytes in hexadecimal: a journal of earlier versions has none), then one line per file copied.
struct Journal {
    QString nom;   // its name in persopag
    QString page;
    Identite copie, source, ancien;
    QString dossier;   // the old folder's path
    std::vector<Fiche> fiches;
};

// persopag as the move reaches it: through one handle, opened once, never by its path again (a
// link put in its place meanwhile is never followed); the names a pending replace keeps there.
struct Perso {
    int fd = -1;
    int erreur = 0;   // why it could not be opened
    QString chemin;
    QStringList enAttente;
};

// The journal written through persopag's handle (its name kept in `j.nom`; raises 75 when it cannot
// be written whole), and removed.
void ecrireJournal(Journal& j, int perso, const QString& persopag);
void supprimerJournal(const Journal& j, int perso, const QString& persopag);
// Deletes the old page's files that were copied, markers first (what a failure leaves is then no
// page), then its emptied folder, through its handle `page`; each file is first checked to be the
// one copied, and the folder to be still where it was in the old folder. Gives 0 when done, or when
// what stays is not what was copied (the user's since: left, and named in `restes`); else the errno
// of the refused deletion.
int supprimerAncienne(int ancien, const QString& cheminPage, const Journal& j, int page, QStringList& restes);
// The moves that an earlier run left between the copy's naming and the end of the deletions, from
// this old folder: each one whose copy still bears the page's name gets its old files deleted,
// when the copy and the old page folder are the ones recorded (the same folders, or after a remount
// the same names, sizes, times and bytes). `finies` counts those done; the names of those that stay
// go to `enCours`, and their lines are given. With no old folder (`ancien` -1), the journals of
// this old folder go: nothing is left to delete. A journal of another home's old folder is left to
// it; one that cannot be read is kept, and `avis` receives the lines that say so.
QStringList finirTransferts(int ancien, const Identite& idAncien, const QString& cheminAncien, const Perso& perso, int& finies,
                            QStringList& enCours, QStringList& avis);
// "« a », « b », « c » et 4 autres"
QString quelquesNoms(const QStringList& noms);
// A page moved whose old folder keeps what was written into it during the move.
QString ligneRestes(const QString& page, const QStringList& restes);

}  // namespace kal::perso::deplacement
