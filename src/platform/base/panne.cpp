#include "platform/base/panne.h"

#include <mutex>

namespace kal::panne {

namespace detail {
std::atomic<int> actif{0};
}  // namespace detail

namespace {
std::mutex verrou;

// One class of operations counted and failed: the writes, or the reads.
struct Classe {
    bool comptant = false;
    long numero = 0;         // operations counted since armer() or compter()
    long echecA = 0;         // the operation that fails; 0: none
    bool echecDepuis = false;
    int erreur = 0;
    std::vector<QString> faites;

    void armer(long n, bool depuis, int err)
    {
        comptant = true;
        numero = 0;
        echecA = n;
        echecDepuis = depuis;
        erreur = err;
        faites.clear();
    }
    void desarmer()
    {
        comptant = false;
        echecA = 0;
    }
    // Under the lock: counts the operation and gives the errno it fails with, or 0.
    int verifier(const char* quoi, const QString& chemin)
    {
        ++numero;
        faites.push_back(QLatin1String(quoi) + QLatin1Char(' ') + chemin);
        return echecA > 0 && (numero == echecA || (echecDepuis && numero > echecA)) ? erreur : 0;
    }
};
Classe ecritures, lecturesFaites;
bool sansEchange = false;
std::function<void(const QString&)> observateur;

// Under the lock: the fast path of verifier() sees whether anything is to be done.
void publier()
{
    detail::actif.store(ecritures.comptant || lecturesFaites.comptant || sansEchange ? 1 : 0, std::memory_order_relaxed);
}
}  // namespace

void armer(long n, bool depuis, int err)
{
    std::lock_guard l(verrou);
    ecritures.armer(n, depuis, err);
    publier();
}

void compter() { armer(0, false, 0); }

void desarmer()
{
    std::lock_guard l(verrou);
    ecritures.desarmer();
    publier();
}

long compte()
{
    std::lock_guard l(verrou);
    return ecritures.numero;
}

std::vector<QString> operations()
{
    std::lock_guard l(verrou);
    return ecritures.faites;
}

void armerLectures(long n, bool depuis, int err)
{
    std::lock_guard l(verrou);
    lecturesFaites.armer(n, depuis, err);
    publier();
}

void desarmerLectures()
{
    std::lock_guard l(verrou);
    lecturesFaites.desarmer();
    publier();
}

long compteLectures()
{
    std::lock_guard l(verrou);
    return lecturesFaites.numero;
}

std::vector<QString> lectures()
{
    std::lock_guard l(verrou);
    return lecturesFaites.faites;
}

void refuserEchange(bool refuser)
{
    std::lock_guard l(verrou);
    sansEchange = refuser;
    publier();
}

void observer(std::function<void(const QString& operation)> f)
{
    std::lock_guard l(verrou);
    observateur = std::move(f);
}

namespace {
std::atomic<bool> sansVerrous{false};
}  // namespace

void refuserVerrous(bool refuser) { sansVerrous.store(refuser, std::memory_order_relaxed); }

bool verrousRefuses() { return sansVerrous.load(std::memory_order_relaxed); }

bool echangeRefuse()
{
    if (detail::actif.load(std::memory_order_relaxed) == 0)
        return false;
    std::lock_guard l(verrou);
    return sansEchange;
}

namespace detail {

int verifierArme(const char* quoi, const QString& chemin)
{
    std::function<void(const QString&)> f;
    int r = 0;
    {
        std::lock_guard l(verrou);
        if (!ecritures.comptant)
            return 0;
        r = ecritures.verifier(quoi, chemin);
        f = observateur;
    }
    // Outside the lock: the observer may use the file layer itself.
    if (f)
        f(QLatin1String(quoi) + QLatin1Char(' ') + chemin);
    return r;
}

int verifierLectureArme(const char* quoi, const QString& chemin)
{
    std::lock_guard l(verrou);
    return lecturesFaites.comptant ? lecturesFaites.verifier(quoi, chemin) : 0;
}

}  // namespace detail

}  // namespace kal::panne
