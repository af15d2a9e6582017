#include "pagefiles/transfert.h"

#include "pagefiles/journaux.h"
#include "pagefiles/transfertinterne.h"
#include "platform/base/erreur.h"
#include "platform/base/erreursysteme.h"
#include "platform/base/fichiers.h"
#include "platform/base/panne.h"
#include "platform/base/verroudossier.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Every folder of the move is worked on through a handle opened once, never by its path again:
// what is renamed, swapped or linked in its place meanwhile is never followed, and nothing outside
// the old folder is read, changed or deleted.

namespace kal::perso {

using namespace deplacement;

namespace {

// A new name in persopag, of the shape the start's removal of hidden folders knows.
QString nomAuHasard(const QString& prefixe)
{
    static const QString chiffres = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString nom = prefixe;
    for (int i = 0; i < 6; ++i)
        nom += chiffres[static_cast<qsizetype>(QRandomGenerator::global()->bounded(static_cast<int>(chiffres.size())))];
    return nom;
}

const QString Changee = QStringLiteral("elle a changé pendant son transfert");


enum class Issue {
    Deplacee,       // in persopag, its old folder removed
    DejaPresente,   // a page of that name is in persopag: it stays
    Refusee,        // it holds what a move would not carry whole, or it changed meanwhile: it stays
    Echec,          // the copy could not be made: it stays, whole
    NonSupprimee,   // in persopag, whole, but its old folder could not be removed: the next start does it
    Restes,         // in persopag, whole; its old folder keeps what was written into it meanwhile
};

struct Transfert {
    Transfert(Issue i = Issue::Deplacee, QString c = {}, QStringList r = {}) : issue(i), cause(std::move(c)), restes(std::move(r)) {}
    Issue issue;
    QString cause;
    QStringList restes;   // Restes: what the old folder keeps
};

// The copies written since the last flush, with their paths.
using Lot = std::vector<std::pair<Poignee, QString>>;

// Flushes them to the disk, in one batch: the first flush commits the disk's journal for them all,
// and the others find little left to do (a flush right after each file costs a commit of that
// journal for each). Gives 0, or the errno of a flush or a close that failed.
int synchroniser(Lot& lot)
{
    for (auto& [fd, chemin] : lot) {
        if (panne::appel("synchroniser", chemin, [&] { return ::fsync(fd.fd()); }) != 0)
            return errno;
        if (fd.fermer() != 0)
            return errno;
    }
    lot.clear();
    return 0;
}

// One file of the page copied into the hidden folder `copie`, through the two handles, and added
// to `lot` to be flushed. Gives 0, -1 when it is not the ordinary file it was (a link, a pipe, a
// device put in its place, or written meanwhile), or the errno of the step refused.
int copierFichier(int page, int copie, const QString& cheminCopie, const std::string& nom, std::vector<char>& tampon, Fiche& fiche,
                  Lot& lot)
{
    // Never follows a link, never waits on a pipe.
    Poignee src(::openat(page, nom.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!src.ouverte())
        return errno == ELOOP || errno == ENXIO || errno == ENOENT ? -1 : errno;
    struct stat st {};
    if (::fstat(src.fd(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return -1;
    const QString cible = fs::joindre(cheminCopie, texte(nom));
    Poignee dst(panne::appel("creer fichier", cible, [&] {
        return ::openat(copie, nom.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }));
    if (!dst.ouverte())
        return errno;
    for (;;) {
        const ssize_t lu = ::read(src.fd(), tampon.data(), tampon.size());
        if (lu < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (lu == 0)
            break;
        for (ssize_t fait = 0; fait < lu;) {
            const ssize_t n = panne::appel("ecrire", cible, [&] { return ::write(dst.fd(), tampon.data() + fait, static_cast<size_t>(lu - fait)); });
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            fait += n;
        }
    }
    lot.emplace_back(std::move(dst), cible);
    // Written while it was read: the page is changing.
    struct stat apres {};
    if (::fstat(src.fd(), &apres) != 0 || !Fiche::de(nom, st).pareil(apres))
        return -1;
    fiche = Fiche::de(nom, st);
    return 0;
}

// Whether the name is taken in persopag, and by what, in the words of the box. A page of that name
// whose replace is pending takes it back later: the old page stays, and counts as one that could not
// move (the box is shown).
std::optional<Transfert> nomPris(const Perso& perso, const QString& nomPage)
{
    if (perso.enAttente.contains(nomPage))
        return Transfert{Issue::Refusee, QStringLiteral("une page de ce nom, gardée dans un dossier caché de ") + perso.chemin
                                             + QStringLiteral(", attend d'y reprendre son nom")};
    const std::string nom = nomPage.toStdString();
    struct stat st {};
    if (::fstatat(perso.fd, nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    bool page = false;
    if (S_ISDIR(st.st_mode)) {
        const Poignee d(::openat(perso.fd, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        std::vector<std::string> noms;
        if (d.ouverte() && lister(d.fd(), fs::joindre(perso.chemin, nomPage), noms))
            page = std::any_of(noms.begin(), noms.end(), [&](const std::string& f) {
                struct stat s {};
                return estMarqueur(f) && ::fstatat(d.fd(), f.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(s.st_mode);
            });
    }
    return Transfert{Issue::DejaPresente,
                     (page ? QStringLiteral("une page de ce nom existe déjà dans ") : QStringLiteral("le nom est déjà pris dans ")) + perso.chemin};
}

// `source` of persopag takes the name `cible`, in one step, never over anything that bears it; the
// folder then flushed. Gives 0 with `synchro` the errno of the flush (0 when it succeeded), else the
// errno of the refused rename.
int nommer(const Perso& perso, const QString& source, const QString& cible, int& synchro)
{
    const QByteArray s = QFile::encodeName(source), c = QFile::encodeName(cible);
    const QString chemin = fs::joindre(perso.chemin, cible);
    int r = panne::appel("renommer", chemin, [&] {
        if (panne::echangeRefuse()) {
            errno = EINVAL;
            return -1;
        }
        return ::renameat2(perso.fd, s.constData(), perso.fd, c.constData(), RENAME_NOREPLACE);
    });
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A disk that cannot refuse to replace: the name looked at first.
        struct stat st {};
        if (::fstatat(perso.fd, c.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return EEXIST;
        r = panne::appel("renommer", chemin, [&] { return ::renameat(perso.fd, s.constData(), perso.fd, c.constData()); });
    }
    if (r != 0)
        return errno;
    synchro = 0;
    if (panne::appel("synchroniser dossier", perso.chemin, [&] { return ::fsync(perso.fd); }) != 0 && errno != EINVAL && errno != EROFS)
        synchro = errno;
    return 0;
}

// A new hidden folder of persopag for a page's copy, with persopag's permissions; its name, or
// empty with errno.
QString dossierCopie(const Perso& perso)
{
    struct stat p {};
    if (::fstat(perso.fd, &p) != 0)
        return {};
    for (;;) {
        const QString nom = nomAuHasard(QStringLiteral(".transfert-"));
        const QByteArray n = QFile::encodeName(nom);
        if (panne::appel("creer dossier", fs::joindre(perso.chemin, nom), [&] { return ::mkdirat(perso.fd, n.constData(), 0700); }) != 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        ::fchmodat(perso.fd, n.constData(), p.st_mode & 07777, 0);
        return nom;
    }
}

// Moves one page folder, open as `page`, into persopag: its files are copied into a hidden folder
// there, which takes the page's name in one step once every file is on the disk and the page is
// seen unchanged in its place; a journal written just before tells the next start how to finish.
// Only then are the old files deleted. The page is whole in one place or the other whatever fails,
// and a stopped move is finished by the next start.
Transfert transfererPage(int ancien, const Identite& idAncien, const QString& cheminAncien, const QString& nomPage,
                         const Poignee& page, const Perso& perso, const std::function<void()>& patienter)
{
    const QString cheminPage = fs::joindre(cheminAncien, nomPage);
    const std::string nom = nomPage.toStdString();
    if (perso.fd < 0)
        return {Issue::Echec, cause(perso.erreur)};
    if (const auto pris = nomPris(perso, nomPage))
        return *pris;
    Journal j;
    j.page = nomPage;
    j.ancien = idAncien;
    j.dossier = cheminAncien;
    struct stat st {};
    if (::fstat(page.fd(), &st) != 0)
        return {Issue::Echec, cause(errno)};
    j.source = identite(st);
    // Its files, which a move carries whole: its ordinary files, hidden ones too. Anything else in
    // it (a link, which would be copied as what it points at, a folder, a device, a name no path
    // reaches) keeps the page where it is.
    std::vector<std::string> noms;
    if (!lister(page.fd(), cheminPage, noms))
        return {Issue::Echec, cause(errno)};
    for (const std::string& n : noms) {
        const fs::Entree e = fs::entreeDeNom(n);
        struct stat s {};
        if (::fstatat(page.fd(), n.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0)
            return {Issue::Refusee, Changee};
        if (e.illisible)
            return {Issue::Refusee, QStringLiteral("le nom d'un de ses fichiers est illisible: ") + guillemets(e.nom)};
        if (S_ISLNK(s.st_mode))
            return {Issue::Refusee, QStringLiteral("elle contient un lien: ") + guillemets(e.nom)};
        if (S_ISDIR(s.st_mode))
            return {Issue::Refusee, QStringLiteral("elle contient un dossier: ") + guillemets(e.nom)};
        if (!S_ISREG(s.st_mode))
            return {Issue::Refusee, QStringLiteral("elle contient ") + guillemets(e.nom) + QStringLiteral(", qui n'est pas un fichier ordinaire")};
    }
    const QString nomCopie = dossierCopie(perso);
    if (nomCopie.isEmpty())
        return {Issue::Echec, cause(errno)};
    const QString copie = fs::joindre(perso.chemin, nomCopie);
    const auto abandonner = [&](Transfert t) {
        supprimerArbre(perso.fd, copie);
        return t;
    };
    {
        Poignee dc(::openat(perso.fd, QFile::encodeName(nomCopie).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dc.ouverte() || ::fstat(dc.fd(), &st) != 0)
            return abandonner({Issue::Echec, cause(errno)});
        j.copie = identite(st);
        std::vector<char> tampon(256 * 1024);
        Lot lot;
        for (size_t i = 0; i < noms.size(); ++i) {
            patienter();
            Fiche f;
            int r = copierFichier(page.fd(), dc.fd(), copie, noms[i], tampon, f, lot);
            if (r == 0 && (lot.size() == 128 || i + 1 == noms.size()))
                r = synchroniser(lot);
            if (r < 0)
                return abandonner({Issue::Refusee, Changee});
            if (r > 0)
                return abandonner({Issue::Echec, cause(r)});
            j.fiches.push_back(f);
        }
        if (panne::appel("synchroniser dossier", copie, [&] { return ::fsync(dc.fd()); }) != 0 && errno != EINVAL)
            return abandonner({Issue::Echec, cause(errno)});
    }
    // Still in its place, and as it was copied: nothing added, removed or changed meanwhile.
    std::vector<std::string> apres;
    bool pareille = ::fstatat(ancien, nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && identite(st) == j.source
                    && lister(page.fd(), cheminPage, apres) && apres == noms;
    for (size_t i = 0; pareille && i < j.fiches.size(); ++i)
        pareille = ::fstatat(page.fd(), j.fiches[i].nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && j.fiches[i].pareil(st);
    if (!pareille)
        return abandonner({Issue::Refusee, Changee});
    try {
        ecrireJournal(j, perso.fd, perso.chemin);
    } catch (const Erreur& err) {
        return abandonner({Issue::Echec, cause(err)});
    }
    int synchro = 0;
    if (const int e = nommer(perso, nomCopie, nomPage, synchro)) {
        supprimerJournal(j, perso.fd, perso.chemin);
        abandonner({});
        // Something that took the name meanwhile is not replaced.
        if (const auto pris = nomPris(perso, nomPage))
            return *pris;
        return {Issue::Echec, cause(e)};
    }
    // The copy's name not confirmed by the disk: the old files stay, and the next start, which
    // finds the copy under its name or not, deletes them or keeps them.
    if (synchro != 0)
        return {Issue::NonSupprimee, QStringLiteral("le disque n'a pas confirmé l'écriture de la copie")};
    QStringList restes;
    if (const int e = supprimerAncienne(ancien, cheminPage, j, page.fd(), restes))
        return {Issue::NonSupprimee, cause(e)};
    supprimerJournal(j, perso.fd, perso.chemin);
    if (!restes.isEmpty())
        return {Issue::Restes, {}, restes};
    return {};
}

// The box names this many pages that stay at most, and counts the others: it fits the screen.
constexpr int PagesNommees = 5;

}  // namespace

QStringList transfererPages(const QString& ancien, const QString& persopag, const std::function<void()>& attente)
{
    const std::function<void()> patienter = attente ? attente : [] {};
    // Only a real folder: one that is a link to another folder is the user's, left alone, as its
    // content lies outside the old location. None is the usual case; one that cannot be read is
    // taken as none.
    Poignee dossier(::open(QFile::encodeName(ancien).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const int erreurAncien = dossier.ouverte() ? 0 : errno;
    // persopag reached through one handle from here on, whatever takes its name meanwhile.
    const Poignee dossierPerso(::open(QFile::encodeName(persopag).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    Perso perso;
    perso.fd = dossierPerso.fd();
    perso.erreur = dossierPerso.ouverte() ? 0 : errno;
    perso.chemin = persopag;
    if (!dossier.ouverte()) {
        // Gone: a journal whose removal the disk refused once has nothing left to finish.
        if (erreurAncien == ENOENT) {
            int finies = 0;
            QStringList enCours, avis;
            finirTransferts(-1, {}, ancien, perso, finies, enCours, avis);
            return avis;
        }
        return {};
    }
    // One move at a time from it: another copy of the program moving from it (on another work
    // folder) is left to do it. The system drops the lock with the handle. (The work folder's lock
    // is on a file of its own: when ~/kalmorin is the work folder, the two do not meet.)
    if (verrouiller(dossier.fd()) == VerrouDossier::Etat::Occupe)
        return {};
    struct stat st {};
    if (::fstat(dossier.fd(), &st) != 0)
        return {};
    const Identite idAncien = identite(st);
    // A replace left pending keeps its name: no old page takes it. While a journal of persopag
    // cannot be read, which names it keeps is unknown: nothing moves (the start said so).
    int illisible = 0;
    perso.enAttente = enAttente(persopag, &illisible);
    if (illisible != 0)
        return {};

    int deplacees = 0, refusees = 0;
    QStringList enCours, avis;
    QStringList pages = finirTransferts(dossier.fd(), idAncien, ancien, perso, deplacees, enCours, avis);
    // A move left unfinished is said at each start, as a page that stays.
    refusees += static_cast<int>(enCours.size());
    std::vector<std::string> noms;
    if (!lister(dossier.fd(), ancien, noms))
        return avis;
    // Only the page folders move (a real folder holding a page's or a jacket's marker); the rest is
    // the user's and stays where it is: other folders, links (never followed: what they point at
    // lies outside), files.
    QStringList dossiers, illisibles, liens, fichiers;
    QString causeIllisible;
    for (const std::string& n : noms) {
        const fs::Entree e = fs::entreeDeNom(n);
        if (enCours.contains(e.nom))
            continue;
        Poignee page(::openat(dossier.fd(), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!page.ouverte()) {
            const int err = errno;
            struct stat s {};
            if (::fstatat(dossier.fd(), n.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0)
                continue;   // gone meanwhile
            if (S_ISLNK(s.st_mode))
                liens << e.nom;
            else if (!S_ISDIR(s.st_mode))
                fichiers << e.nom;
            else {
                illisibles << e.nom;
                causeIllisible = cause(err);
            }
            continue;
        }
        if (e.illisible || !refusNom(e.nom).isEmpty()) {
            dossiers << e.nom;
            continue;
        }
        std::vector<std::string> contenu;
        if (!lister(page.fd(), fs::joindre(ancien, e.nom), contenu)) {
            illisibles << e.nom;
            causeIllisible = cause(errno);
            continue;
        }
        const bool marque = std::any_of(contenu.begin(), contenu.end(), [&](const std::string& f) {
            struct stat s {};
            return estMarqueur(f) && ::fstatat(page.fd(), f.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(s.st_mode);
        });
        if (!marque) {
            dossiers << e.nom;
            continue;
        }
        patienter();
        const Transfert t = transfererPage(dossier.fd(), idAncien, ancien, e.nom, page, perso, patienter);
        const QString ligne = QStringLiteral("- la page ") + guillemets(e.nom);
        switch (t.issue) {
        case Issue::Deplacee:
            ++deplacees;
            break;
        case Issue::DejaPresente:
            pages << ligne + QStringLiteral(" (") + t.cause + QStringLiteral(")");
            break;
        case Issue::Refusee:
            ++refusees;
            pages << ligne + QStringLiteral(", qui n'a pas été transférée (") + t.cause + QStringLiteral(")");
            break;
        case Issue::Echec:
            ++refusees;
            pages << ligne + QStringLiteral(", qui n'a pas pu être transférée (") + t.cause + QStringLiteral(")");
            break;
        case Issue::Restes:
            ++deplacees;
            pages << ligneRestes(e.nom, t.restes);
            break;
        case Issue::NonSupprimee:
            ++deplacees;
            pages << ligne + QStringLiteral(", transférée mais qui n'a pas pu y être supprimée (") + t.cause
                         + QStringLiteral("): le prochain démarrage le fera");
            break;
        }
    }
    QStringList restes = pages.mid(0, PagesNommees);
    if (pages.size() > PagesNommees)
        restes << QStringLiteral("- %1 autres pages, qui y restent aussi").arg(pages.size() - PagesNommees);
    if (!illisibles.isEmpty()) {
        // A folder that cannot be read may be a page: it is said at each start, as a page that stays.
        refusees += static_cast<int>(illisibles.size());
        restes << (illisibles.size() == 1 ? QStringLiteral("- un dossier qui n'a pas pu être lu (%1): ").arg(causeIllisible)
                                          : QStringLiteral("- des dossiers qui n'ont pas pu être lus: "))
                      + quelquesNoms(illisibles);
    }
    if (!dossiers.isEmpty())
        restes << (dossiers.size() == 1 ? QStringLiteral("- un dossier qui n'est pas une page perso: ")
                                        : QStringLiteral("- des dossiers qui ne sont pas des pages perso: "))
                      + quelquesNoms(dossiers);
    if (!liens.isEmpty())
        restes << (liens.size() == 1 ? QStringLiteral("- un lien: ") : QStringLiteral("- des liens: ")) + quelquesNoms(liens);
    if (!fichiers.isEmpty())
        restes << (fichiers.size() == 1 ? QStringLiteral("- un fichier: ") : QStringLiteral("- des fichiers: ")) + quelquesNoms(fichiers);

    // Emptied, the old folder goes (only when empty, and only itself: nothing it held is removed
    // with it, nor whatever took its name meanwhile).
    QString fin;
    bool supprime = false;
    if (restes.isEmpty()) {
        const QByteArray chemin = QFile::encodeName(ancien);
        struct stat s {};
        int e = 0;
        if (::lstat(chemin.constData(), &s) != 0)
            e = errno;
        else if (!(identite(s) == idAncien))
            e = EXDEV;   // another folder, or a link, took its name meanwhile
        else if (panne::appel("supprimer dossier", ancien, [&] { return ::rmdir(chemin.constData()); }) != 0)
            e = errno;
        supprime = e == 0;
        if (e == ENOTEMPTY || e == EEXIST) {
            // Something was put into it during the move: it stays, and is named.
            QStringList mis;
            std::vector<std::string> apres;
            if (lister(dossier.fd(), ancien, apres))
                for (const std::string& n : apres)
                    mis << fs::entreeDeNom(n).nom;
            restes << QStringLiteral("- ce qui y a été mis pendant le transfert: ") + quelquesNoms(mis);
        } else if (e == EXDEV) {
            fin = QStringLiteral("Le répertoire ") + ancien
                  + QStringLiteral(" n'a pas été supprimé: un autre dossier, ou un lien, a pris sa place pendant le transfert.");
        } else if (e == ENOENT) {
            fin = QStringLiteral("Le répertoire ") + ancien + QStringLiteral(" a été retiré pendant le transfert.");
        } else {
            fin = supprime ? QStringLiteral("Le répertoire ") + ancien + QStringLiteral(" a été supprimé.")
                           : QStringLiteral("Le répertoire ") + ancien + QStringLiteral(" n'a pas pu être supprimé (") + cause(e)
                                 + QStringLiteral(").");
        }
    }
    // Nothing moved and no page left behind that should have moved: the old folder holds only
    // what is not a page (or pages already in persopag) and is the user's; the message would say
    // the same at every start.
    if (deplacees == 0 && refusees == 0 && !supprime)
        return avis;
    QStringList lignes = {QStringLiteral("Les pages perso stockées dans ") + ancien,
                          (deplacees > 0 || supprime ? QStringLiteral("ont été transférées dans ")
                                                     : QStringLiteral("n'ont pas pu être transférées dans "))
                              + persopag + QLatin1Char('.')};
    if (!restes.isEmpty()) {
        lignes << QStringLiteral("Le répertoire ") + ancien + QStringLiteral(" est conservé;") << QStringLiteral("il contient encore:");
        for (int i = 0; i < restes.size(); ++i)
            lignes << restes[i] + (i + 1 < restes.size() ? QLatin1Char(';') : QLatin1Char('.'));
    } else {
        lignes << fin;
    }
    // A journal that could not be read is said first, in its own words.
    return avis + lignes;
}

}  // namespace kal::perso
