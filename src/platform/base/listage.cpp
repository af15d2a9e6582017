// The listings of a folder: every entry with what its name is and what it leads to, its names read
// as UTF-8 or, when they are not, in a readable form; the sorted lists of its folders and files.
#include "platform/base/erreur.h"
#include "platform/base/fichiers.h"
#include "platform/base/panne.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace kal::fs {

namespace stdfs = std::filesystem;

static stdfs::path chemin(const QString& c) { return stdfs::path(c.toStdString()); }

namespace {

// Windows-1252's letters for the bytes 0x80 to 0x9F (Latin-1 has controls there); the five it
// leaves unassigned stay U+FFFD.
constexpr char16_t Cp1252[32] = {u'€', u'\uFFFD', u'‚', u'ƒ', u'„', u'…', u'†', u'‡', u'ˆ', u'‰', u'Š',
                                 u'‹', u'Œ', u'\uFFFD', u'Ž', u'\uFFFD', u'\uFFFD', u'‘', u'’', u'“', u'”', u'•',
                                 u'–', u'—', u'˜', u'™', u'š', u'›', u'œ', u'\uFFFD', u'ž', u'Ÿ'};

// The length of the valid UTF-8 sequence at b[i], 0 when there is none (a stray byte, an
// overlong form, a surrogate, past U+10FFFF).
int sequenceUtf8(const std::string& b, size_t i)
{
    const auto o = [&](size_t k) { return k < b.size() ? static_cast<unsigned char>(b[k]) : 0u; };
    const unsigned c = o(i);
    if (c < 0x80)
        return 1;
    const auto suite = [&](size_t k) { return (o(k) & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF)
        return suite(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned c1 = o(i + 1);
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F))
            return 0;
        return suite(i + 1) && suite(i + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned c1 = o(i + 1);
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
            return 0;
        return suite(i + 1) && suite(i + 2) && suite(i + 3) ? 4 : 0;
    }
    return 0;
}

// A name's bytes as text: UTF-8, or, when they are not, its readable form.
Entree entree(const std::string& octets)
{
    Entree e;
    size_t i = 0;
    while (i < octets.size()) {
        const int n = sequenceUtf8(octets, i);
        if (n == 0) {
            e.illisible = true;
            break;
        }
        i += static_cast<size_t>(n);
    }
    if (!e.illisible) {
        e.nom = QString::fromStdString(octets);
        return e;
    }
    for (i = 0; i < octets.size();) {
        const int n = sequenceUtf8(octets, i);
        if (n > 0) {
            e.nom += QString::fromUtf8(octets.data() + i, n);
            i += static_cast<size_t>(n);
            continue;
        }
        const auto c = static_cast<unsigned char>(octets[i++]);
        e.nom += c >= 0x80 && c < 0xA0 ? QChar(Cp1252[c - 0x80]) : QChar(c);
    }
    return e;
}

}  // namespace

Entree entreeDeNom(const std::string& octets) { return entree(octets); }

bool listerNoms(int fd, const QString& c, std::vector<std::string>& noms)
{
    noms.clear();
    if (const int e = panne::verifierLecture("lister", c)) {
        errno = e;
        return false;
    }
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
    std::sort(noms.begin(), noms.end());
    if (e != 0)
        noms.clear();
    errno = e;
    return e == 0;
}

namespace {
Entree::Genre genre(stdfs::file_type t)
{
    switch (t) {
    case stdfs::file_type::regular: return Entree::Genre::Fichier;
    case stdfs::file_type::directory: return Entree::Genre::Dossier;
    case stdfs::file_type::symlink: return Entree::Genre::Lien;
    default: return Entree::Genre::Autre;
    }
}
}  // namespace

std::vector<Entree> toutesEntrees(const QString& c)
{
    std::error_code ec;
    std::vector<std::pair<std::string, Entree>> lus;
    for (stdfs::directory_iterator it(chemin(c), ec), fin; !ec && it != fin; it.increment(ec)) {
        const std::string octets = it->path().filename().native();
        Entree e = entree(octets);
        std::error_code e2;
        e.genre = genre(it->symlink_status(e2).type());
        e.cible = e.genre == Entree::Genre::Lien ? genre(it->status(e2).type()) : e.genre;
        lus.emplace_back(octets, std::move(e));
    }
    if (ec)
        throw Erreur(err::AccesChemin, c);
    std::sort(lus.begin(), lus.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Entree> entrees;
    entrees.reserve(lus.size());
    for (auto& l : lus)
        entrees.push_back(std::move(l.second));
    return entrees;
}

std::vector<Entree> entreesDe(const QString& c, bool dossiers)
{
    std::error_code ec;
    if (!stdfs::is_directory(chemin(c), ec))
        throw Erreur(err::CheminIntrouvable, c);
    std::vector<Entree> entrees;
    for (Entree& e : toutesEntrees(c))
        if (!e.nom.startsWith(QLatin1Char('.')) && e.cible == (dossiers ? Entree::Genre::Dossier : Entree::Genre::Fichier))
            entrees.push_back(std::move(e));
    return entrees;
}

static QStringList lister(const QString& c, bool dossiers)
{
    QStringList complets;
    for (const Entree& e : entreesDe(c, dossiers))
        if (!e.illisible)
            complets << joindre(c, e.nom);
    return complets;
}

QStringList sousDossiers(const QString& c) { return lister(c, true); }
QStringList fichiersDe(const QString& c) { return lister(c, false); }

}  // namespace kal::fs
