#pragma once
// An advisory lock on a work folder. Two copies of the program working in one folder would share
// its database and its work files, each undoing what the other does: the first to take the lock
// keeps it, and the system lets it go when the program ends, however it ends. Within one run the
// lock is shared: every holder of the program takes it, the last to let it go releases it.
//
// The lock is taken on a file of the folder (NomFichier), made when missing and never removed:
// network disks keep the locks of files, not those of folders. A folder where that file cannot be
// opened (one the user may only read, a full disk before it was ever made) is locked itself.
#include <QString>
#include <utility>

namespace kal {

class VerrouDossier {
public:
    enum class Etat {
        Pris,         // held now
        Occupe,       // another program holds it
        Impossible,   // the folder cannot be opened, or its disk keeps no locks: nothing is held
    };
    static constexpr const char* NomFichier = "kalmorin.verrou";

    VerrouDossier() = default;
    ~VerrouDossier() { liberer(); }
    VerrouDossier(const VerrouDossier&) = delete;
    VerrouDossier& operator=(const VerrouDossier&) = delete;

    // Takes the lock on the folder without waiting (letting go of one held before).
    Etat prendre(const QString& dossier);
    void liberer();
    bool tenu() const { return tenu_; }
    // Why the last prendre() gave Impossible (an errno), 0 otherwise.
    int cause() const { return cause_; }

private:
    bool tenu_ = false;
    int cause_ = 0;
    std::pair<unsigned long long, unsigned long long> cle_{};   // the locked file's disk and number while held
};

// flock(LOCK_EX | LOCK_NB) on an open handle, through the failure seam (panne::refuserVerrous):
// Pris, Occupe when another open handle holds it, else Impossible with errno set.
VerrouDossier::Etat verrouiller(int fd);

// The lock a window takes at its load on the work folder (the current one) before it works there
// (an editor, the photo workbench, the calibration). When another copy of the program holds it, an
// "ERREUR" box says so ("Quitter cette autre copie avant d'ouvrir <quoi> ici.") and false is given:
// the window is not loaded. A folder that cannot be locked does not stop it (none current: the
// window's own steps say what they cannot do); where the disk refuses the lock, a "DOSSIER DE
// TRAVAIL" box says so once in the run, and the window, seeing verrou.tenu() false, removes no work
// file another copy may have made.
bool prendreDossierTravail(VerrouDossier& verrou, const QString& quoi);

}  // namespace kal
