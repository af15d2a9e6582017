/*
 * Registers a factory for each named window, all built around one shared settings object, then
 * creates and shows the start window and runs the event loop. The loop is skipped when the start
 * window cannot be made or the program has already ended. Every window is destroyed after the
 * loop, whatever code it returns.
 */
#include "shell/application.h"

#include "editor/editeur.h"
#include "help/contact.h"
#include "help/documentation.h"
#include "platform/base/fenetres.h"
#include "platform/base/messages.h"
#include "platform/richtext/police.h"
#include "printing/ajustement.h"
#include "shell/depart.h"
#include "workbench/atelier.h"

#include <QApplication>

namespace kal {

void enregistrerFenetres(ReglagesPartages& partage, const OptionsProgramme& options)
{
    // An empty folder in the options falls back to the start window's default; it is captured by
    // value, the settings by reference.
    const QString ancien = options.ancienDossier.isEmpty() ? Depart::ancienDossierParDefaut() : options.ancienDossier;
    Fenetres::enregistrer(QStringLiteral("DEPART"), [&partage, ancien] { return new Depart(partage, ancien); });
    Fenetres::enregistrer(QStringLiteral("IMPRIMER"), [&partage] { return new Editeur(partage, TypeEditeur::Page); });
    Fenetres::enregistrer(QStringLiteral("JAQUETTE"), [&partage] { return new Editeur(partage, TypeEditeur::Jaquette); });
    Fenetres::enregistrer(Ajustement::nomFenetre(), [&partage] { return new Ajustement(partage); });
    Fenetres::enregistrer(QStringLiteral("DOC"), [&partage] { return new Documentation(partage); });
    Fenetres::enregistrer(QStringLiteral("CONTACT"), [&partage] { return new Contact(partage); });
    Fenetres::enregistrer(Atelier::nomFenetre(), [&partage] { return new Atelier(partage); });
}

bool demarrerProgramme(ReglagesPartages& partage, const OptionsProgramme& options)
{
    enregistrerFenetres(partage, options);
    Fenetre* depart = Fenetres::instance(QStringLiteral("DEPART"));
    // The program may end while the start window is being made; the exit code then stays 0.
    if (!depart || Programme::termine())
        return false;
    depart->show();
    return true;
}

int executerProgramme()
{
    // Static, because every factory lambda keeps a reference to it, so it must outlive all
    // windows, including those destroyed after exec returns.
    static ReglagesPartages partage;
    // "MS Sans Serif" and the other fonts the windows name resolve to the installed ones.
    installerSubstitutionsPolices();
    int code = 0;
    if (demarrerProgramme(partage))
        code = QApplication::exec();
    // The end of the program: windows go without their unload procedures.
    Fenetres::toutDetruire();
    return code;
}

}  // namespace kal
