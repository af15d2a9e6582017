// Web page: the address handed to xdg-open as found on PATH.
#include "platform/base/erreur.h"
#include "platform/mail/pageweb.h"
#include "support/puitssmtp.h"
#include "support/erreurs.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace kal;
using kaltest::CheminEssai;

// The browser is started in French even on a system left in the C locale.
TEST(PageWeb, AdresseDonneeAXdgOpen)
{
    CheminEssai chemin;
    const QByteArray avant = qgetenv("LC_ALL");
    // LC_ALL is forced to C so the check below shows the launched program still gets LANGUAGE
    // fr_FR:fr and LC_ALL C.UTF-8.
    qputenv("LC_ALL", "C");
    const QString note = chemin.dossier() + QStringLiteral("/appels");
    // The fake xdg-open appends the locale variables, the argument count and each argument on its
    // own line, so "1" proves the address, spaces and & included, arrives as a single argument.
    chemin.script(QStringLiteral("xdg-open"), "printf '%s\\n' \"$LANGUAGE $LC_ALL\" \"$#\" \"$@\" >> '" + note.toLocal8Bit() + "'");
    ASSERT_EQ(web::programmeOuverture(), chemin.dossier() + QStringLiteral("/xdg-open"));

    const QString adresse = QStringLiteral("https://www.vordex.example/kalmorin?a=1&b=deux mots");
    web::ouvrirpageweb(adresse);
    // Restored before any ASSERT can leave the test early, so later tests keep their locale.
    avant.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", avant);
    ASSERT_TRUE(kaltest::attendreFichier(note));
    // The file can exist before printf has written all its lines.
    QThread::msleep(100);
    QFile f(note);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("fr_FR:fr C.UTF-8\n1\n") + adresse + QStringLiteral("\n"));
}

TEST(PageWeb, SansXdgOpen)
{
    CheminEssai seul(true);
    // With no xdg-open found, the path is empty and opening fails with FichierIntrouvable.
    EXPECT_TRUE(web::programmeOuverture().isEmpty());
    EXPECT_EQ(kaltest::numeroErreur([] { web::ouvrirpageweb(QStringLiteral("https://www.vordex.example/")); }),
              err::FichierIntrouvable);
}
