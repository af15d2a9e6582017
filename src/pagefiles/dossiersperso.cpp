#include "pagefiles/dossiersperso.h"

#include "pagefiles/journaux.h"

#include "platform/base/erreur.h"
#include "platform/base/erreursysteme.h"
#include "platform/base/fichiers.h"
#include "platform/base/panne.h"
#include "platform/base/poignee.h"
#include "platform/database/basedonnees.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

namespace kal::perso {

namespace {

// The longest name a folder may bear on the disks of the system, in bytes.
constexpr int OctetsNomMax = 255;

[[noreturn]] void echec(const QString& c, int e)
{
    throw Erreur(err::AccesChemin, c + QStringLiteral(" : ") + causeDossier(e), {}, e);
}

// The folder's new names last: flushed to the disk. Gives the errno of a flush that failed, 0 when
// it succeeded or the disk makes no such flush.
int synchroniserDossier(const QString& dossier)
{
    const int fd = ::open(dossier.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int e = 0;
    if (panne::appel("synchroniser dossier", dossier, [&] { return ::fsync(fd); }) != 0 && errno != EINVAL && errno != EROFS)
        e = errno;
    ::close(fd);
    return e;
}

QString parent(const QString& c) { return QFileInfo(c).absolutePath(); }

// A folder's handle, closed with its holder.
struct Dossier : Poignee {
    explicit Dossier(const QString& c, int drapeaux = 0)
        : Poignee(::open(QFile::encodeName(c).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | drapeaux))
    {
    }
};

// mkdtemp's six letters or digits after the prefixes the page files use.
bool estDossierAcote(const QString& nom)
{
    static const QRegularExpression motif(
        QStringLiteral("^\\.(sauvegarde|suppression|ancien|conversion|transfert)-[A-Za-z0-9]{6}$"));
    return motif.match(nom).hasMatch();
}

// The journal of a replace: the names, in persopag, of the target and of the hidden folders the
// step moves it through, one a line. Written and flushed to the disk before the step's first rename.
QString ecrireJournal(const QString& dossier, const QString& cible, const QStringList& noms)
{
    const Dossier d(dossier);
    try {
        if (d.fd() < 0)
            throw Erreur(err::AccesChemin, dossier + QStringLiteral(" : ") + causeDossier(errno), causeDossier(errno), errno);
        return fs::joindre(dossier, journal::ecrire(d.fd(), dossier, journal::Sorte::Echange, noms));
    } catch (const Erreur& err) {
        // Its own name means nothing to the user: the step on the page is what failed.
        throw Erreur(err, cible + QStringLiteral(" : ") + err.cause(), err.cause());
    }
}

bool supprimerJournal(const QString& chemin)
{
    // One that stays is removed by the next start, which finds the step done.
    const Dossier d(parent(chemin));
    return d.fd() >= 0 && journal::supprimer(d.fd(), parent(chemin), fs::nomFinal(chemin));
}

// A replace's journal read: its names (target first) when it is one.
journal::Lecture lireJournal(int dossier, const QString& perso, const QString& nom)
{
    journal::Lecture j = journal::lire(dossier, perso, nom, journal::Sorte::Echange);
    if (j.etat != journal::Lecture::Etat::Journal)
        return j;
    const QStringList& l = j.lignes;
    bool bon = l.size() >= 3 && refusNom(l.first()).isEmpty();
    for (qsizetype i = 1; bon && i < l.size(); ++i)
        bon = estDossierAcote(l[i]);
    if (!bon) {
        j.etat = journal::Lecture::Etat::Autre;
        j.lignes.clear();
    }
    return j;
}

// renameat2 with its flags (an exchange, no replacing); EINVAL where the disk cannot, or where
// the failure seam plays such a disk.
int renommer2(const QByteArray& source, const QByteArray& cible, unsigned drapeau)
{
    if (panne::echangeRefuse()) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, cible.constData(), drapeau);
}

// `source` takes the name `cible`, never over something that took it meanwhile.
bool renommerSansRemplacer(const QString& source, const QString& cible)
{
    const QByteArray s = QFile::encodeName(source), c = QFile::encodeName(cible);
    const int r = panne::appel("renommer", cible, [&] { return renommer2(s, c, RENAME_NOREPLACE); });
    if (r == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (examiner(cible).existe) {
        errno = EEXIST;
        return false;
    }
    return panne::appel("renommer", cible, [&] { return ::rename(s.constData(), c.constData()); }) == 0;
}

}  // namespace

QString causeDossier(int e)
{
    if (fs::disquePlein(e))
        return QStringLiteral("le disque est plein");
    switch (e) {
    case EACCES:
    case EPERM: return QStringLiteral("accès refusé");
    case EROFS: return QStringLiteral("le disque est en lecture seule");
    case ENOENT: return QStringLiteral("le dossier n'existe pas");
    case EEXIST:
    case ENOTEMPTY: return QStringLiteral("un dossier de ce nom vient d'apparaître");
    case ENAMETOOLONG: return QStringLiteral("le nom est trop long");
    case EBUSY: return QStringLiteral("c'est un point de montage, ou un autre programme l'utilise");
    case EIO: return QStringLiteral("erreur de lecture ou d'écriture du disque");
    default: return texteErreurSysteme(e);
    }
}

QString dossierPerso(const QString& dossierTravail) { return fs::joindre(dossierTravail, QStringLiteral("persopag")); }

QString marqueur(bool jaquette) { return jaquette ? QStringLiteral("jaquet.txt") : QStringLiteral("page.txt"); }

QString refusNom(const QString& nom)
{
    if (nom.isEmpty())
        return QStringLiteral("le nom est vide");
    if (nom == QLatin1String(".") || nom == QLatin1String(".."))
        return QStringLiteral("« . » et « .. » désignent des dossiers du système");
    if (nom.contains(QLatin1Char('/')) || nom.contains(QLatin1Char('\\')))
        return QStringLiteral("un nom de page ne contient ni « / » ni « \\ »");
    if (std::any_of(nom.begin(), nom.end(), [](QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7F; }))
        return QStringLiteral("un nom de page ne contient pas de caractère de contrôle");
    if (QString::fromUtf8(nom.toUtf8()) != nom)
        return QStringLiteral("le nom contient un caractère qu'aucun disque n'écrit");
    if (nom.startsWith(QLatin1Char('.')))
        return QStringLiteral("un nom de page ne commence pas par un point");
    if (nom.toUtf8().size() > OctetsNomMax)
        return QStringLiteral("le nom est trop long (%1 octets au plus)").arg(OctetsNomMax);
    return {};
}

QString nomAffichable(const QString& nom)
{
    QString s;
    for (QChar ch : nom)
        s += ch.unicode() < 0x20 || ch.unicode() == 0x7F ? QChar(QLatin1Char('?')) : ch;
    if (s.size() > 60)
        s = s.left(60) + QStringLiteral("…");
    return s;
}

Contenu examiner(const QString& c)
{
    Contenu r;
    struct stat st {};
    if (::lstat(QFile::encodeName(c).constData(), &st) != 0)
        return r;
    r.existe = true;
    if (!S_ISDIR(st.st_mode))
        return r;
    r.dossier = true;
    const Dossier d(c, O_NOFOLLOW);
    std::vector<std::string> noms;
    if (d.fd() < 0 || !fs::listerNoms(d.fd(), c, noms)) {
        // A folder that cannot be read holds nothing usable, and may be a page.
        r.erreur = errno != 0 ? errno : EIO;
        return r;
    }
    for (const std::string& octets : noms) {
        const QString nom = QString::fromStdString(octets);
        struct stat s {};
        if (::fstatat(d.fd(), octets.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(s.st_mode) || (S_ISLNK(s.st_mode) && ::fstatat(d.fd(), octets.c_str(), &s, 0) == 0 && S_ISDIR(s.st_mode))) {
            r.sousDossier = true;
            continue;
        }
        if (!S_ISREG(s.st_mode))
            continue;   // a link or a special file marks nothing
        const QString bas = nom.toLower();
        if (bas == marqueur(false))
            r.page = true;
        if (bas == marqueur(true)) {
            r.jaquette = true;
            r.fichierJaquette = nom;
        }
        if (nom == QLatin1String("kalmorin.mdb"))
            r.base = true;
    }
    return r;
}

QString dossierAcote(const QString& parentDossier, const QString& prefixe)
{
    QByteArray modele = fs::joindre(parentDossier, prefixe + QStringLiteral("XXXXXX")).toLocal8Bit();
    if (const int e = panne::verifier("creer dossier", modele))
        echec(parentDossier, e);
    if (!::mkdtemp(modele.data()))
        echec(parentDossier, errno);
    // mkdtemp makes it private; once in place it is a folder like the others of its parent.
    struct stat etat {};
    if (::stat(parentDossier.toLocal8Bit().constData(), &etat) == 0)
        ::chmod(modele.constData(), etat.st_mode & 07777);
    return QString::fromLocal8Bit(modele);
}

void permuter(const QString& nouveau, const QString& cible, Permutation* etat)
{
    Permutation ignore;
    Permutation& r = etat ? *etat : ignore;
    r = Permutation{};
    const QByteArray n = nouveau.toLocal8Bit(), c = cible.toLocal8Bit();
    const bool existe = examiner(cible).existe;
    const unsigned drapeau = existe ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (panne::appel(existe ? "echanger" : "renommer", cible, [&] { return renommer2(n, c, drapeau); }) == 0) {
        r.echecSynchro = synchroniserDossier(parent(cible));
        return;
    }
    const int e = errno;
    if (e != EINVAL && e != ENOSYS)
        echec(cible, e);
    // A disk that cannot exchange two names: the old folder goes aside first, and comes back
    // when the new one cannot take its place.
    if (!existe) {
        if (examiner(cible).existe)
            echec(cible, EEXIST);
        if (panne::appel("renommer", cible, [&] { return ::rename(n.constData(), c.constData()); }) != 0)
            echec(cible, errno);
        r.echecSynchro = synchroniserDossier(parent(cible));
        return;
    }
    // Between the renames the page is under no name of its own: the journal, on the disk before
    // the first of them, tells the next start which hidden folder holds it.
    const QString ancien = dossierAcote(parent(cible), QStringLiteral(".ancien-"));
    const QByteArray a = ancien.toLocal8Bit();
    const auto enleverAncien = [&] { panne::appel("supprimer dossier", ancien, [&] { return ::rmdir(a.constData()); }); };
    QString journal;
    try {
        journal = ecrireJournal(parent(cible), cible, {fs::nomFinal(cible), fs::nomFinal(ancien), fs::nomFinal(nouveau)});
    } catch (...) {
        enleverAncien();
        throw;
    }
    if (panne::appel("renommer", ancien, [&] { return ::rename(c.constData(), a.constData()); }) != 0) {
        const int e2 = errno;
        enleverAncien();
        supprimerJournal(journal);
        echec(cible, e2);
    }
    if (panne::appel("renommer", cible, [&] { return ::rename(n.constData(), c.constData()); }) != 0) {
        const int e2 = errno;
        if (panne::appel("renommer", cible, [&] { return ::rename(a.constData(), c.constData()); }) == 0)
            supprimerJournal(journal);
        else
            r.ancienEnPlace = false;   // both kept, the journal naming them
        echec(cible, e2);
    }
    // The old content under the aside name that the caller clears.
    if (panne::appel("renommer", nouveau, [&] { return ::rename(a.constData(), n.constData()); }) != 0)
        r.restes = !supprimerArbre(ancien);
    r.echecSynchro = synchroniserDossier(parent(cible));
    if (!supprimerJournal(journal))
        r.restes = true;
}

int nommer(const QString& nouveau, const QString& cible)
{
    if (renommerSansRemplacer(nouveau, cible))
        return synchroniserDossier(parent(cible));
    const int e = errno;
    echec(cible, examiner(cible).existe ? EEXIST : e);
}

int deplacer(const QString& c, const QString& vers)
{
    // Renaming a folder over an empty folder replaces it in one step.
    if (panne::appel("renommer", vers, [&] { return ::rename(c.toLocal8Bit().constData(), vers.toLocal8Bit().constData()); }) != 0)
        echec(c, errno);
    return synchroniserDossier(parent(c));
}

void reserver(const QString& fichier, qint64 octets)
{
    const QByteArray nom = QFile::encodeName(fichier);
    const int fd = panne::appel("creer fichier", fichier,
                                [&] { return ::open(nom.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600); });
    if (fd < 0)
        echec(fichier, errno);
    int e = panne::verifier("ecrire", fichier);
    if (e == 0)
        e = ::posix_fallocate(fd, 0, static_cast<off_t>(octets));
    if (e == EOPNOTSUPP || e == EINVAL) {
        // A disk that cannot allocate without writing: the room is written.
        const QByteArray bloc(64 * 1024, '\0');
        e = 0;
        for (qint64 fait = 0; fait < octets && e == 0;) {
            const ssize_t n = ::write(fd, bloc.constData(), static_cast<size_t>(std::min<qint64>(bloc.size(), octets - fait)));
            if (n < 0)
                e = errno == EINTR ? 0 : errno;
            else
                fait += n;
        }
    }
    ::close(fd);
    if (e != 0) {
        panne::appel("supprimer", fichier, [&] { return ::unlink(nom.constData()); });
        echec(fichier, e);
    }
}

bool renommer(const QString& source, const QString& cible)
{
    if (panne::appel("renommer", cible,
                     [&] { return ::rename(QFile::encodeName(source).constData(), QFile::encodeName(cible).constData()); }) == 0)
        return true;
    if (errno == EXDEV)
        return false;
    echec(cible, errno);
}

void verifierBaseFermee(const QString& base, bool seule)
{
    bd::rendreAutonome(base, !seule);
    if (!seule)
        return;
    for (const QString& f : {base + QStringLiteral("-wal"), base + QStringLiteral("-shm")})
        if (fs::estFichier(f))
            fs::supprimerFichier(f);
}

void copierBaseSauvee(const QString& source, const QString& cible)
{
    fs::copierFichier(source, cible);
    for (const QString& f : bd::fichiersAcote(source))
        fs::copierFichier(f, cible + f.mid(source.size()));
    try {
        verifierBaseFermee(cible, true);
    } catch (const Erreur& err) {
        QString d = err.description();
        d.replace(cible, source);
        d.replace(QFileInfo(cible).fileName() + QLatin1Char('-'), QFileInfo(source).fileName() + QLatin1Char('-'));
        throw Erreur(err, d, err.cause());
    }
}

namespace {
// Empties the folder open as `fd` through handles, links removed and never followed. False when
// something stays.
bool viderDossier(int fd, const QString& c)
{
    std::vector<std::string> noms;
    if (!fs::listerNoms(fd, c, noms))
        return false;
    bool tout = true;
    for (const std::string& n : noms) {
        if (::unlinkat(fd, n.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        if (errno != EISDIR && errno != EPERM) {
            tout = false;
            continue;
        }
        const int sous = ::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (sous < 0) {
            tout = false;
            continue;
        }
        const bool vide = viderDossier(sous, fs::joindre(c, QString::fromStdString(n)));
        ::close(sous);
        if (!vide || (::unlinkat(fd, n.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT))
            tout = false;
    }
    return tout;
}
}  // namespace

bool supprimerArbre(int parentFd, const QString& c)
{
    const QByteArray n = QFile::encodeName(fs::nomFinal(c));
    struct stat st {};
    if (parentFd < 0 || ::fstatat(parentFd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (panne::verifier("supprimer arbre", c))
        return false;
    // Through the parent's handle, a link never followed: nothing outside the folder is touched,
    // whatever is swapped in its place meanwhile.
    const int fd = ::openat(parentFd, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        return (errno == ELOOP || errno == ENOTDIR) && (::unlinkat(parentFd, n.constData(), 0) == 0 || errno == ENOENT);
    }
    const bool vide = viderDossier(fd, c);
    ::close(fd);
    return vide && (::unlinkat(parentFd, n.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

bool supprimerArbre(const QString& c)
{
    const Dossier p(parent(c));
    return p.fd() < 0 ? errno == ENOENT : supprimerArbre(p.fd(), c);
}

namespace {

// The replace journals of persopag, each read: a listing that fails keeps everything.
struct Journaux {
    int erreur = 0;                                          // the listing's errno
    std::vector<std::pair<QString, journal::Lecture>> lus;   // by name
};
Journaux journaux(int dossier, const QString& perso, const std::vector<std::string>* noms = nullptr)
{
    Journaux r;
    QStringList l;
    if (noms) {
        for (const std::string& n : *noms)
            if (journal::estNom(QString::fromStdString(n), journal::Sorte::Echange))
                l << QString::fromStdString(n);
    } else if (!journal::lister(dossier, perso, journal::Sorte::Echange, l)) {
        r.erreur = errno != 0 ? errno : EIO;
        return r;
    }
    for (const QString& n : l)
        r.lus.emplace_back(n, lireJournal(dossier, perso, n));
    return r;
}

// What keeps the hidden folders of persopag from being removed: a listing of it, or a journal,
// that could not be read (it may name any of them), with the lines that say so.
QStringList illisibles(const QString& perso, const Journaux& j)
{
    if (j.erreur != 0)
        return journal::lignesListeIllisible(perso, j.erreur);
    for (const auto& [nom, l] : j.lus)
        if (l.etat == journal::Lecture::Etat::Illisible)
            return journal::lignesIllisible(fs::joindre(perso, nom), l.erreur);
    return {};
}

}  // namespace

int supprimerDossiersAcote(const QString& perso, QStringList* conserves)
{
    const Dossier d(perso);
    if (d.fd() < 0)
        return 0;
    // One listing for the journals and the folders: a journal the listing did not show keeps
    // nothing it names.
    std::vector<std::string> noms;
    if (!fs::listerNoms(d.fd(), perso, noms)) {
        if (conserves)
            *conserves = journal::lignesListeIllisible(perso, errno != 0 ? errno : EIO);
        return 0;
    }
    const Journaux j = journaux(d.fd(), perso, &noms);
    if (const QStringList l = illisibles(perso, j); !l.isEmpty()) {
        if (conserves)
            *conserves = l;
        return 0;
    }
    QStringList gardes;
    for (const auto& [nom, l] : j.lus)
        gardes << l.lignes;
    int n = 0;
    for (const std::string& octets : noms) {
        const QString nom = QString::fromStdString(octets);
        struct stat st {};
        if (!estDossierAcote(nom) || gardes.contains(nom) || ::fstatat(d.fd(), octets.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(st.st_mode))
            continue;
        if (supprimerArbre(d.fd(), fs::joindre(perso, nom)))
            ++n;
    }
    return n;
}

namespace {
// One journal of persopag played: the target bears its page, old or new, whole, and the journal is
// removed with the hidden folders it named. Gives 0 then, else the errno of the rename refused (or
// of a folder that could not be read: nothing is then removed); `gardes` receives the hidden folders
// that then keep the page, the one that takes the name first.
int reprendreJournal(const QString& perso, const QString& journal, const QStringList& noms, QStringList* gardes)
{
    const QString cible = fs::joindre(perso, noms[0]);
    // The target bears its page, old or new, whole: nothing to finish; the hidden folders go.
    // Anything else under the name (a file made meanwhile) is never taken for the page.
    const Contenu t = examiner(cible);
    bool enPlace = t.dossier && (t.page || t.jaquette);
    // Else the page is in one of the hidden folders, the newest last. The new one, whole (its
    // marker written before the journal), takes the name: the user chose to replace. The old one
    // takes it back only where the new one is not whole. A rename the disk refuses keeps every
    // version and the journal, to be tried again: never the old page put in the new one's place.
    // A folder that cannot be read may be a page: everything is kept.
    int refus = t.erreur;
    for (qsizetype i = noms.size() - 1; i >= 1 && !enPlace && refus == 0; --i) {
        const QString d = fs::joindre(perso, noms[i]);
        const Contenu k = examiner(d);
        if (k.erreur != 0) {
            refus = k.erreur;
            break;
        }
        if (!k.dossier || (!k.page && !k.jaquette))
            continue;
        if (renommerSansRemplacer(d, cible)) {
            synchroniserDossier(perso);
            enPlace = true;
        } else
            refus = errno != 0 ? errno : EIO;
    }
    if (!enPlace && refus != 0) {
        if (gardes)
            for (qsizetype i = noms.size() - 1; i >= 1; --i) {
                const Contenu k = examiner(fs::joindre(perso, noms[i]));
                if (k.dossier && (k.page || k.jaquette || k.erreur != 0))
                    *gardes << fs::joindre(perso, noms[i]);
            }
        return refus;
    }
    // Done, or nothing of the page is left to put back. The journal first: the folders it named
    // are then only what the start removes.
    if (supprimerJournal(journal))
        for (qsizetype i = 1; i < noms.size(); ++i)
            supprimerArbre(fs::joindre(perso, noms[i]));
    return 0;
}
}  // namespace

QStringList reprendre(const QString& perso)
{
    // The journals' own copies that earlier versions wrote aside.
    journal::supprimerRestes(perso);
    const Dossier d(perso);
    if (d.fd() < 0)
        return {};
    const Journaux lus = journaux(d.fd(), perso);
    if (lus.erreur != 0)
        return journal::lignesListeIllisible(perso, lus.erreur);
    QStringList lignes;
    for (const auto& [nomJournal, j] : lus.lus) {
        switch (j.etat) {
        case journal::Lecture::Etat::Absent:
            continue;
        case journal::Lecture::Etat::Illisible:
            lignes << journal::lignesIllisible(fs::joindre(perso, nomJournal), j.erreur);
            continue;
        case journal::Lecture::Etat::Autre:
            // Read whole and no journal: nothing it holds names a page.
            journal::supprimer(d.fd(), perso, nomJournal);
            continue;
        case journal::Lecture::Etat::Journal:
            break;
        }
        const QStringList& noms = j.lignes;
        QStringList gardes;
        const int e = reprendreJournal(perso, fs::joindre(perso, nomJournal), noms, &gardes);
        if (e == 0)
            continue;
        lignes << QStringLiteral("La page %1 n'a pas pu être remise sous son nom: le disque le refuse encore.").arg(nomAffichable(noms[0]))
               << (fs::disquePlein(e) ? QStringLiteral("Le disque est plein.")
                                : fs::joindre(perso, noms[0]) + QStringLiteral(" : ") + causeDossier(e) + QLatin1Char('.'));
        if (!gardes.isEmpty())
            lignes << (gardes.size() == 1 ? QStringLiteral("Elle est gardée entière dans le dossier %1;").arg(gardes[0])
                                          : QStringLiteral("Elle est gardée entière dans le dossier %1 (et sa version précédente "
                                                           "dans %2);")
                                                .arg(gardes[0], gardes[1]))
                   << QStringLiteral("elle reprendra son nom dès sa prochaine utilisation dans les pages si le disque le permet, "
                                     "sinon au prochain démarrage du programme.");
    }
    return lignes;
}

int remettre(const QString& perso, const QString& nom)
{
    const Dossier d(perso);
    if (d.fd() < 0)
        return 0;
    int refus = 0;
    for (const auto& [nomJournal, j] : journaux(d.fd(), perso).lus) {
        if (j.etat != journal::Lecture::Etat::Journal || j.lignes[0] != nom)
            continue;
        if (const int e = reprendreJournal(perso, fs::joindre(perso, nomJournal), j.lignes, nullptr))
            refus = e;
    }
    return refus;
}

QStringList enAttente(const QString& perso, bool jaquette, int* illisible)
{
    QStringList l;
    const Dossier d(perso);
    if (illisible)
        *illisible = 0;
    if (d.fd() < 0)
        return l;
    const Journaux lus = journaux(d.fd(), perso);
    if (illisible) {
        *illisible = lus.erreur;
        for (const auto& [nomJournal, j] : lus.lus)
            if (j.etat == journal::Lecture::Etat::Illisible)
                *illisible = j.erreur;
    }
    for (const auto& [nomJournal, j] : lus.lus) {
        if (j.etat != journal::Lecture::Etat::Journal)
            continue;
        const QStringList& noms = j.lignes;
        if (l.contains(noms[0]) || examiner(fs::joindre(perso, noms[0])).existe)
            continue;
        for (qsizetype i = 1; i < noms.size(); ++i) {
            const Contenu k = examiner(fs::joindre(perso, noms[i]));
            if (k.deSorte(jaquette)) {
                l << noms[0];
                break;
            }
        }
    }
    return l;
}

QStringList enAttente(const QString& perso, int* illisible)
{
    QStringList l = enAttente(perso, false, illisible);
    int e = 0;
    for (const QString& n : enAttente(perso, true, &e))
        if (!l.contains(n))
            l << n;
    if (illisible && *illisible == 0)
        *illisible = e;
    return l;
}

void trierNoms(QStringList& noms)
{
    std::sort(noms.begin(), noms.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.toUtf8() < b.toUtf8();
    });
}

}  // namespace kal::perso
