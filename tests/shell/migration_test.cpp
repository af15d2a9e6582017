// Moving personal pages from the old fixed folder into the work folder's persopag.
#include "shell/banc_migration.h"

TEST_F(Migration, SansAncienDossierRienNeSePasse)
{
    ASSERT_TRUE(demarrer());
    EXPECT_TRUE(repondeur.messages().empty());
    EXPECT_EQ(Fenetres::siChargee("DEPART")->pointeur(), pointeur::Fleche);
    EXPECT_TRUE(fs::sousDossiers(persopag()).isEmpty());
}

TEST_F(Migration, AncienDossierVideSupprimeEtAnnonce)
{
    QDir().mkpath(ancien);
    ASSERT_TRUE(demarrer());
    EXPECT_FALSE(QFile::exists(ancien));
    ASSERT_EQ(repondeur.messages().size(), 1u);
    const MessageAffiche& m = repondeur.messages()[0];
    EXPECT_EQ(m.titre, QStringLiteral("PAGES PERSO"));
    EXPECT_EQ(m.style, msg::Exclamation);
    EXPECT_EQ(m.lignes(), QStringList({QStringLiteral("Les pages perso stockées dans ") + ancien,
                                       QStringLiteral("ont été transférées dans ") + travail.chemin()
                                           + QStringLiteral("/persopag."),
                                       QStringLiteral("Le répertoire ") + ancien + QStringLiteral(" a été supprimé.")}));
}

TEST_F(Migration, PagesDeplaceesFichierParFichier)
{
    QDir().mkpath(ancien + "/vacances");
    QDir().mkpath(ancien + "/noel");
    ecrire(ancien + "/vacances/kalmorin.mdb", "base");
    ecrire(ancien + "/vacances/photo0.jpg", "jpeg");
    ecrire(ancien + "/vacances/page.txt", "");
    ecrire(ancien + "/noel/jaquet.txt", "ok\r\n");
    ASSERT_TRUE(demarrer());
    EXPECT_FALSE(QFile::exists(ancien));
    EXPECT_EQ(lire(persopag("vacances/kalmorin.mdb")), "base");
    EXPECT_EQ(lire(persopag("vacances/photo0.jpg")), "jpeg");
    EXPECT_EQ(lire(persopag("vacances/page.txt")), "");
    EXPECT_EQ(lire(persopag("noel/jaquet.txt")), "ok\r\n");
    EXPECT_EQ(repondeur.messages().size(), 1u);
}

TEST_F(Migration, PageDejaPresenteResteEnPlace)
{
    remplir(ancien + "/a-premiere", {{"page.txt", "1"}});
    remplir(ancien + "/b-deuxieme", {{"page.txt", "2"}});
    remplir(ancien + "/c-troisieme", {{"page.txt", "3"}});
    remplir(persopag("b-deuxieme"), {{"page.txt", "existante"}});

    ASSERT_TRUE(demarrer());
    EXPECT_EQ(lire(persopag("a-premiere/page.txt")), "1");
    EXPECT_EQ(lire(persopag("c-troisieme/page.txt")), "3");
    EXPECT_FALSE(QFile::exists(ancien + "/a-premiere"));
    // The page in the way stays where it was, untouched, and so does the old folder.
    EXPECT_EQ(lire(ancien + "/b-deuxieme/page.txt"), "2");
    EXPECT_EQ(lire(persopag("b-deuxieme/page.txt")), "existante");
    EXPECT_EQ(lignes(), entete() + conserve() + QStringList({"- la page " + g("b-deuxieme") + " (une page de ce nom existe déjà dans "
                                                                + persopag() + ")."}));
    EXPECT_EQ(Fenetres::siChargee("DEPART")->pointeur(), pointeur::Fleche);
    // Nothing left to move: the next starts say nothing.
    ASSERT_TRUE(redemarrer());
    EXPECT_TRUE(repondeur.messages().empty());
    EXPECT_EQ(lire(ancien + "/b-deuxieme/page.txt"), "2");
}

// The home of the user: in ~/kalmorin a page, a link to a folder of theirs elsewhere (holding a page
// marker too), a folder of photos, a page holding a link, a file of their own. Only the page moves;
// nothing outside ~/kalmorin changes, the rest stays, and so does ~/kalmorin.
TEST_F(Migration, SeulesLesPagesPartent)
{
    const QString dehors = maison.path() + "/dehors";
    const Arbre page = {{"kalmorin.mdb", "base"}, {"photo0.jpg", "jpeg"}, {"page.txt", ""}, {".directory", "vue"}};
    remplir(dehors, {{"page.txt", "pas une page"}, {"a.jpg", QByteArray(5000, 'a')}, {"b.txt", "b"}});
    remplir(ancien + "/vacances", page);
    remplir(ancien + "/photos", {{"img1.jpg", "img1"}});
    remplir(ancien + "/noel", {{"jaquet.txt", "ok"}});
    ASSERT_TRUE(QFile::link(dehors + "/a.jpg", ancien + "/noel/lien.jpg"));
    ASSERT_TRUE(QFile::link(dehors, ancien + "/p"));
    ecrire(ancien + "/notes.txt", "notes");
    const Arbre avantDehors = arbre(dehors);
    Arbre reste = arbre(ancien);
    std::erase_if(reste, [](const auto& e) { return e.first.startsWith("vacances"); });

    ASSERT_TRUE(demarrer());
    EXPECT_EQ(arbre(persopag("vacances")), page);
    EXPECT_EQ(fs::sousDossiers(persopag()), QStringList{persopag("vacances")});
    EXPECT_EQ(arbre(dehors), avantDehors);
    EXPECT_EQ(arbre(ancien), reste);
    EXPECT_EQ(lignes(), entete() + conserve()
                            + QStringList({"- la page " + g("noel") + ", qui n'a pas été transférée (elle contient un lien: " + g("lien.jpg") + ");",
                                           "- un dossier qui n'est pas une page perso: " + g("photos") + ";", "- un lien: " + g("p") + ";",
                                           "- un fichier: " + g("notes.txt") + "."}));
    ASSERT_EQ(repondeur.messages().size(), 1u);
    EXPECT_EQ(repondeur.messages()[0].titre, QStringLiteral("PAGES PERSO"));
    EXPECT_EQ(repondeur.messages()[0].style, msg::Exclamation);

    // The page with a link taken away by the user: what is left is theirs, and no start speaks of it.
    QFile::remove(ancien + "/noel/lien.jpg");
    QFile::rename(ancien + "/noel", maison.path() + "/noel");
    reste = arbre(ancien);
    ASSERT_TRUE(redemarrer());
    EXPECT_TRUE(repondeur.messages().empty());
    EXPECT_EQ(arbre(ancien), reste);
    EXPECT_EQ(arbre(dehors), avantDehors);
}

TEST_F(Migration, AncienDossierQuiEstUnLienLaisse)
{
    const QString ailleurs = maison.path() + "/ailleurs";
    remplir(ailleurs + "/vacances", {{"page.txt", "1"}});
    ASSERT_TRUE(QFile::link(ailleurs, ancien));
    ASSERT_TRUE(demarrer());
    EXPECT_TRUE(repondeur.messages().empty());
    EXPECT_EQ(arbre(ailleurs), Arbre({{"vacances", "/"}, {"vacances/page.txt", "1"}}));
    EXPECT_TRUE(QFileInfo(ancien).isSymLink());
    EXPECT_TRUE(fs::sousDossiers(persopag()).isEmpty());
}

// A work folder on a small disk: the first page does not fit and stays whole where it was; the next
// one fits.
TEST_F(Migration, DisquePleinPendantLaCopie)
{
    ASSERT_NO_FATAL_FAILURE(monterDisque("size=512k"));
    const Arbre grande = {{"page.txt", ""}, {"photo0.jpg", QByteArray(300000, 'x')}, {"photo1.jpg", QByteArray(300000, 'y')}};
    const Arbre petite = {{"page.txt", ""}, {"photo0.jpg", QByteArray(10000, 'z')}};
    remplir(ancien + "/grande", grande);
    remplir(ancien + "/petite", petite);

    ASSERT_TRUE(demarrer());
    EXPECT_EQ(arbre(ancien + "/grande"), grande);
    EXPECT_EQ(arbre(persopag("petite")), petite);
    EXPECT_FALSE(QFile::exists(ancien + "/petite"));
    // Nothing of the copy that failed is left, hidden or not.
    EXPECT_EQ(QDir(persopag()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"petite"});
    EXPECT_EQ(lignes(), entete() + conserve() + QStringList({"- la page " + g("grande") + ", qui n'a pas pu être transférée (le disque est plein)."}));
}

// Any one step of the disk that fails once (then the disk works), or the program stopped at any
// step: each page is whole in the old folder or in persopag, persopag never holds part of a page
// under its name, what stays in the old folder is a whole page or no page at all, and the box never
// says the old folder was removed while it is there. The next start finishes what was begun: every
// page in persopag alone, the old folder gone, nothing hidden left, and no page said to be there
// already.
TEST_F(Migration, UneFauteNeCoupeAucunePage)
{
    const std::map<QString, Arbre> pages = {
        {"a", {{"kalmorin.mdb", "base a"}, {"page.txt", ""}, {"photo0.jpg", "jpeg a"}}},
        {"b", {{"jaquet.txt", "ok"}, {"kalmorin.mdb", "base b"}}}};
    // The disk's flushes cost nothing there.
    ASSERT_NO_FATAL_FAILURE(monterDisque("size=4m"));
    const auto verifier = [&](const std::string& quand) {
        for (const auto& [nom, fichiers] : pages) {
            const Arbre ici = arbre(ancien + "/" + nom), la = arbre(persopag(nom));
            EXPECT_TRUE(ici == fichiers || la == fichiers) << quand << ", page " << nom.toStdString();
            EXPECT_TRUE(la.empty() || la == fichiers) << quand << ", page " << nom.toStdString();
            EXPECT_TRUE(ici == fichiers || (!ici.contains("page.txt") && !ici.contains("jaquet.txt"))) << quand;
        }
        for (const MessageAffiche& m : repondeur.messages()) {
            if (QFile::exists(ancien)) {
                EXPECT_FALSE(m.texte.contains("a été supprimé")) << quand;
            }
        }
    };
    for (const bool arret : {false, true}) {
        for (long n = 1;; ++n) {
            const std::string quand = (arret ? "stopped at step " : "step failed once: ") + std::to_string(n);
            QDir(ancien).removeRecursively();
            QDir(persopag()).removeRecursively();
            QDir().mkpath(persopag());
            for (const auto& [nom, fichiers] : pages)
                remplir(ancien + "/" + nom, fichiers);
            panne::armer(n, arret, arret ? ENOSPC : EIO);
            ASSERT_TRUE(redemarrer());
            panne::desarmer();
            const bool fini = panne::compte() < n;
            verifier(quand);
            ASSERT_TRUE(redemarrer());
            verifier(quand + ", started again");
            for (const auto& [nom, fichiers] : pages)
                EXPECT_EQ(arbre(persopag(nom)), fichiers) << quand;
            EXPECT_FALSE(QFile::exists(ancien)) << quand;
            EXPECT_EQ(QDir(persopag()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\.")),
                      QStringList()) << quand;
            for (const MessageAffiche& m : repondeur.messages())
                EXPECT_FALSE(m.texte.contains("existe déjà")) << quand;
            if (fini)
                break;
        }
    }
}

// Sixty pages that cannot move (each holds a folder): the box names a few and counts the rest, and
// fits a 768-pixel screen.
TEST_F(Migration, LaBoiteTientDansLEcran)
{
    for (int i = 0; i < 60; ++i) {
        const QString page = ancien + QStringLiteral("/page%1").arg(i, 2, 10, QLatin1Char('0'));
        QDir().mkpath(page + "/sous");
        ecrire(page + "/page.txt", "");
    }
    ASSERT_TRUE(demarrer());
    const QStringList l = lignes();
    EXPECT_LE(l.size(), 12);
    EXPECT_EQ(l.at(l.size() - 2), "- la page " + g("page04") + ", qui n'a pas été transférée (elle contient un dossier: " + g("sous") + ");");
    EXPECT_EQ(l.last(), QStringLiteral("- 55 autres pages, qui y restent aussi."));
}

// The page's folder or one of its files swapped while it moves, for a link to the user's folder or
// file outside (holding files of the same names), or a pipe: nothing of the user's is read, copied
// or deleted, the start never waits on the pipe, and a page that changed before its copy took its
// name stays whole where it is.
TEST_F(Migration, CeQuiChangePendantLeTransfertNEstPasSuivi)
{
    const QString dehors = maison.path() + "/dehors";
    const QString lien = maison.path() + "/lien";
    const Arbre page = {{"kalmorin.mdb", "base"}, {"page.txt", ""}, {"photo0.jpg", "jpeg"}};
    struct Cas {
        const char* nom;
        QString quand;   // the step it happens before
        std::function<void()> faire;
        bool nommee;     // the copy had taken the page's name
    };
    const QString copie = "creer fichier .*/\\.transfert-.*/kalmorin\\.mdb$";
    const std::vector<Cas> cas = {
        {"folder swapped with a link", copie, [&] { echanger(ancien + "/vacances", lien); }, false},
        {"folder swapped before the deletions", "supprimer .*/kalmorin/vacances/page\\.txt$", [&] { echanger(ancien + "/vacances", lien); }, true},
        {"file replaced by a pipe", copie,
         [&] {
             ASSERT_EQ(::mkfifo(QFile::encodeName(ancien + "/tube").constData(), 0600), 0);
             ASSERT_EQ(::rename(QFile::encodeName(ancien + "/tube").constData(), QFile::encodeName(ancien + "/vacances/photo0.jpg").constData()), 0);
         },
         false},
        {"file replaced by a link", copie,
         [&] {
             ASSERT_TRUE(QFile::link(dehors + "/photo0.jpg", ancien + "/l"));
             echanger(ancien + "/l", ancien + "/vacances/photo0.jpg");
         },
         false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        QDir(ancien).removeRecursively();
        QDir(dehors).removeRecursively();
        QFile::remove(lien);
        QDir(lien).removeRecursively();
        QDir(persopag()).removeRecursively();
        remplir(dehors, {{"kalmorin.mdb", "la base de l'utilisateur"}, {"page.txt", "sien"}, {"photo0.jpg", "sa photo"}});
        ASSERT_TRUE(QFile::link(dehors, lien));
        remplir(ancien + "/vacances", page);
        const Arbre avant = arbre(dehors);
        lorsDe(c.quand, c.faire);
        ASSERT_TRUE(redemarrer());
        panne::observer({});
        panne::desarmer();
        EXPECT_EQ(arbre(dehors), avant);
        if (c.nommee) {
            EXPECT_EQ(arbre(persopag("vacances")), page);
        } else {
            EXPECT_FALSE(QFile::exists(persopag("vacances")));
            EXPECT_EQ(lignes().mid(4), QStringList{"- la page " + g("vacances") + ", qui n'a pas été transférée (elle a changé pendant son transfert)."});
        }
        // Nothing hidden stays in persopag, and the next start says nothing false.
        EXPECT_EQ(QDir(persopag()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\.")), QStringList());
    }
}

TEST(CopieDuProgramme, DISABLED_Demarrage)
{
    const QString travail = qEnvironmentVariable("KAL_COPIE_TRAVAIL");
    ASSERT_FALSE(travail.isEmpty()) << "started by the tests of two copies of the program";
    const QString sortie = qEnvironmentVariable("KAL_COPIE_SORTIE"), pause = qEnvironmentVariable("KAL_COPIE_PAUSE");
    ASSERT_TRUE(QDir::setCurrent(travail));
    if (!pause.isEmpty())
        lorsDe(pause, [sortie] {
            ecrire(sortie + ".pause", "");
            while (!QFile::exists(sortie + ".suite"))
                QThread::msleep(10);
        });
    Programme::reinitialiser();
    Fenetres::reinitialiser();
    Ecran::simuler({1024, 768, 15, 15});
    RepondeurEnregistreur repondeur;
    ReglagesPartages partage;
    ASSERT_TRUE(demarrerProgramme(partage, {qEnvironmentVariable("KAL_COPIE_ANCIEN")}));
    QStringList boites;
    for (const MessageAffiche& m : repondeur.messages())
        boites << m.lignes().join("\n");
    ecrire(sortie, boites.join("\n\n").toUtf8());
    Fenetres::reinitialiser();
}

// A second copy of the program started while the first moves the pages, on the same work folder,
// then on another work folder with the same home: it moves nothing, removes nothing of the first's
// and says nothing; the first moves every page whole and says so truly.
TEST_F(Migration, UneDeuxiemeCopiePendantLeTransfert)
{
    QTemporaryDir autreTravail;
    for (const bool memeDossier : {true, false}) {
        SCOPED_TRACE(memeDossier ? "same work folder" : "same home");
        std::map<QString, Arbre> pages;
        for (const char* nom : {"a", "b", "c", "d"}) {
            Arbre fichiers = {{"page.txt", ""}};
            for (int i = 0; i < 40; ++i)
                fichiers[QStringLiteral("photo%1.jpg").arg(i)] = QByteArray(nom) + QByteArray::number(i);
            remplir(ancien + "/" + nom, fichiers);
            pages[nom] = fichiers;
        }
        QDir(persopag()).removeRecursively();
        const QString deuxieme = memeDossier ? travail.chemin() : autreTravail.path();
        const QString sortie = maison.path() + (memeDossier ? "/premiere" : "/premiere-bis");
        Copie premiere(travail.chemin(), ancien, sortie, "creer fichier .*/\\.transfert-.*/photo1\\.jpg$");
        ASSERT_TRUE(premiere.enPause());
        const QStringList cachees = QDir(persopag()).entryList(QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(cachees.size(), 1) << cachees.join(" ").toStdString();
        EXPECT_EQ(Copie(deuxieme, ancien, sortie + "-deuxieme").boites(), QStringList());
        EXPECT_EQ(QDir(persopag()).entryList(QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot), cachees);
        EXPECT_TRUE(fs::sousDossiers(fs::joindre(deuxieme, "persopag")).isEmpty());
        premiere.reprendre();
        EXPECT_EQ(premiere.boites(), QStringList{(entete() + QStringList{"Le répertoire " + ancien + " a été supprimé."}).join("\n")});
        for (const auto& [nom, fichiers] : pages)
            EXPECT_EQ(arbre(persopag(nom)), fichiers) << nom.toStdString();
        EXPECT_FALSE(QFile::exists(ancien));
    }
}

// The program killed between the two halves of a page's move (its copy named in persopag, the old
// files not yet deleted): the next start finishes the move and says so, the one after says nothing.
TEST_F(Migration, UnTransfertInterrompuEstTermine)
{
    const Arbre page = {{"kalmorin.mdb", "base"}, {"page.txt", ""}, {"photo0.jpg", "jpeg"}};
    remplir(ancien + "/vacances", page);
    remplir(ancien + "/noel", {{"jaquet.txt", "ok"}});
    {
        Copie premiere(travail.chemin(), ancien, maison.path() + "/tuee", "supprimer .*/kalmorin/noel/jaquet\\.txt$");
        ASSERT_TRUE(premiere.enPause());
        premiere.tuer();
    }
    ASSERT_EQ(arbre(persopag("noel")), Arbre({{"jaquet.txt", "ok"}}));
    ASSERT_TRUE(redemarrer());
    EXPECT_EQ(lignes(), entete() + QStringList{"Le répertoire " + ancien + " a été supprimé."});
    EXPECT_EQ(arbre(persopag("vacances")), page);
    EXPECT_EQ(arbre(persopag("noel")), Arbre({{"jaquet.txt", "ok"}}));
    EXPECT_FALSE(QFile::exists(ancien));
    ASSERT_TRUE(redemarrer());
    EXPECT_TRUE(repondeur.messages().empty());
    EXPECT_EQ(QDir(persopag()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"noel", "vacances"}));
}

// ~/kalmorin a disk of its own: its page moves, and the folder, which cannot be removed, is said so
// with the cause, not with its path.
TEST_F(Migration, UnPointDeMontageEstDitParSaCause)
{
    QDir().mkpath(ancien);
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(ancien).constData(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    remplir(ancien + "/vacances", {{"page.txt", "1"}});
    const bool demarre = demarrer();
    ::umount2(QFile::encodeName(ancien).constData(), MNT_DETACH);
    ASSERT_TRUE(demarre);
    EXPECT_EQ(lire(persopag("vacances/page.txt")), "1");
    EXPECT_EQ(lignes(), entete() + QStringList{"Le répertoire " + ancien
                                               + " n'a pas pu être supprimé (c'est un point de montage, ou un autre programme l'utilise)."});
}

// The work folder is ~/kalmorin itself: the start's lock of the work folder (on a file of it) does
// not keep the move from locking the old folder: the page moves.
TEST_F(Migration, LeDossierDeTravailEstLAncienDossier)
{
    const QString page = travail.chemin() + "/vacances";
    remplir(page, {{"page.txt", "1"}, {"photo0.jpg", "jpeg"}});
    ASSERT_TRUE(demarrerProgramme(partage, {travail.chemin()}));
    EXPECT_EQ(arbre(persopag("vacances")), Arbre({{"page.txt", "1"}, {"photo0.jpg", "jpeg"}}));
    EXPECT_FALSE(QFile::exists(page));
    EXPECT_EQ(lignes().mid(0, 2), QStringList({"Les pages perso stockées dans " + travail.chemin(),
                                               "ont été transférées dans " + persopag() + "."}));
}

// A disk that keeps no locks at all: the pages stay whole where they are, and the start says why
// instead of skipping the move without a word.
TEST_F(Migration, SansAucunVerrouLesPagesRestentEtCEstDit)
{
    remplir(ancien + "/vacances", {{"page.txt", "1"}});
    panne::refuserVerrous(true);
    const bool demarre = demarrer();
    panne::refuserVerrous(false);
    ASSERT_TRUE(demarre);
    EXPECT_EQ(arbre(ancien), Arbre({{"vacances", "/"}, {"vacances/page.txt", "1"}}));
    EXPECT_EQ(lignes(), QStringList({"Les pages perso stockées dans " + ancien, "n'ont pas été transférées dans " + persopag() + ":",
                                     "le dossier de travail ne peut pas être réservé à cette copie du programme (le disque ne "
                                     "garde pas les verrous).",
                                     "Elles restent entières dans " + ancien
                                         + "; le premier démarrage qui pourra réserver le dossier de travail les transférera."}));
    // The lock back, the next start moves them.
    ASSERT_TRUE(redemarrer());
    EXPECT_EQ(lignes(), entete() + QStringList{"Le répertoire " + ancien + " a été supprimé."});
}

namespace {
// An answerer that runs a step of the test while a box waits for the person.
class RepondeurPendant : public RepondeurEnregistreur {
public:
    std::function<void(const MessageAffiche&)> pendant;
    int repondre(const MessageAffiche& m) override
    {
        if (pendant)
            pendant(m);
        return RepondeurEnregistreur::repondre(m);
    }
};
}  // namespace

// While the box of the move waits for an answer, the first copy has nothing open in the work folder:
// a second copy started then opens its editor there (it is not told to quit the first).
TEST_F(Migration, PendantLaBoiteDuTransfertUneAutreCopieOuvreSonEditeur)
{
    remplir(ancien + "/vacances", {{"page.txt", "1"}});
    RepondeurPendant boites;
    QProcess deuxieme;
    QByteArray dit;
    boites.pendant = [&](const MessageAffiche& m) {
        if (m.titre != QLatin1String("PAGES PERSO") || deuxieme.state() != QProcess::NotRunning)
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KAL_PREMIERE", "IMPRIMER");
        deuxieme.setProcessEnvironment(env);
        deuxieme.setWorkingDirectory(travail.chemin());
        deuxieme.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        deuxieme.start(QCoreApplication::applicationFilePath(),
                       {"--gtest_filter=DeuxCopies.DISABLED_Premiere", "--gtest_also_run_disabled_tests"});
        while (!dit.contains("pret") && deuxieme.waitForReadyRead(60000))
            dit += deuxieme.readAllStandardOutput();
    };
    ASSERT_TRUE(demarrer());
    ASSERT_EQ(boites.messages().size(), 1u);
    EXPECT_EQ(boites.messages()[0].titre, QStringLiteral("PAGES PERSO"));
    EXPECT_TRUE(dit.contains("pret")) << dit.constData();
    deuxieme.closeWriteChannel();
    EXPECT_TRUE(deuxieme.waitForFinished(60000));
    EXPECT_EQ(deuxieme.exitCode(), 0);
    EXPECT_EQ(lire(persopag("vacances/page.txt")), "1");
}
