/*
 * Names, writes, reads and lists the journals of persopag. A journal gets a random name of its
 * kind's prefix and six letters or digits, is created only where nothing bears that name, and is
 * written whole, flushed, closed and its folder flushed; if any of these steps fails the file is
 * removed and the error raised. Reading opens it without following a link and treats anything not
 * an ordinary file as absent. A read file counts as a journal only when it fits its kind's size
 * bound and its first line is the kind's line.
 */
#include "pagefiles/journaux.h"

#include "pagefiles/dossiersperso.h"
#include "platform/base/erreur.h"
#include "platform/base/fichiers.h"
#include "platform/base/panne.h"
#include "platform/base/poignee.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kal::perso::journal {

namespace {

// The name prefix, first line and size bound of one kind of journal.
struct Genre {
    const char* prefixe;
    const char* ligne;
    qint64 octetsMax;   // no journal of the kind is longer
};
// A replace names three folders; a move, each file of the page (a line of at most 600 bytes).
constexpr Genre Echange{".journal-", "echange", 8 * 1024};
// A move lists every file of its page, so its bound is far larger than a replace's.
constexpr Genre Deplacement{".deplacement-", "deplacement", 64 * 1024 * 1024};
const Genre& genre(Sorte s) { return s == Sorte::Echange ? Echange : Deplacement; }

// The 62 characters that the patterns of estNom accept after the prefix.
QString chiffres()
{
    return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
}

// Raises with the path and the cause in words, keeping the errno.
[[noreturn]] void echec(const QString& c, int e)
{
    const QString raison = causeDossier(e);
    throw Erreur(err::AccesChemin, c + QStringLiteral(" : ") + raison, raison, e);
}


}  // namespace

bool estNom(const QString& nom, Sorte sorte)
{
    // Anchored at both ends: only the prefix followed by exactly six letters or digits matches, so
    // a longer or suffixed name is never taken for a journal.
    static const QRegularExpression echange(QStringLiteral("^\\.journal-[A-Za-z0-9]{6}$"));
    static const QRegularExpression deplacement(QStringLiteral("^\\.deplacement-[A-Za-z0-9]{6}$"));
    return (sorte == Sorte::Echange ? echange : deplacement).match(nom).hasMatch();
}

QString ecrire(int dossier, const QString& chemin, Sorte sorte, const QStringList& lignes)
{
    const Genre& g = genre(sorte);
    // The kind's line comes first, then each line, each followed by a line break, in UTF-8.
    // Echange with {"a", "b"} gives the lines "echange", "a" and "b".
    const QByteArray octets = ((QStringList{QLatin1String(g.ligne)} + lignes).join(fs::sautLigne()) + fs::sautLigne()).toUtf8();
    const QString lettres = chiffres();
    // O_EXCL makes creation fail on any existing name; EEXIST only draws a new random name and
    // tries again.
    for (;;) {
        QString nom = QLatin1String(g.prefixe);
        for (int i = 0; i < 6; ++i)
            nom += lettres[static_cast<qsizetype>(QRandomGenerator::global()->bounded(static_cast<int>(lettres.size())))];
        const QString c = fs::joindre(chemin, nom);
        const QByteArray n = QFile::encodeName(nom);
        Poignee fd(panne::appel("creer fichier", c, [&] {
            return ::openat(dossier, n.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        }));
        if (fd.fd() < 0) {
            if (errno == EEXIST)
                continue;
            echec(c, errno);
        }
        // Whole and on the disk, or gone: a journal whose write or flush failed names a step not begun.
        const auto abandon = [&](int e) {
            (void)panne::appel("supprimer", c, [&] { return ::unlinkat(dossier, n.constData(), 0); });
            echec(c, e);
        };
        // A write may be short; the loop goes on from the bytes done, and an interrupted write is
        // retried.
        for (qsizetype fait = 0; fait < octets.size();) {
            const ssize_t k = panne::appel("ecrire", c, [&] {
                return ::write(fd.fd(), octets.constData() + fait, static_cast<size_t>(octets.size() - fait));
            });
            if (k < 0) {
                if (errno == EINTR)
                    continue;
                abandon(errno);
            }
            fait += k;
        }
        // EINVAL from fsync, a file that cannot be flushed, is let through; any other failure
        // removes the journal.
        if (panne::appel("synchroniser", c, [&] { return ::fsync(fd.fd()); }) != 0 && errno != EINVAL)
            abandon(errno);
        if (fd.fermer() != 0)
            abandon(errno);
        // The folder flush makes the new name itself last on the disk before the step that relies
        // on it goes on; a read-only folder is let through too.
        if (panne::appel("synchroniser dossier", chemin, [&] { return ::fsync(dossier); }) != 0 && errno != EINVAL && errno != EROFS)
            abandon(errno);
        return nom;
    }
}

bool supprimer(int dossier, const QString& chemin, const QString& nom)
{
    const QByteArray n = QFile::encodeName(nom);
    // A name already gone counts as removed.
    return panne::appel("supprimer", fs::joindre(chemin, nom), [&] { return ::unlinkat(dossier, n.constData(), 0); }) == 0
           || errno == ENOENT;
}

Lecture lire(int dossier, const QString& chemin, const QString& nom, Sorte sorte)
{
    const Genre& g = genre(sorte);
    const QString c = fs::joindre(chemin, nom);
    Lecture r;
    const auto illisible = [&](int e) {
        r.etat = Lecture::Etat::Illisible;
        r.erreur = e;
        return r;
    };
    if (const int e = panne::verifierLecture("lire", c))
        return illisible(e);
    // Never through a link, never waiting on a pipe put in its place.
    Poignee fd(::openat(dossier, QFile::encodeName(nom).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.fd() < 0) {
        // A link (ELOOP under O_NOFOLLOW) or a special file that cannot be opened is Absent, so
        // the caller never reads or removes it.
        if (errno == ENOENT || errno == ELOOP || errno == ENXIO) {
            r.etat = Lecture::Etat::Absent;
            return r;
        }
        return illisible(errno);
    }
    struct stat st {};
    if (::fstat(fd.fd(), &st) != 0)
        return illisible(errno);
    if (!S_ISREG(st.st_mode)) {
        r.etat = Lecture::Etat::Absent;
        return r;
    }
    // The state stays Autre: a file too long for its kind is no journal and may be removed.
    if (st.st_size > g.octetsMax)
        return r;   // no journal of its kind is so long
    QByteArray octets(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
    qsizetype lus = 0;
    while (lus < octets.size()) {
        const ssize_t k = ::read(fd.fd(), octets.data() + lus, static_cast<size_t>(octets.size() - lus));
        if (k < 0) {
            if (errno == EINTR)
                continue;
            return illisible(errno);
        }
        if (k == 0)
            break;
        lus += k;
    }
    // The file may have shrunk since fstat; only the bytes read are kept.
    octets.truncate(lus);
    // Any line-break style is accepted. The empty piece after the final break is dropped, so
    // "echange\n" gives a journal with no lines.
    QStringList l = QString::fromUtf8(octets).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    // An empty file, or one whose first line is not exactly the kind's line, is Autre.
    if (l.isEmpty() || l.first() != QLatin1String(g.ligne))
        return r;
    l.removeFirst();
    r.etat = Lecture::Etat::Journal;
    r.lignes = l;
    return r;
}

bool lister(int dossier, const QString& chemin, Sorte sorte, QStringList& noms)
{
    noms.clear();
    std::vector<std::string> tous;
    // When the listing fails the names stay empty and the caller must treat every journal as
    // possibly present.
    if (!fs::listerNoms(dossier, chemin, tous))
        return false;
    for (const std::string& n : tous) {
        const QString nom = QString::fromStdString(n);
        if (estNom(nom, sorte))
            noms << nom;
    }
    return true;
}

void supprimerRestes(const QString& chemin)
{
    // The leftovers of both kinds go in one pass.
    fs::supprimerRestesEcriture(chemin, [](const QString& nom) { return estNom(nom, Sorte::Echange) || estNom(nom, Sorte::Deplacement); });
}

QStringList lignesIllisible(const QString& chemin, int erreur)
{
    return {QStringLiteral("Le journal %1 n'a pas pu être lu (%2).").arg(chemin, causeDossier(erreur)),
            QStringLiteral("Il est conservé, ainsi que les dossiers cachés de %1 qu'il peut nommer: aucune version de page "
                           "n'est effacée; le prochain démarrage du programme le relira.")
                .arg(QFileInfo(chemin).absolutePath())};
}

QStringList lignesListeIllisible(const QString& chemin, int erreur)
{
    return {QStringLiteral("Le dossier %1 n'a pas pu être lu (%2).").arg(chemin, causeDossier(erreur)),
            QStringLiteral("Ses journaux et ses dossiers cachés sont conservés: aucune version de page n'est effacée; le "
                           "prochain démarrage du programme les relira.")};
}

}  // namespace kal::perso::journal
