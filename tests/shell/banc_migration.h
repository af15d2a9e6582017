#pragma once
// What the tests of the start's move of the old pages share: a work folder and a home of their own,
// the start run again, the trees of folders compared, another copy of the program.
#include "platform/base/ecran.h"
#include "platform/base/fenetres.h"
#include "platform/base/fichiers.h"
#include "platform/base/messages.h"
#include "platform/base/panne.h"
#include "shell/application.h"
#include "support/dossiertemp.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace kal;

// Test messages show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.left(40).toStdString() << (b.size() > 40 ? "…\"" : "\""); }

namespace {

inline void ecrire(const QString& chemin, const QByteArray& contenu)
{
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenu);
}

inline QByteArray lire(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

// A name as the messages quote it.
inline QString g(const QString& nom) { return QStringLiteral("«\u00A0") + nom + QStringLiteral("\u00A0»"); }

// What a folder holds, links not followed: each path under it with a file's bytes, "-> target" for a
// link, "/" for a folder; empty when the folder is missing.
using Arbre = std::map<QString, QByteArray>;
inline Arbre arbre(const QString& dossier)
{
    namespace sf = std::filesystem;
    Arbre r;
    std::error_code ec;
    const sf::path racine(dossier.toStdString());
    for (sf::recursive_directory_iterator it(racine, ec), fin; !ec && it != fin; it.increment(ec)) {
        const QString rel = QString::fromStdString(sf::relative(it->path(), racine).string());
        if (it->is_symlink())
            r[rel] = "-> " + QByteArray::fromStdString(sf::read_symlink(it->path()).string());
        else if (it->is_directory())
            r[rel] = "/";
        else
            r[rel] = lire(QString::fromStdString(it->path().string()));
    }
    return r;
}

// Makes the folder with those files.
inline void remplir(const QString& dossier, const Arbre& fichiers)
{
    QDir().mkpath(dossier);
    for (const auto& [nom, octets] : fichiers)
        ecrire(dossier + "/" + nom, octets);
}

class Migration : public ::testing::Test {
protected:
    kaltest::DossierTravail travail;
    QTemporaryDir maison;
    QString ancien;
    RepondeurEnregistreur repondeur;
    ReglagesPartages partage;

    void SetUp() override
    {
        ancien = maison.path() + QStringLiteral("/kalmorin");
        Programme::reinitialiser();
        Fenetres::reinitialiser();
        Ecran::simuler({1024, 768, 15, 15});
    }
    void TearDown() override
    {
        Fenetres::reinitialiser();
        Ecran::reel();
        if (monte) {
            QDir::setCurrent(QDir::tempPath());
            ::umount2(QFile::encodeName(travail.chemin()).constData(), MNT_DETACH);
        }
    }
    // The work folder on a disk of its own (the tests run as root), made current.
    bool monte = false;
    void monterDisque(const char* options)
    {
        if (::mount("tmpfs", QFile::encodeName(travail.chemin()).constData(), "tmpfs", 0, options) != 0)
            FAIL() << "a tmpfs cannot be mounted (the tests run as root): " << std::strerror(errno);
        monte = true;
        ASSERT_TRUE(QDir::setCurrent(travail.chemin()));
    }
    bool demarrer() { return demarrerProgramme(partage, {ancien}); }
    // A new start of the program, the previous one's windows gone.
    bool redemarrer()
    {
        Fenetres::reinitialiser();
        Programme::reinitialiser();
        repondeur.oublier();
        return demarrer();
    }
    QStringList lignes() const { return repondeur.messages().empty() ? QStringList() : repondeur.messages()[0].lignes(); }
    QStringList entete() const
    {
        return {QStringLiteral("Les pages perso stockées dans ") + ancien,
                QStringLiteral("ont été transférées dans ") + persopag() + QStringLiteral(".")};
    }
    QStringList conserve() const
    {
        return {QStringLiteral("Le répertoire ") + ancien + QStringLiteral(" est conservé;"), QStringLiteral("il contient encore:")};
    }
    QString persopag(const QString& nom = {}) const
    {
        return travail.fichier(QStringLiteral("persopag")) + (nom.isEmpty() ? QString() : QStringLiteral("/") + nom);
    }
};

// Something another program does to the old folder while the move runs, at the moment of a step of
// the disk (the seam's observer): in one step, as a rename does.
inline void echanger(const QString& a, const QString& b)
{
    ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(), RENAME_EXCHANGE), 0)
        << std::strerror(errno);
}
inline void lorsDe(const QString& motif, std::function<void()> faire)
{
    panne::compter();
    panne::observer([motif, faire, fait = false](const QString& op) mutable {
        if (!fait && op.contains(QRegularExpression(motif))) {
            fait = true;
            faire();
        }
    });
}


// Another copy of the program: this test program started again on CopieDuProgramme.DISABLED_Demarrage (never
// run on its own), which
// runs the start in the work folder `travail` with the old folder `ancien` and writes what its boxes
// said into `sortie`; with `pause`, it stops before the first step of the disk that the pattern
// matches (and says so by the file sortie.pause) until the file sortie.suite exists.
class Copie {
public:
    Copie(const QString& travail, const QString& ancien, const QString& sortie, const QString& pause = {}) : sortie_(sortie)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KAL_COPIE_TRAVAIL", travail);
        env.insert("KAL_COPIE_ANCIEN", ancien);
        env.insert("KAL_COPIE_SORTIE", sortie);
        env.insert("KAL_COPIE_PAUSE", pause);
        p_.setProcessEnvironment(env);
        p_.setProcessChannelMode(QProcess::ForwardedChannels);
        p_.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=CopieDuProgramme.DISABLED_Demarrage", "--gtest_also_run_disabled_tests"});
    }
    ~Copie()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(10000);
        }
    }
    bool enPause() const
    {
        for (int i = 0; i < 6000 && !QFile::exists(sortie_ + ".pause"); ++i)
            QThread::msleep(10);
        return QFile::exists(sortie_ + ".pause");
    }
    void reprendre() const { ecrire(sortie_ + ".suite", ""); }
    void tuer()
    {
        ::kill(static_cast<pid_t>(p_.processId()), SIGKILL);
        p_.waitForFinished(10000);
    }
    // What its boxes said, each box's lines joined by "\n"; the box of nothing at all when it failed.
    QStringList boites()
    {
        if (!p_.waitForFinished(120000) || p_.exitStatus() != QProcess::NormalExit || p_.exitCode() != 0)
            return {"<échec>"};
        const QByteArray t = lire(sortie_);
        return t.isEmpty() ? QStringList() : QString::fromUtf8(t).split("\n\n");
    }

private:
    QProcess p_;
    QString sortie_;
};

}  // namespace
