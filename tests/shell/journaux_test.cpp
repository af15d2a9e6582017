// The start's journals and its clean-ups around the move of the old pages: what a read that fails,
// a pending name, a link, another home or a disk mounted again must never cost.
#include "shell/banc_migration.h"

#include "pagefiles/dossiersperso.h"
#include "pagefiles/transfert.h"

namespace {

// The hidden entries of a folder.
QStringList caches(const QString& dossier)
{
    return QDir(dossier).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\."));
}

// A replace of "Noel" left pending in persopag (both its renames refused): the page just saved and
// the old one under hidden names, the journal naming them.
void remplacementEnAttente(const QString& p)
{
    remplir(p + "/.ancien-Aaaaaa", {{"page.txt", ""}, {"photo0.jpg", "ancien"}});
    remplir(p + "/.sauvegarde-Bbbbbb", {{"page.txt", ""}, {"photo0.jpg", "nouveau"}});
    ecrire(p + "/.journal-Cccccc", "echange\r\nNoel\r\n.ancien-Aaaaaa\r\n.sauvegarde-Bbbbbb\r\n");
}

// The move's tests, under a name of their own (the fixture lives in each test file).
class Journaux : public Migration {};

bool dit(const RepondeurEnregistreur& r, const QString& texte)
{
    for (const MessageAffiche& m : r.messages())
        if (m.texte.contains(texte))
            return true;
    return false;
}

}  // namespace

// Each read of the start (a journal's, a folder's listing) failing once, then from there on: the
// pending replace keeps its journal and both versions, and the start says so, or it is put back;
// the next start puts the new page under its name.
TEST_F(Journaux, UnJournalIlliseAuDemarrageGardeLesDeuxVersions)
{
    int gardes = 0;
    for (const bool depuis : {false, true})
        for (long k = 1;; ++k) {
            SCOPED_TRACE((depuis ? "reads failing from " : "read failing once: ") + std::to_string(k));
            QDir(persopag()).removeRecursively();
            QDir().mkpath(persopag());
            remplacementEnAttente(persopag());
            panne::armerLectures(k, depuis, EIO);
            ASSERT_TRUE(redemarrer());
            const long n = panne::compteLectures();
            const std::vector<QString> lues = panne::lectures();
            panne::desarmerLectures();
            if (k > n)
                break;
            SCOPED_TRACE(lues[size_t(k - 1)].toStdString());
            if (lire(persopag("Noel/photo0.jpg")) != "nouveau") {
                ++gardes;
                EXPECT_EQ(caches(persopag()), QStringList({".ancien-Aaaaaa", ".journal-Cccccc", ".sauvegarde-Bbbbbb"}));
                EXPECT_EQ(lire(persopag(".sauvegarde-Bbbbbb/photo0.jpg")), "nouveau");
                EXPECT_EQ(lire(persopag(".ancien-Aaaaaa/photo0.jpg")), "ancien");
                EXPECT_TRUE(dit(repondeur, "n'a pas pu être lu") || dit(repondeur, "gardée entière"));
            }
            ASSERT_TRUE(redemarrer());
            EXPECT_EQ(lire(persopag("Noel/photo0.jpg")), "nouveau");
            EXPECT_EQ(caches(persopag()), QStringList());
        }
    EXPECT_GT(gardes, 1);
}

// persopag holds a replace of "Noel" left pending, ~/kalmorin an old page "Noel": the name is
// taken, the old page stays, and the box says why; the pending page then takes its name.
TEST_F(Journaux, UnNomEnAttenteEstPrisPourLeTransfert)
{
    QDir().mkpath(persopag());
    remplacementEnAttente(persopag());
    const Arbre vieille = {{"page.txt", ""}, {"photo0.jpg", "vieille"}};
    remplir(ancien + "/Noel", vieille);
    const QStringList l = perso::transfererPages(ancien, persopag(), {});
    EXPECT_EQ(arbre(ancien + "/Noel"), vieille);
    EXPECT_FALSE(QFileInfo::exists(persopag("Noel")));
    EXPECT_EQ(l.mid(2), conserve() + QStringList{"- la page " + g("Noel") + ", qui n'a pas été transférée (une page de ce nom, gardée "
                                                  "dans un dossier caché de " + persopag() + ", attend d'y reprendre son nom)."});
    EXPECT_TRUE(perso::reprendre(persopag()).isEmpty());
    EXPECT_EQ(lire(persopag("Noel/photo0.jpg")), "nouveau");
    EXPECT_EQ(arbre(ancien + "/Noel"), vieille);
}

// A link in persopag to a folder of the user's, named as an old page: the start's removal of the
// leftovers of writes never reaches into it.
TEST_F(Journaux, LeNettoyageNeSuitAucunLien)
{
    const QString dehors = maison.path() + "/dehors";
    remplir(dehors, {{".photo0.jpg.0k3j9x0ab12cd", "à l'utilisateur"}, {"photo0.jpg", "sa photo"}});
    QDir().mkpath(persopag());
    ASSERT_TRUE(QFile::link(dehors, persopag("vieux")));
    remplir(ancien + "/vieux", {{"page.txt", ""}, {"photo0.jpg", "jpeg"}});
    const Arbre avant = arbre(dehors);
    ASSERT_TRUE(demarrer());
    EXPECT_EQ(arbre(dehors), avant);
    EXPECT_EQ(lire(ancien + "/vieux/photo0.jpg"), "jpeg");
}

// persopag exchanged with a link to a folder of the user's while the first page is copied: nothing
// is written into the user's folder, and each page is whole, in ~/kalmorin or in the real persopag.
TEST_F(Journaux, PersopagEchangeContreUnLienPendantLeTransfert)
{
    const QString dehors = maison.path() + "/dehors", lien = maison.path() + "/lien";
    remplir(dehors, {{"sien.txt", "à l'utilisateur"}});
    ASSERT_TRUE(QFile::link(dehors, lien));
    std::map<QString, Arbre> pages;
    for (const char* nom : {"a", "b", "c"}) {
        pages[nom] = {{"page.txt", ""}, {"photo0.jpg", QByteArray("photo de ") + nom}};
        remplir(ancien + "/" + nom, pages[nom]);
    }
    QDir().mkpath(persopag());
    const Arbre avant = arbre(dehors);
    lorsDe("creer fichier .*/\\.transfert-.*/photo0\\.jpg$", [&] { echanger(persopag(), lien); });
    ASSERT_TRUE(redemarrer());
    panne::observer({});
    panne::desarmer();
    EXPECT_EQ(arbre(dehors), avant);
    // The real persopag now bears the name `lien`.
    for (const auto& [nom, fichiers] : pages)
        EXPECT_TRUE(arbre(ancien + "/" + nom) == fichiers || arbre(lien + "/" + nom) == fichiers) << nom.toStdString();
}

namespace {

// The journal of a move as a disk mounted again would show it: every inode number other, and the
// device's too unless the disk took the same number again (a FUSE disk does, when it is the one
// mounted since).
void renumeroter(const QString& journal, unsigned long long autreDisque)
{
    QStringList l = QString::fromUtf8(lire(journal)).split("\r\n");
    for (int i = 2; i < l.size(); ++i) {
        QStringList p = l[i].split(' ');
        if (i <= 4 && p.size() == 2)
            p = {QString::number(p[0].toULongLong() + autreDisque), QString::number(p[1].toULongLong() + 1)};
        else if (p.size() == 5)
            p[0] = QString::number(p[0].toULongLong() + 1);
        l[i] = p.join(' ');
    }
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(l.join("\r\n").toUtf8());
}

}  // namespace

// A move stopped between its halves (the copy named in persopag, the old files all there): a start
// with another home leaves its journal; a start whose read of the journal fails, once or for good,
// keeps it, deletes nothing and says so; after the disk is mounted again (other numbers) the move is
// known again and finished, unless the old page is no longer what was copied: then both stay, said.
TEST_F(Journaux, UnTransfertArreteSeTermineChezLuiSeulement)
{
    const Arbre page = {{"jaquet.txt", "ok"}, {"photo0.jpg", "jpeg0"}, {"photo1.jpg", "jpeg1"}};
    long arret = 0;
    const auto journaux = [&] { return caches(persopag()).filter(QRegularExpression("^\\.deplacement-")); };
    // The state a program killed before the first deletion leaves (every write from there failing).
    const auto arreter = [&] {
        for (const bool compter : {arret == 0, false}) {
            QDir(ancien).removeRecursively();
            QDir(persopag()).removeRecursively();
            QDir().mkpath(persopag());
            remplir(ancien + "/noel", page);
            if (compter) {
                panne::compter();
                ASSERT_TRUE(redemarrer());
                const std::vector<QString> ops = panne::operations();
                panne::desarmer();
                const auto o = std::find_if(ops.begin(), ops.end(),
                                            [](const QString& op) { return op.contains(QRegularExpression("^supprimer .*/kalmorin/noel/")); });
                ASSERT_NE(o, ops.end());
                arret = o - ops.begin() + 1;
                continue;
            }
            panne::armer(arret, true, ENOSPC);
            ASSERT_TRUE(redemarrer());
            panne::desarmer();
        }
        ASSERT_EQ(journaux().size(), 1);
        ASSERT_EQ(arbre(persopag("noel")), page);
        ASSERT_EQ(arbre(ancien + "/noel"), page);
    };
    const auto fini = [&] {
        EXPECT_EQ(arbre(persopag("noel")), page);
        EXPECT_FALSE(QFileInfo::exists(ancien));
        EXPECT_EQ(caches(persopag()), QStringList());
    };
    {
        SCOPED_TRACE("another home");
        arreter();
        QTemporaryDir autre;
        Fenetres::reinitialiser();
        Programme::reinitialiser();
        ASSERT_TRUE(demarrerProgramme(partage, {autre.path() + "/kalmorin"}));
        EXPECT_EQ(journaux().size(), 1);
        ASSERT_TRUE(redemarrer());
        fini();
    }
    arreter();
    panne::armerLectures(0, false, 0);
    ASSERT_TRUE(redemarrer());
    const std::vector<QString> lues = panne::lectures();
    panne::desarmerLectures();
    const auto lecture = std::find_if(lues.begin(), lues.end(), [](const QString& l) { return l.contains("/.deplacement-"); });
    ASSERT_NE(lecture, lues.end());
    for (const bool depuis : {false, true}) {
        SCOPED_TRACE(depuis ? "reads failing for good" : "the journal's read failing once");
        arreter();
        panne::armerLectures(lecture - lues.begin() + 1, depuis, EIO);
        ASSERT_TRUE(redemarrer());
        panne::desarmerLectures();
        EXPECT_EQ(journaux().size(), 1);
        EXPECT_EQ(arbre(ancien + "/noel"), page);
        EXPECT_EQ(arbre(persopag("noel")), page);
        EXPECT_TRUE(dit(repondeur, "Le journal " + persopag(journaux().value(0)) + " n'a pas pu être lu"));
        ASSERT_TRUE(redemarrer());
        fini();
    }
    for (const unsigned long long autreDisque : {7, 0}) {
        SCOPED_TRACE(autreDisque ? "mounted again, on another device number" : "mounted again, on the same device number");
        arreter();
        renumeroter(persopag(journaux().value(0)), autreDisque);
        ASSERT_TRUE(redemarrer());
        EXPECT_EQ(lignes(), entete() + QStringList{"Le répertoire " + ancien + " a été supprimé."});
        fini();
    }
    {
        SCOPED_TRACE("mounted again, a file changed in place (same size and time)");
        arreter();
        const QByteArray f = QFile::encodeName(ancien + "/noel/photo1.jpg");
        struct stat st {};
        ASSERT_EQ(::stat(f.constData(), &st), 0);
        ecrire(ancien + "/noel/photo1.jpg", "autre");
        const struct timespec temps[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, f.constData(), temps, 0), 0);
        renumeroter(persopag(journaux().value(0)), 0);
        ASSERT_TRUE(redemarrer());
        Arbre change = page;
        change["photo1.jpg"] = "autre";
        EXPECT_EQ(arbre(ancien + "/noel"), change);
        EXPECT_EQ(arbre(persopag("noel")), page);
        EXPECT_TRUE(dit(repondeur, "- la page " + g("noel") + ", dont le transfert n'a pas pu être terminé")) << lignes().join("\n").toStdString() << repondeur.messages().size();
    }
}

// What is put into ~/kalmorin during the move, or into a page during its deletion, and ~/kalmorin
// exchanged for a link: the box names what stays and says what happened.
TEST_F(Journaux, LaBoiteDitCeQuiResteApresLeTransfert)
{
    const Arbre page = {{"page.txt", ""}, {"photo0.jpg", "jpeg"}};
    const QString autre = maison.path() + "/autre", lien = maison.path() + "/lien";
    struct Cas {
        const char* nom;
        std::function<void()> faire;
        QStringList fin;
    };
    const std::vector<Cas> cas = {
        {"a file written into ~/kalmorin", [&] { ecrire(ancien + "/nouveau.txt", "x"); },
         conserve() + QStringList{"- ce qui y a été mis pendant le transfert: " + g("nouveau.txt") + "."}},
        {"a file written into the page", [&] { ecrire(ancien + "/a/note.txt", "x"); },
         conserve() + QStringList{"- le dossier " + g("a") + ", dont la page a été transférée, et où est resté ce qui y a été mis pendant le "
                                  "transfert: " + g("note.txt") + "."}},
        {"~/kalmorin exchanged for a link", [&] { echanger(ancien, lien); },
         QStringList{"Le répertoire " + ancien + " n'a pas été supprimé: un autre dossier, ou un lien, a pris sa place pendant le transfert."}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        QFile::remove(lien);
        QDir(lien).removeRecursively();
        QFile::remove(ancien);
        QDir(ancien).removeRecursively();
        QDir(persopag()).removeRecursively();
        QDir().mkpath(autre);
        ASSERT_TRUE(QFile::link(autre, lien));
        remplir(ancien + "/a", page);
        lorsDe("supprimer .*/kalmorin/a/page\\.txt$", c.faire);
        ASSERT_TRUE(redemarrer());
        panne::observer({});
        panne::desarmer();
        EXPECT_EQ(arbre(persopag("a")), page);
        EXPECT_EQ(lignes(), entete() + c.fin);
    }
}
