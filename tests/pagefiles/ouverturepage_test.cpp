// Opening saved pages and jackets on real folders: what comes back, the checks made before the
// page shown is touched (damaged databases and pictures, a full disk), a saved database left with
// its log or journal by another program, on a writable or a read-only disk, the work database put
// back after a failure, the printer check, the save asked first, the jacket upgrade (and its
// interruption, and a jacket it must not touch), the text a saved photo brings along, the save
// offered at quit, an open that does not fit on the disk, an open each of whose writes fails in
// turn, and a save whose reopening of the work database fails.
#include "pagefiles/banc_pages.h"

#include "platform/base/fenetres.h"
#include "platform/base/panne.h"
#include "platform/printer/imprimante.h"
#include "platform/richtext/rtf.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using kal::TypeEditeur;
using kaltest::BancPages;

namespace {

// Which objects and thumbnails are drawn: 'p' and 'm' for each one shown, '.' for the others.
template <class Controles>
QString objetsVus(const Controles& c)
{
    QString r;
    for (const auto& m : c.L_photo)
        r += QLatin1Char(m && m->visible() ? 'p' : '.');
    for (const auto& m : c.L_miniat)
        r += QLatin1Char(m && m->visible() ? 'm' : '.');
    return r;
}

class Ouvrir : public BancPages {
protected:
    // "Noel" saved (photos 0 and 2, text-image 5, object 0 moved away from where it was
    // placed), then the page cleared and another photo put in slot 0.
    void noelPuisAutre()
    {
        pageNoel();
        const double s = jaq() ? 1.0 : e().echelleimp;
        const int gauche = kal::arrondi((jaq() ? 0 : banc.partage.origineH.valeur()) + 700 * s);
        ecrire(base(), QStringLiteral("UPDATE kalmorin SET leftimp=%1, topimp=%2 WHERE numero=0").arg(gauche).arg(gauche + 100));
        pages().listepage();
        ok(ed->c.O_ajout, QStringLiteral("Noel"));
        ASSERT_TRUE(QFile::exists(perso(QStringLiteral("Noel/texte5.rtf"))));
        (*ed->x.commande(QStringLiteral("Effacer page")))();
        charger(jpeg(QStringLiteral("autre.jpg"), 100, 100, 0x0000FF));
        banc.repondeur.oublier();
    }
    void ouvrir(const QString& nom, int reponse = kal::msg::RepNon)
    {
        pages().listepage();
        banc.repondeur.prevoir(reponse);
        ok(ed->c.O_ouvrir, nom);
    }
    void placeDeLaFiche(int n, const QString& fichierBase)
    {
        const double s = jaq() ? 1.0 : e().echelleimp;
        const QStringList v = lire(fichierBase, QStringLiteral("SELECT leftimp, topimp FROM kalmorin WHERE numero=%1").arg(n))
                                  .split(QLatin1Char('|'));
        ASSERT_EQ(v.size(), 2);
        const kal::ControleImage& photo = *ed->c.L_photo[static_cast<size_t>(n)];
        EXPECT_NEAR(photo.gaucheReel(), v[0].toDouble() / s, s + 1) << n;
        EXPECT_NEAR(photo.hautReel(), v[1].toDouble() / s, s + 1) << n;
        EXPECT_TRUE(photo.visible()) << n;
    }
    // The names whose content differs between two trees; SQLite's shared-memory index beside a
    // database, rebuilt at each opening, is no content.
    static std::string ecarts(const std::map<QString, QByteArray>& avant, const std::map<QString, QByteArray>& apres)
    {
        QStringList r;
        for (const auto& [nom, contenu] : avant)
            if (!nom.endsWith(QLatin1String("-shm")) && (!apres.count(nom) || apres.at(nom) != contenu))
                r << nom;
        for (const auto& [nom, contenu] : apres)
            if (!avant.count(nom))
                r << nom;
        return r.join(QLatin1Char(' ')).toStdString();
    }
    // A copy of the saved "Noel" under another name, then damaged.
    void copieAbimee(const QString& nom, const std::function<void(const QString& dossier)>& abimer)
    {
        kal::perso::supprimerArbre(perso(nom));
        QDir().mkpath(perso(nom));
        for (const QString& f : noms(perso(QStringLiteral("Noel"))))
            QFile::copy(perso(QStringLiteral("Noel/") + f), perso(nom + QLatin1Char('/') + f));
        abimer(perso(nom));
    }
    // A left click on object n, as the mouse gives it.
    void cliquer(int n)
    {
        kal::ControleImage& photo = *ed->c.L_photo[static_cast<size_t>(n)];
        photo.surSourisEnfoncee(1, 0, 30, 30);
        photo.surSourisRelachee(1, 0, 30, 30);
    }
};

TEST_P(Ouvrir, LaPageRevientCommeElleAEteEnregistree)
{
    noelPuisAutre();
    const auto sauvee = arbre(perso(QStringLiteral("Noel")));
    ouvrir(QStringLiteral("Noel"));
    ASSERT_EQ(banc.repondeur.messages().size(), 1u) << dernier().texte.toStdString();
    EXPECT_EQ(banc.repondeur.messages()[0].titre, QStringLiteral("CHANGEMENT DE PAGE"));
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page Noel"));
    EXPECT_EQ(e().nompage, QStringLiteral("Noel"));
    for (int n : {0, 2, 5}) {
        const QByteArray jpg = octets(perso(QStringLiteral("Noel/photo%1.jpg").arg(n)));
        EXPECT_EQ(octets(kal::fichierPhoto(n)), jpg) << n;
        EXPECT_EQ(octets(kal::fichierSauv(n)), jpg) << n;
        EXPECT_EQ(octets(kal::fichierInit(n)), jpg) << n;
        placeDeLaFiche(n, perso(QStringLiteral("Noel/kalmorin.mdb")));
    }
    EXPECT_EQ(octets(kal::fichierTexte(5)), octets(perso(QStringLiteral("Noel/texte5.rtf"))));
    EXPECT_EQ(e().tabobjets[5][kal::col::Lignes], 2);
    EXPECT_EQ(lire(base(), QStringLiteral("SELECT numero FROM kalmorin WHERE occup AND numero < 32")), QStringLiteral("0;2;5"));
    EXPECT_FALSE(ed->c.F_page.visible());
    EXPECT_FALSE(e().rechargementencours);
    EXPECT_EQ(ed->x.D_image.base(), base());
    // The saved folder is only read.
    EXPECT_EQ(arbre(perso(QStringLiteral("Noel"))), sauvee);
    if (jaq()) {
        EXPECT_TRUE(ed->c.O_arriere.valeur());
        EXPECT_EQ(e().basecote, 16);
        EXPECT_EQ(e().nbavant, 3);
        EXPECT_EQ(e().nbarriere, 0);
        // The back shown is empty: nothing to edit, and no caption of a front object.
        EXPECT_FALSE(ed->c.A_format.actif());
        EXPECT_FALSE(ed->c.C_decoupe.actif());
        EXPECT_EQ(ed->c.E_format.legende(), QStringLiteral("Format"));
        EXPECT_EQ(ed->c.E_nominal.legende(), QString());
    } else {
        EXPECT_EQ(e().objetcourant, 0);
        EXPECT_EQ(e().nbobjets, 3);
    }
}

// A missing picture frees its slot, a text-image without a readable text comes back as its
// picture; the open goes on and then says which objects did not come back whole, and why.
TEST_P(Ouvrir, UnePhotoOuUnTexteManquantEstSignaleApresLOuverture)
{
    noelPuisAutre();
    copieAbimee(QStringLiteral("Trouee"), [](const QString& d) { QFile::remove(d + QStringLiteral("/photo2.jpg")); });
    copieAbimee(QStringLiteral("SansTexte"), [](const QString& d) { QFile::remove(d + QStringLiteral("/texte5.rtf")); });
    copieAbimee(QStringLiteral("Brouille"), [](const QString& d) {
        QFile f(d + QStringLiteral("/texte5.rtf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray b(4000, 0);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
        f.write(b);
    });
    const QString face = jaq() ? QStringLiteral(", face avant") : QString();
    const struct {
        const char* page;
        const char* occupes;
        bool texte;
        QString ligne;
    } cas[] = {
        {"Trouee", "0;5", true, QStringLiteral("L'objet 2 (photo%1) n'est pas revenu : son image photo2.jpg manque dans la page enregistrée.").arg(face)},
        {"SansTexte", "0;2;5", false, QStringLiteral("L'objet 5 (texte-image%1) est revenu comme photo : son texte texte5.rtf manque").arg(face)},
        {"Brouille", "0;2;5", false, QStringLiteral("L'objet 5 (texte-image%1) est revenu comme photo : son texte texte5.rtf ne peut pas être lu").arg(face)},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.page);
        // Work files in slot 2 that no object of the page shown owns.
        for (const QString& f : {kal::fichierPhoto(2), kal::fichierInit(2), kal::fichierSauv(2)}) {
            QFile::remove(f);
            ASSERT_TRUE(QFile::copy(perso(QStringLiteral("Noel/photo0.jpg")), f));
        }
        banc.repondeur.oublier();
        ouvrir(QString::fromLatin1(c.page));
        EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page ") + QString::fromLatin1(c.page));
        EXPECT_EQ(lire(base(), QStringLiteral("SELECT numero FROM kalmorin WHERE occup AND numero < 32")), QLatin1String(c.occupes));
        EXPECT_EQ(lire(base(), QStringLiteral("SELECT count(*) FROM kalmorin WHERE textimage")), c.texte ? "1" : "0");
        EXPECT_EQ(QFile::exists(kal::fichierTexte(5)), c.texte);
        EXPECT_EQ(QFile::exists(kal::fichierPhoto(2)), QByteArray(c.occupes).contains('2'));
        EXPECT_EQ(dernier().titre, QStringLiteral("OUVERTURE DE PAGE"));
        EXPECT_EQ(dernier().style, 48);
        const QStringList l = dernier().lignes();
        ASSERT_EQ(l.size(), 2) << dernier().texte.toStdString();
        EXPECT_EQ(l[0], QStringLiteral("La page %1 est ouverte, mais pas entière :").arg(QString::fromLatin1(c.page)));
        EXPECT_TRUE(l[1].startsWith(c.ligne)) << l[1].toStdString();
    }
}

TEST_P(Ouvrir, UnNomInconnuOuDUnAutreGenreLaisseLaPageIntacte)
{
    noelPuisAutre();
    QDir().mkpath(perso(QStringLiteral("Autre")));
    kal::fs::ecrireFichier(perso(QStringLiteral("Autre/kalmorin.mdb")), octets(base()));
    kal::fs::ecrireFichier(perso(QStringLiteral("Autre/") + kal::perso::marqueur(!jaq())), {});
    QDir().mkpath(perso(QStringLiteral("SansBase")));
    kal::fs::ecrireFichier(perso(QStringLiteral("SansBase/") + kal::perso::marqueur(jaq())), {});
    const auto avant = arbre(banc.dossier.chemin());
    const int objets = e().nbobjets;
    for (const char* nom : {"Noell", "Autre", "SansBase"}) {
        banc.repondeur.oublier();
        ouvrir(QString::fromLatin1(nom));
        EXPECT_EQ(dernier().texte, QStringLiteral("Cette page n'existe pas")) << nom;
        EXPECT_EQ(dernier().titre, QStringLiteral("ERREUR"));
        EXPECT_TRUE(ed->c.L_kalmorin.texte().isEmpty());
    }
    ouvrir(QString());
    EXPECT_EQ(dernier().texte, QStringLiteral("Aucun nom désigné pour l'ouverture"));
    EXPECT_EQ(arbre(banc.dossier.chemin()), avant);
    EXPECT_EQ(e().nbobjets, objets);
    EXPECT_TRUE(ed->c.L_photo[0]->visible());
    EXPECT_EQ(ed->x.D_image.base(), base());
}

// Whatever is wrong with a saved page, the open says what and where, and leaves the work folder
// and the page shown as they were; the good page opens after, and the editor loads again.
TEST_P(Ouvrir, UnePageAbimeeEstRefuseeSansRienToucher)
{
    const QString Conseil = QStringLiteral("copie intacte, ou supprimer la page (Pages dans la liste des fonctions, cocher Supp");
    noelPuisAutre();
    const auto sql = [](const char* texte) {
        return [texte](const QString& d) { ecrire(d + QStringLiteral("/kalmorin.mdb"), QString::fromUtf8(texte)); };
    };
    const auto photo = [](const char* f, const std::function<QByteArray(const QByteArray&)>& abimer) {
        return [f, abimer](const QString& d) {
            const QString chemin = d + QLatin1Char('/') + QString::fromLatin1(f);
            kal::fs::ecrireFichier(chemin, abimer(octets(chemin)));
        };
    };
    const struct {
        const char* quoi;
        std::function<void(const QString&)> abimer;
        QStringList mots;
    } cas[] = {
        // The advice is the one that works for a saved page: renaming its database would only
        // make the page vanish.
        {"sans widthimp", sql("ALTER TABLE kalmorin DROP COLUMN widthimp"), {"widthimp", "persopag/Abimee/kalmorin.mdb", Conseil}},
        {"pas une base de données", [](const QString& d) { kal::fs::ecrireFichier(d + QStringLiteral("/kalmorin.mdb"), "pas une base"); },
         {"n'est pas une base de données", Conseil}},
        {"sans la table", sql("DROP TABLE kalmorin"), {"est vide", Conseil}},
        {"endommagée", [](const QString& d) {
             QByteArray b = octets(d + QStringLiteral("/kalmorin.mdb"));
             b.replace(100, 3900, QByteArray(3900, '\xA5'));   // the schema's page after the header
             kal::fs::ecrireFichier(d + QStringLiteral("/kalmorin.mdb"), b);
         }, {"endommagée", Conseil}},
        {"deux fiches 2", sql("INSERT INTO kalmorin SELECT * FROM kalmorin WHERE numero=2"), {"numéro 2", Conseil}},
        {"une fiche libre doublée d'une occupée",
         sql("INSERT INTO kalmorin (numero, occup, widthimp, heightimp) VALUES (3, 1, 900, 900)"), {"numéro 3"}},
        {"sans numéro", sql("UPDATE kalmorin SET numero=NULL WHERE numero=30"), {"pas de numéro"}},
        {"un texte pour une largeur", sql("UPDATE kalmorin SET widthimp='abc' WHERE numero=2"), {"objet 2", "widthimp", "abc"}},
        {"une place hors des nombres", sql("UPDATE kalmorin SET leftimp=1e30 WHERE numero=2"), {"objet 2", "leftimp"}},
        {"une largeur démesurée", sql("UPDATE kalmorin SET widthimp=1e30 WHERE numero=5"), {"objet 5", "widthimp"}},
        {"sans hauteur", sql("UPDATE kalmorin SET heightimp=NULL WHERE numero=0"), {"objet 0", "heightimp"}},
        {"une largeur négative", sql("UPDATE kalmorin SET widthimp=-5 WHERE numero=0"), {"objet 0", "widthimp"}},
        {"au-dessus de la feuille", sql("UPDATE kalmorin SET topimp=-100 WHERE numero=2"), {"objet 2", "topimp"}},
        {"une image coupée dans l'en-tête", photo("photo2.jpg", [](const QByteArray& b) { return b.left(b.size() / 2); }),
         {"objet 2", "photo2.jpg", "tronqué"}},
        {"une image coupée dans ses données", photo("photo2.jpg", [&](const QByteArray&) {
             const QByteArray b = octets(banc.jpeg(QStringLiteral("degrade.jpg"), 640, 480));
             return b.left(b.size() * 6 / 10);
         }), {"objet 2", "photo2.jpg", "coupé avant la fin"}},
        {"pas une image", photo("photo0.jpg", [](const QByteArray&) { return QByteArray("pas une image"); }),
         {"objet 0", "photo0.jpg"}},
    };
    const int objets = e().nbobjets;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        copieAbimee(QStringLiteral("Abimee"), c.abimer);
        const auto avant = arbre(banc.dossier.chemin());
        banc.repondeur.oublier();
        ouvrir(QStringLiteral("Abimee"));
        EXPECT_EQ(dernier().titre, QStringLiteral("ERREUR"));
        EXPECT_TRUE(dernier().texte.startsWith(QStringLiteral("La page Abimee ne peut pas être ouverte")))
            << dernier().texte.toStdString();
        for (const QString& mot : c.mots)
            EXPECT_TRUE(dernier().texte.contains(mot)) << mot.toStdString() << " : " << dernier().texte.toStdString();
        EXPECT_FALSE(dernier().texte.contains(QStringLiteral("JPEG:"))) << dernier().texte.toStdString();
        EXPECT_FALSE(dernier().texte.contains(QStringLiteral("renommer"))) << dernier().texte.toStdString();
        EXPECT_LE(dernier().texte.count(Conseil), 1) << dernier().texte.toStdString();
        EXPECT_EQ(ecarts(avant, arbre(banc.dossier.chemin())), "");
        EXPECT_EQ(e().nbobjets, objets);
        EXPECT_TRUE(ed->c.L_photo[0] && ed->c.L_photo[0]->visible());
    }
    {
        // A disk with no room left: the good page is refused the same way, before anything changes.
        const auto avant = arbre(banc.dossier.chemin());
        rlimit limite{};
        ::getrlimit(RLIMIT_FSIZE, &limite);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit plein = limite;
        plein.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &plein);
        ouvrir(QStringLiteral("Noel"));
        ::setrlimit(RLIMIT_FSIZE, &limite);
        EXPECT_TRUE(dernier().texte.startsWith(QStringLiteral("La page Noel n'a pas pu être ouverte:")))
            << dernier().texte.toStdString();
        EXPECT_EQ(ecarts(avant, arbre(banc.dossier.chemin())), "");
        EXPECT_EQ(e().nbobjets, objets);
    }
    ouvrir(QStringLiteral("Noel"));
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page Noel"));
    kal::Fenetres::decharger(kal::Editeur::nomFenetre(GetParam()));
    banc.repondeur.oublier();
    ed = banc.ouvrir(GetParam());
    ASSERT_NE(ed, nullptr);
    for (const auto& m : banc.repondeur.messages())
        EXPECT_FALSE(m.texte.contains(QStringLiteral("n'a pas pu être chargé"))) << m.texte.toStdString();
}

// Another program's writer on a saved database, in a child process that ends without closing it:
// in write-ahead logging its commits stay in the log, never checkpointed; otherwise its transaction
// stays open, its changed pages already in the file, and the journal beside it is hot.
void ecrivainInterrompu(const QString& base, const QString& sql, bool log)
{
    const QByteArray chemin = QFile::encodeName(base);
    const QByteArray requete = sql.toUtf8();
    const pid_t pid = ::fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(chemin.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, log ? "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0" : "BEGIN", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, requete.constData(), nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK && !log)
            rc = sqlite3_db_cacheflush(db);
        ::_exit(rc == SQLITE_OK ? 0 : 1);
    }
    int statut = 0;
    ASSERT_EQ(::waitpid(pid, &statut, 0), pid);
    ASSERT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << sql.toStdString();
    ASSERT_TRUE(QFile::exists(base + (log ? QStringLiteral("-wal") : QStringLiteral("-journal"))));
}

// A saved page whose database another program left with its log or a hot journal beside it opens
// as any SQLite reader shows it (the folder copied aside and read by SQLite), on a writable folder
// and on a read-only disk alike; a log that damages it has the page refused, naming the saved
// database, the work folder as it was. The saved folder's bytes never change.
TEST_P(Ouvrir, UneBaseLaisseeAvecSonJournalSOuvreCommeSQLiteLaLit)
{
    noelPuisAutre();
    const QString base0 = perso(QStringLiteral("Noel/kalmorin.mdb"));
    const QString largeur = lire(base0, QStringLiteral("SELECT widthimp FROM kalmorin WHERE numero=0"));
    ASSERT_FALSE(largeur.isEmpty());
    const auto wal = [](const QString& sql, const QString& avant = {}) {
        return [sql, avant](const QString& d) {
            const QString b = d + QStringLiteral("/kalmorin.mdb");
            if (!avant.isEmpty())
                ecrire(b, avant);
            ecrivainInterrompu(b, sql, true);
        };
    };
    const struct {
        const char* quoi;
        std::function<void(const QString&)> preparer;
        bool ouverte;
    } cas[] = {
        {"le dernier déplacement dans le journal", wal(QStringLiteral("UPDATE kalmorin SET leftimp=leftimp+1200 WHERE numero=0")), true},
        {"une largeur réparée par le journal",
         wal(QStringLiteral("UPDATE kalmorin SET widthimp=%1 WHERE numero=0").arg(largeur),
             QStringLiteral("UPDATE kalmorin SET widthimp=-5 WHERE numero=0")), true},
        {"un champ rendu par le journal",
         wal(QStringLiteral("ALTER TABLE kalmorin RENAME COLUMN largeur TO widthimp"),
             QStringLiteral("ALTER TABLE kalmorin RENAME COLUMN widthimp TO largeur")), true},
        {"un journal d'octets au hasard", [](const QString& d) {
             QByteArray hasard(3 * 4096, '\0');
             QRandomGenerator(52).fillRange(reinterpret_cast<quint32*>(hasard.data()), hasard.size() / 4);
             kal::fs::ecrireFichier(d + QStringLiteral("/kalmorin.mdb-wal"), hasard);
         }, true},
        {"un journal de retour chaud", [](const QString& d) {
             ecrivainInterrompu(d + QStringLiteral("/kalmorin.mdb"),
                                QStringLiteral("UPDATE kalmorin SET widthimp=-5, leftimp=leftimp+1200 WHERE numero=0"), false);
         }, true},
        {"un champ retiré par le journal", wal(QStringLiteral("ALTER TABLE kalmorin DROP COLUMN widthimp")), false},
    };
    // The records as a query gives them, one text per record, the same from any reader.
    const QString fiches = QStringLiteral("SELECT numero || '|' || occup || '|' || textimage || '|' || quote(widthimp) || '|' || "
                                          "quote(heightimp) || '|' || quote(leftimp) || '|' || quote(topimp) FROM kalmorin "
                                          "WHERE numero < 32 ORDER BY numero");
    // The saved database as SQLite shows it: copied with all beside it and opened for writing.
    const auto commeSQLite = [&](const QString& d) {
        QTemporaryDir lu;
        for (const QString& f : noms(d))
            if (f.startsWith(QStringLiteral("kalmorin.mdb")))
                QFile::copy(d + QLatin1Char('/') + f, lu.filePath(f));
        ecrire(lu.filePath(QStringLiteral("kalmorin.mdb")), QStringLiteral("PRAGMA user_version"));
        return lire(lu.filePath(QStringLiteral("kalmorin.mdb")), fiches);
    };
    auto travailSvc = [&] {
        std::map<QString, QByteArray> r;
        for (const QString& f : QDir(banc.dossier.chemin()).entryList({QStringLiteral("*.svc")}, QDir::Files))
            r[f] = octets(travail(f));
        return r;
    };
    const QString dossier = perso(QStringLiteral("Autre"));
    for (const bool lectureSeule : {false, true}) {
        for (const auto& c : cas) {
            SCOPED_TRACE(std::string(c.quoi) + (lectureSeule ? " (disque en lecture seule)" : ""));
            copieAbimee(QStringLiteral("Prepa"), c.preparer);
            kal::perso::supprimerArbre(dossier);
            bool monte = false;
            if (lectureSeule) {
                ASSERT_TRUE(QDir().mkpath(dossier));
                const QByteArray m = QFile::encodeName(dossier);
                if (::mount("tmpfs", m.constData(), "tmpfs", 0, "size=4m") != 0)
                    FAIL() << "a tmpfs cannot be mounted (the tests run as root): " << std::strerror(errno);
                monte = true;
                for (const QString& f : noms(perso(QStringLiteral("Prepa"))))
                    ASSERT_TRUE(QFile::copy(perso(QStringLiteral("Prepa/") + f), dossier + QLatin1Char('/') + f));
                ASSERT_EQ(::mount("tmpfs", m.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=4m"), 0) << std::strerror(errno);
                kal::perso::supprimerArbre(perso(QStringLiteral("Prepa")));
            } else {
                ASSERT_TRUE(QDir().rename(perso(QStringLiteral("Prepa")), dossier));
            }
            const auto avant = arbre(dossier);
            const QString attendues = commeSQLite(dossier);
            const QString enregistrees = lire(base(), fiches);
            const auto svc = travailSvc();
            banc.repondeur.oublier();
            ouvrir(QStringLiteral("Autre"));
            EXPECT_TRUE(arbre(dossier) == avant);
            for (const auto& m : banc.repondeur.messages())
                EXPECT_FALSE(m.texte.contains(QStringLiteral("lecture seule")) || m.texte.contains(base()) ||
                             m.texte.contains(QStringLiteral("/.ancien-")))
                    << m.texte.toStdString();
            if (c.ouverte) {
                EXPECT_EQ(ed->windowTitle().toStdString(), "Page Autre") << dernier().texte.toStdString();
                EXPECT_EQ(lire(base(), fiches).toStdString(), attendues.toStdString());
                EXPECT_FALSE(attendues.isEmpty());
                for (int n : {0, 2, 5})
                    placeDeLaFiche(n, base());
            } else {
                EXPECT_TRUE(dernier().texte.startsWith(QStringLiteral("La page Autre ne peut pas être ouverte: sa base de données")))
                    << dernier().texte.toStdString();
                EXPECT_TRUE(dernier().texte.contains(dossier + QStringLiteral("/kalmorin.mdb"))) << dernier().texte.toStdString();
                EXPECT_EQ(lire(base(), fiches).toStdString(), enregistrees.toStdString());
                EXPECT_TRUE(travailSvc() == svc);
            }
            if (monte)
                ::umount2(QFile::encodeName(dossier).constData(), MNT_DETACH);
        }
    }
    // The work folder serves on: the next open takes the page whole.
    kal::perso::supprimerArbre(dossier);
    ouvrir(QStringLiteral("Noel"));
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page Noel"));
    EXPECT_EQ(lire(base(), QStringLiteral("SELECT numero FROM kalmorin WHERE occup AND numero < 32")), QStringLiteral("0;2;5"));
}

// A rename of the open's last phase refused: everything is put back, the page shown stays as it
// was (records, work files, objects drawn), the flags, the binding and the pointer come back.
TEST_P(Ouvrir, UneErreurPendantLOuvertureLaisseLaPageAfficheeEntiere)
{
    noelPuisAutre();
    const QString fiches = QStringLiteral("SELECT * FROM kalmorin ORDER BY numero");
    const QString avant = lire(base(), fiches);
    const QByteArray photo = octets(kal::fichierPhoto(0));
    const auto pointeur = ed->pointeur();
    // A folder where the open puts a work copy of photo 2.
    QFile::remove(kal::fichierInit(2));
    ASSERT_TRUE(QDir().mkdir(kal::fichierInit(2)));
    ouvrir(QStringLiteral("Noel"));
    EXPECT_EQ(dernier().titre, QStringLiteral("ERREUR"));
    const QStringList l = dernier().lignes();
    ASSERT_EQ(l.size(), 3) << dernier().texte.toStdString();
    EXPECT_EQ(l[0], QStringLiteral("La page Noel n'a pas pu être ouverte:"));
    EXPECT_TRUE(l[1].startsWith(kal::fichierInit(2) + QStringLiteral(" : "))) << l[1].toStdString();
    EXPECT_GT(l[1].size(), kal::fichierInit(2).size() + 3);
    EXPECT_EQ(l[2], QStringLiteral("La page affichée reste telle quelle."));
    EXPECT_FALSE(e().rechargementencours);
    EXPECT_FALSE(e().creationtexte);
    EXPECT_EQ(ed->pointeur(), pointeur);
    EXPECT_EQ(ed->x.D_image.base(), base());
    EXPECT_TRUE(e().nompage.isEmpty());
    EXPECT_EQ(lire(base(), fiches), avant);
    EXPECT_EQ(octets(kal::fichierPhoto(0)), photo);
    EXPECT_TRUE(ed->c.L_photo[0] && ed->c.L_photo[0]->visible());
    EXPECT_EQ(noms(travail(QStringLiteral("persopag"))), QStringList{QStringLiteral("Noel")});
    // The editor goes on: the saved page opens once the way is clear.
    QDir().rmdir(kal::fichierInit(2));
    ouvrir(QStringLiteral("Noel"));
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page Noel"));
    EXPECT_EQ(noms(travail(QStringLiteral("persopag"))), QStringList{QStringLiteral("Noel")});
}

// Every write-class operation of an open made to fail in turn, once and from then on (which also
// stands for a program stopped there): the editor shows the page shown before, whole, or the
// opened page, whole, or, when the page shown could be neither kept nor put back, an empty page,
// with a message that names the cause and says what the work folder holds, as the disk shows it;
// the saved folder is never written. A page so lost refuses every later step while the disk
// fails (nothing of it saved, nothing added over its records), and the next open on a sound disk
// installs the opened page whole; QUITTER on the failing disk ends the program, the saved page
// kept; after a restart the saved page opens whole.
TEST_P(Ouvrir, ChaqueEcritureDeLOuvertureQuiEchoueLaisseUnePageEntiere)
{
    noelPuisAutre();
    const auto sauvee = arbre(perso(QStringLiteral("Noel")));
    const QString fiches = QStringLiteral("SELECT * FROM kalmorin ORDER BY numero");
    auto travailSvc = [&] {
        std::map<QString, QByteArray> r;
        for (const QString& f : QDir(banc.dossier.chemin()).entryList({QStringLiteral("*.svc")}, QDir::Files))
            r[f] = octets(travail(f));
        return r;
    };
    auto vus = [&] { return objetsVus(ed->c); };
    // The records as the next writer of the file finds them (a log left by a write stopped midway
    // is rolled back first).
    auto enregistrees = [&] {
        ecrire(base(), QStringLiteral("PRAGMA user_version"));
        return lire(base(), fiches);
    };
    auto etat = [&] { return std::tuple{enregistrees(), travailSvc(), vus(), ed->windowTitle(), e().objetcourant}; };
    auto autre = [&] {
        (*ed->x.commande(QStringLiteral("Effacer page")))();
        charger(jpeg(QStringLiteral("autre.jpg"), 100, 100, 0x0000FF));
        banc.repondeur.oublier();
    };
    auto redemarrer = [&] {
        kal::Fenetres::decharger(kal::Editeur::nomFenetre(GetParam()));
        kal::perso::supprimerDossiersAcote(travail(QStringLiteral("persopag")));
        kal::Programme::reinitialiser();
        ed = banc.ouvrir(GetParam());
        ASSERT_NE(ed, nullptr);
        ed->show();
    };
    // The slots, as "0, 2", whose records are occupied or whose work files are on the disk.
    auto occupes = [&] {
        return lire(base(), QStringLiteral("SELECT group_concat(numero, ', ') FROM (SELECT numero FROM kalmorin "
                                           "WHERE occup AND numero < %1 ORDER BY numero)")
                                .arg(e().nbEmplacements()));
    };
    auto avecFichiers = [&] {
        QStringList r;
        for (int n = 0; n < e().nbEmplacements(); ++n)
            for (const QString& f : kal::fichierstravail(n))
                if (QFileInfo(f).isFile()) {
                    r << QString::number(n);
                    break;
                }
        return r.join(QStringLiteral(", "));
    };
    struct Desarme {
        ~Desarme() { kal::panne::desarmer(); }
    } desarme;

    kal::panne::compter();
    ouvrir(QStringLiteral("Noel"));
    const long n = kal::panne::compte();
    kal::panne::desarmer();
    ASSERT_EQ(ed->windowTitle(), QStringLiteral("Page Noel"));
    ASSERT_GE(n, 15);
    const auto ouverte = etat();
    std::map<QString, QByteArray> fichiersOuverts;
    for (int k : {0, 2, 5})
        for (const QString& f : {kal::fichierPhoto(k), kal::fichierSauv(k), kal::fichierInit(k)})
            fichiersOuverts[kal::fs::nomFinal(f)] = octets(perso(QStringLiteral("Noel/photo%1.jpg").arg(k)));
    fichiersOuverts[kal::fs::nomFinal(kal::fichierTexte(5))] = octets(perso(QStringLiteral("Noel/texte5.rtf")));
    ASSERT_EQ(std::get<1>(ouverte), fichiersOuverts);
    autre();
    // A line that names a file and stops there, or announces a cause that does not follow.
    const QRegularExpression sansCause(QStringLiteral("(\\.svc|\\.mdb|:)\\s*$"));

    int echecs = 0, perdues = 0;
    for (const bool depuis : {false, true}) {
        for (long k = 1; k <= n; ++k) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(k).arg(depuis ? "et suivantes" : "seule").toStdString());
            const auto avant = etat();
            kal::panne::armer(k, depuis, k % 2 ? EIO : ENOSPC);
            ouvrir(QStringLiteral("Noel"));
            kal::panne::desarmer();
            const auto apres = etat();
            const bool reussie = apres == ouverte;
            // Done, or the hidden folder that could not be removed said so.
            const bool caches = noms(travail(QStringLiteral("persopag"))).size() > 1;
            if (reussie) {
                EXPECT_EQ(caches, dernier().texte.contains(QStringLiteral("n'ont pas pu être effacés du disque")))
                    << dernier().texte.toStdString();
            } else {
                ++echecs;
                const QString texte = dernier().texte;
                EXPECT_EQ(dernier().titre, QStringLiteral("ERREUR"));
                EXPECT_TRUE(texte.startsWith(QStringLiteral("La page Noel n'a pa"))) << texte.toStdString();
                for (const QString& l : dernier().lignes().mid(1))
                    EXPECT_FALSE(sansCause.match(l).hasMatch()) << texte.toStdString();
                EXPECT_FALSE(texte.contains(QStringLiteral("/.ancien-"))) << texte.toStdString();
                const bool perdue = texte.contains(QStringLiteral("La page affichée est perdue"));
                // The page shown before, whole, or lost, and said so; the latter only from a failure on.
                EXPECT_FALSE(perdue && texte.contains(QStringLiteral("reste telle quelle"))) << texte.toStdString();
                if (!perdue || !depuis) {
                    EXPECT_EQ(std::get<0>(apres), std::get<0>(avant));
                    EXPECT_TRUE(std::get<1>(apres) == std::get<1>(avant));
                    EXPECT_EQ(std::get<2>(apres), std::get<2>(avant));
                    EXPECT_EQ(std::get<3>(apres), std::get<3>(avant));
                    EXPECT_EQ(std::get<4>(apres), std::get<4>(avant));
                }
                if (perdue) {
                    ++perdues;
                    // Nothing of it on show, nothing of it to save; the message says what the disk
                    // holds, as it holds it.
                    EXPECT_FALSE(vus().contains(QLatin1Char('p')) || vus().contains(QLatin1Char('m'))) << vus().toStdString();
                    EXPECT_EQ(e().nbobjets, 0);
                    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page non référencée"));
                    EXPECT_TRUE(texte.contains(QStringLiteral("Les pages enregistrées sont intactes."))) << texte.toStdString();
                    const QString fichesRestees = occupes(), fichiersRestes = avecFichiers();
                    EXPECT_EQ(texte.contains(QStringLiteral("elle est vidée.")), fichesRestees.isEmpty() && fichiersRestes.isEmpty())
                        << texte.toStdString();
                    EXPECT_EQ(texte.contains(QStringLiteral("garde les fiches des objets ") + fichesRestees + QLatin1Char(' ')) ||
                                  texte.contains(QStringLiteral("garde les fiches des objets ") + fichesRestees + QLatin1Char('.')),
                              !fichesRestees.isEmpty())
                        << texte.toStdString();
                    EXPECT_EQ(texte.contains(QStringLiteral("des fichiers de travail des objets ") + fichiersRestes + QStringLiteral(" sont")),
                              !fichiersRestes.isEmpty())
                        << texte.toStdString();
                    if (perdues <= 2) {
                        // The disk still failing: the steps that follow refuse, nothing of the page
                        // saved or added to, the saved page kept.
                        kal::panne::armer(1, true, ENOSPC);
                        banc.repondeur.oublier();
                        pages().listepage();
                        ok(ed->c.O_ajout, QStringLiteral("Perdue"));
                        EXPECT_EQ(dernier().texte, QStringLiteral("La page est vide"));
                        if (!occupes().isEmpty() || !avecFichiers().isEmpty()) {
                            (*ed->x.commande(QStringLiteral("Charg Image")))();
                            EXPECT_TRUE(dernier().texte.contains(QStringLiteral("n'a pas encore pu être effacée du disque")))
                                << dernier().texte.toStdString();
                        }
                        EXPECT_EQ(e().nbobjets, 0);
                        ok(ed->c.O_supp, QStringLiteral("Noel"));
                        EXPECT_TRUE(dernier().texte.contains(QStringLiteral("n'a pas pu être supprimée"))) << dernier().texte.toStdString();
                        if (perdues == 2) {
                            ed->c.B_finimprim.cliquer();
                            EXPECT_TRUE(kal::Programme::termine());
                        } else {
                            ouvrir(QStringLiteral("Noel"));
                            EXPECT_TRUE(dernier().texte.startsWith(QStringLiteral("La page Noel n'a pa"))) << dernier().texte.toStdString();
                            EXPECT_EQ(e().nbobjets, 0);
                            // The disk sound again: the open installs the saved page whole, and
                            // removes what the failed ones left hidden.
                            kal::panne::desarmer();
                            ASSERT_GT(noms(travail(QStringLiteral("persopag"))).size(), 1);
                            ouvrir(QStringLiteral("Noel"));
                            EXPECT_TRUE(etat() == ouverte) << dernier().texte.toStdString();
                            EXPECT_EQ(noms(travail(QStringLiteral("persopag"))), QStringList{QStringLiteral("Noel")});
                        }
                        kal::panne::desarmer();
                        EXPECT_EQ(noms(travail(QStringLiteral("persopag"))).filter(QRegularExpression(QStringLiteral("^[^.]"))),
                                  QStringList{QStringLiteral("Noel")});
                    }
                }
            }
            EXPECT_EQ(arbre(perso(QStringLiteral("Noel"))), sauvee);
            if (depuis) {
                // Restarted: the start removes what the open left aside, the editor starts empty.
                redemarrer();
                EXPECT_EQ(noms(travail(QStringLiteral("persopag"))), QStringList{QStringLiteral("Noel")});
                EXPECT_EQ(lire(base(), QStringLiteral("SELECT count(*) FROM kalmorin WHERE occup")), QStringLiteral("0"));
                EXPECT_TRUE(travailSvc().empty());
                autre();
            } else {
                kal::perso::supprimerDossiersAcote(travail(QStringLiteral("persopag")));
                if (reussie)
                    autre();
            }
            banc.repondeur.oublier();
        }
    }
    EXPECT_GT(echecs, 0);
    EXPECT_GT(perdues, 1);
}

// The save copies the work database and opens it again for writing: when that open fails, once,
// the database is opened again and this save and the next succeed; from then on, the save says
// why (never a frame field already there), and once the disk is sound the next save succeeds,
// also when the file was kept read-only meanwhile.
TEST_P(Ouvrir, UneReouvertureDeLaBaseQuiEchoueNeLaLaissePasEnLectureSeule)
{
    pageNoel();
    struct Desarme {
        ~Desarme() { kal::panne::desarmer(); }
    } desarme;
    auto remplacer = [&] {
        e().pagemodifiee = true;
        banc.repondeur.oublier();
        banc.repondeur.prevoir(kal::msg::RepOui);
        pages().listepage();
        ok(ed->c.O_ajout, QStringLiteral("Essai"));
    };
    auto enregistree = [&] {
        return lire(perso(QStringLiteral("Essai/kalmorin.mdb")), QStringLiteral("SELECT numero FROM kalmorin WHERE occup"));
    };
    pages().listepage();
    ok(ed->c.O_ajout, QStringLiteral("Essai"));
    ASSERT_EQ(enregistree(), QStringLiteral("0;2;5"));
    kal::panne::compter();
    remplacer();
    const std::vector<QString> ops = kal::panne::operations();
    kal::panne::desarmer();
    // The open of the work database that follows its copy into the folder being written.
    long k = 0;
    bool copiee = false;
    for (size_t i = 0; i < ops.size() && !k; ++i) {
        if (ops[i].contains(QStringLiteral("/.sauvegarde-")) && ops[i].contains(QStringLiteral("kalmorin.mdb")))
            copiee = true;
        else if (copiee && ops[i] == QStringLiteral("ouvrir base ") + base())
            k = long(i) + 1;
    }
    ASSERT_GT(k, 0);
    // A disk error once, then from then on, then the file refused for writing from then on (kept
    // read-only): the work database is written again once the disk allows it.
    for (const auto& [depuis, erreur] : {std::pair{false, EIO}, std::pair{true, EIO}, std::pair{true, EACCES}}) {
        SCOPED_TRACE(erreur);
        kal::panne::armer(k, depuis, erreur);
        remplacer();
        kal::panne::desarmer();
        for (const auto& m : banc.repondeur.messages())
            EXPECT_FALSE(m.texte.contains(QStringLiteral("cadre"))) << m.texte.toStdString();
        // Once: saved, the question alone asked. From then on: refused, and told why.
        EXPECT_EQ(banc.repondeur.messages().size(), depuis ? 2u : 1u) << dernier().texte.toStdString();
        EXPECT_EQ(e().pagemodifiee, depuis);
        // The sound disk: the current object is stored and the page saved.
        remplacer();
        EXPECT_EQ(banc.repondeur.messages().size(), 1u) << dernier().texte.toStdString();
        EXPECT_FALSE(e().pagemodifiee);
        EXPECT_EQ(enregistree(), QStringLiteral("0;2;5"));
    }
}

TEST_P(Ouvrir, EnregistrerDAbordPuisOuvrirLeNomGarde)
{
    noelPuisAutre();
    ouvrir(QStringLiteral("Noel"), kal::msg::RepOui);
    ASSERT_EQ(banc.repondeur.messages().size(), 2u);
    EXPECT_EQ(banc.repondeur.messages()[0].texte, QStringLiteral("Voulez-vous enregistrer la page ?"));
    EXPECT_EQ(banc.repondeur.messages()[0].style, 36);
    EXPECT_EQ(dernier().texte, QStringLiteral("Désignez un nom de fichier de sauvegarde"));
    EXPECT_EQ(e().nomaouvrir, QStringLiteral("Noel"));
    EXPECT_TRUE(ed->c.O_ajout.valeur());
    EXPECT_TRUE(e().ouvrirapres);
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page non référencée"));
    ed->c.L_kalmorin.definirTexte(QStringLiteral("Courant"));
    ed->c.B_okouvrir.cliquer();
    EXPECT_EQ(lire(perso(QStringLiteral("Courant/kalmorin.mdb")), QStringLiteral("SELECT numero FROM kalmorin WHERE occup")),
              QStringLiteral("0"));
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page Noel"));
    EXPECT_EQ(octets(kal::fichierPhoto(2)), octets(perso(QStringLiteral("Noel/photo2.jpg"))));
    EXPECT_FALSE(e().ouvrirapres);
    // The kept name served once: the name typed next is the one opened.
    ouvrir(QStringLiteral("Courant"));
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page Courant"));
}

TEST_P(Ouvrir, LeTexteDUnePhotoEnregistreeLaSuitSeulementDepuisSaPage)
{
    noelPuisAutre();
    (*ed->x.commande(QStringLiteral("Effacer page")))();
    QDir().mkpath(travail(QStringLiteral("persopagX")));
    QDir(travail(QStringLiteral("persopagX"))).mkdir(QStringLiteral("Noel"));
    for (const QString& f : noms(perso(QStringLiteral("Noel"))))
        QFile::copy(perso(QStringLiteral("Noel/") + f), travail(QStringLiteral("persopagX/Noel/") + f));
    QFile::copy(perso(QStringLiteral("Noel/photo5.jpg")), perso(QStringLiteral("Noel/autre.jpg")));
    auto charge = [&](const QString& chemin) {
        kal::ControleImage apercu(ed);
        apercu.lirefichier(chemin);
        e().typeobjet = QStringLiteral("photo");   // as "Charg Image" leaves it
        ed->x.fichierspages().photoChoisie(apercu, chemin);
        EXPECT_EQ(ed->x.D_image.base(), base());
        return ed->x.fiches().lire(e().objetcourant, kal::champ::textimage).toBool();
    };
    EXPECT_FALSE(charge(travail(QStringLiteral("persopagX/Noel/photo5.jpg"))));
    EXPECT_FALSE(charge(perso(QStringLiteral("Noel/autre.jpg"))));
    EXPECT_FALSE(charge(perso(QStringLiteral("Noel/photo2.jpg"))));
    // The saved database is read as SQLite shows it (here its record 5 a text-image only in the
    // log another program left), and its folder only read.
    const QString sauvee = perso(QStringLiteral("Noel/kalmorin.mdb"));
    ecrire(sauvee, QStringLiteral("UPDATE kalmorin SET textimage=0 WHERE numero=5"));
    ecrivainInterrompu(sauvee, QStringLiteral("UPDATE kalmorin SET textimage=1 WHERE numero=5"), true);
    const auto dossier = arbre(perso(QStringLiteral("Noel")));
    EXPECT_TRUE(charge(perso(QStringLiteral("Noel/photo5.jpg"))));
    EXPECT_TRUE(arbre(perso(QStringLiteral("Noel"))) == dossier);
    EXPECT_EQ(e().typeobjet, QStringLiteral("textimage"));
    // The page renders the text anew: texte<n>.svc is the box's RTF of the saved text.
    EXPECT_EQ(ed->c.T_compos.contenutexte(), QStringLiteral("Joyeux\r\nNoel"));
    {
        QTextDocument lu;
        kal::rtf::lireFichier(kal::fichierTexte(e().objetcourant), lu);
        EXPECT_EQ(lu.toPlainText(), QStringLiteral("Joyeux\nNoel"));
    }
    QFile::remove(perso(QStringLiteral("Noel/texte5.rtf")));
    EXPECT_FALSE(charge(perso(QStringLiteral("Noel/photo5.jpg"))));
}

TEST_P(Ouvrir, QuitterProposeDEnregistrerPuisFinitLeProgramme)
{
    charger(jpeg(QStringLiteral("a.jpg"), 200, 150));
    ASSERT_TRUE(e().pagemodifiee);
    banc.repondeur.prevoir(kal::msg::RepOui);
    ed->c.B_finimprim.cliquer();
    ASSERT_EQ(banc.repondeur.messages().size(), 2u);
    EXPECT_EQ(banc.repondeur.messages()[0].titre, QStringLiteral("PAGE EN COURS"));
    EXPECT_EQ(dernier().texte, QStringLiteral("Désignez un nom de fichier de sauvegarde"));
    EXPECT_TRUE(ed->c.F_page.visible());
    EXPECT_TRUE(ed->c.O_ajout.valeur());
    EXPECT_FALSE(kal::Programme::termine());
    // Left without saving, the close no longer waits: a later save ends nothing.
    ed->c.B_annulsauv.cliquer();
    EXPECT_FALSE(e().quitterapres);
    pages().listepage();
    ok(ed->c.O_ajout, QStringLiteral("Plus tard"));
    EXPECT_TRUE(QFile::exists(perso(QStringLiteral("Plus tard/photo0.jpg"))));
    EXPECT_FALSE(kal::Programme::termine());
    // Quit, Yes, a name, OK: saved, settings written, work files gone, the end.
    e().pagemodifiee = true;
    QFile::remove(travail(QStringLiteral("quelvard.ini")));
    banc.repondeur.prevoir(kal::msg::RepOui);
    ed->c.B_finimprim.cliquer();
    ok(ed->c.O_ajout, QStringLiteral("Fin"));
    EXPECT_TRUE(QFile::exists(perso(QStringLiteral("Fin/photo0.jpg"))));
    EXPECT_TRUE(QFile::exists(travail(QStringLiteral("quelvard.ini"))));
    EXPECT_FALSE(QFile::exists(kal::fichierPhoto(0)));
    EXPECT_TRUE(kal::Programme::termine());
}

// The adjustments of the page shown do not follow the objects of the page opened: a saved
// picture holds its own already.
TEST_P(Ouvrir, ChaqueObjetOuvertGardeSesPropresReglages)
{
    charger(jpeg(QStringLiteral("a.jpg"), 200, 150, 0x404040));
    charger(jpeg(QStringLiteral("b.jpg"), 200, 150, 0x404040));
    pages().listepage();
    ok(ed->c.O_ajout, QStringLiteral("pp"));
    ASSERT_TRUE(QFile::exists(perso(QStringLiteral("pp/photo1.jpg"))));
    c().A_intensite.definirValeur(500);
    cliquer(0);
    ASSERT_EQ(e().objetcourant, 0);
    ASSERT_DOUBLE_EQ(e().tabobjets[1][kal::col::Intensite], 500);

    ouvrir(QStringLiteral("pp"));
    if (jaq())
        c().O_avant.definirValeur(true);
    cliquer(0);
    cliquer(1);
    ASSERT_EQ(e().objetcourant, 1);
    EXPECT_EQ(c().A_intensite.valeur(), 0);
    EXPECT_EQ(c().E_intensite.legende(), QStringLiteral("Int= 0"));
    for (int n : {0, 1})
        EXPECT_DOUBLE_EQ(e().tabobjets[static_cast<size_t>(n)][kal::col::Intensite], 0) << n;
    // Shown and kept as saved, not brightened.
    EXPECT_NEAR(qGray(c().L_photo[1]->bitmap().pleine().pixel(100, 75)), 0x40, 3);
    kal::ControleImage travail;
    travail.lirefichier(kal::fichierPhoto(1));
    EXPECT_NEAR(qGray(travail.bitmap().pleine().pixel(100, 75)), 0x40, 3);
}

// The work copies of an opened page are written again only when their picture changes: the
// first store after the open leaves them as they are.
TEST_P(Ouvrir, LesCopiesOuvertesNeSontPasReecritesPourRien)
{
    charger(jpeg(QStringLiteral("a.jpg"), 200, 150));
    pages().listepage();
    ok(ed->c.O_ajout, QStringLiteral("pp"));
    ouvrir(QStringLiteral("pp"));
    if (jaq())
        c().O_avant.definirValeur(true);
    ASSERT_EQ(e().objetcourant, 0);
    const QStringList copies = {kal::fichierPhoto(0), kal::fichierSauv(0)};
    std::vector<std::pair<QByteArray, unsigned long long>> avant;
    for (const QString& f : copies)
        avant.emplace_back(octets(f), kaltest::inode(f));
    pages().listepage();
    ok(ed->c.O_ajout, QStringLiteral("autre"));
    ASSERT_TRUE(QFile::exists(perso(QStringLiteral("autre/photo0.jpg"))));
    for (qsizetype i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(octets(copies[i]), avant[static_cast<size_t>(i)].first) << copies[i].toStdString();
        EXPECT_EQ(kaltest::inode(copies[i]), avant[static_cast<size_t>(i)].second) << copies[i].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Editeurs, Ouvrir, ::testing::Values(TypeEditeur::Page, TypeEditeur::Jaquette),
                         [](const auto& i) { return std::string(kaltest::nomType(i.param)); });

// --- The page editor alone: the printer the page was made for.

class OuvrirPage : public Ouvrir {};

TEST_P(OuvrirPage, LImprimanteDeLaPageEstRepriseEtLaDifferenceSignalee)
{
    noelPuisAutre();
    const QString sauvee = perso(QStringLiteral("Noel/kalmorin.mdb"));
    ecrire(sauvee, QStringLiteral("UPDATE kalmorin SET orientation=2, scalewidth=1234 WHERE numero=16"));
    ecrire(sauvee, QStringLiteral("ALTER TABLE kalmorin DROP COLUMN cadre"));   // saved before frames existed
    ouvrir(QStringLiteral("Noel"));
    EXPECT_EQ(banc.imp.orientationimprimante(), kal::imp::Paysage);
    const auto avertissement = std::find_if(banc.repondeur.messages().begin(), banc.repondeur.messages().end(),
                                            [](const auto& m) { return m.titre == QStringLiteral("CHANGEMENT D'IMPRIMANTE"); });
    ASSERT_NE(avertissement, banc.repondeur.messages().end());
    EXPECT_EQ(avertissement->lignes().size(), 5);
    EXPECT_EQ(avertissement->lignes().first(), QStringLiteral("La surface imprimable de la page chargée"));
    EXPECT_EQ(avertissement->style, 48);
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page Noel"));
    EXPECT_EQ(lire(base(), QStringLiteral("SELECT cadre FROM kalmorin WHERE numero=0")), QStringLiteral("0"));
}

TEST_P(OuvrirPage, ConfigurerImprimanteEnregistreDAbordSousLeNomDuPanneau)
{
    auto configurer = [&](std::initializer_list<int> reponses) {
        banc.repondeur.oublier();
        for (int r : reponses)
            banc.repondeur.prevoir(r);
        (*ed->x.commande(QStringLiteral("Configurer imprimante")))();
    };
    charger(jpeg(QStringLiteral("a.jpg"), 200, 150));
    // A name left in the panel: saved under it at once.
    ed->c.L_kalmorin.definirTexte(QStringLiteral("Cfg"));
    configurer({kal::msg::RepOui});
    EXPECT_TRUE(QFile::exists(perso(QStringLiteral("Cfg/page.txt"))));
    EXPECT_TRUE(e().enregavantconfig);
    EXPECT_FALSE(ed->c.F_page.visible());
    EXPECT_FALSE(e().pagemodifiee);
    // The next request goes straight to the printer settings.
    configurer({kal::msg::RepAnnuler});
    ASSERT_EQ(banc.repondeur.messages().size(), 1u);
    EXPECT_EQ(dernier().titre, QStringLiteral("CONFIGURER IMPRIMANTE"));
    EXPECT_FALSE(e().enregavantconfig);
    // That page exists now: the question comes first, and No writes nothing.
    const auto avant = arbre(perso(QStringLiteral("Cfg")));
    configurer({kal::msg::RepOui, kal::msg::RepNon});
    ASSERT_EQ(banc.repondeur.messages().size(), 2u);
    EXPECT_EQ(dernier().texte, QStringLiteral("La page:Cfg existe déjà.\rVoulez-vous la remplacer ?"));
    EXPECT_EQ(arbre(perso(QStringLiteral("Cfg"))), avant);
    ed->c.B_annulsauv.cliquer();

    // No name: the panel waits in save mode; the name typed and OK save the page, and the
    // set-up asks no more. A close agreed to before does not end the program on that save.
    e().pagemodifiee = true;
    banc.repondeur.oublier();
    banc.repondeur.prevoir(kal::msg::RepOui);
    ed->c.B_finimprim.cliquer();
    ASSERT_TRUE(e().quitterapres);
    configurer({kal::msg::RepOui});
    ASSERT_EQ(banc.repondeur.messages().size(), 2u);
    EXPECT_EQ(dernier().texte, QStringLiteral("Désignez un nom de fichier de sauvegarde"));
    EXPECT_TRUE(ed->c.F_page.visible());
    EXPECT_TRUE(ed->c.O_ajout.valeur());
    EXPECT_FALSE(e().quitterapres);
    ok(ed->c.O_ajout, QStringLiteral("Avant config"));
    EXPECT_TRUE(QFile::exists(perso(QStringLiteral("Avant config/photo0.jpg"))));
    EXPECT_FALSE(kal::Programme::termine());
    configurer({kal::msg::RepAnnuler});
    EXPECT_EQ(dernier().titre, QStringLiteral("CONFIGURER IMPRIMANTE"));
}

INSTANTIATE_TEST_SUITE_P(Editeurs, OuvrirPage, ::testing::Values(TypeEditeur::Page),
                         [](const auto& i) { return std::string(kaltest::nomType(i.param)); });

// --- The jacket editor alone: both faces, and the old jackets of 16 slots.

class OuvrirJaquette : public Ouvrir {
protected:
    // A jacket saved with 16 slots: front object 2, back objects 8 (a text-image) and 9.
    QString vieille(const QString& nom)
    {
        const QString d = perso(nom);
        QDir().mkpath(d);
        kal::creerBaseTravail(d + QStringLiteral("/kalmorin.mdb"));
        const QString b = d + QStringLiteral("/kalmorin.mdb");
        ecrire(b, QStringLiteral("DELETE FROM kalmorin WHERE numero > 16"));
        ecrire(b, QStringLiteral("UPDATE kalmorin SET occup=1, widthimp=1500, heightimp=1125, leftimp=100, topimp=200 "
                                 "WHERE numero IN (2, 8, 9)"));
        ecrire(b, QStringLiteral("UPDATE kalmorin SET textimage=1, fontname='Courier New', fontsize=20, backcolor=255, "
                                 "leftimp=300 WHERE numero=8"));
        for (int n : {2, 8, 9})
            QFile::copy(jpeg(QStringLiteral("v%1.jpg").arg(n), 160, 120, 0x101010 * n), d + QStringLiteral("/photo%1.jpg").arg(n));
        QFile::copy(kal::fichierTexte(5), d + QStringLiteral("/texte8.rtf"));
        kal::fs::ecrireFichier(d + QStringLiteral("/jaquet.txt"), {});
        return b;
    }
    QString enregistrements(const QString& b)
    {
        return lire(b, QStringLiteral("SELECT count(*), count(DISTINCT numero), min(numero), max(numero) FROM kalmorin"));
    }
};

TEST_P(OuvrirJaquette, UneVieilleJaquettePasseA32EmplacementsUneFois)
{
    texteImage(5);   // the RTF the old text-image holds
    const QString b = vieille(QStringLiteral("Vieille"));
    ecrire(b, QStringLiteral("ALTER TABLE kalmorin DROP COLUMN cadre"));
    ouvrir(QStringLiteral("Vieille"));
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page Vieille"));
    EXPECT_EQ(enregistrements(b), QStringLiteral("32|32|0|31"));
    EXPECT_EQ(lire(b, QStringLiteral("SELECT numero FROM kalmorin WHERE occup")), QStringLiteral("2;16;17"));
    EXPECT_EQ(lire(b, QStringLiteral("SELECT textimage, fontname, fontsize, backcolor, leftimp, cadre FROM kalmorin "
                                     "WHERE numero=16")),
              QStringLiteral("1|Courier New|20.0|255|300|0"));
    QStringList attendus = {QStringLiteral("jaquet.txt"), QStringLiteral("kalmorin.mdb"), QStringLiteral("photo16.jpg"),
                            QStringLiteral("photo17.jpg"), QStringLiteral("photo2.jpg"), QStringLiteral("texte16.rtf")};
    attendus.sort();
    EXPECT_EQ(noms(perso(QStringLiteral("Vieille"))), attendus);
    EXPECT_EQ(octets(perso(QStringLiteral("Vieille/jaquet.txt"))), QByteArray("ok\r\n"));
    EXPECT_EQ(noms(travail(QStringLiteral("persopag"))), QStringList{QStringLiteral("Vieille")});
    EXPECT_EQ(e().nbavant, 1);
    EXPECT_EQ(e().nbarriere, 2);
    EXPECT_TRUE(ed->c.O_arriere.valeur());
    EXPECT_EQ(octets(kal::fichierSauv(16)), octets(perso(QStringLiteral("Vieille/photo16.jpg"))));
    // Done once: the next open leaves the folder as it is.
    const auto apres = arbre(perso(QStringLiteral("Vieille")));
    ouvrir(QStringLiteral("Vieille"));
    EXPECT_EQ(arbre(perso(QStringLiteral("Vieille"))), apres);
}

// An old jacket whose last change another program left in the log: the conversion takes it along;
// on a read-only disk the conversion, which replaces the folder, is refused and nothing changes.
TEST_P(OuvrirJaquette, UneVieilleJaquetteAvecSonJournalSeConvertitOuResteIntacteEnLectureSeule)
{
    texteImage(5);
    const QString b = vieille(QStringLiteral("Prepa"));
    ecrivainInterrompu(b, QStringLiteral("UPDATE kalmorin SET leftimp=700 WHERE numero=9"), true);
    const QString dossier = perso(QStringLiteral("Vieille"));
    ASSERT_TRUE(QDir().mkpath(dossier));
    const QByteArray m = QFile::encodeName(dossier);
    if (::mount("tmpfs", m.constData(), "tmpfs", 0, "size=4m") != 0)
        FAIL() << "a tmpfs cannot be mounted (the tests run as root): " << std::strerror(errno);
    for (const QString& f : noms(perso(QStringLiteral("Prepa"))))
        ASSERT_TRUE(QFile::copy(perso(QStringLiteral("Prepa/") + f), dossier + QLatin1Char('/') + f));
    ASSERT_EQ(::mount("tmpfs", m.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=4m"), 0) << std::strerror(errno);
    const auto avant = arbre(dossier);
    const QString fiches = lire(base(), QStringLiteral("SELECT * FROM kalmorin ORDER BY numero"));
    ouvrir(QStringLiteral("Vieille"));
    EXPECT_TRUE(arbre(dossier) == avant);
    ::umount2(m.constData(), MNT_DETACH);
    const QStringList l = dernier().lignes();
    ASSERT_EQ(l.size(), 3) << dernier().texte.toStdString();
    EXPECT_EQ(l[1], QStringLiteral("elle est conservée telle quelle et n'est pas ouverte."));
    EXPECT_TRUE(l[2].contains(QStringLiteral("lecture seule"))) << l[2].toStdString();
    EXPECT_EQ(lire(base(), QStringLiteral("SELECT * FROM kalmorin ORDER BY numero")), fiches);
    EXPECT_EQ(noms(perso(QString())), (QStringList{QStringLiteral("Prepa"), QStringLiteral("Vieille")}));

    // On a writable disk: converted with the log's change, nothing of the log left beside it.
    kal::perso::supprimerArbre(dossier);
    ASSERT_TRUE(QDir().rename(perso(QStringLiteral("Prepa")), dossier));
    ouvrir(QStringLiteral("Vieille"));
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page Vieille"));
    EXPECT_EQ(lire(dossier + QStringLiteral("/kalmorin.mdb"), QStringLiteral("SELECT leftimp FROM kalmorin WHERE numero=17"))
                  .toStdString(),
              "700");
    EXPECT_EQ(lire(base(), QStringLiteral("SELECT leftimp FROM kalmorin WHERE numero=17")).toStdString(), "700");
    for (const QString& f : noms(dossier))
        EXPECT_FALSE(f.startsWith(QStringLiteral("kalmorin.mdb-"))) << f.toStdString();
}

TEST_P(OuvrirJaquette, UneConversionInterrompueSeRefaitSansDoublonNiPerte)
{
    texteImage(5);
    const QString b = vieille(QStringLiteral("Vieille"));
    // Back object 12 holds a font name too long for its field: the conversion stops there.
    ecrire(b, QStringLiteral("UPDATE kalmorin SET occup=1, widthimp=1500, heightimp=1125, fontname='%1' WHERE numero=12")
                  .arg(QString(300, QLatin1Char('x'))));
    QFile::copy(perso(QStringLiteral("Vieille/photo9.jpg")), perso(QStringLiteral("Vieille/photo12.jpg")));
    // An older run had already added some of the records.
    ecrire(b, QStringLiteral("INSERT INTO kalmorin (numero, occup) VALUES (17, 0), (18, 0), (19, 0)"));
    const auto avant = arbre(perso(QStringLiteral("Vieille")));
    ouvrir(QStringLiteral("Vieille"));
    EXPECT_EQ(dernier().titre, QStringLiteral("ERREUR"));
    EXPECT_TRUE(dernier().texte.contains(QStringLiteral("n'a pas pu être convertie")));
    EXPECT_EQ(arbre(perso(QStringLiteral("Vieille"))), avant);
    EXPECT_EQ(noms(travail(QStringLiteral("persopag"))), QStringList{QStringLiteral("Vieille")});
    EXPECT_EQ(ed->x.D_image.base(), base());
    EXPECT_NE(ed->windowTitle(), QStringLiteral("Page Vieille"));
    // Run again once the record is mended: every record once, every picture there.
    ecrire(b, QStringLiteral("UPDATE kalmorin SET fontname='Arial' WHERE numero=12"));
    ouvrir(QStringLiteral("Vieille"));
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page Vieille"));
    EXPECT_EQ(enregistrements(b), QStringLiteral("32|32|0|31"));
    EXPECT_EQ(lire(b, QStringLiteral("SELECT numero FROM kalmorin WHERE occup")), QStringLiteral("2;16;17;20"));
    for (int n : {2, 16, 17, 20})
        EXPECT_TRUE(QFile::exists(perso(QStringLiteral("Vieille/photo%1.jpg").arg(n)))) << n;
    EXPECT_EQ(octets(perso(QStringLiteral("Vieille/photo20.jpg"))), avant.at(QStringLiteral("photo12.jpg")));
}

// A jacket of 32 slots whose marker was emptied is no old jacket: nothing of it is moved.
TEST_P(OuvrirJaquette, UneJaquetteDe32SansSaMarqueSOuvreTelleQuelle)
{
    const QString d = perso(QStringLiteral("Perdue"));
    QDir().mkpath(d);
    const QString b = d + QStringLiteral("/kalmorin.mdb");
    kal::creerBaseTravail(b);
    ecrire(b, QStringLiteral("UPDATE kalmorin SET occup=1, widthimp=1500, heightimp=1125, leftimp=100, topimp=200 "
                             "WHERE numero IN (0, 8, 16)"));
    for (int n : {0, 8, 16})
        QFile::copy(jpeg(QStringLiteral("p%1.jpg").arg(n), 160, 120, 0x101010 * (n + 1)), d + QStringLiteral("/photo%1.jpg").arg(n));
    kal::fs::ecrireFichier(d + QStringLiteral("/jaquet.txt"), {});
    const auto avant = arbre(d);
    ouvrir(QStringLiteral("Perdue"));
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page Perdue"));
    EXPECT_EQ(ecarts(avant, arbre(d)), "");
    EXPECT_EQ(lire(base(), QStringLiteral("SELECT numero FROM kalmorin WHERE occup")), QStringLiteral("0;8;16"));
    EXPECT_EQ(e().nbavant, 2);
    EXPECT_EQ(e().nbarriere, 1);
    EXPECT_EQ(octets(kal::fichierSauv(16)), avant.at(QStringLiteral("photo16.jpg")));
}

TEST_P(OuvrirJaquette, LesDeuxFacesComptentEtSansObjetCourantLEnregistrementPasse)
{
    // One photo on the back face; the front face shown, with no current object.
    ed->c.O_arriere.definirValeur(true);
    charger(jpeg(QStringLiteral("dos.jpg"), 200, 150));
    ASSERT_EQ(e().objetcourant, 16);
    ed->c.O_avant.definirValeur(true);
    ASSERT_EQ(e().nbobjets, 0);
    ASSERT_EQ(e().objetcourant, kal::AucunObjet);
    pages().listepage();
    ok(ed->c.O_ajout, QStringLiteral("Dos"));
    EXPECT_TRUE(banc.repondeur.messages().empty()) << dernier().texte.toStdString();
    EXPECT_TRUE(QFile::exists(perso(QStringLiteral("Dos/photo16.jpg"))));
    e().pagemodifiee = true;
    banc.repondeur.prevoir(kal::msg::RepNon);
    ed->c.B_finimprim.cliquer();
    EXPECT_EQ(dernier().titre, QStringLiteral("PAGE EN COURS"));
    EXPECT_TRUE(kal::Programme::termine());
}

INSTANTIATE_TEST_SUITE_P(Editeurs, OuvrirJaquette, ::testing::Values(TypeEditeur::Jaquette),
                         [](const auto& i) { return std::string(kaltest::nomType(i.param)); });

}  // namespace

// --- A work folder on a small disk of its own (the tests run as root): an open that does not fit.

class OuvrirDisquePlein : public OuvrirJaquette {
protected:
    bool monte = false;

    void SetUp() override
    {
        const QByteArray d = QFile::encodeName(banc.dossier.chemin());
        if (::mount("tmpfs", d.constData(), "tmpfs", 0, "size=16m") != 0)
            FAIL() << "a tmpfs cannot be mounted (the tests run as root): " << std::strerror(errno);
        monte = true;
        ASSERT_TRUE(QDir::setCurrent(banc.dossier.chemin()));
        OuvrirJaquette::SetUp();
    }
    void TearDown() override
    {
        // The editor and its work files go before the disk.
        kal::Fenetres::reinitialiser();
        QDir::setCurrent(QDir::tempPath());
        if (monte)
            ::umount2(QFile::encodeName(banc.dossier.chemin()).constData(), MNT_DETACH);
    }
    // A photo of noise, which JPEG cannot make small.
    QString bruit(const QString& nom, int l, int h)
    {
        QImage img(l, h, QImage::Format_RGB32);
        QRandomGenerator g(static_cast<quint32>(l * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < l; ++x)
                img.setPixel(x, y, g.generate() | 0xFF000000u);
        const QString chemin = travail(nom);
        img.save(chemin, "JPEG", 95);
        return chemin;
    }
    // The disk filled, then `libre` bytes of it given back.
    void remplir(qint64 libre, const QString& nom = QStringLiteral("plein")) const
    {
        QFile f(travail(nom));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray bloc(64 * 1024, 'x');
        while (f.write(bloc) > 0 && f.flush()) {
        }
        f.close();
        ASSERT_TRUE(f.resize(std::max<qint64>(0, f.size() - libre)));
    }
    void liberer() const
    {
        QFile::remove(travail(QStringLiteral("plein")));
        QFile::remove(travail(QStringLiteral("plein2")));
    }
};

// Refused before anything changes: the records, the work files, the objects drawn, the current
// object and its captions, the thumbnails and the caption of the window are those of the page
// shown; a jacket of 16 slots that cannot be converted is kept as it is. The room back, both open;
// then the room left swept across what an open writes.
TEST_P(OuvrirDisquePlein, UnePageQuiNeTientPasLaisseLaPageAfficheeEntiere)
{
    charger(bruit(QStringLiteral("g1.jpg"), 560, 420));
    charger(bruit(QStringLiteral("g2.jpg"), 420, 560));
    pages().listepage();
    ok(ed->c.O_ajout, QStringLiteral("Grand"));
    ASSERT_TRUE(QFile::exists(perso(QStringLiteral("Grand/photo1.jpg"))));
    if (jaq()) {
        texteImage(5);
        vieille(QStringLiteral("Vieille"));
    }
    (*ed->x.commande(QStringLiteral("Effacer page")))();
    charger(jpeg(QStringLiteral("a.jpg"), 320, 240, 0x2040C0));
    charger(jpeg(QStringLiteral("b.jpg"), 200, 300, 0x20C040));
    const QString fiches = QStringLiteral("SELECT * FROM kalmorin ORDER BY numero");
    const QString titre = ed->windowTitle();
    const int courant = e().objetcourant;
    const QString format = ed->c.E_format.legende();
    auto vus = [&] { return objetsVus(ed->c); };
    const QString visibles = vus();
    ASSERT_GE(visibles.count(QLatin1Char('p')), 2);
    // The work database's bytes change as it is closed and bound again; its records are compared.
    auto fichiers = [&] {
        auto r = arbre(banc.dossier.chemin());
        r.erase(QStringLiteral("kalmorin.mdb"));
        r.erase(QStringLiteral("kalmorin.mdb-wal"));
        return r;
    };

    remplir(200 * 1024);
    for (const QString& nom : jaq() ? QStringList{QStringLiteral("Grand"), QStringLiteral("Vieille")}
                                    : QStringList{QStringLiteral("Grand")}) {
        if (nom == QStringLiteral("Vieille"))
            remplir(0, QStringLiteral("plein2"));
        const auto avant = fichiers();
        const QString enregistrees = lire(base(), fiches);
        banc.repondeur.oublier();
        ouvrir(nom);
        EXPECT_EQ(dernier().titre, QStringLiteral("ERREUR"));
        EXPECT_TRUE(dernier().texte.startsWith(nom == QStringLiteral("Grand")
                                                   ? QStringLiteral("La page Grand n'a pas été ouverte : le disque est plein.")
                                                   : QStringLiteral("La jaquette Vieille enregistrée sur 16 objets")))
            << dernier().texte.toStdString();
        EXPECT_TRUE(dernier().texte.contains(QStringLiteral("le disque est plein"), Qt::CaseInsensitive)) << dernier().texte.toStdString();
        EXPECT_FALSE(dernier().texte.contains(banc.dossier.chemin())) << dernier().texte.toStdString();
        EXPECT_EQ(ecarts(avant, fichiers()), "");
        EXPECT_EQ(lire(base(), fiches), enregistrees);
        EXPECT_EQ(ed->windowTitle(), titre);
        EXPECT_EQ(e().objetcourant, courant);
        EXPECT_EQ(ed->c.E_format.legende(), format);
        EXPECT_EQ(vus(), visibles);
    }

    liberer();
    ouvrir(QStringLiteral("Grand"));
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page Grand"));
    for (int n : {0, 1})
        EXPECT_EQ(octets(kal::fichierInit(n)), octets(perso(QStringLiteral("Grand/photo%1.jpg").arg(n))));

    // The disk filling up as the open goes: the room left swept across all the open writes. It is
    // refused with the page shown whole, or done whole, never half; the message says which.
    int faites = 0, refusees = 0;
    for (qint64 libre = 0; libre <= 3 * 1024 * 1024; libre += 192 * 1024) {
        SCOPED_TRACE(libre);
        (*ed->x.commande(QStringLiteral("Effacer page")))();
        charger(jpeg(QStringLiteral("a.jpg"), 320, 240, 0x2040C0));
        const auto avant = fichiers();
        const QString enregistrees = lire(base(), fiches), montres = vus();
        banc.repondeur.oublier();
        remplir(libre);
        ouvrir(QStringLiteral("Grand"));
        liberer();
        if (ed->windowTitle() == QStringLiteral("Page Grand")) {
            ++faites;
            EXPECT_EQ(dernier().titre, QStringLiteral("CHANGEMENT DE PAGE")) << dernier().texte.toStdString();
            for (int n : {0, 1})
                EXPECT_EQ(octets(kal::fichierInit(n)), octets(perso(QStringLiteral("Grand/photo%1.jpg").arg(n))));
        } else {
            ++refusees;
            EXPECT_TRUE(dernier().texte.contains(QStringLiteral("le disque est plein"), Qt::CaseInsensitive)) << dernier().texte.toStdString();
            EXPECT_TRUE(dernier().texte.contains(QStringLiteral("reste telle quelle"))) << dernier().texte.toStdString();
            EXPECT_EQ(ecarts(avant, fichiers()), "");
            EXPECT_EQ(lire(base(), fiches), enregistrees);
            EXPECT_EQ(vus(), montres);
        }
    }
    EXPECT_GT(faites, 0);
    EXPECT_GT(refusees, 0);
    if (jaq()) {
        ouvrir(QStringLiteral("Vieille"));
        EXPECT_EQ(ed->windowTitle(), QStringLiteral("Page Vieille"));
        EXPECT_TRUE(QFile::exists(perso(QStringLiteral("Vieille/photo16.jpg"))));
    }
}

// A replace the disk left pending (both renames refused: the new page and the old one under hidden
// names, the journal naming them), then the disk full: the name is a page that exists. It is
// listed; a save under it first puts the new page back under its name, which takes no room (and
// removes the old one), then asks before replacing it.
TEST_P(OuvrirDisquePlein, UnRemplacementEnAttenteEstUnePageQuiExiste)
{
    charger(jpeg(QStringLiteral("a.jpg"), 320, 240, 0x2040C0));
    pages().listepage();
    ok(ed->c.O_ajout, QStringLiteral("Grand"));
    charger(jpeg(QStringLiteral("b.jpg"), 200, 300, 0x20C040));
    pages().listepage();
    ok(ed->c.O_ajout, QStringLiteral("Nouvelle"));
    ASSERT_TRUE(QFile::exists(perso(QStringLiteral("Nouvelle/photo1.jpg"))));
    ASSERT_TRUE(QDir().rename(perso(QStringLiteral("Grand")), perso(QStringLiteral(".ancien-Aaaaaa"))));
    ASSERT_TRUE(QDir().rename(perso(QStringLiteral("Nouvelle")), perso(QStringLiteral(".sauvegarde-Bbbbbb"))));
    kal::fs::ecrireTexte(perso(QStringLiteral(".journal-Cccccc")), QStringLiteral("echange\r\nGrand\r\n.ancien-Aaaaaa\r\n.sauvegarde-Bbbbbb"));
    const auto nouvelle = arbre(perso(QStringLiteral(".sauvegarde-Bbbbbb")));
    remplir(0);
    pages().listepage();
    EXPECT_TRUE(ed->c.L_kalmorin.nombre() == 1 && ed->c.L_kalmorin.entree(0) == QStringLiteral("Grand"));
    banc.repondeur.oublier();
    banc.repondeur.prevoir(kal::msg::RepNon);
    ok(ed->c.O_ajout, QStringLiteral("Grand"));
    ASSERT_EQ(banc.repondeur.messages().size(), 1u);
    EXPECT_EQ(dernier().texte, QStringLiteral("La page:Grand existe déjà.\rVoulez-vous la remplacer ?"));
    EXPECT_EQ(arbre(perso(QStringLiteral("Grand"))), nouvelle);
    EXPECT_EQ(noms(banc.dossier.fichier(QStringLiteral("persopag"))), QStringList{QStringLiteral("Grand")});
}

INSTANTIATE_TEST_SUITE_P(Editeurs, OuvrirDisquePlein, ::testing::Values(TypeEditeur::Page, TypeEditeur::Jaquette),
                         [](const auto& i) { return std::string(kaltest::nomType(i.param)); });
