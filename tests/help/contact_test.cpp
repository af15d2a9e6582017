// The contact window: message mode through the system's sendmail to a real SMTP sink, update
// mode with the maker's page opened by xdg-open (a stand-in first on PATH notes its calls).
#include "banc.h"
#include "platform/base/fichiers.h"
#include "support/puitssmtp.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kal;
using kaltest::BancAide;
using kaltest::CheminEssai;
using kaltest::PuitsSmtp;

namespace {

// Shows the window registered as "CONTACT" through Fenetres and then asks the bench for it, so the
// pointer is only non-null once montrer has loaded the window; every test goes through here, and
// the last test relies on a second call loading the window afresh.
Contact* ouvrir(BancAide& b)
{
    Fenetres::montrer(QStringLiteral("CONTACT"));
    return b.contact();
}

// The caption's lines are split on a bare '\r', so the label is expected to separate its lines
// with carriage returns alone; the update test compares this split with texteMiseAJour split on
// "\r\n".
QStringList lignesAccueil(Contact* c) { return c->E_accueil.legende().split(QLatin1Char('\r')); }

// Types the text into the message box as the user would.
void taper(Contact* c, const QString& texte)
{
    // Focus goes to the box first so the key events land in it as user input; a '\n' is sent as
    // the Return key so the box inserts its own line break, and every other character is sent as
    // key text with Key_unknown, which carries accented letters with no key code.
    c->T_message.zone()->setFocus();
    for (QChar ch : texte) {
        if (ch == QLatin1Char('\n'))
            QTest::keyClick(c->T_message.zone(), Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, c->T_message.zone(), Qt::Key_unknown, QString(ch), {});
    }
}

// The state the window must show in message mode, whether it is newly loaded or the user has
// switched back. The welcome label is 1200 high and holds exactly six lines, and the last line
// runs the maker's address straight on after the colon.
void modeMessageAttendu(Contact* c)
{
    EXPECT_TRUE(c->O_mail.valeur());
    EXPECT_FALSE(c->O_maj.valeur());
    EXPECT_EQ(c->B_envoi.legende(), QStringLiteral("ENVOYER"));
    EXPECT_TRUE(c->T_message.visible());
    EXPECT_EQ(c->E_accueil.hauteur(), 1200);
    const QStringList l = lignesAccueil(c);
    ASSERT_EQ(l.size(), 6);
    EXPECT_EQ(l[0], QStringLiteral("Vous avez découvert un bug."));
    EXPECT_EQ(l[1], QStringLiteral("Vous voulez une précision."));
    EXPECT_EQ(l[2], QStringLiteral("Vous souhaitez une amélioration."));
    EXPECT_EQ(l[3], QStringLiteral("      -Composer un message"));
    EXPECT_EQ(l[4], QStringLiteral("      -ENVOYER"));
    EXPECT_EQ(l[5], QStringLiteral("Ce message sera envoyé à:") + fabricant::Adresse);
}

}  // namespace

// Centring is in units of 15 per pixel on a 1024×768 screen: for a width of 6000 the left edge is
// (15360 - 6000) / 2 = 4680.
TEST(Contact, OuvreEnModeMessage)
{
    BancAide b;
    Contact* c = ouvrir(b);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->windowTitle(), QStringLiteral("CONTACT INTERNET"));
    EXPECT_EQ(c->gauche(), (1024 * 15 - c->largeur()) / 2);
    EXPECT_EQ(c->haut(), (768 * 15 - c->hauteur()) / 2);
    EXPECT_EQ(c->O_mail.bouton()->text(), QStringLiteral("Message"));
    EXPECT_EQ(c->O_maj.bouton()->text(), QStringLiteral("Mise à jour"));
    EXPECT_EQ(c->B_doc.legende(), QStringLiteral("DOC"));
    EXPECT_EQ(c->B_fin.legende(), QStringLiteral("QUITTER"));
    modeMessageAttendu(c);
    // The six lines fit their label.
    const QLabel* l = c->E_accueil.label();
    EXPECT_LE(l->sizeHint().height(), l->height());
    EXPECT_LE(l->sizeHint().width(), l->width());
    // Opening the window reports nothing through the responder.
    EXPECT_TRUE(b.repondeur.messages().empty());
}

// The sendmail found on PATH is a script that copies its input into the note file. If the note is
// absent afterwards, the empty message never reached sendmail.
TEST(Contact, MessageVideRefuse)
{
    BancAide b;
    CheminEssai chemin;
    const QString note = chemin.dossier() + QStringLiteral("/appels");
    chemin.script(QStringLiteral("sendmail"), "cat > '" + note.toLocal8Bit() + "'");
    Contact* c = ouvrir(b);
    QTemporaryDir ailleurs;
    // The test moves to another folder before the click. A send goes back to the start folder, and
    // this shows that a refused empty message leaves the current folder where it was.
    fs::changerDossier(ailleurs.path());
    c->B_envoi.cliquer();
    ASSERT_EQ(b.repondeur.messages().size(), 1u);
    EXPECT_EQ(b.repondeur.messages()[0].texte, QStringLiteral("Composer un message"));
    EXPECT_EQ(b.repondeur.messages()[0].titre, QStringLiteral("PAS DE MESSAGE"));
    EXPECT_EQ(b.repondeur.messages()[0].style, msg::Exclamation);
    EXPECT_FALSE(QFile::exists(note));
    // The refusal does not go back to the start folder.
    EXPECT_EQ(fs::dossierCourant(), QDir(ailleurs.path()).canonicalPath());
}

// PuitsSmtp is a real SMTP sink, and installerSendmail puts on PATH a sendmail that delivers to
// it. The text has accents and a line holding only ".", which SMTP would read as the end of the
// data unless it is dot-stuffed, so an intact body shows the line went through.
TEST(Contact, MessageRemisAuFabricant)
{
    BancAide b;
    PuitsSmtp puits;
    ASSERT_TRUE(puits.pret()) << puits.erreur().toStdString();
    CheminEssai chemin;
    puits.installerSendmail(chemin);
    Contact* c = ouvrir(b);

    const QString texte = QStringLiteral("Bonjour,\nla découpe ne garde pas l'été.\n.\nÀ bientôt");
    taper(c, texte);
    // The box stores each typed line break as CRLF: "Bonjour,\nla" reads back as "Bonjour,\r\nla".
    ASSERT_EQ(c->T_message.texte(), QString(texte).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    QTemporaryDir ailleurs;
    fs::changerDossier(ailleurs.path());
    c->B_envoi.cliquer();
    EXPECT_TRUE(b.repondeur.messages().empty());
    // The test waits until the sink holds one message before reading what was received.
    ASSERT_TRUE(puits.attendre(1));
    auto recus = puits.recus();
    ASSERT_EQ(recus.size(), 1u);
    // The envelope carries only the maker's address, while the To header adds the maker's name in
    // front of it.
    EXPECT_EQ(recus[0].destinataires, QStringList{fabricant::Adresse});
    EXPECT_EQ(recus[0].entete("To"), (fabricant::Nom + QStringLiteral(" <") + fabricant::Adresse + QStringLiteral(">")).toUtf8());
    EXPECT_EQ(recus[0].entete("Subject"), "Kalmorin");
    // The body is the box's text in UTF-8 with one CRLF added at the end.
    EXPECT_EQ(recus[0].corps(), QString(texte).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toUtf8() + "\r\n");
    // Back in the start folder; the text stays in its box.
    EXPECT_EQ(fs::dossierCourant(), b.partage.repdepart);
    EXPECT_EQ(c->T_message.texte(), QString(texte).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));

    // A message of blanks is a message.
    c->T_message.definirTexte(QStringLiteral("   "));
    // Blanks are not treated as empty, unlike the empty box in the refusal test: three spaces go
    // out as a body of "   \r\n".
    c->B_envoi.cliquer();
    ASSERT_TRUE(puits.attendre(2));
    recus = puits.recus();
    ASSERT_EQ(recus.size(), 2u);
    EXPECT_EQ(recus[1].corps(), "   \r\n");
    EXPECT_TRUE(b.repondeur.messages().empty());

    // A NUL pasted into the box, which a mail cannot carry as it is: sent in quoted-printable.
    const QString colle = QStringLiteral("avant") + QChar(0) + QStringLiteral("après");
    c->T_message.definirTexte(QString());
    // The NUL is put in through the clipboard and paste, the way a user would get it into the box,
    // since it cannot be typed.
    QGuiApplication::clipboard()->setText(colle);
    c->T_message.zone()->paste();
    ASSERT_EQ(c->T_message.texte(), colle);
    c->B_envoi.cliquer();
    ASSERT_TRUE(puits.attendre(3));
    recus = puits.recus();
    ASSERT_EQ(recus.size(), 3u);
    EXPECT_EQ(recus[2].entete("Content-Transfer-Encoding"), "quoted-printable");
    // In quoted-printable the NUL becomes =00 and è, whose UTF-8 bytes are C3 A8, becomes =C3=A8.
    EXPECT_EQ(recus[2].corps(), "avant=00apr=C3=A8s\r\n");
    EXPECT_TRUE(b.repondeur.messages().empty());
}

TEST(Contact, MessageQuiNePartPas)
{
    // The system's sendmail (msmtp) pointed at a port nothing listens on.
    BancAide b;
    CheminEssai chemin;
    const QString conf = chemin.dossier() + QStringLiteral("/conf");
    {
        // The sink is started only so that a copy of its msmtp configuration can be taken. It is
        // destroyed at the end of this block, so the port in that configuration has nothing
        // listening when the send is tried.
        PuitsSmtp arrete;
        ASSERT_TRUE(arrete.pret()) << arrete.erreur().toStdString();
        QFile::copy(arrete.configMsmtp(), conf);
    }
    chemin.script(QStringLiteral("sendmail"), "exec /usr/sbin/sendmail -C '" + conf.toLocal8Bit() + "' \"$@\"");
    Contact* c = ouvrir(b);
    c->T_message.definirTexte(QStringLiteral("Un message"));
    QTemporaryDir ailleurs;
    fs::changerDossier(ailleurs.path());
    c->B_envoi.cliquer();
    ASSERT_EQ(b.repondeur.messages().size(), 1u);
    const MessageAffiche& m = b.repondeur.messages()[0];
    EXPECT_EQ(m.style, msg::Exclamation);
    EXPECT_EQ(m.titre, QStringLiteral("MESSAGE NON ENVOYE"));
    // In French: what happened, what to do; none of msmtp's English.
    const QStringList l = m.lignes();
    // The failure is reported as five French lines; the streamed text shows the whole message if
    // the count is wrong.
    ASSERT_EQ(l.size(), 5) << m.texte.toStdString();
    EXPECT_EQ(l[0], QStringLiteral("Le message n'a pas pu être envoyé:"));
    EXPECT_EQ(l[1], QStringLiteral("Le serveur de courrier est injoignable: la connexion a été refusée ou n'a pas abouti."));
    EXPECT_TRUE(l[2].startsWith(QStringLiteral("Vérifier la connexion Internet"))) << l[2].toStdString();
    EXPECT_EQ(l[3], QStringLiteral("Réessayer plus tard."));
    EXPECT_EQ(l[4], QStringLiteral("Le message est conservé."));
    // None of the tool's own "sendmail:" output reaches the user.
    EXPECT_FALSE(m.texte.contains(QStringLiteral("sendmail:"))) << m.texte.toStdString();
    EXPECT_EQ(c->T_message.texte(), QStringLiteral("Un message"));
    EXPECT_EQ(fs::dossierCourant(), b.partage.repdepart);
    // After a failed send the text is kept, the start folder is restored, and the pointer is back
    // to the default one.
    EXPECT_EQ(Ecran::pointeurCourant(), pointeur::Defaut);
}

TEST(Contact, MiseAJourEtPageDuFabricant)
{
    BancAide b;
    CheminEssai chemin;
    const QString note = chemin.dossier() + QStringLiteral("/appels");
    chemin.script(QStringLiteral("xdg-open"), "printf '%s\\n' \"$@\" >> '" + note.toLocal8Bit() + "'");
    Contact* c = ouvrir(b);
    c->O_maj.bouton()->click();
    EXPECT_TRUE(b.repondeur.messages().empty());
    EXPECT_EQ(c->B_envoi.legende(), QStringLiteral("CONNECTER"));
    EXPECT_FALSE(c->T_message.visible());
    // Update mode replaces ENVOYER with CONNECTER, hides the text box and makes the welcome label
    // four times as high: 4800 against 1200.
    EXPECT_EQ(c->E_accueil.hauteur(), 4800);

    const QStringList lignes = c->texteMiseAJour().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lignes.size(), 18);
    EXPECT_EQ(lignes[0], QStringLiteral("Votre logiciel est la version 42 de KALMORIN."));
    EXPECT_EQ(lignes[1], QStringLiteral("Pour vérifier si il existe une version plus récente,"));
    EXPECT_TRUE(lignes[2].contains(QStringLiteral("CONNECTER")));
    EXPECT_EQ(lignes[3], QStringLiteral("Si une version plus récente existe:"));
    EXPECT_EQ(lignes[4], QStringLiteral("      -Télécharger KALMORIN.ZIP"));
    // The line must name the last part of the start folder: for a start folder ending in
    // "/kalmorin" it must contain "kalmorin".
    EXPECT_TRUE(lignes[9].contains(b.partage.repdepart.section(QLatin1Char('/'), -1))) << lignes[9].toStdString();
    EXPECT_EQ(lignes[10], QStringLiteral("       vos pages perso seraient supprimées."));
    EXPECT_EQ(lignes[13], QStringLiteral("      -La dernière version sera installée."));
    EXPECT_EQ(lignes[14], QString(70, QLatin1Char('-')));
    EXPECT_EQ(lignes[17], QStringLiteral("Dans la page KALMORIN,cliquer sur Page d'accueil"));
    // No line may name a Windows path, installer or control-panel step.
    for (const QString& l : lignes)
        for (const char* windows : {"c:\\", "C:\\", "setup.exe", "Panneau de configuration", "Ajout/Suppression", "program files"})
            EXPECT_FALSE(l.contains(QString::fromLatin1(windows))) << l.toStdString();
    // The label shows one line per line of the text, all of them inside it.
    EXPECT_EQ(lignesAccueil(c), lignes);
    EXPECT_LE(c->E_accueil.label()->sizeHint().height(), c->E_accueil.label()->height());
    EXPECT_LE(c->E_accueil.label()->sizeHint().width(), c->E_accueil.label()->width());

    QTemporaryDir ailleurs;
    fs::changerDossier(ailleurs.path());
    c->B_envoi.cliquer();
    // The test waits for the note to appear, then 200 ms more so that any further call is written
    // before the file is read.
    ASSERT_TRUE(kaltest::attendreFichier(note));
    QTest::qWait(200);
    QFile f(note);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The note must hold exactly the page address and one newline, which means one call with one
    // argument.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), fabricant::PageWeb + QStringLiteral("\n"));
    EXPECT_EQ(fs::dossierCourant(), b.partage.repdepart);
    // gtest evaluates the streamed operand only when the check fails, so element 0 is read only
    // when a message exists.
    EXPECT_TRUE(b.repondeur.messages().empty()) << b.repondeur.messages()[0].texte.toStdString();

    // Back to the message mode.
    c->O_mail.bouton()->click();
    // Choosing Message again restores the whole message-mode layout.
    modeMessageAttendu(c);
}

TEST(Contact, SansXdgOpenResteEnModeMessage)
{
    BancAide b;
    Contact* c = ouvrir(b);
    // Under a CheminEssai built with true, no xdg-open is found. The option click is made after
    // that, so the check happens when switching to update mode.
    CheminEssai seul(true);
    c->O_maj.bouton()->click();
    ASSERT_EQ(b.repondeur.messages().size(), 1u);
    const MessageAffiche& m = b.repondeur.messages()[0];
    EXPECT_EQ(m.titre, QStringLiteral("FICHIER XDG-OPEN"));
    EXPECT_EQ(m.style, msg::Exclamation);
    const QStringList l = m.lignes();
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[0], QStringLiteral("Fonction non supportée car le fichier xdg-open n'a pas été trouvé."));
    EXPECT_TRUE(l[1].contains(QStringLiteral("xdg-open")));
    EXPECT_EQ(l[2], QStringLiteral("  -Ou connectez vous sur ") + fabricant::PageWeb);
    EXPECT_EQ(l[3], QStringLiteral("    par votre connexion Internet habituelle."));
    // Without xdg-open the window refuses update mode and stays in message mode.
    modeMessageAttendu(c);
}

TEST(Contact, PageQuiNeSOuvrePas)
{
    BancAide b;
    Contact* c = ouvrir(b);
    {
        CheminEssai chemin;
        chemin.script(QStringLiteral("xdg-open"), "exit 0");
        c->O_maj.bouton()->click();
        ASSERT_EQ(c->B_envoi.legende(), QStringLiteral("CONNECTER"));
    }
    // xdg-open went away meanwhile.
    CheminEssai seul(true);
    QTemporaryDir ailleurs;
    fs::changerDossier(ailleurs.path());
    // When CONNECTER is clicked without xdg-open, one message names the page, and the start folder
    // is restored even on this failure.
    c->B_envoi.cliquer();
    ASSERT_EQ(b.repondeur.messages().size(), 1u);
    EXPECT_EQ(b.repondeur.messages()[0].titre, QStringLiteral("CONNEXION IMPOSSIBLE"));
    EXPECT_EQ(b.repondeur.messages()[0].style, msg::Exclamation);
    EXPECT_TRUE(b.repondeur.messages()[0].texte.contains(fabricant::PageWeb));
    EXPECT_EQ(fs::dossierCourant(), b.partage.repdepart);
}

TEST(Contact, DocSansChangerLaRubriqueEtQuitter)
{
    BancAide b;
    b.installerManuel();
    // "jaquette" is the section that opens the manual at chapter 11.
    b.partage.rubriquedoc = QStringLiteral("jaquette");
    Contact* c = ouvrir(b);
    c->B_doc.cliquer();
    Documentation* d = b.doc();
    ASSERT_NE(d, nullptr);
    // The DOC button of the contact window leaves the shared section as it was.
    EXPECT_EQ(b.partage.rubriquedoc, QStringLiteral("jaquette"));
    EXPECT_TRUE(kaltest::ligneDuHaut(d).startsWith(QStringLiteral("11. ")));
    c->B_fin.cliquer();
    // QUITTER unloads only the contact window; the documentation it opened stays loaded.
    EXPECT_FALSE(Fenetres::chargee(QStringLiteral("CONTACT")));
    EXPECT_TRUE(Fenetres::chargee(QStringLiteral("DOC")));
    // Every load starts in message mode.
    c = ouvrir(b);
    modeMessageAttendu(c);
}
