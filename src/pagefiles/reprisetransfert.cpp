// The finishing of a move of an old page that an earlier run left between its copy's naming and
// the deletion of the old files: the move's journal, written, read and known again, and the
// deletions.
#include "pagefiles/journaux.h"
#include "pagefiles/transfertinterne.h"
#include "platform/base/panne.h"

#include <QFile>
#include <algorithm>
#include <cerrno>

#include <fcntl.h>

namespace kal::perso::deplacement {

namespace {
QString ligneIdentite(const Identite& i) { return QStringLiteral("%1 %2").arg(i.dev).arg(i.ino); }
const QString LigneDossier = QStringLiteral("dossier ");
}  // namespace

void ecrireJournal(Journal& j, int perso, const QString& persopag)
{
    QStringList l = {j.page, ligneIdentite(j.copie), ligneIdentite(j.source), ligneIdentite(j.ancien),
                     LigneDossier + QString::fromLatin1(QFile::encodeName(j.dossier).toHex())};
    for (const Fiche& f : j.fiches)
        l << QStringLiteral("%1 %2 %3 %4 ").arg(f.ino).arg(f.taille).arg(f.sec).arg(f.nsec)
                 + QString::fromLatin1(QByteArray::fromStdString(f.nom).toHex());
    j.nom = journal::ecrire(perso, persopag, journal::Sorte::Deplacement, l);
}

// One that stays is dropped by the next start, which finds nothing left to delete.
void supprimerJournal(const Journal& j, int perso, const QString& persopag) { (void)journal::supprimer(perso, persopag, j.nom); }

namespace {

bool lireIdentite(const QString& l, Identite& i)
{
    const QStringList p = l.split(QLatin1Char(' '));
    bool a = false, b = false;
    if (p.size() == 2) {
        i.dev = p[0].toULongLong(&a);
        i.ino = p[1].toULongLong(&b);
    }
    return a && b;
}

// A journal's lines (after its kind's); false when they are no journal of a move.
bool lireJournal(const QStringList& l, Journal& j)
{
    if (l.size() < 4 || !refusNom(l[0]).isEmpty() || !lireIdentite(l[1], j.copie) || !lireIdentite(l[2], j.source)
        || !lireIdentite(l[3], j.ancien))
        return false;
    j.page = l[0];
    qsizetype i = 4;
    if (i < l.size() && l[i].startsWith(LigneDossier)) {
        const QByteArray hex = l[i].mid(LigneDossier.size()).toLatin1();
        j.dossier = QFile::decodeName(QByteArray::fromHex(hex));
        if (j.dossier.isEmpty())
            return false;
        ++i;
    }
    for (; i < l.size(); ++i) {
        const QStringList p = l[i].split(QLatin1Char(' '));
        bool ok[4] = {};
        if (p.size() != 5)
            return false;
        Fiche f;
        f.ino = p[0].toULongLong(&ok[0]);
        f.taille = p[1].toLongLong(&ok[1]);
        f.sec = p[2].toLongLong(&ok[2]);
        f.nsec = p[3].toLongLong(&ok[3]);
        f.nom = QByteArray::fromHex(p[4].toLatin1()).toStdString();
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || f.nom.empty() || f.nom.find('/') != std::string::npos)
            return false;
        j.fiches.push_back(f);
    }
    return true;
}

}  // namespace

int supprimerAncienne(int ancien, const QString& cheminPage, const Journal& j, int page, QStringList& restes)
{
    restes.clear();
    const std::string nom = j.page.toStdString();
    const auto enPlace = [&] {
        struct stat st {};
        return ::fstatat(ancien, nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && identite(st) == j.source;
    };
    std::vector<Fiche> fiches = j.fiches;
    std::stable_partition(fiches.begin(), fiches.end(), [](const Fiche& f) { return estMarqueur(f.nom); });
    for (const Fiche& f : fiches) {
        if (!enPlace())
            return 0;
        struct stat st {};
        if (::fstatat(page, f.nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return errno;
        }
        if (!f.pareil(st))
            continue;
        if (panne::appel("supprimer", fs::joindre(cheminPage, texte(f.nom)), [&] { return ::unlinkat(page, f.nom.c_str(), 0); }) != 0
            && errno != ENOENT)
            return errno;
    }
    if (!enPlace())
        return 0;
    if (panne::appel("supprimer dossier", cheminPage, [&] { return ::unlinkat(ancien, nom.c_str(), AT_REMOVEDIR); }) == 0 || errno == ENOENT)
        return 0;
    if (errno != ENOTEMPTY && errno != EEXIST)
        return errno;
    // Written into it during the move: what stays there is the user's, and named.
    std::vector<std::string> noms;
    if (lister(page, cheminPage, noms))
        for (const std::string& n : noms)
            restes << fs::entreeDeNom(n).nom;
    return 0;
}

QString quelquesNoms(const QStringList& noms)
{
    constexpr int Montres = 3;
    QStringList l;
    for (int i = 0; i < std::min<int>(Montres, static_cast<int>(noms.size())); ++i)
        l << guillemets(noms[i]);
    QString t = l.join(QStringLiteral(", "));
    if (noms.size() > Montres)
        t += QStringLiteral(" et %1 autres").arg(noms.size() - Montres);
    return t;
}

QString ligneRestes(const QString& page, const QStringList& restes)
{
    return QStringLiteral("- le dossier ") + guillemets(page)
           + QStringLiteral(", dont la page a été transférée, et où est resté ce qui y a été mis pendant le transfert: ") + quelquesNoms(restes);
}

namespace {

// The file's bytes, through the folder's handle; false when it cannot be read whole.
bool contenu(int dossier, const std::string& nom, QByteArray& octets)
{
    const Poignee f(::openat(dossier, nom.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!f.ouverte() || ::fstat(f.fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    octets.resize(static_cast<qsizetype>(st.st_size));
    qsizetype lus = 0;
    while (lus < octets.size()) {
        const ssize_t k = ::read(f.fd(), octets.data() + lus, static_cast<size_t>(octets.size() - lus));
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        lus += k;
    }
    return true;
}

// A disk mounted again (a network or FUSE disk, after a reboot) numbers its files anew, on another
// device number or on the same one: a move recorded before is known again by what a mount keeps.
// The copy under the page's name holds exactly the files copied, each of its recorded size (else
// it is not the copy: the copy never took the name); each old file still in the page folder has
// its recorded size and time and the very bytes of its copy. Then nothing of the page is lost by
// deleting those old files, whatever folder they are in. Once known again, the journal's
// identities are those found, for the deletions' own checks.
enum class Reconnu { PasLaCopie, Differente, Oui };
Reconnu reconnaitre(Journal& j, int page, int copie, const QString& cheminCopie, const QString& cheminPage)
{
    std::vector<std::string> dansCopie, dansPage;
    if (!lister(copie, cheminCopie, dansCopie) || !lister(page, cheminPage, dansPage))
        return Reconnu::Differente;
    std::vector<std::string> copies;
    for (const Fiche& f : j.fiches)
        copies.push_back(f.nom);
    std::sort(copies.begin(), copies.end());
    if (copies != dansCopie)
        return Reconnu::PasLaCopie;
    for (const Fiche& f : j.fiches) {
        struct stat c {};
        if (::fstatat(copie, f.nom.c_str(), &c, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(c.st_mode) || c.st_size != f.taille)
            return Reconnu::PasLaCopie;
    }
    for (Fiche& f : j.fiches) {
        struct stat a {};
        if (::fstatat(page, f.nom.c_str(), &a, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;   // deleted before the stop
            return Reconnu::Differente;
        }
        f.ino = a.st_ino;
        QByteArray o, n;
        if (!f.pareil(a) || !contenu(page, f.nom, o) || !contenu(copie, f.nom, n) || o != n)
            return Reconnu::Differente;
    }
    return Reconnu::Oui;
}

}  // namespace

QStringList finirTransferts(int ancien, const Identite& idAncien, const QString& cheminAncien, const Perso& perso, int& finies,
                            QStringList& enCours, QStringList& avis)
{
    // Read at every start: the names alone, only a journal's name looked at further.
    QStringList journaux;
    if (perso.fd < 0)
        return {};
    if (!journal::lister(perso.fd, perso.chemin, journal::Sorte::Deplacement, journaux)) {
        avis << journal::lignesListeIllisible(perso.chemin, errno != 0 ? errno : EIO);
        return {};
    }
    QStringList lignes;
    for (const QString& n : journaux) {
        const journal::Lecture l = journal::lire(perso.fd, perso.chemin, n, journal::Sorte::Deplacement);
        if (l.etat == journal::Lecture::Etat::Absent)
            continue;
        if (l.etat == journal::Lecture::Etat::Illisible) {
            avis << journal::lignesIllisible(fs::joindre(perso.chemin, n), l.erreur);
            continue;
        }
        Journal j;
        j.nom = n;
        if (l.etat == journal::Lecture::Etat::Autre || !lireJournal(l.lignes, j)) {
            supprimerJournal(j, perso.fd, perso.chemin);
            continue;
        }
        // The move of another home's old folder: left to it.
        if (!j.dossier.isEmpty() && j.dossier != cheminAncien)
            continue;
        if (ancien < 0) {
            supprimerJournal(j, perso.fd, perso.chemin);
            continue;
        }
        // A journal of earlier versions names the old folder by its numbers alone; a later one by
        // its path, which a disk mounted again keeps when it numbers its folders anew.
        if (!(j.ancien == idAncien) && j.dossier.isEmpty())
            continue;
        const std::string nom = j.page.toStdString();
        const QString cheminCopie = fs::joindre(perso.chemin, j.page), cheminPage = fs::joindre(cheminAncien, j.page);
        struct stat st {};
        Poignee copie(::openat(perso.fd, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        const bool copieVue = copie.ouverte() && ::fstat(copie.fd(), &st) == 0;
        const Identite idCopie = copieVue ? identite(st) : Identite{};
        Poignee page(::openat(ancien, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        const bool pageVue = page.ouverte() && ::fstat(page.fd(), &st) == 0;
        const Identite idPage = pageVue ? identite(st) : Identite{};
        // No copy under the name, or the old page gone: nothing is left to do.
        if (!copieVue || !pageVue) {
            supprimerJournal(j, perso.fd, perso.chemin);
            continue;
        }
        // Other numbers than those recorded: the disk mounted again, or the copy never took the
        // name (the old page is whole). Only the files themselves tell.
        if (!(idCopie == j.copie) || !(idPage == j.source) || !(j.ancien == idAncien)) {
            const Reconnu r = reconnaitre(j, page.fd(), copie.fd(), cheminCopie, cheminPage);
            if (r == Reconnu::PasLaCopie) {
                supprimerJournal(j, perso.fd, perso.chemin);
                continue;
            }
            if (r == Reconnu::Differente) {
                // Not known again for sure: both stay as they are, and the box says where.
                enCours << j.page;
                lignes << QStringLiteral("- la page ") + guillemets(j.page)
                              + QStringLiteral(", dont le transfert n'a pas pu être terminé: le disque a été monté de nouveau, et "
                                               "elle ne correspond plus tout à fait à sa copie ")
                              + cheminCopie + QStringLiteral("; les deux sont conservées");
                continue;
            }
            j.source = idPage;
        }
        QStringList restes;
        if (const int r = supprimerAncienne(ancien, cheminPage, j, page.fd(), restes)) {
            enCours << j.page;
            lignes << QStringLiteral("- la page ") + guillemets(j.page) + QStringLiteral(", transférée mais qui n'a pas pu y être supprimée (")
                          + cause(r) + QStringLiteral("): le prochain démarrage le fera");
            continue;
        }
        supprimerJournal(j, perso.fd, perso.chemin);
        if (!restes.isEmpty()) {
            enCours << j.page;
            lignes << ligneRestes(j.page, restes);
        }
        ++finies;
    }
    return lignes;
}

}  // namespace kal::perso::deplacement
