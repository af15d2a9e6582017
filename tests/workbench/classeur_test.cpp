// The photo folder utilphot: filing the photo under a typed name with the naming rules,
// listing, deleting the real file picked (and nothing that is not one of the workbench's JPEG
// photos), and the folder's information box; the work file and the filing on a full disk.
#include "banc.h"

#include "platform/base/fichiers.h"
#include "platform/base/panne.h"
#include "platform/controls/bip.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <sys/mount.h>

using kal::Atelier;
using kaltest::BancAtelier;
using kaltest::octets;

namespace {

// Opens the file write-only, which creates or truncates it, and writes the bytes. The QFile closes
// when it leaves scope, so the content is on disk before the caller lists or reads the folder. A
// failed open stops only this helper, not the calling test.
void ecrire(const QString& chemin, const QByteArray& contenu)
{
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenu);
}

// Each test starts from an open workbench (a) with a 400×300 photo taken into it, so the work file
// exists and ENREGISTRER has something to file. The responder's log is cleared last, so every
// message count in a test covers only that test's own clicks.
class Classeur : public kaltest::AtelierOuvert {
protected:
    void SetUp() override
    {
        AtelierOuvert::SetUp();
        // If the base SetUp failed fatally, the window may not be there; returning keeps the photo
        // steps from running against it.
        if (HasFatalFailure())
            return;
        b.photo(QStringLiteral("p.jpg"), BancAtelier::motif(400, 300));
        // Loading the photo writes the work file b.travail(), which every filing copies.
        b.prendre(*a, 0);
        ASSERT_TRUE(a->etat.photochargee);
        b.repondeur.oublier();
    }
    QString dans(const QString& nom) const { return b.classeur() + QLatin1Char('/') + nom; }
    // Only files, hidden ones included, sorted case-sensitively by name, so "Vacance2.jpg" comes
    // before "a.jpg". A folder such as Rep.JPG never shows up here.
    QStringList classe() const { return QDir(b.classeur()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // ENREGISTRER answered Yes, the name typed as the user types it, OK.
    void nommer(const QString& nom)
    {
        // The ENREGISTRER question is asked only when naming has not started. After a refused name
        // OK stays active, so the next call types straight into the line without a second question
        // or a second queued answer.
        if (!a->B_okphoto.actif()) {
            b.repondeur.prevoir(kal::msg::RepOui);
            a->B_enrsous.cliquer();
        }
        // Each character goes in as a key event carrying its text, so the line edit's own input
        // handling runs as it would for a user. Non-ASCII characters such as é arrive whole; the
        // key code plays no part.
        QLineEdit* ligne = a->L_fichier.saisie.ligne();
        ligne->clear();
        for (const QChar c : nom)
            QTest::sendKeyEvent(QTest::Click, ligne, Qt::Key_unknown, QString(c), {});
        // Proves the typed text reached the field unchanged before OK is clicked. A mismatch ends
        // only this helper.
        ASSERT_EQ(a->L_fichier.texte(), nom);
        a->B_okphoto.cliquer();
    }
    // Empty when nothing was recorded, so a check on a missing message fails on the text rather
    // than on an empty vector.
    QString dernierTexte() const { return b.repondeur.messages().empty() ? QString() : b.repondeur.messages().back().texte; }
    QString dernierTitre() const { return b.repondeur.messages().empty() ? QString() : b.repondeur.messages().back().titre; }
};

TEST_F(Classeur, EnregistrerCopieLeFichierDeTravailSousLeNomTape)
{
    b.repondeur.prevoir(kal::msg::RepNon);
    a->B_enrsous.cliquer();
    ASSERT_EQ(b.repondeur.messages().size(), 1u);
    EXPECT_EQ(b.repondeur.messages()[0].titre, QStringLiteral("ENREGISTREMENT"));
    EXPECT_EQ(b.repondeur.messages()[0].style, 36);
    EXPECT_EQ(b.repondeur.messages()[0].lignes(),
              (QStringList{QStringLiteral("Donner un nom à la photo"), QStringLiteral("La photo sera enregistrée au format .jpg dans"),
                           b.classeur() + QLatin1Char('/'), QStringLiteral("Continuer ?")}));
    // Declined: every file button back, nothing filed.
    EXPECT_TRUE(a->B_enrsous.actif());
    EXPECT_FALSE(a->L_fichier.visible());
    // Declining leaves utilphot untouched.
    EXPECT_TRUE(classe().isEmpty());

    b.repondeur.prevoir(kal::msg::RepOui);
    a->B_enrsous.cliquer();
    EXPECT_TRUE(a->L_fichier.visible());
    EXPECT_TRUE(a->B_okphoto.actif());
    EXPECT_FALSE(a->B_ouvrir.actif());
    nommer(QStringLiteral("vacances"));
    EXPECT_EQ(classe(), QStringList{QStringLiteral("vacances.jpg")});
    EXPECT_EQ(octets(dans(QStringLiteral("vacances.jpg"))), octets(b.travail()));
    // Idle: the photo hidden, nothing more to save until another photo.
    EXPECT_FALSE(a->L_photo.visible());
    EXPECT_FALSE(a->B_enrsous.actif());
    EXPECT_FALSE(a->B_okphoto.actif());
    EXPECT_FALSE(a->L_fichier.visible());
    // The list is reread after filing and now holds the one photo.
    EXPECT_EQ(a->L_fichier.nombre(), 1);

    // The part before the first dot; a name kept in the case typed, shown lower-cased.
    b.prendre(*a, 0);
    nommer(QStringLiteral("a.b.c"));
    b.prendre(*a, 0);
    // The typed text may be at most eight characters. This name sits exactly at that limit.
    nommer(QStringLiteral("Vacance2"));   // exactly 8 characters
    EXPECT_EQ(classe(), (QStringList{QStringLiteral("Vacance2.jpg"), QStringLiteral("a.jpg"), QStringLiteral("vacances.jpg")}));
    // The list is sorted without regard to case (a, vacance2, vacances) and shows names
    // lower-cased. nomsReels() keeps the real name at the same index, which is what deletion
    // relies on.
    EXPECT_EQ(a->L_fichier.entree(0), QStringLiteral("a"));
    EXPECT_EQ(a->L_fichier.entree(1), QStringLiteral("vacance2"));
    EXPECT_EQ(a->nomsReels().at(1), QStringLiteral("Vacance2.jpg"));
    // One declined question plus three accepted ones (vacances, a.b.c, Vacance2) gives 4 messages.
    EXPECT_EQ(b.repondeur.messages().size(), 4u);   // the four questions, no refusal

    // Each flush of the filing failing in turn: the file's own flush is a failed filing; the
    // flush of utilphot after the rename leaves the photo filed, said not confirmed by the disk.
    b.prendre(*a, 0);
    // A first filing runs only to record, in order, the operations it performs. Each operation's
    // place in that list is used below to fail just that one.
    kal::panne::compter();
    nommer(QStringLiteral("essai"));
    const std::vector<QString> ops = kal::panne::operations();
    kal::panne::desarmer();
    // Removes the counting run's essai.jpg and rereads the folder, so the next "essai" is not
    // refused as already filed.
    QFile::remove(dans(QStringLiteral("essai.jpg")));
    a->listefichier();
    int flushes = 0;
    for (size_t k = 0; k < ops.size(); ++k) {
        // Only flushes that name utilphot are failed. Other flushes in the list, if any, are
        // skipped.
        if (!ops[k].startsWith(QLatin1String("synchroniser")) || !ops[k].contains(b.classeur()))
            continue;
        ++flushes;
        SCOPED_TRACE(ops[k].toStdString());
        // A filing leaves the workbench idle with nothing to save, so each round takes the photo
        // again.
        b.prendre(*a, 0);
        b.repondeur.oublier();
        // k + 1 is the operation's one-based place in the recorded list. It fails with EIO, and
        // only that operation.
        kal::panne::armer(static_cast<long>(k + 1), false, EIO);
        nommer(QStringLiteral("essai"));
        kal::panne::desarmer();
        const QString t = dernierTexte();
        EXPECT_EQ(dernierTitre(), QStringLiteral("ENREGISTREMENT"));
        if (ops[k].startsWith(QLatin1String("synchroniser dossier"))) {
            EXPECT_TRUE(t.startsWith(QStringLiteral("La photo essai a été enregistrée, mais le disque n'a pas confirmé")))
                << t.toStdString();
            EXPECT_TRUE(QFile::exists(dans(QStringLiteral("essai.jpg"))));
        } else {
            EXPECT_TRUE(t.startsWith(QStringLiteral("La photo n'a pas pu être enregistrée"))) << t.toStdString();
            EXPECT_FALSE(QFile::exists(dans(QStringLiteral("essai.jpg"))));
        }
        QFile::remove(dans(QStringLiteral("essai.jpg")));
        a->listefichier();
    }
    // Exactly two flushes touch utilphot: the new file's own flush and the folder's flush after
    // the rename.
    EXPECT_EQ(flushes, 2);
}

TEST_F(Classeur, LesNomsRefusesNeDeposentRien)
{
    // This photo lets the duplicate cases "Photo1" and "PHOTO1.x" match it regardless of case.
    ecrire(dans(QStringLiteral("photo1.jpg")), "\xFF\xD8\xFF");
    // Rereads the folder so the duplicate check knows about the file written behind the window's
    // back.
    a->listefichier();
    kal::CompteurBips bips;
    struct Cas {
        QString tape, texte, titre;
    };
    const QString absent = QStringLiteral("Nom de photo absent");
    const QString long8 = QStringLiteral("Le nom de photo ne doit pas excéder 8 caractères");
    // The eight-character limit applies to the whole typed text before the part after the first
    // dot is dropped. So "vacances.jpg" (12 characters) is refused, while "PHOTO1.x" (8) passes
    // the length check and is then cut to PHOTO1, a duplicate.
    const std::vector<Cas> cas = {
        {QString(), absent, QStringLiteral("NOM DE PHOTO")},
        {QStringLiteral("vacances1"), long8, QStringLiteral("NOM DE PHOTO")},
        {QStringLiteral("vacances.jpg"), long8, QStringLiteral("NOM DE PHOTO")},
        {QStringLiteral("ééééééééé"), long8, QStringLiteral("NOM DE PHOTO")},
        {QStringLiteral(".x"), QStringLiteral("Le nom de photo .x n'a rien avant son point: le suffixe .jpg est ajouté de lui-même.\r"
                                              "Choisir un autre nom."), QStringLiteral("NOM DE PHOTO")},
        {QStringLiteral(".."), QStringLiteral("Le nom de photo .. n'a rien avant son point: le suffixe .jpg est ajouté de lui-même.\r"
                                              "Choisir un autre nom."), QStringLiteral("NOM DE PHOTO")},
        {QStringLiteral("   "), QStringLiteral("Le nom de photo n'est fait que d'espaces.\rChoisir un autre nom."), QStringLiteral("NOM DE PHOTO")},
        {QStringLiteral("../x"), QStringLiteral("Le nom de photo ../x ne doit contenir ni / ni \\.\rChoisir un autre nom."),
         QStringLiteral("NOM DE PHOTO INCORRECT")},
        {QStringLiteral("a/b"), QStringLiteral("Le nom de photo a/b ne doit contenir ni / ni \\.\rChoisir un autre nom."),
         QStringLiteral("NOM DE PHOTO INCORRECT")},
        {QStringLiteral("\\"), QStringLiteral("Le nom de photo \\ ne doit contenir ni / ni \\.\rChoisir un autre nom."),
         QStringLiteral("NOM DE PHOTO INCORRECT")},
        {QStringLiteral("Photo1"), QStringLiteral("La photo Photo1 est déjà enregistrée:\rChoisir un autre nom."),
         QStringLiteral("NOM DE PHOTO INCORRECT")},
        {QStringLiteral("PHOTO1.x"), QStringLiteral("La photo PHOTO1 est déjà enregistrée:\rChoisir un autre nom."),
         QStringLiteral("NOM DE PHOTO INCORRECT")},
        {QStringLiteral("rep"), QStringLiteral("Le nom rep est pris par le dossier %1:\rChoisir un autre nom.").arg(dans(QStringLiteral("Rep.JPG"))),
         QStringLiteral("NOM DE PHOTO INCORRECT")},
    };
    // A folder whose name matches "rep" plus the suffix in another case makes "rep" collide with a
    // folder entry. The check therefore sees directories as well, which classe() never lists.
    QDir().mkpath(dans(QStringLiteral("Rep.JPG")));
    // Answered once: every case below is a refusal, and refusals keep naming active.
    b.repondeur.prevoir(kal::msg::RepOui);
    a->B_enrsous.cliquer();
    for (const Cas& c : cas) {
        b.repondeur.oublier();
        nommer(c.tape);
        // Exactly one message per case, the refusal, with no question before it.
        ASSERT_EQ(b.repondeur.messages().size(), 1u) << c.tape.toStdString();
        EXPECT_EQ(dernierTexte(), c.texte) << c.tape.toStdString();
        EXPECT_EQ(dernierTitre(), c.titre) << c.tape.toStdString();
        EXPECT_EQ(b.repondeur.messages().back().style, 48);
        // Still naming; nothing filed beside the photo there.
        EXPECT_TRUE(a->B_okphoto.actif());
        EXPECT_TRUE(a->L_fichier.visible());
        EXPECT_EQ(classe(), QStringList{QStringLiteral("photo1.jpg")}) << c.tape.toStdString();
    }
    // 13 cases and 10 beeps. The three name clashes (Photo1, PHOTO1.x, rep) are the ones without a
    // beep.
    EXPECT_EQ(bips.nombre(), 10);   // the duplicates do not beep
    // None of the refused names, including those with / or an empty stem, left a file inside or
    // beside utilphot.
    EXPECT_FALSE(QFileInfo::exists(dans(QStringLiteral("a"))));
    EXPECT_FALSE(QFileInfo::exists(dans(QStringLiteral("../x.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(dans(QStringLiteral("../.jpg"))));
    // Eight characters that are not all ASCII are eight characters.
    b.repondeur.oublier();
    // Eight characters and more than eight UTF-8 bytes: accepted, with no message, because naming
    // was already under way.
    nommer(QStringLiteral("éléphant"));
    EXPECT_TRUE(b.repondeur.messages().empty());
    EXPECT_TRUE(QFileInfo::exists(dans(QStringLiteral("éléphant.jpg"))));
}

TEST_F(Classeur, SupprimerLeVraiFichierChoisi)
{
    const QByteArray jpeg = octets(b.travail());
    ecrire(dans(QStringLiteral("Vacances.jpg")), jpeg);
    ecrire(dans(QStringLiteral("a.b.jpg")), jpeg);
    ecrire(dans(QStringLiteral("a.jpg")), jpeg);
    ecrire(dans(QStringLiteral("Noel.JPG")), jpeg);
    ecrire(dans(QStringLiteral("notes.txt")), "texte");
    ecrire(dans(QStringLiteral("texte.jpg")), "pas une photo");
    ecrire(b.dossier.fichier(QStringLiteral("ailleurs.jpg")), jpeg);
    // lien.jpg points at a file outside utilphot. The later checks prove that deleting through the
    // folder never reaches that target.
    ASSERT_TRUE(QFile::link(b.dossier.fichier(QStringLiteral("ailleurs.jpg")), dans(QStringLiteral("lien.jpg"))));

    // OK answers the "select the photo" notice that SUPPRIMER shows first.
    b.repondeur.prevoir(kal::msg::RepOK);
    a->B_sup.cliquer();
    ASSERT_EQ(b.repondeur.messages().size(), 1u);
    EXPECT_EQ(b.repondeur.messages()[0].texte, QStringLiteral("Selectionner la photo à supprimer"));
    EXPECT_EQ(b.repondeur.messages()[0].titre, QStringLiteral("SUPPRESSION PHOTO"));
    EXPECT_TRUE(a->L_fichsup.visible());
    EXPECT_TRUE(a->B_okphoto.actif());
    EXPECT_FALSE(a->B_sup.actif());
    // Listed as the design shows them; the other file is not listed.
    QStringList montres;
    for (int i = 0; i < a->L_fichsup.nombre(); ++i)
        montres << a->L_fichsup.entree(i);
    // Names are lower-cased and cut at the first dot, so a.b.jpg and a.jpg both show as "a".
    // notes.txt is not listed.
    EXPECT_EQ(montres, (QStringList{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("lien"), QStringLiteral("noel"),
                                    QStringLiteral("texte"), QStringLiteral("vacances")}));
    // The real names are sorted without case, and 'b' < 'j', so a.b.jpg comes before a.jpg. This
    // is why the first "a" is a.b.jpg.
    EXPECT_EQ(a->nomsReels(), (QStringList{QStringLiteral("a.b.jpg"), QStringLiteral("a.jpg"), QStringLiteral("lien.jpg"),
                                           QStringLiteral("Noel.JPG"), QStringLiteral("texte.jpg"), QStringLiteral("Vacances.jpg")}));

    // Selects the entry by its real name's index. It queues Yes for the confirmation, then Yes or
    // No for "FIN DE SUPPRESSION ?"; Yes ends the deletion run.
    auto supprimer = [&](const QString& reel, bool fin) {
        b.repondeur.oublier();
        a->L_fichsup.definirIndex(static_cast<int>(a->nomsReels().indexOf(reel)));
        b.repondeur.prevoir(kal::msg::RepOui);
        b.repondeur.prevoir(fin ? kal::msg::RepOui : kal::msg::RepNon);
        a->B_okphoto.cliquer();
    };
    // "vacances" is Vacances.jpg; the first "a" is a.b.jpg, not a.jpg.
    supprimer(QStringLiteral("Vacances.jpg"), false);
    EXPECT_FALSE(QFileInfo::exists(dans(QStringLiteral("Vacances.jpg"))));
    ASSERT_EQ(b.repondeur.messages().size(), 2u);
    EXPECT_EQ(b.repondeur.messages()[0].texte, QStringLiteral("Supprimer la photo sélectionnée"));
    EXPECT_EQ(b.repondeur.messages()[1].texte, QStringLiteral("FIN DE SUPPRESSION  ?"));
    // Continuing: OK and the list only.
    EXPECT_TRUE(a->B_okphoto.actif());
    EXPECT_FALSE(a->B_ouvrir.actif());
    EXPECT_TRUE(a->L_fichsup.visible());
    supprimer(QStringLiteral("a.b.jpg"), false);
    EXPECT_FALSE(QFileInfo::exists(dans(QStringLiteral("a.b.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(dans(QStringLiteral("a.jpg"))));

    // A file that is not one of the workbench's JPEG photos stays, with a message.
    for (const QString& autre : {QStringLiteral("texte.jpg"), QStringLiteral("lien.jpg")}) {
        b.repondeur.oublier();
        a->L_fichsup.definirIndex(static_cast<int>(a->nomsReels().indexOf(autre)));
        b.repondeur.prevoir(kal::msg::RepOui);
        a->B_okphoto.cliquer();
        ASSERT_EQ(b.repondeur.messages().size(), 2u) << autre.toStdString();
        EXPECT_EQ(b.repondeur.messages()[1].titre, QStringLiteral("SUPPRESSION PHOTO"));
        EXPECT_TRUE(b.repondeur.messages()[1].texte.startsWith(QStringLiteral("La photo ") + autre)) << autre.toStdString();
        // exists() follows the link to its target, while isSymLink() sees the link itself. Either
        // proves the entry is still there.
        EXPECT_TRUE(QFileInfo(dans(autre)).exists() || QFileInfo(dans(autre)).isSymLink());
        a->B_sup.cliquer();
    }
    EXPECT_TRUE(QFileInfo::exists(b.dossier.fichier(QStringLiteral("ailleurs.jpg"))));

    // No name picked: the message, and OK still offered.
    b.repondeur.oublier();
    // -1 means no entry is picked.
    a->L_fichsup.definirIndex(-1);
    a->B_okphoto.cliquer();
    EXPECT_EQ(dernierTexte(), QStringLiteral("Nom de photo absent"));
    EXPECT_TRUE(a->B_okphoto.actif());
    // Answered No: nothing deleted.
    a->B_sup.cliquer();
    b.repondeur.oublier();
    a->L_fichsup.definirIndex(static_cast<int>(a->nomsReels().indexOf(QStringLiteral("Noel.JPG"))));
    // With No, the deletion run ends and OK is no longer offered, so SUPPRIMER is clicked again
    // before the last pick.
    b.repondeur.prevoir(kal::msg::RepNon);
    a->B_okphoto.cliquer();
    EXPECT_TRUE(QFileInfo::exists(dans(QStringLiteral("Noel.JPG"))));
    EXPECT_FALSE(a->B_okphoto.actif());
    // The end of the run: back to idle.
    a->B_sup.cliquer();
    supprimer(QStringLiteral("Noel.JPG"), true);
    EXPECT_FALSE(QFileInfo::exists(dans(QStringLiteral("Noel.JPG"))));
    EXPECT_TRUE(a->B_ouvrir.actif());
    EXPECT_FALSE(a->B_okphoto.actif());
    EXPECT_FALSE(a->L_fichsup.visible());
    // A file the list never showed is never touched by any deletion.
    EXPECT_TRUE(QFileInfo::exists(dans(QStringLiteral("notes.txt"))));
}

// The workbench in a work folder on a small disk of its own (a tmpfs the test mounts), which
// the test fills up and frees.
class ClasseurDisquePlein : public Classeur {
protected:
    QString disque;
    // Lets TearDown unmount only what SetUp actually mounted. A failed mount returns before this
    // is set.
    bool monte = false;

    void SetUp() override
    {
        disque = b.dossier.fichier(QStringLiteral("disque"));
        ASSERT_TRUE(QDir().mkpath(disque));
        // A 4 MiB tmpfs that remplir() can fill in a few blocks. Mounting needs root.
        if (::mount("tmpfs", QFile::encodeName(disque).constData(), "tmpfs", 0, "size=4m") != 0)
            FAIL() << "a tmpfs cannot be mounted (the tests run as root): " << std::strerror(errno);
        monte = true;
        // Entering the mount before the workbench opens places its work folder, and so utilphot
        // and the work file, on the small disk.
        ASSERT_TRUE(QDir::setCurrent(disque));
        Classeur::SetUp();
    }
    void TearDown() override
    {
        // The window and its work file go before the disk.
        kal::Fenetres::reinitialiser();
        QDir::setCurrent(b.dossier.chemin());
        if (monte)
            ::umount2(QFile::encodeName(disque).constData(), MNT_DETACH);
    }
    void remplir() const
    {
        QFile f(disque + QStringLiteral("/plein"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray bloc(4096, 'x');
        // Blocks of 4096 bytes go in until a write comes up short or a flush fails. The flush
        // forces the buffered data out so a full disk is actually reached. The file stays until
        // liberer().
        while (f.write(bloc) == bloc.size() && f.flush()) {
        }
    }
    void liberer() const { QFile::remove(disque + QStringLiteral("/plein")); }
};

TEST_F(ClasseurDisquePlein, LeFichierDeTravailEtLaLegendeDisentVraiEtEnregistrerDitPourquoi)
{
    // Compression 200 writes a work file, which exists before the disk is filled.
    BancAtelier::glisser(a->A_compression, 200);
    ASSERT_TRUE(QFile::exists(a->fichierTravail()));
    remplir();
    b.repondeur.oublier();
    BancAtelier::glisser(a->A_compression, 2);
    ASSERT_EQ(b.repondeur.messages().size(), 1u);
    EXPECT_EQ(dernierTitre(), QStringLiteral("FICHIER DE TRAVAIL"));
    EXPECT_TRUE(dernierTexte().contains(QStringLiteral("le disque est plein"))) << dernierTexte().toStdString();
    // The old work file is deleted (checked next), so the message must not say it was kept.
    EXPECT_FALSE(dernierTexte().contains(QStringLiteral("conservé")));
    EXPECT_FALSE(QFile::exists(a->fichierTravail()));
    EXPECT_EQ(kaltest::legende(a->E_compression), QStringLiteral("Compress  2: non écrit"));
    EXPECT_TRUE(a->L_photo.visible());

    // Filed on the full disk: refused, with the reason.
    nommer(QStringLiteral("apres"));
    EXPECT_EQ(dernierTitre(), QStringLiteral("ENREGISTREMENT"));
    EXPECT_TRUE(dernierTexte().contains(QStringLiteral("le disque est plein"))) << dernierTexte().toStdString();
    EXPECT_FALSE(QFile::exists(a->classeur() + QStringLiteral("/apres.jpg")));
    EXPECT_FALSE(QFile::exists(a->fichierTravail()));

    // The room back: the filing writes the photo as shown, then a change writes its file again.
    liberer();
    b.repondeur.oublier();
    // The same name "apres" is accepted once there is room again, because the refused filing left
    // nothing in utilphot.
    nommer(QStringLiteral("apres"));
    EXPECT_EQ(b.repondeur.messages().size(), 1u);   // the question alone
    ASSERT_TRUE(QFile::exists(a->fichierTravail()));
    EXPECT_EQ(octets(a->classeur() + QStringLiteral("/apres.jpg")), octets(a->fichierTravail()));
    // The legend is rebuilt from the file's real size, through the same function the window uses.
    EXPECT_EQ(kaltest::legende(a->E_compression), Atelier::legendeCompression(2, QFileInfo(a->fichierTravail()).size()));
    BancAtelier::glisser(a->A_compression, 60);
    // Rewriting at compression 60 succeeds silently: still only the question in the log.
    EXPECT_EQ(b.repondeur.messages().size(), 1u);
    EXPECT_EQ(kaltest::legende(a->E_compression), Atelier::legendeCompression(60, QFileInfo(a->fichierTravail()).size()));
}

TEST_F(Classeur, InformationsDuClasseur)
{
    // Clicks INFO and returns the third line. value(2) yields an empty string if the box has fewer
    // lines, so the comparison fails instead of crashing.
    auto ligne3 = [&] {
        b.repondeur.oublier();
        a->B_info.cliquer();
        EXPECT_EQ(b.repondeur.messages().size(), 1u);
        EXPECT_EQ(b.repondeur.messages()[0].titre, QStringLiteral("INFO SAUVEGARDE"));
        EXPECT_EQ(b.repondeur.messages()[0].style, 0);
        return b.repondeur.messages()[0].lignes().value(2);
    };
    EXPECT_EQ(ligne3(), QStringLiteral("Il contient  0 photos.L'espace disque occupé par ce classeur est de: 0 Ko"));
    EXPECT_EQ(b.repondeur.messages()[0].lignes(),
              (QStringList{QStringLiteral("Les photos modifiées sont enregistrées dans un classeur de sauvegarde."),
                           QStringLiteral("Ce classeur de sauvegarde est:") + b.classeur() + QStringLiteral("/."),
                           QStringLiteral("Il contient  0 photos.L'espace disque occupé par ce classeur est de: 0 Ko"),
                           QStringLiteral("Pour libérer de l'espace disque,il peut etre nécessaire de supprimer les photos de ce "
                                          "classeur devenues inutiles."),
                           QStringLiteral("Pour cela,utiliser le bouton SUPPRIMER.")}));
    // 1.5 Ko three times: 2 + 2 + 2 (halves to the even neighbour, file by file); the other
    // file counts as a photo but not in the size.
    for (const char* nom : {"a.jpg", "b.jpg", "c.JPG"})
        ecrire(dans(QString::fromLatin1(nom)), QByteArray(1536, 'x'));
    ecrire(dans(QStringLiteral("d.txt")), QByteArray(4096, 'x'));
    // 3 × 2 Ko = 6 Ko from the .jpg files. d.txt raises the count to 4 but adds nothing to the
    // size.
    EXPECT_EQ(ligne3(), QStringLiteral("Il contient  4 photos.L'espace disque occupé par ce classeur est de: 6 Ko"));
    // Sizes beyond what 32 bits of Ko hold are counted.
    for (const char* nom : {"g1.jpg", "g2.jpg"}) {
        QFile f(dans(QString::fromLatin1(nom)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each sparse file is 2^42 bytes, which is 2^32 Ko. Two of them give 8589934592 Ko, plus
        // the earlier 6, which makes 8589934598 Ko and 6 photos.
        ASSERT_TRUE(f.resize(qint64(1) << 42)) << "a sparse file of 4 TiB in the test folder";
    }
    EXPECT_EQ(ligne3(), QStringLiteral("Il contient  6 photos.L'espace disque occupé par ce classeur est de: 8589934598 Ko"));
}

// A photo whose name is not UTF-8 (written on an older system): listed, counted by INFO with its
// size, and refused by SUPPRIMER with the reason rather than taken for another kind of file.
TEST_F(Classeur, UnNomQuiNEstPasEnUtf8EstCompteMaisNonSupprime)
{
    // 2048 bytes, which INFO reports as exactly 2 Ko.
    const QByteArray jpeg = octets(b.travail()).left(2048);
    // The folder path is encoded as the file system expects and the name bytes are appended raw.
    // Writing through fopen keeps Qt's name decoding out of the way.
    const QByteArray latin1 = QFile::encodeName(b.classeur()) + "/caf\xe9.jpg";
    {
        FILE* f = std::fopen(latin1.constData(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(jpeg.constData(), 1, static_cast<size_t>(jpeg.size()), f);
        std::fclose(f);
    }
    b.repondeur.oublier();
    a->B_info.cliquer();
    ASSERT_EQ(b.repondeur.messages().size(), 1u);
    EXPECT_EQ(b.repondeur.messages()[0].lignes().value(2),
              QStringLiteral("Il contient  1 photos.L'espace disque occupé par ce classeur est de: 2 Ko"));

    b.repondeur.prevoir(kal::msg::RepOK);
    a->B_sup.cliquer();
    ASSERT_EQ(a->L_fichsup.nombre(), 1);
    EXPECT_EQ(a->L_fichsup.entree(0), QStringLiteral("café"));
    b.repondeur.oublier();
    a->L_fichsup.definirIndex(0);
    a->B_okphoto.cliquer();
    ASSERT_EQ(b.repondeur.messages().size(), 1u);
    EXPECT_EQ(dernierTitre(), QStringLiteral("NOM ILLISIBLE"));
    EXPECT_TRUE(dernierTexte().contains(QStringLiteral("café.jpg"))) << dernierTexte().toStdString();
    // Removing it by its raw bytes succeeds, which proves SUPPRIMER left the file in place.
    EXPECT_EQ(::unlink(latin1.constData()), 0);   // still there (and a name the folder's removal can't reach)
}

}  // namespace
