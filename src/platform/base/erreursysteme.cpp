#include "platform/base/erreursysteme.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <locale.h>
#include <string.h>
#include <utility>
#include <vector>

namespace kal {

namespace {

struct Cause {
    int numero;
    const char* texte;     // in French
    const char* qt;        // Qt's own English text for it, when Qt has one
};

// The causes a user meets: a missing file, a refusal, a full or read-only disk, and the few
// others file steps give. A text that holds another's comes before it ("Too many open files in
// system" before "Too many open files").
constexpr Cause causes[] = {
    {ENOENT, "le fichier ou le dossier n'existe pas", "No such file or directory"},
    {EACCES, "accès refusé", "Permission denied"},
    {EPERM, "opération non permise", nullptr},
    {ENOSPC, "le disque est plein", "No space left on device"},
    {EDQUOT, "le quota du disque est atteint", nullptr},
    {EROFS, "le disque est en lecture seule", nullptr},
    {EMLINK, "trop de liens", nullptr},
    {ELOOP, "trop de liens symboliques à suivre", nullptr},
    {ENAMETOOLONG, "le nom est trop long", nullptr},
    {ENFILE, "trop de fichiers ouverts dans le système", nullptr},
    {EMFILE, "trop de fichiers ouverts", "Too many open files"},
    {EISDIR, "c'est un dossier", nullptr},
    {ENOTDIR, "le chemin passe par un fichier qui n'est pas un dossier", nullptr},
    {EEXIST, "le fichier existe déjà", nullptr},
    {ENOTEMPTY, "le dossier n'est pas vide", nullptr},
    {EBUSY, "le fichier ou le dossier est utilisé", nullptr},
    {ETXTBSY, "le fichier est utilisé", nullptr},
    {EFBIG, "le fichier dépasse la taille permise", nullptr},
    {EIO, "erreur de lecture ou d'écriture du disque", nullptr},
    {EXDEV, "le fichier ne peut pas passer d'un disque à l'autre", nullptr},
    {ENOMEM, "la mémoire manque", nullptr},
    {EINVAL, "opération impossible sur ce fichier", nullptr},
    {ENXIO, "le périphérique n'existe pas", nullptr},
    {ENODEV, "le périphérique n'existe pas", nullptr},
    {EAGAIN, "ressource momentanément indisponible", nullptr},
    {ENOLCK, "le disque ne garde pas les verrous", nullptr},
    {EINTR, "opération interrompue", nullptr},
    {ESTALE, "le fichier n'est plus accessible sur le disque réseau", nullptr},
    {EOPNOTSUPP, "opération non prise en charge par ce disque", nullptr},
    {EOVERFLOW, "le fichier est trop grand pour cette opération", nullptr},
    {ETIMEDOUT, "le disque réseau ne répond pas", nullptr},
    {EHOSTDOWN, "le disque réseau est injoignable", nullptr},
    {EHOSTUNREACH, "le disque réseau est injoignable", nullptr},
    {ENETUNREACH, "le réseau est injoignable", nullptr},
    {ECONNREFUSED, "connexion refusée", nullptr},
    {ECONNRESET, "connexion coupée", nullptr},
    {ENOLINK, "le disque réseau est injoignable", nullptr},
    {EBADF, "le fichier n'est plus ouvert", nullptr},
    {ECANCELED, "opération annulée", nullptr},
};

// The C library's numbers that have a text of their own (glibc gives "Unknown error n" past them).
constexpr int DernierNumero = 133;

}  // namespace

QString texteErreurSysteme(int numero)
{
    for (const Cause& c : causes)
        if (c.numero == numero)
            return QString::fromUtf8(c.texte);
    return QStringLiteral("erreur du système n° %1").arg(numero);
}

QString enFrancais(const QString& texteSysteme)
{
    QString t = texteSysteme;
    for (const Cause& c : causes) {
        // The C library's text in the program's language (English where the system has no
        // translation), and Qt's own, which is never translated.
        const QString systeme = QString::fromLocal8Bit(std::strerror(c.numero));
        if (!systeme.isEmpty())
            t.replace(systeme, QString::fromUtf8(c.texte), Qt::CaseInsensitive);
        if (c.qt) {
            t.replace(QLatin1String(c.qt), QString::fromUtf8(c.texte), Qt::CaseInsensitive);
            // Qt's text as its installed French translation gives it ("Aucun fichier ou dossier
            // de ce type"): worded as the program words it, like the others.
            const QString traduit = QCoreApplication::translate("QIODevice", c.qt);
            if (traduit != QLatin1String(c.qt))
                t.replace(traduit, QString::fromUtf8(c.texte), Qt::CaseInsensitive);
        }
    }
    // Any other cause the C library words in English (a system without its translation): its
    // number, which is French. The longer texts first, as one may hold another.
    static const std::vector<std::pair<int, QString>> anglais = [] {
        std::vector<std::pair<int, QString>> a;
        const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        for (int n = 1; n <= DernierNumero && c; ++n)
            a.emplace_back(n, QString::fromLatin1(strerror_l(n, c)));
        if (c)
            freelocale(c);
        std::stable_sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.second.size() > y.second.size(); });
        return a;
    }();
    for (const auto& [n, systeme] : anglais)
        if (t.contains(systeme, Qt::CaseInsensitive))
            t.replace(systeme, texteErreurSysteme(n), Qt::CaseInsensitive);
    return t;
}

QString detailEnAnglais(const QString& texte)
{
    const QString t = texte.simplified();
    return t.isEmpty() ? QString() : QStringLiteral("Détail (en anglais): ") + t;
}

QString avecDetail(const QString& cause, const QString& texteAnglais)
{
    const QString d = detailEnAnglais(texteAnglais);
    return d.isEmpty() ? cause : cause + QLatin1Char('\r') + d;
}

}  // namespace kal
