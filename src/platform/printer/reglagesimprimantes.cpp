/*
 * Opens the printer settings: the system-config-printer tool if it is found and starts, otherwise
 * the print server's page of printers in the desktop's handler through xdg-open, and an Erreur
 * when neither can be launched.
 */
#include "platform/printer/reglagesimprimantes.h"

#include "platform/base/erreur.h"
#include "platform/base/messages.h"

#include <QStandardPaths>

namespace kal {

QString pageImprimantes()
{
    QString serveur = qEnvironmentVariable("CUPS_SERVER").trimmed();
    // A socket path or nothing at all: the server of this machine.
    if (serveur.isEmpty() || serveur.startsWith(QLatin1Char('/')))
        serveur = QStringLiteral("localhost");
    // A server given with a port, such as host:8631, is kept as it is; only a bare host name gets
    // the default port.
    if (!serveur.contains(QLatin1Char(':')))
        serveur += QStringLiteral(":631");   // the print server's own port
    return QStringLiteral("http://") + serveur + QStringLiteral("/printers/");
}

void ouvrirreglagesimprimantes()
{
    const QString programme = QStandardPaths::findExecutable(QStringLiteral("system-config-printer"));
    if (!programme.isEmpty() && lancerEnFrancais(programme, {}))
        return;
    const QString navigateur = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!navigateur.isEmpty() && lancerEnFrancais(navigateur, {pageImprimantes()}))
        return;
    throw Erreur(err::FichierIntrouvable,
                 QStringLiteral("ni system-config-printer ni xdg-open n'ont pu être lancés pour régler les imprimantes"));
}

}  // namespace kal
