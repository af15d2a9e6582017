/*
 * Opens a web address with xdg-open found on PATH, raising an Erreur when it is missing or cannot
 * be launched.
 */
#include "platform/mail/pageweb.h"

#include "platform/base/erreur.h"
#include "platform/base/messages.h"

#include <QStandardPaths>

namespace kal::web {

QString programmeOuverture() { return QStandardPaths::findExecutable(QStringLiteral("xdg-open")); }

void ouvrirpageweb(const QString& adresse)
{
    const QString prog = programmeOuverture();
    if (prog.isEmpty())
        throw Erreur(err::FichierIntrouvable, QStringLiteral("xdg-open"));
    // A failed launch names the program's full path, while a missing program names xdg-open.
    if (!lancerEnFrancais(prog, {adresse}))
        throw Erreur(err::AccesChemin, prog);
}

}  // namespace kal::web
