#include "pagefiles/transfert.h"

#include "pagefiles/dossiersperso.h"
#include "platform/base/erreur.h"
#include "platform/base/erreursysteme.h"
#include "platform/base/fichiers.h"
#include "platform/base/panne.h"
#include "platform/base/verroudossier.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Every folder of the move is worked on through a handle opened once, never by its path again:
// what is renamed, swapped or linked in its place meanwhile is never followed, and nothing outside
// the old folder is read, changed or deleted.

namespace kal::perso {

namespace {

// A descriptor, closed with its holder.
class Poignee {
public:
    explicit Poignee(int fd = -1) : fd_(fd) {}
    ~Poignee()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Poignee(Poignee&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Poignee& operator=(Poignee&& o) noexcept
    {
        std::swap(fd_, o.fd_);
        return *this;
    }
    int fd() const { return fd_; }
    bool ouverte() const { return fd_ >= 0; }
    // Closes it now: the system's answer (a network disk may tell a failed write only there).
    int fermer() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// What a file or a folder is on the disk, whatever its name.
struct Identite {
    unsigned long long dev = 0, ino = 0;
    bool operator==(const Identite&) const = default;
};
Identite identite(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// A file of a page as it was copied, to know it again before deleting it.
struct Fiche {
    std::string nom;   // its bytes
    unsigned long long ino = 0;
    long long taille = 0, sec = 0, nsec = 0;
    static Fiche de(const std::string& nom, const struct stat& st)
    {
        return {nom, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
    bool pareil(const struct stat& st) const
    {
        return S_ISREG(st.st_mode) && st.st_ino == ino && st.st_size == taille && st.st_mtim.tv_sec == sec
               && st.st_mtim.tv_nsec == nsec;
    }
};

QString texte(const std::string& octets) { return QString::fromUtf8(octets.data(), static_cast<qsizetype>(octets.size())); }

QString cause(int e) { return causeDossier(e); }
QString cause(const Erreur& err) { return fs::disquePlein(err) ? QStringLiteral("le disque est plein") : err.cause(); }

// A name between French quotation marks, held to them by no-break spaces when the line wraps.
QString guillemets(const QString& nom) { return QStringLiteral("«\u00A0") + nomAffichable(nom) + QStringLiteral("\u00A0»"); }

// The names the handle's folder holds ("." and ".." left out), sorted by their bytes; false, with
// errno, when it cannot be read.
bool lister(int fd, std::vector<std::string>& noms)
{
    noms.clear();
    // A description of its own: the handle's reading position is left alone.
    const int d = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0)
        return false;
    DIR* dir = ::fdopendir(d);
    if (!dir) {
        const int e = errno;
        ::close(d);
        errno = e;
        return false;
    }
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
            noms.push_back(n);
        errno = 0;
    }
    const int e = errno;
    ::closedir(dir);
    errno = e;
    std::sort(noms.begin(), noms.end());
    return e == 0;
}

bool estMarqueur(const std::string& nom)
{
    const QString n = texte(nom).toLower();
    return n == marqueur(false) || n == marqueur(true);
}

const QString Changee = QStringLiteral("elle a changé pendant son transfert");

// The journal of a move (".deplacement-Ab12Cd" in persopag), written once the copy is whole and
// before it takes the page's name: what the next start needs to finish the move when the program
// stopped before the old files were deleted. Lines: its kind, the page's name, the identities of
// the copy, of the old page folder and of the old folder, then one line per file copied.
const QString SorteJournal = QStringLiteral("deplacement");

bool estJournal(const QString& nom)
{
    static const QRegularExpression motif(QStringLiteral("^\\.deplacement-[A-Za-z0-9]{6}$"));
    return motif.match(nom).hasMatch();
}

struct Journal {
    QString chemin;
    QString page;
    Identite copie, source, ancien;
    std::vector<Fiche> fiches;
};

QString ligneIdentite(const Identite& i) { return QStringLiteral("%1 %2").arg(i.dev).arg(i.ino); }

void ecrireJournal(Journal& j, const QString& persopag)
{
    static const QString chiffres = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString nom = QStringLiteral(".deplacement-");
    for (int i = 0; i < 6; ++i)
        nom += chiffres[static_cast<qsizetype>(QRandomGenerator::global()->bounded(static_cast<int>(chiffres.size())))];
    j.chemin = fs::joindre(persopag, nom);
    QStringList l = {SorteJournal, j.page, ligneIdentite(j.copie), ligneIdentite(j.source), ligneIdentite(j.ancien)};
    for (const Fiche& f : j.fiches)
        l << QStringLiteral("%1 %2 %3 %4 ").arg(f.ino).arg(f.taille).arg(f.sec).arg(f.nsec)
                 + QString::fromLatin1(QByteArray::fromStdString(f.nom).toHex());
    try {
        fs::ecrireTexte(j.chemin, l.join(fs::sautLigne()));
    } catch (const Erreur&) {
        // One whose flush failed may be in place: it goes, the move not begun.
        (void)panne::appel("supprimer", j.chemin, [&] { return ::unlink(QFile::encodeName(j.chemin).constData()); });
        throw;
    }
}

void supprimerJournal(const Journal& j)
{
    // One that stays is dropped by the next start, which finds nothing left to delete.
    (void)panne::appel("supprimer", j.chemin, [&] { return ::unlink(QFile::encodeName(j.chemin).constData()); });
}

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

// False for a file that is no journal of a move.
bool lireJournal(const QString& chemin, Journal& j)
{
    QStringList l;
    j.chemin = chemin;
    try {
        l = fs::lireLignes(chemin);
    } catch (const Erreur&) {
        return false;
    }
    if (l.size() < 5 || l[0] != SorteJournal || !refusNom(l[1]).isEmpty() || !lireIdentite(l[2], j.copie)
        || !lireIdentite(l[3], j.source) || !lireIdentite(l[4], j.ancien))
        return false;
    j.page = l[1];
    for (qsizetype i = 5; i < l.size(); ++i) {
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

// Deletes the old page's files that were copied, markers first (what a failure leaves is then no
// page), then its emptied folder, through its handle `page`; each file is first checked to be the
// one copied, and the folder to be still where it was in the old folder. Gives 0 when done, or when
// what stays is not what was copied (the user's since: left); else the errno of the refused deletion.
int supprimerAncienne(int ancien, const QString& cheminPage, const Journal& j, int page)
{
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
    if (panne::appel("supprimer dossier", cheminPage, [&] { return ::unlinkat(ancien, nom.c_str(), AT_REMOVEDIR); }) != 0
        && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)
        return errno;
    return 0;
}

enum class Issue {
    Deplacee,       // in persopag, its old folder removed
    DejaPresente,   // a page of that name is in persopag: it stays
    Refusee,        // it holds what a move would not carry whole, or it changed meanwhile: it stays
    Echec,          // the copy could not be made: it stays, whole
    NonSupprimee,   // in persopag, whole, but its old folder could not be removed: the next start does it
};

struct Transfert {
    Issue issue = Issue::Deplacee;
    QString cause;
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

// Moves one page folder, open as `page`, into persopag: its files are copied into a hidden folder
// there, which takes the page's name in one step once every file is on the disk and the page is
// seen unchanged in its place; a journal written just before tells the next start how to finish.
// Only then are the old files deleted. The page is whole in one place or the other whatever fails,
// and a stopped move is finished by the next start.
Transfert transfererPage(int ancien, const Identite& idAncien, const QString& cheminAncien, const QString& nomPage,
                         const Poignee& page, const QString& persopag, const std::function<void()>& patienter)
{
    const QString cible = fs::joindre(persopag, nomPage);
    const QString cheminPage = fs::joindre(cheminAncien, nomPage);
    const std::string nom = nomPage.toStdString();
    const auto prise = [&]() -> std::optional<Transfert> {
        const Contenu c = examiner(cible);
        if (!c.existe)
            return std::nullopt;
        return Transfert{Issue::DejaPresente, (c.dossier && (c.page || c.jaquette) ? QStringLiteral("une page de ce nom existe déjà dans ")
                                                                                   : QStringLiteral("le nom est déjà pris dans "))
                                                  + persopag};
    };
    if (const auto t = prise())
        return *t;
    Journal j;
    j.page = nomPage;
    j.ancien = idAncien;
    struct stat st {};
    if (::fstat(page.fd(), &st) != 0)
        return {Issue::Echec, cause(errno)};
    j.source = identite(st);
    // Its files, which a move carries whole: its ordinary files, hidden ones too. Anything else in
    // it (a link, which would be copied as what it points at, a folder, a device, a name no path
    // reaches) keeps the page where it is.
    std::vector<std::string> noms;
    if (!lister(page.fd(), noms))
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
    QString copie;
    const auto abandonner = [&](Transfert t) {
        if (!copie.isEmpty())
            supprimerArbre(copie);
        return t;
    };
    try {
        copie = dossierAcote(persopag, QStringLiteral(".transfert-"));
    } catch (const Erreur& err) {
        return {Issue::Echec, cause(err)};
    }
    {
        Poignee dc(::open(QFile::encodeName(copie).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
                    && lister(page.fd(), apres) && apres == noms;
    for (size_t i = 0; pareille && i < j.fiches.size(); ++i)
        pareille = ::fstatat(page.fd(), j.fiches[i].nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && j.fiches[i].pareil(st);
    if (!pareille)
        return abandonner({Issue::Refusee, Changee});
    try {
        ecrireJournal(j, persopag);
    } catch (const Erreur& err) {
        return abandonner({Issue::Echec, cause(err)});
    }
    int synchro = 0;
    try {
        synchro = nommer(copie, cible);
    } catch (const Erreur& err) {
        supprimerJournal(j);
        abandonner({});
        // Something that took the name meanwhile is not replaced.
        if (const auto t = prise())
            return *t;
        return {Issue::Echec, cause(err)};
    }
    // The copy's name not confirmed by the disk: the old files stay, and the next start, which
    // finds the copy under its name or not, deletes them or keeps them.
    if (synchro != 0)
        return {Issue::NonSupprimee, QStringLiteral("le disque n'a pas confirmé l'écriture de la copie")};
    if (const int e = supprimerAncienne(ancien, cheminPage, j, page.fd()))
        return {Issue::NonSupprimee, cause(e)};
    supprimerJournal(j);
    return {};
}

// The moves that an earlier run left between the copy's naming and the end of the deletions, from
// this old folder: each one whose copy still bears the page's name (the same folder) gets its old
// files deleted. `finies` counts those done; the names of those whose deletion is refused again go
// to `enCours`, and their lines are given. With no old folder (`ancien` -1), every journal goes:
// nothing is left to delete.
QStringList finirTransferts(int ancien, const Identite& idAncien, const QString& cheminAncien, const QString& persopag,
                            int& finies, QStringList& enCours)
{
    // The journals' own copies being written when the program stopped.
    fs::supprimerRestesEcriture(persopag, [](const QString& nom) { return estJournal(nom); });
    // Read at every start: the names alone, only a journal's name looked at further.
    const Poignee dossier(::open(QFile::encodeName(persopag).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> noms;
    if (!dossier.ouverte() || !lister(dossier.fd(), noms))
        return {};
    QStringList lignes;
    for (const std::string& n : noms) {
        struct stat st {};
        if (n.rfind(".deplacement-", 0) != 0 || !estJournal(texte(n))
            || ::fstatat(dossier.fd(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        Journal j;
        if (!lireJournal(fs::joindre(persopag, texte(n)), j)) {
            supprimerJournal(j);
            continue;
        }
        if (ancien < 0) {
            supprimerJournal(j);
            continue;
        }
        // The move of another old folder: left to it.
        if (!(j.ancien == idAncien))
            continue;
        const std::string nom = j.page.toStdString();
        const bool copieEnPlace = ::lstat(QFile::encodeName(fs::joindre(persopag, j.page)).constData(), &st) == 0
                                  && S_ISDIR(st.st_mode) && identite(st) == j.copie;
        Poignee page(copieEnPlace ? ::openat(ancien, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1);
        // The copy never took the name (the old page is whole), or the old page is gone: nothing is
        // left to do.
        if (!page.ouverte() || ::fstat(page.fd(), &st) != 0 || !(identite(st) == j.source)) {
            supprimerJournal(j);
            continue;
        }
        if (const int r = supprimerAncienne(ancien, fs::joindre(cheminAncien, j.page), j, page.fd())) {
            enCours << j.page;
            lignes << QStringLiteral("- la page ") + guillemets(j.page) + QStringLiteral(", transférée mais qui n'a pas pu y être supprimée (")
                          + cause(r) + QStringLiteral("): le prochain démarrage le fera");
            continue;
        }
        supprimerJournal(j);
        ++finies;
    }
    return lignes;
}

// "« a », « b », « c » et 4 autres"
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
    if (!dossier.ouverte()) {
        // Gone: a journal whose removal the disk refused once has nothing left to finish.
        if (errno == ENOENT) {
            int finies = 0;
            QStringList enCours;
            finirTransferts(-1, {}, ancien, persopag, finies, enCours);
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

    int deplacees = 0, refusees = 0;
    QStringList enCours;
    QStringList pages = finirTransferts(dossier.fd(), idAncien, ancien, persopag, deplacees, enCours);
    std::vector<std::string> noms;
    if (!lister(dossier.fd(), noms))
        return {};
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
        if (!lister(page.fd(), contenu)) {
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
        const Transfert t = transfererPage(dossier.fd(), idAncien, ancien, e.nom, page, persopag, patienter);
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
            e = ENOENT;   // another took its name meanwhile
        else if (panne::appel("supprimer dossier", ancien, [&] { return ::rmdir(chemin.constData()); }) != 0)
            e = errno;
        supprime = e == 0;
        fin = supprime ? QStringLiteral("Le répertoire ") + ancien + QStringLiteral(" a été supprimé.")
                       : QStringLiteral("Le répertoire ") + ancien + QStringLiteral(" n'a pas pu être supprimé (") + cause(e)
                             + QStringLiteral(").");
    }
    // Nothing moved and no page left behind that should have moved: the old folder holds only
    // what is not a page (or pages already in persopag) and is the user's; the message would say
    // the same at every start.
    if (deplacees == 0 && refusees == 0 && !supprime)
        return {};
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
    return lignes;
}

}  // namespace kal::perso
