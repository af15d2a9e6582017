#pragma once
// The start window: checks the screen, writes the identification file, prepares the
// personal-pages folder and moves old personal pages into it, then offers the program's
// function list.
#include "platform/base/fenetres.h"
#include "editor/etatediteur.h"
#include "platform/controls/controles.h"
#include "state/partage.h"

#include <QElapsedTimer>

class QLabel;

namespace kal {

class Depart : public Fenetre {
    Q_OBJECT
public:
    // ancienDossier: the fixed folder where personal pages were kept before they moved into
    // the work folder's persopag (by default the folder "kalmorin" of the user's home).
    explicit Depart(ReglagesPartages& partage, const QString& ancienDossier = ancienDossierParDefaut());

    static QString ancienDossierParDefaut();
    // The identification text written to VORDEX.TXT.
    static QString texteIdentification();

    Liste L_fonction;

    void identauteur();
    // The start's two steps on the work folder, under its lock (taken by the load, and let go
    // before the boxes of what they give are shown):
    // moves the old personal pages into persopag (perso::transfererPages), the window shown and
    // saying so while pages move, and gives the lines of the box that says what was done;
    QStringList transfpage();
    // removes the leftovers of writes a previous run was stopped in (exact names only), and gives
    // the lines of the box that names the saved pages that could not be put back.
    QStringList nettoyerRestes();
    void L_fonction_Click();
    // "QUITTER": the program ends at once, without an open editor's close (its work files stay,
    // quelvard.ini is not written); the work database is closed whole where the disk lets it, and
    // what stays in the work folder is said first.
    void quitter();
    // Shows the editor of that type. The two editors work on the same database and work files:
    // with the other one open, the user is asked whether to close it (its close, save offer
    // included; the program goes on) and the chosen editor then opens in its place.
    void ouvrirEditeur(TypeEditeur type);

protected:
    void chargement() override;
    // A window manager frames the shown window: its title bar and borders are measured then. While
    // the old pages move, a close from the frame is refused.
    bool event(QEvent* e) override;

private:
    ReglagesPartages& partage_;
    QString ancienDossier_;
    QLabel* avisTransfert_ = nullptr;   // shown while a long move of the old pages runs
    QElapsedTimer depuisAffichage_;
    void patienterTransfert();
    // The box's lines when the work folder cannot be locked at all: the old pages are not moved.
    QStringList transfertSansVerrou(int cause) const;
    bool controleEcran();
    void mesurerCadre();
};

}  // namespace kal
