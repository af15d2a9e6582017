// Moving personal pages from the old fixed folder into the work folder's persopag.
#include "platform/base/ecran.h"
#include "platform/base/fenetres.h"
#include "platform/base/fichiers.h"
#include "platform/base/messages.h"
#include "platform/base/panne.h"
#include "shell/application.h"
#include "support/dossiertemp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <gtest/gtest.h>

#include <sys/mount.h>

using namespace kal;

// Test messages show texts as text.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.left(40).toStdString() << (b.size() > 40 ? "…\"" : "\""); }

namespace {

void ecrire(const QString& chemin, const QByteArray& contenu)
{
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenu);
}

QByteArray lire(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

// A name as the messages quote it.
QString g(const QString& nom) { return QStringLiteral("«\u00A0") + nom + QStringLiteral("\u00A0»"); }

// What a folder holds, links not followed: each path under it with a file's bytes, "-> target" for a
// link, "/" for a folder; empty when the folder is missing.
using Arbre = std::map<QString, QByteArray>;
Arbre arbre(const QString& dossier)
{
    namespace sf = std::filesystem;
    Arbre r;
    std::error_code ec;
    const sf::path racine(dossier.toStdString());
    for (sf::recursive_directory_iterator it(racine, ec), fin; !ec && it != fin; it.increment(ec)) {
        const QString rel = QString::fromStdString(sf::relative(it->path(), racine).string());
        if (it->is_symlink())
            r[rel] = "-> " + QByteArray::fromStdString(sf::read_symlink(it->path()).string());
        else if (it->is_directory())
            r[rel] = "/";
        else
            r[rel] = lire(QString::fromStdString(it->path().string()));
    }
    return r;
}

// Makes the folder with those files.
void remplir(const QString& dossier, const Arbre& fichiers)
{
    QDir().mkpath(dossier);
    for (const auto& [nom, octets] : fichiers)
        ecrire(dossier + "/" + nom, octets);
}

class Migration : public ::testing::Test {
protected:
    kaltest::DossierTravail travail;
    QTemporaryDir maison;
    QString ancien;
    RepondeurEnregistreur repondeur;
    ReglagesPartages partage;

    void SetUp() override
    {
        ancien = maison.path() + QStringLiteral("/kalmorin");
        Programme::reinitialiser();
        Fenetres::reinitialiser();
        Ecran::simuler({1024, 768, 15, 15});
    }
    void TearDown() override
    {
        Fenetres::reinitialiser();
        Ecran::reel();
        if (monte) {
            QDir::setCurrent(QDir::tempPath());
            ::umount2(QFile::encodeName(travail.chemin()).constData(), MNT_DETACH);
        }
    }
    // The work folder on a disk of its own (the tests run as root), made current.
    bool monte = false;
    void monterDisque(const char* options)
    {
        if (::mount("tmpfs", QFile::encodeName(travail.chemin()).constData(), "tmpfs", 0, options) != 0)
            FAIL() << "a tmpfs cannot be mounted (the tests run as root): " << std::strerror(errno);
        monte = true;
        ASSERT_TRUE(QDir::setCurrent(travail.chemin()));
    }
    bool demarrer() { return demarrerProgramme(partage, {ancien}); }
    // A new start of the program, the previous one's windows gone.
    bool redemarrer()
    {
        Fenetres::reinitialiser();
        Programme::reinitialiser();
        repondeur.oublier();
        return demarrer();
    }
    QStringList lignes() const { return repondeur.messages().empty() ? QStringList() : repondeur.messages()[0].lignes(); }
    QStringList entete() const
    {
        return {QStringLiteral("Les pages perso stockées dans ") + ancien,
                QStringLiteral("ont été transférées dans ") + persopag() + QStringLiteral(".")};
    }
    QStringList conserve() const
    {
        return {QStringLiteral("Le répertoire ") + ancien + QStringLiteral(" est conservé;"), QStringLiteral("il contient encore:")};
    }
    QString persopag(const QString& nom = {}) const
    {
        return travail.fichier(QStringLiteral("persopag")) + (nom.isEmpty() ? QString() : QStringLiteral("/") + nom);
    }
};

}  // namespace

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

// Any one step of the disk that fails (a full disk), or the program stopped at any step and started
// again: each page is whole in the old folder or in persopag, persopag never holds part of a page
// under its name, what stays in the old folder is a whole page or no page at all, and the box never
// says the old folder was removed while it is there.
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
            const std::string quand = (arret ? "stopped at step " : "step failed: ") + std::to_string(n);
            QDir(ancien).removeRecursively();
            QDir(persopag()).removeRecursively();
            QDir().mkpath(persopag());
            for (const auto& [nom, fichiers] : pages)
                remplir(ancien + "/" + nom, fichiers);
            panne::armer(n, arret, ENOSPC);
            ASSERT_TRUE(redemarrer());
            panne::desarmer();
            const bool fini = panne::compte() < n;
            verifier(quand);
            if (arret) {
                // The next start finishes, or leaves each page whole in one place, with nothing hidden.
                ASSERT_TRUE(redemarrer());
                verifier(quand + ", started again");
                EXPECT_EQ(QDir(persopag()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\.")),
                          QStringList()) << quand;
            }
            if (fini)
                break;
        }
    }
}
