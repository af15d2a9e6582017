/*
 * Builds and repairs the installed work database. `champsTableObjets` fixes the columns and their
 * defaults, and `ajouterFiche` writes one record as installed. Creation and completion both go
 * through `ajouterFiche`, so a record added later matches one made at creation. Creation works
 * under a temporary name and renames the file only after all 32 records are stored.
 * `restesBaseTravail` turns a failure to make the database stand alone into the lines shown to the
 * person.
 */
#include "pagemodel/basetravail.h"

#include "platform/base/erreur.h"
#include "platform/base/fichiers.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>

namespace kal {

using bd::DefinitionChamp;
using bd::TypeChamp;

const QList<DefinitionChamp>& champsTableObjets()
{
    // Built once, on the first call. The list's order is the table's column order, and each third
    // value is what a record gets when it is added without that field.
    static const QList<DefinitionChamp> champs = {
        // object record
        {QStringLiteral("numero"), TypeChamp::Long, 0},
        {QStringLiteral("occup"), TypeChamp::Booleen, false},
        {QStringLiteral("topimp"), TypeChamp::Long, 0},
        {QStringLiteral("leftimp"), TypeChamp::Long, 0},
        {QStringLiteral("widthimp"), TypeChamp::Double, 0},
        {QStringLiteral("heightimp"), TypeChamp::Double, 0},
        {QStringLiteral("rot"), TypeChamp::Entier, 0},
        {QStringLiteral("cadre"), TypeChamp::Entier, 0},
        {QStringLiteral("textimage"), TypeChamp::Booleen, false},
        {QStringLiteral("texte"), TypeChamp::Booleen, false},
        {QStringLiteral("backcolor"), TypeChamp::Long, 0xFFFFFF},
        {QStringLiteral("fontname"), TypeChamp::Texte, QStringLiteral("Arial")},
        {QStringLiteral("fontsize"), TypeChamp::Simple, 12},
        {QStringLiteral("fontcolor"), TypeChamp::Long, 0},
        {QStringLiteral("fontbold"), TypeChamp::Booleen, false},
        {QStringLiteral("fontitalic"), TypeChamp::Booleen, false},
        {QStringLiteral("fontunderline"), TypeChamp::Booleen, false},
        {QStringLiteral("fontstrikethru"), TypeChamp::Booleen, false},
        {QStringLiteral("coulminiat"), TypeChamp::Long, 0xC0C0C0},
        {QStringLiteral("topminiat"), TypeChamp::Long, 0},
        {QStringLiteral("leftminiat"), TypeChamp::Double, 0},
        // page-settings record (numero 16 of a page)
        {QStringLiteral("orientation"), TypeChamp::Entier, 0},
        {QStringLiteral("papersize"), TypeChamp::Entier, 0},
        {QStringLiteral("largeurpage"), TypeChamp::Long, 0},
        {QStringLiteral("hauteurpage"), TypeChamp::Long, 0},
        {QStringLiteral("scaleheight"), TypeChamp::Long, 0},
        {QStringLiteral("scalewidth"), TypeChamp::Long, 0},
    };
    return champs;
}

int couleurMiniature(int numero)
{
    // Sixteen hues around the wheel; the back face (16..31) takes them a little deeper.
    const int n = ((numero % 32) + 32) % 32;
    // Worked example: for numero 18, n is 18, the hue is (18 % 16) * 360 / 16 = 45, and the
    // saturation is 130 because n is not below 16.
    const QColor c = QColor::fromHsv((n % 16) * 360 / 16, n < 16 ? 70 : 130, 235);
    // Red goes in the lowest byte and blue in the highest, giving the 0x00BBGGRR layout.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

namespace {
// Record n as the installed database holds it.
void ajouterFiche(bd::JeuEnregistrements& jeu, int n)
{
    jeu.ajouterNouveau();
    jeu.mettre(QStringLiteral("numero"), n);
    jeu.mettre(QStringLiteral("coulminiat"), couleurMiniature(n));
    // Only record 16 carries page settings. Every other field of every record keeps the default
    // from `champsTableObjets`.
    if (n == 16) {
        // The settings of an A4 portrait sheet printed to its edges.
        jeu.mettre(QStringLiteral("orientation"), 1);
        jeu.mettre(QStringLiteral("papersize"), 9);
        jeu.mettre(QStringLiteral("largeurpage"), 11906);
        jeu.mettre(QStringLiteral("hauteurpage"), 16838);
        // The scale is the sheet's size less 30 twips. For example, 16838 - 30 = 16808.
        jeu.mettre(QStringLiteral("scaleheight"), 16838 - 30);
        jeu.mettre(QStringLiteral("scalewidth"), 11906 - 30);
    }
    // Each record is stored before the next `ajouterNouveau`, so the loops add one complete record
    // at a time.
    jeu.miseAJour();
}
}  // namespace

void creerBaseTravail(const QString& chemin)
{
    if (QFileInfo::exists(chemin))
        throw Erreur(bd::err::BaseExistante, QStringLiteral("la base de données existe déjà : %1").arg(chemin));
    // Made under a temporary name beside it, then renamed: an interrupted creation leaves no
    // half-made work database behind.
    const QString provisoire = chemin + QStringLiteral(".creation");
    // Clears a temporary file left by an earlier interrupted creation, so `creer` starts from
    // nothing.
    QFile::remove(provisoire);
    try {
        bd::Base base = bd::Base::creer(provisoire);
        base.creerTable(nomTableObjets(), champsTableObjets());
        bd::JeuEnregistrements jeu = base.ouvrirJeu(nomTableObjets());
        for (int n = 0; n <= 31; ++n)
            ajouterFiche(jeu, n);
        base.fermer();
    } catch (const Erreur& e) {
        QFile::remove(provisoire);
        // The temporary name is the program's own: the person reads of the work database.
        QString d = e.description();
        QString cause = e.cause();
        d.replace(provisoire, chemin);
        cause.replace(provisoire, chemin);
        // Rethrown with the original error's code, but with texts that name the final path instead
        // of the temporary one.
        throw Erreur(e, d, cause);
    } catch (...) {
        QFile::remove(provisoire);
        throw;
    }
    // The rename is the step that makes the database appear whole. If it fails, the temporary file
    // is removed and nothing is left at either name.
    if (!QFile::rename(provisoire, chemin)) {
        QFile::remove(provisoire);
        throw Erreur(err::AccesChemin, QStringLiteral("impossible de créer %1").arg(chemin));
    }
}

bool creerBaseSiAbsente(const QString& dossier)
{
    const QString chemin = fs::joindre(dossier, nomBaseTravail());
    if (QFileInfo::exists(chemin))
        return false;
    creerBaseTravail(chemin);
    return true;
}

int completerBaseTravail(const QString& chemin)
{
    bd::Base base = bd::Base::ouvrir(chemin);
    bd::JeuEnregistrements jeu = base.ouvrirJeu(nomTableObjets());
    // A table that lacks a field is another program's, or older: it is left as it is.
    for (const bd::DefinitionChamp& c : champsTableObjets())
        if (!jeu.aChamp(c.nom))
            return 0;
    // Records are marked present by their numero. Values that are not integers or fall outside
    // 0..31 are ignored, and a duplicate numero counts once.
    QList<bool> presente(32, false);
    for (jeu.premier(); !jeu.fin(); jeu.suivant()) {
        const QVariant v = jeu.valeur(QStringLiteral("numero"));
        bool ok = false;
        const int n = v.toInt(&ok);
        if (ok && n >= 0 && n <= 31)
            presente[n] = true;
    }
    int ajoutees = 0;
    // Missing records are appended in ascending order. For example, a table holding only 0..15
    // gets 16..31, and the function returns 16.
    for (int n = 0; n <= 31; ++n) {
        if (!presente[n]) {
            ajouterFiche(jeu, n);
            ++ajoutees;
        }
    }
    base.fermer();
    return ajoutees;
}

QStringList restesBaseTravail(const QString& base)
{
    if (!fs::estFichier(base))
        return {};
    QString cause;
    try {
        // When this succeeds, nothing stays beside the file, so no lines are returned.
        bd::rendreAutonome(base);
        return {};
    } catch (const Erreur& err) {
        // A full disk is reported with one short sentence instead of the engine's description.
        cause = fs::disquePlein(err) ? QStringLiteral("Le disque est plein.") : err.description();
    }
    QStringList restes;
    for (const QString& f : bd::fichiersAcote(base))
        restes << fs::nomFinal(f);
    // Nothing beside it: the file holds every change on its own, and the next close takes it out
    // of write-ahead logging.
    if (restes.isEmpty())
        return {};
    // Returns two lines: the message, then the cause. The verb agrees in number: one leftover file
    // reads "est … resté", two read "sont … restés", with the names joined by " et ".
    return {QStringLiteral("Le dossier de travail n'a pas pu être nettoyé: %1 %2 resté%3 à côté de la base de données %4.")
                .arg(restes.join(QStringLiteral(" et ")), restes.size() > 1 ? QStringLiteral("sont") : QStringLiteral("est"),
                     restes.size() > 1 ? QStringLiteral("s") : QString(), base),
            cause};
}

QString repriseBaseTravail()
{
    return QStringLiteral("le prochain démarrage du programme reprendra la base de données telle qu'elle était et, si le "
                          "disque le permet alors, effacera ce qui est resté à côté d'elle");
}

}  // namespace kal
