// The documentation viewer: its window, the section it opens at, the chapter search,
// cross-references and return, on the shipped manual and on small made-up manuals.
#include "banc.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kal;
using kaltest::BancAide;

namespace {

// A made-up manual, one paragraph a line: "_..." is a heading line underlined whole with its
// paragraph mark; "{r}" and "{/r}" open and close light red text.
QByteArray manuel(std::initializer_list<QString> lignes)
{
    // The colour table's entry 1 is pure red, so "{r}" becomes \cf1 and "{/r}" goes back to \cf0,
    // the default colour. Lines are converted to Latin-1, so a made-up manual can only use Latin-1
    // text.
    QByteArray r = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\fs20 ";
    // The line is taken by value because replace changes the string in place.
    for (QString l : lignes) {
        if (l.startsWith(QLatin1Char('_')))
            r += "\\ul " + l.mid(1).toLatin1() + "\\par\\ulnone ";
        else
            r += l.replace(QStringLiteral("{r}"), QStringLiteral("\\cf1 ")).replace(QStringLiteral("{/r}"), QStringLiteral("\\cf0 ")).toLatin1()
                 + "\\par ";
    }
    // The closing brace ends the RTF group opened by \rtf1.
    return r + "}";
}

using kaltest::surTitre;

int position(Documentation* d, const QString& morceau, int apres = 0)
{
    // Gives the offset of a piece of text in the box's plain text, searched from apres onward, or
    // -1 if the piece is absent.
    return static_cast<int>(d->T_doc.contenutexte().indexOf(morceau, apres));
}

}  // namespace

TEST(Documentation, FenetreEtRangeeDeBoutons)
{
    // The same layout is checked on a 1024×768 screen and on an 800×600 screen.
    for (auto [l, h] : {std::pair{1024, 768}, {800, 600}}) {
        BancAide b(l, h);
        b.installerManuel();
        Documentation* d = b.ouvrirDoc(QStringLiteral("normal"));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("DOCUMENTATION"));
        EXPECT_EQ(d->gauche(), 0);
        EXPECT_EQ(d->haut(), 0);
        // The height is the screen height in units of 15 less 900: 768 × 15 - 900 = 10620, and 600
        // × 15 - 900 = 8100.
        EXPECT_EQ(d->hauteur(), h * 15 - 900);
        // The button row sits 780 above the window's bottom, so at 10620 it starts at 9840.
        const int haut = d->hauteur() - 390 - 390;
        int gauche = 0;
        const std::pair<Bouton*, const char*> boutons[] = {
            {&d->B_debut, "DEBUT"}, {&d->B_sommaire, "SOMMAIRE"}, {&d->B_retour, "RETOUR"}, {&d->B_fin, "QUITTER"}};
        for (auto [bouton, legende] : boutons) {
            EXPECT_EQ(bouton->legende(), QString::fromLatin1(legende));
            EXPECT_EQ(bouton->largeur(), 2715);
            EXPECT_EQ(bouton->hauteur(), 390);
            // The four buttons, each 2715 wide, sit side by side at 0, 2715, 5430 and 8145, so the
            // box and the client width are 10860.
            EXPECT_EQ(bouton->gauche(), gauche);
            EXPECT_EQ(bouton->haut(), haut);
            // The caption fits its button.
            EXPECT_LT(bouton->bouton()->fontMetrics().horizontalAdvance(bouton->legende()), bouton->bouton()->width() - 8);
            gauche += 2715;
        }
        // RETOUR starts disabled because there is no return point yet.
        EXPECT_FALSE(d->B_retour.actif());
        EXPECT_TRUE(d->B_debut.actif() && d->B_sommaire.actif() && d->B_fin.actif());
        EXPECT_EQ(d->T_doc.gauche(), 0);
        EXPECT_EQ(d->T_doc.haut(), 0);
        EXPECT_EQ(d->T_doc.largeur(), 4 * 2715);
        // The text box fills the window from the top down to the button row.
        EXPECT_EQ(d->T_doc.hauteur(), d->B_fin.haut());
        EXPECT_EQ(d->largeurClient(), 4 * 2715);
    }
    // Taller title bars move the row up by as much.
    BancAide b;
    // With a title bar height of 60, the row sits 780 + 60 above the window's bottom.
    b.partage.hauteurtitre = 60;
    b.installerManuel();
    Documentation* d = b.ouvrirDoc(QStringLiteral("normal"));
    EXPECT_EQ(d->B_debut.haut(), d->hauteur() - 780 - 60);
}

TEST(Documentation, OuvreALaRubriqueDeLaFenetreAppelante)
{
    BancAide b;
    b.installerManuel();
    struct Cas {
        const char* rubrique;
        const char* titre;
    };
    // Each caller's section maps to a chapter heading: jaquette to "11." and util to "13.". The
    // box opens with an empty selection on that heading and with the heading as its top line.
    for (const Cas& c : {Cas{"jaquette", "11."}, Cas{"util", "13."}}) {
        Documentation* d = b.ouvrirDoc(QString::fromLatin1(c.rubrique));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->T_doc.selectiondebut(), surTitre(d, QString::fromLatin1(c.titre))) << c.rubrique;
        EXPECT_EQ(d->T_doc.selectionlongueur(), 0);
        EXPECT_TRUE(d->T_doc.visible());
        EXPECT_TRUE(kaltest::ligneDuHaut(d).startsWith(QString::fromLatin1(c.titre) + QLatin1Char(' '))) << kaltest::ligneDuHaut(d).toStdString();
        // Closing unloads the window, so the next ouvrirDoc loads it afresh.
        d->B_fin.cliquer();
        EXPECT_FALSE(Fenetres::chargee(QStringLiteral("DOC")));
    }
    // The "normal" section, an empty one and an unknown one all open at the very start of the
    // manual.
    for (const char* rubrique : {"normal", "", "autre"}) {
        Documentation* d = b.ouvrirDoc(QString::fromLatin1(rubrique));
        EXPECT_EQ(d->T_doc.selectiondebut(), 0) << rubrique;
        EXPECT_EQ(kaltest::ligneDuHaut(d), QStringLiteral("KALMORIN")) << rubrique;
        d->B_fin.cliquer();
    }
    EXPECT_TRUE(b.repondeur.messages().empty());
}

TEST(Documentation, ChaqueRetourDUneAutreFenetreRevientALaRubrique)
{
    BancAide b;
    b.installerManuel();
    Documentation* d = b.ouvrirDoc(QStringLiteral("jaquette"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    // The test moves to the start first, so that a jump back to chapter 11 can be seen.
    d->B_debut.cliquer();
    ASSERT_EQ(kaltest::ligneDuHaut(d), QStringLiteral("KALMORIN"));

    // Another window of the program, then back: the manual is read again at its section.
    Fenetre autre(QStringLiteral("AUTRE"));
    autre.show();
    autre.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&autre));
    // Coming back from another of the program's own windows reads the manual again and returns to
    // the caller's section.
    Fenetres::montrer(QStringLiteral("DOC"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    EXPECT_EQ(d->T_doc.selectiondebut(), surTitre(d, QStringLiteral("11.")));
    EXPECT_TRUE(kaltest::ligneDuHaut(d).startsWith(QStringLiteral("11. ")));

    // A window that is not one of the program's (a message box, say) changes nothing.
    d->B_debut.cliquer();
    // A plain QWidget is not one of the program's windows, so activating the viewer again after it
    // keeps the position the viewer had.
    QWidget boite;
    boite.show();
    boite.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&boite));
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    EXPECT_EQ(d->T_doc.selectiondebut(), 0);
    EXPECT_EQ(kaltest::ligneDuHaut(d), QStringLiteral("KALMORIN"));
}

TEST(Documentation, DebutSommaireRenvoisEtRetourSurLeManuelLivre)
{
    BancAide b;
    b.installerManuel();
    Documentation* d = b.ouvrirDoc(QStringLiteral("normal"));

    d->B_sommaire.cliquer();
    EXPECT_EQ(d->T_doc.selectiondebut(), surTitre(d, QStringLiteral("SOMMAIRE")));
    EXPECT_EQ(kaltest::ligneDuHaut(d), QStringLiteral("SOMMAIRE"));

    // A reference in the summary: its chapter, and no return point.
    const int dansSommaire = position(d, QStringLiteral("6.2. La qualit"));
    // The click lands 8 characters into the summary's red "6.2." entry. A reference followed from
    // the summary sets no return point.
    kaltest::cliquerAvant(d, dansSommaire + 8);
    EXPECT_EQ(d->T_doc.selectiondebut(), surTitre(d, QStringLiteral("6.2.")));
    EXPECT_TRUE(kaltest::ligneDuHaut(d).startsWith(QStringLiteral("6.2. ")));
    EXPECT_FALSE(d->B_retour.actif());

    // A reference inside chapter 4.5. leads to 5.4.; RETOUR comes back to 4.5. once.
    const int chapitre = surTitre(d, QStringLiteral("4.5."));
    const int renvoi = position(d, QStringLiteral("5.4. La d"), chapitre);
    ASSERT_GT(renvoi, chapitre);
    // Following a reference from inside chapter 4.5. records "4.5." as the return point. RETOUR
    // goes back there once and then disables itself.
    kaltest::cliquerAvant(d, renvoi + 2);
    EXPECT_EQ(d->T_doc.selectiondebut(), surTitre(d, QStringLiteral("5.4.")));
    EXPECT_TRUE(d->B_retour.actif());
    EXPECT_EQ(d->rubriqueretour, QStringLiteral("4.5."));
    d->B_retour.cliquer();
    EXPECT_EQ(d->T_doc.selectiondebut(), chapitre);
    EXPECT_TRUE(kaltest::ligneDuHaut(d).startsWith(QStringLiteral("4.5. ")));
    EXPECT_FALSE(d->B_retour.actif());

    // Black text does nothing: the caret stays where the click put it.
    const int noir = position(d, QStringLiteral("Sur la page d'aper"), chapitre);
    // A click on black text only moves the caret, so the selection start is the clicked position.
    kaltest::cliquerAvant(d, noir + 5);
    EXPECT_EQ(d->T_doc.selectiondebut(), noir + 5);
    EXPECT_FALSE(d->B_retour.actif());

    d->B_debut.cliquer();
    EXPECT_EQ(d->T_doc.selectiondebut(), 0);
    EXPECT_EQ(kaltest::ligneDuHaut(d), QStringLiteral("KALMORIN"));
    EXPECT_TRUE(b.repondeur.messages().empty());
}

TEST(Documentation, ChaqueRenvoiDuManuelLivreMeneASonTitre)
{
    BancAide b;
    b.installerManuel();
    Documentation* d = b.ouvrirDoc(QStringLiteral("normal"));
    const QString texte = d->T_doc.contenutexte();
    const int premierTitre = surTitre(d, QStringLiteral("1."));

    // The red runs, read through the box itself.
    std::vector<std::pair<int, int>> rouges;
    // The red runs are found by selecting each character in turn and reading its colour. CR and LF
    // never count as red, so a run ends at its line's end, and adjacent red characters are merged
    // into one [start, end) run.
    for (int i = 0; i < texte.size(); ++i) {
        d->T_doc.definirSelectiondebut(i);
        d->T_doc.definirSelectionlongueur(1);
        const bool rouge = d->T_doc.selcouleur() == Documentation::RougeClair && texte[i] != QLatin1Char('\r') && texte[i] != QLatin1Char('\n');
        if (rouge && (rouges.empty() || rouges.back().second != i))
            rouges.push_back({i, i + 1});
        else if (rouge)
            rouges.back().second = i + 1;
    }
    ASSERT_GT(rouges.size(), 60u);

    // The pattern captures a leading chain of numbers with their dots followed by a blank: "6.2.
    // La qualité" gives "6.2.".
    const QRegularExpression numero(QStringLiteral("^((?:\\d+\\.)+) "));
    // Where each heading stands, found once.
    std::map<QString, int> titres;
    // Each referenced heading's position is looked up only once, in the first pass.
    for (auto [debut, fin] : rouges) {
        const QString num = numero.match(texte.mid(debut, fin - debut)).captured(1);
        if (!num.isEmpty() && !titres.count(num))
            titres[num] = surTitre(d, num);
    }
    for (auto [debut, fin] : rouges) {
        const QString run = texte.mid(debut, fin - debut);
        const QString num = numero.match(run).captured(1);
        ASSERT_FALSE(num.isEmpty()) << run.toStdString();
        // The chapter the reference stands in: the nearest heading above it.
        QString chapitre;
        // Runs before the first heading, that is in the summary, have no chapter and expect no
        // return point. For the others, the walk goes back one CRLF at a time to find the heading
        // above. A line counts as that heading when surTitre's position for its number is p + 3,
        // one past the line's first character at p + 2.
        if (debut > premierTitre) {
            int p = debut;
            for (;;) {
                p = static_cast<int>(texte.lastIndexOf(QStringLiteral("\r\n"), p - 1));
                const QString ligne = texte.mid(p + 2, texte.indexOf(QStringLiteral("\r\n"), p + 2) - p - 2);
                const QString n = numero.match(ligne).captured(1);
                if (!n.isEmpty() && titres.count(n) && titres[n] == p + 3) {
                    chapitre = n;
                    break;
                }
            }
        }
        for (int clic : {debut + 1, fin}) {
            // RETOUR is disabled before each click, so finding it enabled proves that this click
            // set it.
            d->B_retour.definirActif(false);
            // Both a click just inside the run and a click at its end must lead to the referenced
            // heading.
            kaltest::cliquerAvant(d, clic);
            ASSERT_EQ(d->T_doc.selectiondebut(), titres[num]) << run.toStdString() << " clic " << clic - debut;
            ASSERT_TRUE(d->T_doc.visible());
            if (chapitre.isEmpty()) {
                EXPECT_FALSE(d->B_retour.actif()) << run.toStdString();
            } else {
                ASSERT_TRUE(d->B_retour.actif()) << run.toStdString();
                EXPECT_EQ(d->rubriqueretour, chapitre) << run.toStdString();
            }
        }
        if (!chapitre.isEmpty()) {
            // RETOUR from the referenced heading must land on the chapter the reference stands in.
            d->B_retour.cliquer();
            EXPECT_EQ(d->T_doc.selectiondebut(), titres[chapitre]);
        }
    }
}

TEST(Documentation, TitreCacheDansUnNumeroPlusLong)
{
    BancAide b;
    b.ecrireManuel(manuel({QStringLiteral("Essai"), QStringLiteral("_SOMMAIRE"), QStringLiteral("{r}1. Premier chapitre{/r}"),
                           QStringLiteral("_2.1. Partie deux un"), QStringLiteral("version 1. non soulignee"),
                           QStringLiteral("_1. Premier chapitre"), QStringLiteral("texte")}));
    Documentation* d = b.ouvrirDoc(QStringLiteral("normal"));
    // The summary entry is not underlined, the 1. of 2.1. follows a full stop, the third is plain.
    d->rechrubrique(QStringLiteral("1."));
    EXPECT_EQ(d->T_doc.selectiondebut(), surTitre(d, QStringLiteral("1.")));
    EXPECT_GT(d->T_doc.selectiondebut(), position(d, QStringLiteral("2.1.")));
    EXPECT_TRUE(d->T_doc.visible());
    // The heading 2.1. itself is found.
    d->rechrubrique(QStringLiteral("2.1."));
    EXPECT_EQ(d->T_doc.selectiondebut(), surTitre(d, QStringLiteral("2.1.")));
}

TEST(Documentation, CentEssaisAuPlus)
{
    // Each "cite 5. ici" line is one false hit before the heading. With 99 of them the heading is
    // the 100th candidate and is found. With 100 it would be the 101st, so the search gives up
    // with the caret at 0.
    for (int faux : {99, 100}) {
        BancAide b;
        QStringList lignes = {QStringLiteral("Essai"), QStringLiteral("_SOMMAIRE")};
        for (int i = 0; i < faux; ++i)
            lignes << QStringLiteral("cite 5. ici");
        lignes << QStringLiteral("_5. Cinquieme chapitre") << QStringLiteral("fin");
        // This RTF has no colour table; it holds only plain lines and underlined headings.
        QByteArray rtf = "{\\rtf1\\ansi\\f0 ";
        for (const QString& l : lignes)
            rtf += l.startsWith(QLatin1Char('_')) ? "\\ul " + l.mid(1).toLatin1() + "\\par\\ulnone " : l.toLatin1() + "\\par ";
        b.ecrireManuel(rtf + "}");
        Documentation* d = b.ouvrirDoc(QStringLiteral("normal"));
        d->rechrubrique(QStringLiteral("5."));
        EXPECT_EQ(d->T_doc.selectiondebut(), faux < 100 ? surTitre(d, QStringLiteral("5.")) : 0) << faux;
        EXPECT_EQ(d->T_doc.selectionlongueur(), 0);
        EXPECT_TRUE(d->T_doc.visible());
    }
}

TEST(Documentation, RenvoiAvantSonNumeroEtRenvoiSansTitre)
{
    BancAide b;
    b.ecrireManuel(manuel({QStringLiteral("Essai {r}voir{/r} plus loin"), QStringLiteral("_SOMMAIRE"),
                           QStringLiteral("{r}1. Premier chapitre{/r}"), QStringLiteral("_1. Premier chapitre"),
                           QStringLiteral("lire {r}9. Chapitre absent{/r} ou rien"), QStringLiteral("_2. Deuxieme chapitre"),
                           QStringLiteral("{r}voir le 3. Troisieme chapitre{/r} ici"), QStringLiteral("_3. Troisieme chapitre"),
                           QStringLiteral("fin {r}4.{/r}")}));
    Documentation* d = b.ouvrirDoc(QStringLiteral("normal"));

    // Red text before its number reads the number before it: the heading 2. it stands under.
    const int voir = position(d, QStringLiteral("voir le 3."));
    // A click on red text before its number reads back to the number before it. Here that is the
    // heading "2." above the line, not the "3." after the click.
    kaltest::cliquerAvant(d, voir + 2);
    EXPECT_EQ(d->T_doc.selectiondebut(), surTitre(d, QStringLiteral("2.")));
    // Its number leads to 3.
    kaltest::cliquerAvant(d, voir + 9);
    EXPECT_EQ(d->T_doc.selectiondebut(), surTitre(d, QStringLiteral("3.")));
    EXPECT_EQ(d->rubriqueretour, QStringLiteral("2."));

    // A heading that does not exist: the return point is taken, the search gives up.
    kaltest::cliquerAvant(d, position(d, QStringLiteral("9. Chapitre")) + 3);
    EXPECT_EQ(d->T_doc.selectiondebut(), 0);
    EXPECT_EQ(d->T_doc.selectionlongueur(), 0);
    EXPECT_TRUE(d->T_doc.visible());
    EXPECT_EQ(d->rubriqueretour, QStringLiteral("1."));
    d->B_retour.cliquer();
    EXPECT_EQ(d->T_doc.selectiondebut(), surTitre(d, QStringLiteral("1.")));

    // Red text with no number before it, a number with no blank after it: the walks stop at
    // the ends of the text like a search that gives up.
    for (int clic : {position(d, QStringLiteral("voir plus")) + 2, position(d, QStringLiteral("fin 4.")) + 5}) {
        d->B_retour.definirActif(false);
        kaltest::cliquerAvant(d, clic);
        EXPECT_EQ(d->T_doc.selectiondebut(), 0) << clic;
        EXPECT_TRUE(d->T_doc.visible());
        EXPECT_FALSE(d->B_retour.actif());
    }
    // Searches for nothing, or past the text, give up the same way.
    for (const char* r : {"", "7.", "fin 4."}) {
        d->rechrubrique(QString::fromLatin1(r));
        EXPECT_EQ(d->T_doc.selectiondebut(), 0) << r;
        EXPECT_TRUE(d->T_doc.visible());
    }
    EXPECT_TRUE(b.repondeur.messages().empty());
}

TEST(Documentation, ManuelAbsentOuIllisible)
{
    BancAide b;
    // With no manual the box stays empty, and one MANUEL ABSENT message names kalmorin.rtf.
    Documentation* d = b.ouvrirDoc(QStringLiteral("jaquette"));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->T_doc.contenutexte().isEmpty());
    ASSERT_EQ(b.repondeur.messages().size(), 1u);
    EXPECT_EQ(b.repondeur.messages()[0].titre, QStringLiteral("MANUEL ABSENT"));
    EXPECT_EQ(b.repondeur.messages()[0].style, msg::Exclamation);
    EXPECT_TRUE(b.repondeur.messages()[0].texte.contains(QStringLiteral("kalmorin.rtf")));
    // The buttons work on the empty box.
    d->B_sommaire.cliquer();
    d->B_debut.cliquer();
    EXPECT_EQ(d->T_doc.selectiondebut(), 0);
    d->B_fin.cliquer();

    // Not RTF, or there but not a file that can be read: each is said with its cause, none is
    // "introuvable".
    const QString manuel = b.dossier.fichier(QStringLiteral("kalmorin.rtf"));
    const struct {
        std::function<void()> faire;
        QString cause;
    } illisibles[] = {
        {[&] { b.ecrireManuel("ceci n'est pas un manuel"); }, QStringLiteral("ce n'est pas un texte RTF")},
        {[&] { QFile::remove(manuel); QDir().mkdir(manuel); }, QStringLiteral("c'est un dossier, pas un fichier")},
        {[&] { QDir().rmdir(manuel); QFile::link(manuel, manuel); }, QStringLiteral("trop de liens symboliques à suivre")},
        {[&] { QFile::remove(manuel); ::mkfifo(QFile::encodeName(manuel).constData(), 0600); },
         QStringLiteral("ce n'est pas un fichier ordinaire (un périphérique ou un tube)")},
    };
    for (const auto& c : illisibles) {
        c.faire();
        // The recorded messages are forgotten before each open, so the count checks only that
        // open's message.
        b.repondeur.oublier();
        d = b.ouvrirDoc(QStringLiteral("normal"));
        ASSERT_EQ(b.repondeur.messages().size(), 1u);
        EXPECT_EQ(b.repondeur.messages()[0].titre, QStringLiteral("MANUEL ILLISIBLE"));
        // The message gives the manual's path and the cause after " : ", ending with a full stop.
        EXPECT_EQ(b.repondeur.messages()[0].texte,
                  QStringLiteral("Le manuel kalmorin.rtf ne peut pas être lu:\r%1 : %2.").arg(manuel, c.cause));
        d->B_fin.cliquer();
    }

    // A manual that goes away between two activations leaves the box empty.
    b.installerManuel();
    b.repondeur.oublier();
    d = b.ouvrirDoc(QStringLiteral("normal"));
    EXPECT_FALSE(d->T_doc.contenutexte().isEmpty());
    QFile::remove(b.dossier.fichier(QStringLiteral("kalmorin.rtf")));
    // activation reads the manual again, so once the file has been removed the box empties and one
    // message is recorded.
    d->activation();
    EXPECT_TRUE(d->T_doc.contenutexte().isEmpty());
    EXPECT_EQ(b.repondeur.messages().size(), 1u);
}

TEST(Documentation, LePointDeRetourDureJusquaLaFermeture)
{
    BancAide b;
    b.installerManuel();
    Documentation* d = b.ouvrirDoc(QStringLiteral("normal"));
    const int renvoi = position(d, QStringLiteral("5.4. La d"), surTitre(d, QStringLiteral("4.5.")));
    kaltest::cliquerAvant(d, renvoi + 2);
    ASSERT_TRUE(d->B_retour.actif());
    // A new activation reads the manual again but keeps the return point.
    d->activation();
    EXPECT_TRUE(d->B_retour.actif());
    EXPECT_EQ(d->rubriqueretour, QStringLiteral("4.5."));
    d->B_fin.cliquer();
    d = b.ouvrirDoc(QStringLiteral("normal"));
    EXPECT_FALSE(d->B_retour.actif());
    EXPECT_TRUE(d->rubriqueretour.isEmpty());
}
