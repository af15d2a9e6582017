#include "platform/base/verroudossier.h"

#include "platform/base/erreur.h"
#include "platform/base/erreursysteme.h"
#include "platform/base/fichiers.h"
#include "platform/base/messages.h"
#include "platform/base/panne.h"

#include <QFile>
#include <QSet>
#include <cerrno>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kal {

namespace {
// The folders this run holds: one open descriptor each, locked once, and how many holders share it.
struct Tenu {
    int fd = -1;
    int detenteurs = 0;
};
using Cle = std::pair<unsigned long long, unsigned long long>;
std::map<Cle, Tenu>& tenus()
{
    static std::map<Cle, Tenu> t;
    return t;
}

// The handle the folder's lock is taken on: its lock file (read and write, as a network disk
// locks only files open for writing; made when missing; never a link or anything but a file), or
// the folder itself where that file cannot be opened (a folder the user may only read, a full disk
// before the file was ever made).
int ouvrirPourVerrou(const QString& dossier)
{
    const int rep = ::open(QFile::encodeName(dossier).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rep < 0)
        return -1;
    constexpr int Options = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(rep, VerrouDossier::NomFichier, O_RDWR | O_CREAT | Options, 0666);
    if (fd < 0)
        fd = ::openat(rep, VerrouDossier::NomFichier, O_RDONLY | Options);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        ::close(rep);
        return fd;
    }
    if (fd >= 0)
        ::close(fd);
    return rep;
}
}  // namespace

VerrouDossier::Etat verrouiller(int fd)
{
    if (panne::verrousRefuses()) {
        errno = ENOLCK;
        return VerrouDossier::Etat::Impossible;
    }
    // flock belongs to the open file, not to the process: it is not lost when another part of the
    // program opens and closes the same file, and the system drops it with the program.
    int r;
    do
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r == 0)
        return VerrouDossier::Etat::Pris;
    return errno == EWOULDBLOCK ? VerrouDossier::Etat::Occupe : VerrouDossier::Etat::Impossible;
}

VerrouDossier::Etat VerrouDossier::prendre(const QString& dossier)
{
    liberer();
    cause_ = 0;
    const int fd = ouvrirPourVerrou(dossier);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        cause_ = errno;
        if (fd >= 0)
            ::close(fd);
        return Etat::Impossible;
    }
    const Cle cle{st.st_dev, st.st_ino};
    auto it = tenus().find(cle);
    if (it != tenus().end()) {
        // Held already by this run.
        ::close(fd);
        ++it->second.detenteurs;
        cle_ = cle;
        tenu_ = true;
        return Etat::Pris;
    }
    const Etat e = verrouiller(fd);
    if (e != Etat::Pris) {
        cause_ = e == Etat::Impossible ? errno : 0;
        ::close(fd);
        return e;
    }
    tenus()[cle] = Tenu{fd, 1};
    cle_ = cle;
    tenu_ = true;
    return Etat::Pris;
}

void VerrouDossier::liberer()
{
    if (!tenu_)
        return;
    tenu_ = false;
    auto it = tenus().find(cle_);
    if (it == tenus().end() || --it->second.detenteurs > 0)
        return;
    ::close(it->second.fd);   // closing the last descriptor of the file lets the lock go
    tenus().erase(it);
}

bool prendreDossierTravail(VerrouDossier& verrou, const QString& quoi)
{
    QString dossier;
    try {
        dossier = fs::dossierCourant();
    } catch (const Erreur&) {
        return true;   // no folder to share: the window's own steps say what they cannot do
    }
    switch (verrou.prendre(dossier)) {
    case VerrouDossier::Etat::Pris:
        return true;
    case VerrouDossier::Etat::Occupe:
        MsgBox(lignesMessage({QStringLiteral("Une autre copie du programme utilise ce dossier de travail:"), dossier,
                              QStringLiteral("Quitter cette autre copie avant d'ouvrir %1 ici.").arg(quoi)}),
               msg::OK + msg::Critique, QStringLiteral("ERREUR"));
        return false;
    case VerrouDossier::Etat::Impossible:
        break;
    }
    // Said once in the run for each folder, the windows opened after it working the same way. A
    // folder gone is left to the window's own steps, which say what they cannot do.
    static QSet<QString> dits;
    if (verrou.cause() != ENOENT && verrou.cause() != ENOTDIR && !dits.contains(dossier)) {
        dits.insert(dossier);
        MsgBox(lignesMessage({QStringLiteral("Le dossier de travail ne peut pas être réservé à cette copie du programme:"), dossier,
                              QStringLiteral("Cause: ") + texteErreurSysteme(verrou.cause()) + QLatin1Char('.'),
                              QStringLiteral("Une autre copie du programme ouverte sur ce dossier n'en serait pas empêchée: "
                                             "n'en ouvrir qu'une à la fois."),
                              QStringLiteral("Les fichiers de travail des éditeurs n'y seront effacés ni au chargement ni à la "
                                             "fermeture: ils peuvent être ceux d'une autre copie.")}),
               msg::OK + msg::Exclamation, QStringLiteral("DOSSIER DE TRAVAIL"));
    }
    return true;
}

}  // namespace kal
