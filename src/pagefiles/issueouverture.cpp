// What an open of a saved page says as it ends: the objects that did not come back whole, once the
// open is done; or its failure once the page shown could not be put back (past the renames, or
// renames whose undoing failed): that page lost and cleared on the screen, with what the work
// folder then holds, as read on the disk.
#include "pagefiles/pagesperso.h"

#include "imaging/fichierstravail.h"
#include "imaging/imagerie.h"
#include "layout/disposition.h"
#include "pagefiles/dossiersperso.h"
#include "pagemodel/basetravail.h"
#include "pagemodel/objets.h"
#include "platform/base/ecran.h"
#include "platform/base/erreur.h"
#include "platform/base/fenetres.h"
#include "platform/base/fichiers.h"
#include "platform/base/messages.h"

#include <algorithm>

namespace kal {

void PagesPerso::noterRetour(int n, bool texteImage, const QString& quoi)
{
    // A rebuild made again finds the record already changed: the first word on it is kept.
    if (retours_.count(n))
        return;
    QString objet = QStringLiteral("L'objet %1 (%2").arg(n).arg(texteImage ? QStringLiteral("texte-image") : QStringLiteral("photo"));
    if (x_.jaquette())
        objet += n < 16 ? QStringLiteral(", face avant") : QStringLiteral(", face arrière");
    retours_[n] = objet + QStringLiteral(") ") + quoi;
}

void PagesPerso::signalerRetours()
{
    if (retours_.empty())
        return;
    QStringList lignes{QStringLiteral("La page ") + perso::nomAffichable(x_.etat.nompage) +
                       QStringLiteral(" est ouverte, mais pas entière :")};
    for (const auto& [n, ligne] : retours_)
        lignes << ligne;
    retours_.clear();
    MsgBox(lignesMessage(lignes), msg::OK + msg::Exclamation, QStringLiteral("OUVERTURE DE PAGE"));
}

void PagesPerso::echecOuverture(const QString& nom, const QString& aCote, const Erreur& err)
{
    ControlesEditeur& c = x_.c;
    EtatEditeur& e = x_.etat;
    // Nothing of either page may stay in a slot: the work files of every slot go, then the hidden
    // folder with what the open kept there (the start removes what stays of it).
    for (int n = 0; n < e.nbEmplacements(); ++n)
        effacerFichiersTravail(n);
    perso::supprimerArbre(aCote);
    e.rechargementencours = false;
    e.creationtexte = false;
    e.majencours = false;
    retours_.clear();
    lierBaseTravail();
    // What the preview showed no longer matches the work folder: the page is cleared rather than
    // left half opened, on the screen whatever the disk refuses.
    try {
        e.effacementpage = true;
        x_.objets().effacpage();
    } catch (const Erreur&) {
        // The records the disk would not free are said below, and freed before a step reads them.
    }
    e.effacementpage = false;
    x_.objets().viderEcran();
    e.nompage.clear();
    x_.fenetre.setWindowTitle(QStringLiteral("Page non référencée"));
    c.P_page.definirVisible(true);
    x_.autcontrol(false, false);
    // Nor do the captions describe an object of it any more.
    x_.disposition().legendesSansObjet();
    x_.imagerie().changeinit(false, QString());
    x_.fenetre.definirPointeur(pointeur::Personnalise);
    MsgBox(lignesMessage({QStringLiteral("La page ") + perso::nomAffichable(nom) + QStringLiteral(" n'a pas pu être ouverte:"),
                          err.description(), resteApresPerte(),
                          QStringLiteral("Les pages enregistrées sont intactes.")}),
           msg::OK + msg::Exclamation, QStringLiteral("ERREUR"));
}

QString PagesPerso::resteApresPerte()
{
    // What the work folder holds once the clearing is over, as it is on the disk: the records
    // still occupied and the slots whose work files stayed (a disk that refused their removal).
    QStringList fiches;
    QStringList fichiers;
    bool lue = true;
    try {
        // Read only: a disk that refuses writes still lets the file be read.
        bd::Base base = bd::Base::lire(ModeleObjets::cheminBase());
        std::vector<int> occupes;
        for (const QVariantList& l : base.valeursStockees(nomTableObjets(), {champ::numero, champ::occup})) {
            const int n = l[0].toInt();
            if (n >= 0 && n < x_.etat.nbEmplacements() && l[1].toBool())
                occupes.push_back(n);
        }
        base.fermer();
        std::sort(occupes.begin(), occupes.end());
        for (int n : occupes)
            fiches << QString::number(n);
    } catch (const Erreur&) {
        lue = false;
    }
    for (int n = 0; n < x_.etat.nbEmplacements(); ++n)
        for (const QString& fichier : fichierstravail(n))
            if (fs::estFichier(fichier)) {
                fichiers << QString::number(n);
                break;
            }
    const QString perdue = QStringLiteral("La page affichée est perdue : elle n'a pas pu être remise, et elle ");
    x_.etat.effacementdu = !lue || !fiches.isEmpty() || !fichiers.isEmpty();
    if (!x_.etat.effacementdu)
        return perdue + QStringLiteral("est vidée.");
    QStringList reste;
    if (!lue)
        reste << QStringLiteral("la base de données de travail %1 ne peut pas être lue").arg(ModeleObjets::cheminBase());
    else if (!fiches.isEmpty())
        reste << QStringLiteral("la base de données de travail garde les fiches des objets %1").arg(fiches.join(QStringLiteral(", ")));
    if (!fichiers.isEmpty())
        reste << QStringLiteral("des fichiers de travail des objets %1 sont restés dans le dossier de travail")
                     .arg(fichiers.join(QStringLiteral(", ")));
    return perdue + QStringLiteral("n'est vidée qu'à l'écran : ") + reste.join(QStringLiteral(" ; ")) +
           QStringLiteral(". Le programme finira de l'effacer avant la prochaine page ouverte ou le prochain objet ajouté, "
                          "une fois le disque en état, ou au prochain démarrage.");
}

}  // namespace kal
