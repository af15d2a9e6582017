// The start window: screen checks with their messages, the identification file, the function list.
#include "editor/editeur.h"
#include "imaging/fichierstravail.h"
#include "pagemodel/objets.h"
#include "platform/base/ecran.h"
#include "platform/base/fenetres.h"
#include "platform/base/fichiers.h"
#include "platform/base/messages.h"
#include "platform/base/panne.h"
#include "pagemodel/basetravail.h"
#include "platform/richtext/police.h"
#include "shell/application.h"
#include "shell/depart.h"
#include "support/autreprogramme.h"
#include "support/dossiertemp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QProcess>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kal;

namespace {

struct Demarrage {
    kaltest::DossierTravail dossier;
    RepondeurEnregistreur repondeur;
    ReglagesPartages partage;
    bool demarre = false;

    // `avant` prepares the work folder before the program starts.
    Demarrage(int l, int h, int tpp = 15, const std::function<void(const QString&)>& avant = {})
    {
        if (avant)
            avant(dossier.chemin());
        Programme::reinitialiser();
        Fenetres::reinitialiser();
        Ecran::simuler({l, h, tpp, tpp});
        Ecran::simulerBordsTitre(375);
        OptionsProgramme opt;
        opt.ancienDossier = dossier.fichier(QStringLiteral("ancien-inexistant"));
        demarre = demarrerProgramme(partage, opt);
    }
    ~Demarrage()
    {
        Fenetres::reinitialiser();
        Programme::reinitialiser();
        Ecran::reel();
    }
    Depart* depart() const { return static_cast<Depart*>(Fenetres::siChargee(QStringLiteral("DEPART"))); }
};

const QString LigneMesure = QStringLiteral("Configuration trouvée:");

}  // namespace

TEST(Depart, EcransAdmisComme800x600)
{
    for (auto [l, h] : {std::pair{798, 599}, {800, 600}, {802, 601}}) {
        Demarrage d(l, h);
        ASSERT_TRUE(d.demarre) << l << "x" << h;
        EXPECT_EQ(d.partage.largeurecranpx, 800);
        EXPECT_EQ(d.partage.hauteurecranpx, 600);
    }
}

TEST(Depart, GrandsEcransAdmisTelsQueMesures)
{
    for (auto [l, h] : {std::pair{1021, 766}, {1024, 768}, {1920, 1080}}) {
        Demarrage d(l, h);
        ASSERT_TRUE(d.demarre) << l << "x" << h;
        EXPECT_EQ(d.partage.largeurecranpx, l);
        EXPECT_EQ(d.partage.hauteurecranpx, h);
        EXPECT_TRUE(d.repondeur.messages().empty());
    }
}

TEST(Depart, EcransRefusesAvecLaDimensionMesuree)
{
    for (auto [l, h] : {std::pair{797, 600}, {800, 602}, {1020, 768}, {1024, 765}, {640, 480}}) {
        Demarrage d(l, h);
        EXPECT_FALSE(d.demarre) << l << "x" << h;
        EXPECT_TRUE(Programme::termine());
        ASSERT_EQ(d.repondeur.messages().size(), 1u);
        const MessageAffiche& m = d.repondeur.messages()[0];
        EXPECT_EQ(m.titre, QStringLiteral("DIMENSION ECRAN"));
        EXPECT_EQ(m.style, msg::Critique);
        const QStringList lignes = m.lignes();
        ASSERT_EQ(lignes.size(), 3);
        EXPECT_EQ(lignes[0], QStringLiteral("Les seules dimensions d'écran admises sont 800 x 600"));
        EXPECT_EQ(lignes[1], QStringLiteral("ou largeur >=1024 et hauteur >=768"));
        EXPECT_EQ(lignes[2], LigneMesure + QStringLiteral(" %1 x  %2").arg(l).arg(h));
        // The identification file is written before the checks.
        EXPECT_TRUE(QFile::exists(d.dossier.fichier(QStringLiteral("VORDEX.TXT"))));
        EXPECT_FALSE(QFile::exists(d.dossier.fichier(QStringLiteral("persopag"))));
    }
}

TEST(Depart, Ecran640x480MessageExact)
{
    Demarrage d(640, 480);
    ASSERT_EQ(d.repondeur.messages().size(), 1u);
    EXPECT_EQ(d.repondeur.messages()[0].texte,
              QStringLiteral("Les seules dimensions d'écran admises sont 800 x 600\rou largeur >=1024 et hauteur "
                             ">=768\rConfiguration trouvée: 640 x  480"));
}

TEST(Depart, ResolutionAutreQue96pppRefusee)
{
    Demarrage d(1280, 1024, 12);
    EXPECT_FALSE(d.demarre);
    ASSERT_EQ(d.repondeur.messages().size(), 1u);
    const MessageAffiche& m = d.repondeur.messages()[0];
    EXPECT_EQ(m.titre, QStringLiteral("CONFIGURATION ECRAN"));
    EXPECT_EQ(m.style, msg::Critique);
    EXPECT_EQ(m.lignes().size(), 6);
    EXPECT_EQ(m.lignes()[0], QStringLiteral(" L'écran doit etre configuré en 96 ppp:"));
    EXPECT_EQ(m.lignes()[5], QStringLiteral("   -Paramètre PPP:Normal(96 ppp)."));
}

TEST(Depart, ConseilBarreDesTachesSeulementSur599)
{
    {
        Demarrage d(800, 599);
        ASSERT_TRUE(d.demarre);
        ASSERT_EQ(d.repondeur.messages().size(), 1u);
        const MessageAffiche& m = d.repondeur.messages()[0];
        EXPECT_EQ(m.titre, QStringLiteral("DIMENSION ECRAN"));
        EXPECT_EQ(m.style, msg::Exclamation);
        EXPECT_EQ(m.lignes().size(), 6);
        EXPECT_EQ(m.lignes()[0], QStringLiteral(" Pour optimiser la visualisation,masquer la barre des taches:"));
    }
    for (int h : {600, 601}) {
        Demarrage d(800, h);
        EXPECT_TRUE(d.demarre);
        EXPECT_TRUE(d.repondeur.messages().empty()) << h;
    }
}

TEST(Depart, ListeDimensionneeEtCentree)
{
    Demarrage d(1024, 768);
    ASSERT_TRUE(d.demarre);
    Depart* w = d.depart();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("KALMORIN"));
    ASSERT_EQ(w->L_fonction.nombre(), 9);
    const QStringList attendues = {"NORMAL", "JAQUETTES CD", "UTILITAIRES", "", "AJUSTER", "DOCUMENTATION",
                                   "CONTACT", "", "QUITTER"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(w->L_fonction.entree(i), attendues[i]);
    EXPECT_EQ(d.partage.hauteurtitre, 0);
    EXPECT_EQ(w->largeur(), 2400 + 100);
    EXPECT_EQ(w->hauteur(), 2220 + 390);
    EXPECT_EQ(w->gauche(), (15360 - 2500) / 2);
    EXPECT_EQ(w->haut(), (11520 - 2610) / 2);
    EXPECT_EQ(d.partage.sautligne, QStringLiteral("\r\n"));
    EXPECT_EQ(d.partage.repdepart, d.dossier.chemin());
    EXPECT_TRUE(fs::estDossier(d.dossier.fichier(QStringLiteral("persopag"))));
}

TEST(Depart, BordsDeFenetrePlusHautsComptentDansHauteurtitre)
{
    Programme::reinitialiser();
    Fenetres::reinitialiser();
    kaltest::DossierTravail dossier;
    RepondeurEnregistreur r;
    Ecran::simuler({1024, 768, 15, 15});
    Ecran::simulerBordsTitre(450);
    ReglagesPartages p;
    ASSERT_TRUE(demarrerProgramme(p, {dossier.fichier("x")}));
    EXPECT_EQ(p.hauteurtitre, 75);
    EXPECT_EQ(Fenetres::siChargee("DEPART")->hauteur(), 2220 + 390 + 75);
    Fenetres::reinitialiser();
    Ecran::reel();
}

TEST(Depart, FichierIdentificationEcritEnEntier)
{
    Demarrage d(1024, 768);
    QFile f(d.dossier.fichier(QStringLiteral("VORDEX.TXT")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray contenu = f.readAll();
    EXPECT_EQ(contenu, (Depart::texteIdentification() + QStringLiteral("\r\n")).toUtf8());
    EXPECT_TRUE(contenu.contains("KALMORIN"));
}

TEST(Depart, IdentificationEnEchecNeBloquePas)
{
    // A VORDEX.TXT that is a folder cannot be replaced: the start goes on all the same.
    kaltest::DossierTravail dossier;
    fs::creerDossier(dossier.fichier(QStringLiteral("VORDEX.TXT")));
    Programme::reinitialiser();
    Fenetres::reinitialiser();
    RepondeurEnregistreur r;
    Ecran::simuler({1024, 768, 15, 15});
    ReglagesPartages p;
    EXPECT_TRUE(demarrerProgramme(p, {dossier.fichier("x")}));
    EXPECT_TRUE(r.messages().empty());
    EXPECT_TRUE(fs::estDossier(dossier.fichier(QStringLiteral("persopag"))));
    Fenetres::reinitialiser();
    Ecran::reel();
}

TEST(Depart, ListeDeFonctions)
{
    Demarrage d(1024, 768);
    Depart* w = d.depart();
    ASSERT_NE(w, nullptr);
    // In "MS Sans Serif" as this system shows it, bold.
    const QFontInfo police(w->L_fonction.widget()->font());
    EXPECT_EQ(police.family(), familleInstallee(QStringLiteral("MS Sans Serif")));
    EXPECT_TRUE(police.bold());
    EXPECT_EQ(w->L_fonction.widget()->font().pointSizeF(), 9.75);

    w->L_fonction.definirIndex(3);  // a separator: nothing
    EXPECT_FALSE(Fenetres::chargee("IMPRIMER"));

    w->L_fonction.definirIndex(0);
    EXPECT_TRUE(Fenetres::chargee("IMPRIMER"));
    // The two editors share the work folder's database and files: one at a time. Choosing the
    // other asks whether to close the open one; Non changes nothing.
    d.repondeur.prevoir(msg::RepNon);
    w->L_fonction.definirIndex(1);
    EXPECT_FALSE(Fenetres::chargee("JAQUETTE"));
    EXPECT_TRUE(Fenetres::chargee("IMPRIMER"));
    ASSERT_EQ(d.repondeur.messages().size(), 1u);
    EXPECT_EQ(d.repondeur.messages()[0].titre, QStringLiteral("EDITEUR DEJA OUVERT"));
    EXPECT_EQ(d.repondeur.messages()[0].style, 36);
    EXPECT_EQ(d.repondeur.messages()[0].lignes(),
              QStringList({QStringLiteral("L'éditeur de pages est ouvert."),
                           QStringLiteral("Le fermer et ouvrir l'éditeur de jaquettes ?")}));
    w->L_fonction.definirIndex(-1);
    // Oui: the page editor closes (an empty page: no save offer), the program goes on.
    d.repondeur.prevoir(msg::RepOui);
    w->L_fonction.definirIndex(1);
    EXPECT_FALSE(Fenetres::chargee("IMPRIMER"));
    EXPECT_TRUE(Fenetres::chargee("JAQUETTE"));
    EXPECT_FALSE(Programme::termine());
    EXPECT_EQ(d.repondeur.messages().size(), 2u);
    Fenetres::decharger("JAQUETTE");
    w->L_fonction.definirIndex(2);
    EXPECT_TRUE(Fenetres::chargee("UTIL"));
    w->L_fonction.definirIndex(4);
    EXPECT_TRUE(Fenetres::chargee("AJUST"));
    w->L_fonction.definirIndex(5);
    EXPECT_TRUE(Fenetres::chargee("DOC"));
    EXPECT_EQ(d.partage.rubriquedoc, QStringLiteral("normal"));
    w->L_fonction.definirIndex(6);
    EXPECT_TRUE(Fenetres::chargee("CONTACT"));

    // Shown a second time: the same instance, brought forward.
    Fenetre* doc = Fenetres::siChargee("DOC");
    w->L_fonction.definirIndex(5);
    EXPECT_EQ(Fenetres::siChargee("DOC"), doc);

    EXPECT_FALSE(Programme::termine());
    w->L_fonction.definirIndex(8);
    EXPECT_TRUE(Programme::termine());
}

namespace {
// The workbench's writer killed in the middle of a save into utilphot (by the kernel, at a
// file-size limit): the hidden copy it was writing stays, named as that writer names it.
QString copieInterrompue(const QString& source, const QString& cible)
{
    const pid_t enfant = ::fork();
    if (enfant == 0) {
        rlimit petite{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &petite);
        std::signal(SIGXFSZ, SIG_DFL);
        fs::copierFichier(source, cible);
        ::_exit(0);
    }
    int etat = 0;
    ::waitpid(enfant, &etat, 0);
    EXPECT_TRUE(WIFSIGNALED(etat) && WTERMSIG(etat) == SIGXFSZ);
    const QStringList restes = QFileInfo(cible).dir().entryList({"." + fs::nomFinal(cible) + ".*"}, QDir::Hidden | QDir::Files);
    return restes.size() == 1 ? restes[0] : QString();
}
}  // namespace

// What writes and saves stopped halfway by an earlier run left: removed at the next start, by
// their exact names only, and only when no other copy of the program works in the folder.
TEST(Depart, RestesDEcrituresInterrompuesSupprimes)
{
    const QString n13 = QStringLiteral("0k3j9x0ab12cd");
    const QStringList restes = {".quelvard.ini." + n13, ".kalmorin.mdb.3w5e11264sgsf", ".photo3.svc.0000000000000",
                                ".saiphot.jpg." + n13, ".compress.JPG." + n13, "utilphot/.Noël 24.jpg." + n13,
                                "persopag/.sauvegarde-Ab12Cd", "persopag/.suppression-x9Y8z7",
                                // a page the migration was filling from the old folder
                                "persopag/vacances/.photo0.jpg." + n13};
    const QStringList gardes = {"quelvard.ini.bak", ".quelvard.ini.bak", ".quelvard.ini.k3j9x0", ".quelvard.ini.3w5e11264sgsg",
                                ".quelvard.ini.0K3J9X0AB12CD", ".notes.txt." + n13, "utilphot/.x.jpg.bak", "utilphot/notes.txt",
                                "utilphot/.vacances.JPG." + n13, "utilphot/.souvenirs.jpg." + n13, "utilphot/.a.b.jpg." + n13,
                                "persopag/vacances/.photo1.jpg." + n13, "persopag/.sauvegarde-notes",
                                "persopag/sauvegarde-Ab12Cd", "persopag/.sauvegarde-Ab12Cd7", "persopag/.sauvegarde-Ab12Ce"};
    QString interrompue;   // the killed writer's own leftover in utilphot
    auto preparer = [&](const QString& d) {
        QDir().mkpath(d + "/persopag/vacances");
        QDir().mkpath(d + "/utilphot");
        QDir().mkpath(d + "/ancien-inexistant/vacances");
        QFile(d + "/ancien-inexistant/vacances/photo0.jpg").open(QIODevice::WriteOnly);
        for (const QString& n : restes + gardes) {
            if (n.startsWith(QLatin1String("persopag/.sauvegarde-Ab12Ce"))) {
                QFile(d + "/" + n).open(QIODevice::WriteOnly);   // a file, not a folder of a save
            } else if (n.startsWith(QLatin1String("persopag/")) && !n.startsWith(QLatin1String("persopag/vacances/"))) {
                QDir().mkpath(d + "/" + n);
                QFile(d + "/" + n + "/photo0.jpg").open(QIODevice::WriteOnly);
            } else {
                QFile(d + "/" + n).open(QIODevice::WriteOnly);
            }
        }
        QFile saiphot(d + "/saiphot.jpg");
        saiphot.open(QIODevice::WriteOnly);
        saiphot.write(QByteArray(100000, 'x'));
        saiphot.close();
        interrompue = "utilphot/" + copieInterrompue(d + "/saiphot.jpg", d + "/utilphot/apres.jpg");
    };
    {
        std::unique_ptr<kaltest::AutreProgramme> autre;
        Demarrage d(1024, 768, 15, [&](const QString& dossier) {
            preparer(dossier);
            autre = std::make_unique<kaltest::AutreProgramme>(kaltest::AutreProgramme::Verrou::Dossier, dossier);
        });
        ASSERT_TRUE(autre->pret());
        ASSERT_TRUE(d.demarre);
        ASSERT_TRUE(QFileInfo(d.dossier.fichier(interrompue)).isFile()) << interrompue.toStdString();
        for (const QString& n : restes)
            EXPECT_TRUE(QFileInfo::exists(d.dossier.fichier(n))) << "another copy's write: " << n.toStdString();
    }
    Demarrage d(1024, 768, 15, preparer);
    ASSERT_TRUE(d.demarre);
    for (const QString& n : restes + QStringList{interrompue})
        EXPECT_FALSE(QFileInfo::exists(d.dossier.fichier(n))) << n.toStdString();
    for (const QString& n : gardes)
        EXPECT_TRUE(QFileInfo::exists(d.dossier.fichier(n))) << n.toStdString();
}

// QUITTER of the start window with an editor open, its page unsaved and the disk gone full: the
// program ends at once without the editor's close, and says first what stays in the work folder:
// the editor's work files, and the work database's log the disk would not let it take in.
TEST(Depart, QuitterAvecUnEditeurOuvertDitCeQuiReste)
{
    struct Demontage {
        QByteArray d;
        ~Demontage()
        {
            if (!d.isEmpty())
                ::umount2(d.constData(), MNT_DETACH);
        }
    } demontage;
    Demarrage d(1024, 768, 15, [&](const QString& dossier) {
        const QByteArray c = QFile::encodeName(dossier);
        ASSERT_EQ(::mount("tmpfs", c.constData(), "tmpfs", 0, "size=4m"), 0) << std::strerror(errno);
        demontage.d = c;
        fs::changerDossier(dossier);   // into the disk now mounted there
    });
    ASSERT_TRUE(d.demarre);
    d.depart()->ouvrirEditeur(TypeEditeur::Page);
    auto* ed = qobject_cast<Editeur*>(Fenetres::siChargee(Editeur::nomFenetre(TypeEditeur::Page)));
    ASSERT_NE(ed, nullptr);
    const QString base = d.dossier.fichier(nomBaseTravail());
    {
        // Object 3 placed, its record written into the log of the editor's database, with half a
        // megabyte more that the file must grow by to take the log in.
        bd::Base b = bd::Base::ouvrir(base);
        bd::JeuEnregistrements j = b.ouvrirJeu(nomTableObjets());
        j.chercherPremier(critereNumero(3));
        j.modifier();
        j.mettre(QStringLiteral("occup"), true);
        j.miseAJour();
        b.ouvrirJeu(QStringLiteral("CREATE TABLE lest (x)"));
        b.ouvrirJeu(QStringLiteral("INSERT INTO lest VALUES (randomblob(500000))"));
    }
    for (const QString& f : fichierstravail(3))
        fs::ecrireFichier(f, "x");
    ed->x.etat.pagemodifiee = true;
    ed->x.etat.nbobjets = 1;
    struct statvfs v {};
    ASSERT_EQ(::statvfs(demontage.d.constData(), &v), 0);
    const int fd = ::open((demontage.d + "/remplissage").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(v.f_bavail) * static_cast<off_t>(v.f_frsize)), 0);
    ::close(fd);
    d.repondeur.oublier();
    d.depart()->L_fonction.definirIndex(d.depart()->L_fonction.nombre() - 1);   // QUITTER clicked
    EXPECT_TRUE(Programme::termine());
    ASSERT_EQ(d.repondeur.messages().size(), 1u);
    const MessageAffiche m = d.repondeur.messages().back();
    EXPECT_EQ(m.titre, QStringLiteral("FERMETURE"));
    EXPECT_EQ(m.lignes().value(0), QStringLiteral("Le programme se termine sans fermer l'éditeur: 4 fichiers de travail (photo3.svc, "
                                                  "init3.svc, sauv3.svc, texte3.svc) restent dans le dossier de travail ") +
                                       d.dossier.chemin() + QStringLiteral("; le prochain chargement d'un éditeur les effacera."));
    EXPECT_EQ(m.lignes().value(1), QStringLiteral("La page affichée n'est pas enregistrée."));
    const bool log = QFile::exists(base + QStringLiteral("-wal"));
    EXPECT_EQ(log, m.texte.contains(QStringLiteral("kalmorin.mdb-wal est resté à côté de la base de données")));
    EXPECT_EQ(log, m.texte.contains(QStringLiteral("Le disque est plein.")));
    EXPECT_TRUE(log) << "the disk took the log in: the case is not reached";
    for (const QString& f : fichierstravail(3))
        EXPECT_TRUE(QFile::exists(f));
    Fenetres::reinitialiser();
    ::umount2(demontage.d.constData(), MNT_DETACH);
    demontage.d.clear();
}

// A replace stopped between its renames (a disk that cannot exchange two names): the start puts the
// page back under its name, the new one when it is whole, else the old one; where neither rename can
// be made the hidden copies stay and the person is told where.
TEST(Depart, UnRemplacementInterrompuEstFiniOuDefait)
{
    struct Cas {
        bool nouvelleEntiere;
        bool disqueBloque;
        QByteArray attendu;   // photo0.jpg of "Noel" after the start; empty: no page of that name
    };
    for (const Cas& c : {Cas{true, false, "nouveau"}, Cas{false, false, "ancien"}, Cas{true, true, {}}}) {
        SCOPED_TRACE(c.attendu.isEmpty() ? "bloqué" : c.attendu.constData());
        Demarrage d(1024, 768, 15, [&](const QString& dossier) {
            const QString p = dossier + "/persopag/";
            for (const auto& [nom, octets] : {std::pair{".ancien-Aaaaaa", "ancien"}, {".sauvegarde-Bbbbbb", "nouveau"}}) {
                QDir().mkpath(p + nom);
                fs::ecrireFichier(p + nom + "/photo0.jpg", octets);
                if (QByteArray(octets) == "ancien" || c.nouvelleEntiere)
                    fs::ecrireFichier(p + nom + "/page.txt", {});
            }
            fs::ecrireTexte(p + ".journal-Cccccc", "echange\r\nNoel\r\n.ancien-Aaaaaa\r\n.sauvegarde-Bbbbbb");
            if (c.disqueBloque)
                panne::armer(1, true, EIO);
        });
        panne::desarmer();
        ASSERT_TRUE(d.demarre);
        const QString p = d.dossier.fichier("persopag/");
        const QStringList caches =
            QDir(p).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\."));
        if (c.attendu.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(p + "Noel"));
            EXPECT_EQ(caches.size(), 3) << caches.join(' ').toStdString();
            ASSERT_FALSE(d.repondeur.messages().empty());
            EXPECT_TRUE(d.repondeur.messages().back().texte.contains(p + ".sauvegarde-Bbbbbb"))
                << d.repondeur.messages().back().texte.toStdString();
            continue;
        }
        QFile f(p + "Noel/photo0.jpg");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.attendu);
        EXPECT_TRUE(caches.isEmpty()) << caches.join(' ').toStdString();
    }
}

// A run killed in the middle of a write to the work database: a writer that began a transaction,
// wrote its pages into the file and ended without committing (the journal beside it is hot), or one
// in write-ahead logging that committed into its log and ended without closing (its log and the
// log's index stay). The start takes the file to its last commit and leaves nothing beside it.
TEST(Depart, UneBaseDeTravailLaisseeAvecSonJournalOuSonLogEstRepriseSansRienACote)
{
    const auto sql = [](const QString& base, const char* requete, int drapeaux = SQLITE_OPEN_READWRITE) {
        sqlite3* db = nullptr;
        QString r;
        if (sqlite3_open_v2(QFile::encodeName(base).constData(), &db, drapeaux, nullptr) == SQLITE_OK)
            sqlite3_exec(db, requete, [](void* v, int, char** c, char**) {
                *static_cast<QString*>(v) += QString::fromUtf8(c[0] ? c[0] : "") + QLatin1Char(';');
                return 0;
            }, &r, nullptr);
        sqlite3_close(db);
        return r;
    };
    for (const bool log : {false, true}) {
        SCOPED_TRACE(log ? "log" : "journal");
        QString base;
        Demarrage d(1024, 768, 15, [&](const QString& dossier) {
            base = dossier + "/kalmorin.mdb";
            creerBaseTravail(base);
            sql(base, "UPDATE kalmorin SET occup=1 WHERE numero=2");
            const pid_t pid = ::fork();
            if (pid == 0) {
                sqlite3* db = nullptr;
                int rc = sqlite3_open_v2(QFile::encodeName(base).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
                if (rc == SQLITE_OK)
                    rc = sqlite3_exec(db, log ? "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0" : "BEGIN", nullptr, nullptr,
                                      nullptr);
                if (rc == SQLITE_OK)
                    rc = sqlite3_exec(db, "UPDATE kalmorin SET occup=1 WHERE numero=3", nullptr, nullptr, nullptr);
                if (rc == SQLITE_OK && !log)
                    rc = sqlite3_db_cacheflush(db);
                ::_exit(rc == SQLITE_OK ? 0 : 1);
            }
            int statut = 0;
            ASSERT_EQ(::waitpid(pid, &statut, 0), pid);
            ASSERT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);
            for (const char* suffixe : log ? std::vector{"-wal", "-shm"} : std::vector{"-journal"})
                ASSERT_GT(QFileInfo(base + suffixe).size(), 0) << suffixe;
        });
        ASSERT_TRUE(d.demarre);
        for (const char* suffixe : {"-journal", "-wal", "-shm"})
            EXPECT_FALSE(QFileInfo::exists(base + suffixe)) << suffixe;
        EXPECT_EQ(sql(base, "SELECT numero FROM kalmorin WHERE occup ORDER BY numero", SQLITE_OPEN_READONLY),
                  log ? QStringLiteral("2;3;") : QStringLiteral("2;"));
    }
}

// The first of two copies of the program on one work folder, in its own process: started there
// (its working folder; with KAL_SANS_VERROU, no lock can be taken), it opens the window KAL_PREMIERE names, writes what that window would be
// writing when a second copy starts (hidden files of a write in progress, the workbench's photo,
// the editor's work files and its database's log), says "pret", and works on until its input ends.
TEST(DeuxCopies, DISABLED_Premiere)
{
    const QString fenetre = qEnvironmentVariable("KAL_PREMIERE");
    const QString dossier = fs::dossierCourant();
    // On a disk that keeps no locks.
    panne::refuserVerrous(qEnvironmentVariableIsSet("KAL_SANS_VERROU"));
    RepondeurEnregistreur repondeur;
    ReglagesPartages partage;
    Ecran::simuler({1024, 768, 15, 15});
    Ecran::simulerBordsTitre(375);
    OptionsProgramme opt;
    opt.ancienDossier = dossier + QStringLiteral("/ancien-inexistant");
    ASSERT_TRUE(demarrerProgramme(partage, opt));
    Fenetres::montrer(fenetre);
    ASSERT_TRUE(Fenetres::chargee(fenetre));
    std::unique_ptr<bd::Base> base;
    if (fenetre == QLatin1String("IMPRIMER")) {
        for (const QString& f : fichierstravail(3))
            fs::ecrireFichier(f, "x");
        // A record written into the log of the database the editor has open.
        base = std::make_unique<bd::Base>(bd::Base::ouvrir(nomBaseTravail()));
        bd::JeuEnregistrements j = base->ouvrirJeu(nomTableObjets());
        j.chercherPremier(critereNumero(3));
        j.modifier();
        j.mettre(QStringLiteral("occup"), true);
        j.miseAJour();
    }
    for (const QString& f : qEnvironmentVariable("KAL_FICHIERS").split(QLatin1Char(' '), Qt::SkipEmptyParts))
        fs::ecrireFichier(f, "en cours");
    std::cout << "pret" << std::endl;
    std::string fin;
    std::getline(std::cin, fin);
    Fenetres::reinitialiser();
}

namespace {

// The first copy started in `dossier` as its own process (DeuxCopies.DISABLED_Premiere) in the
// window `premiere`, with `fichiers` written as its work in progress; back once it says it is ready.
void lancerPremiere(QProcess& p, const QString& dossier, const char* premiere, const QString& fichiers, bool sansVerrou)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAL_PREMIERE"), QString::fromLatin1(premiere));
    env.insert(QStringLiteral("KAL_FICHIERS"), fichiers);
    if (sansVerrou)
        env.insert(QStringLiteral("KAL_SANS_VERROU"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dossier);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=DeuxCopies.DISABLED_Premiere"), QStringLiteral("--gtest_also_run_disabled_tests")});
    QByteArray dit;
    while (!dit.contains("pret") && p.waitForReadyRead(60000))
        dit += p.readAllStandardOutput();
    ASSERT_TRUE(dit.contains("pret")) << dit.constData();
}

}  // namespace

// A second copy started on the folder while the first is in the workbench, in the calibration or in
// an editor: its start removes nothing of the first's, its workbench, calibration and editors are
// refused as a second editor is, and its QUITTER says nothing of the first's files nor touches its
// database.
TEST(DeuxCopies, LaSecondeNeDefaitRienDeLaPremiere)
{
    const QString n13 = QStringLiteral(".0k3j9x0ab12cd");
    const std::pair<const char*, QStringList> cas[] = {
        {"UTIL", {"saiphot.jpg", ".saiphot.jpg" + n13, "utilphot/.vacances.jpg" + n13}},
        {"AJUST", {".quelvard.ini" + n13}},
        {"IMPRIMER", {".kalmorin.mdb" + n13, ".photo3.svc" + n13}},
    };
    for (const auto& [premiere, fichiers] : cas) {
        SCOPED_TRACE(premiere);
        QProcess p;
        Demarrage d(1024, 768, 15, [&](const QString& dossier) {
            QDir().mkpath(dossier + "/utilphot");
            lancerPremiere(p, dossier, premiere, fichiers.join(QLatin1Char(' ')), false);
        });
        ASSERT_TRUE(d.demarre);
        QStringList premiers = fichiers;
        if (QLatin1String(premiere) == QLatin1String("IMPRIMER")) {
            for (const QString& f : fichierstravail(3))
                premiers << fs::nomFinal(f);
            premiers << nomBaseTravail() + QStringLiteral("-wal");
        }
        for (const QString& n : premiers)
            EXPECT_TRUE(QFileInfo::exists(d.dossier.fichier(n))) << "after the start: " << n.toStdString();
        for (const QString& fenetre : {QStringLiteral("UTIL"), QStringLiteral("AJUST"), QStringLiteral("IMPRIMER")}) {
            d.repondeur.oublier();
            Fenetres::montrer(fenetre);
            EXPECT_FALSE(Fenetres::chargee(fenetre)) << fenetre.toStdString();
            ASSERT_EQ(d.repondeur.messages().size(), 1u) << fenetre.toStdString();
            const MessageAffiche& m = d.repondeur.messages().back();
            EXPECT_EQ(m.titre, QStringLiteral("ERREUR"));
            EXPECT_EQ(m.lignes().value(0), QStringLiteral("Une autre copie du programme utilise ce dossier de travail:"));
            EXPECT_EQ(m.lignes().value(1), d.dossier.chemin());
        }
        d.repondeur.oublier();
        d.depart()->quitter();
        EXPECT_TRUE(Programme::termine());
        for (const MessageAffiche& m : d.repondeur.messages())
            ADD_FAILURE() << m.texte.toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString& n : premiers)
            EXPECT_TRUE(QFileInfo::exists(d.dossier.fichier(n))) << "after QUITTER: " << n.toStdString();
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
    }
}

// Two copies on a disk that keeps no locks at all, the first in its editor or its workbench: the
// second is told that the folder cannot be kept for it, and neither its editor's load nor its
// QUITTER, nor its workbench's unload, removes the first's work files.
TEST(DeuxCopies, SansVerrouLaSecondeNEffacePasLesFichiersDeLaPremiere)
{
    for (const char* premiere : {"IMPRIMER", "UTIL"}) {
        SCOPED_TRACE(premiere);
        const bool editeur = QLatin1String(premiere) == QLatin1String("IMPRIMER");
        QProcess p;
        Demarrage d(1024, 768, 15, [&](const QString& dossier) {
            lancerPremiere(p, dossier, premiere, editeur ? QString() : QStringLiteral("saiphot.jpg"), true);
            panne::refuserVerrous(true);
        });
        struct Retour {
            ~Retour() { panne::refuserVerrous(false); }
        } retour;
        ASSERT_TRUE(d.demarre);
        const QStringList premiers = editeur ? fichierstravail(3) : QStringList{d.dossier.fichier(QStringLiteral("saiphot.jpg"))};
        Fenetres::montrer(QString::fromLatin1(premiere));
        ASSERT_TRUE(Fenetres::chargee(QString::fromLatin1(premiere)));
        ASSERT_FALSE(d.repondeur.messages().empty());
        const MessageAffiche m = d.repondeur.messages()[0];
        EXPECT_EQ(m.titre, QStringLiteral("DOSSIER DE TRAVAIL"));
        EXPECT_EQ(m.style, 48);
        EXPECT_EQ(m.lignes(), QStringList({QStringLiteral("Le dossier de travail ne peut pas être réservé à cette copie du programme:"),
                                           d.dossier.chemin(), QStringLiteral("Cause: le disque ne garde pas les verrous."),
                                           QStringLiteral("Une autre copie du programme ouverte sur ce dossier n'en serait pas "
                                                          "empêchée: n'en ouvrir qu'une à la fois."),
                                           QStringLiteral("Les fichiers de travail des éditeurs n'y seront effacés ni au chargement ni "
                                                          "à la fermeture: ils peuvent être ceux d'une autre copie.")}));
        for (const QString& f : premiers)
            EXPECT_TRUE(QFileInfo::exists(f)) << "after the load: " << f.toStdString();
        if (editeur) {
            qobject_cast<Editeur*>(Fenetres::siChargee(QStringLiteral("IMPRIMER")))->c.B_finimprim.cliquer();
            EXPECT_TRUE(Programme::termine());
        } else {
            Fenetres::decharger(QStringLiteral("UTIL"));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString& f : premiers)
            EXPECT_TRUE(QFileInfo::exists(f)) << "after the close: " << f.toStdString();
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
    }
}
