/*
 * Drives a scanner through the SANE library. Scanner::activer loads and initialises the library,
 * appareils lists the devices on first request, and choisirSource lets the user pick one. acquerir
 * opens the chosen or first device, applies the wanted settings as far as the device allows and
 * reads every frame into one image. Appareil wraps the open handle so that it is cancelled and
 * closed on any exit, exceptions included. A flag shared by all Scanner objects lets only one hold
 * the library initialised; failures become Erreur whose code tells an unreachable source from a
 * failed page.
 */
#include "platform/scanner/scanner.h"

#include "platform/base/erreur.h"
#include "platform/scanner/assemblage.h"
#include "platform/scanner/bibliothequesane.h"
#include "platform/scanner/choixsource.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace kal {

namespace {

// Only one Scanner may have the library up at a time.
bool bibliothequeOccupee_ = false;

// A null C string from the library, such as a missing vendor or model, becomes a null QString.
QString texteSane(const char* t) { return t ? QString::fromUtf8(t) : QString(); }

// The library's status in French: sane_strstatus gives English only (a front-end is expected to
// translate it).
QString statut(SANE_Status s)
{
    switch (s) {
    case SANE_STATUS_GOOD: return QStringLiteral("aucune erreur");
    case SANE_STATUS_UNSUPPORTED: return QStringLiteral("opération non prise en charge par le scanner");
    case SANE_STATUS_CANCELLED: return QStringLiteral("opération annulée");
    case SANE_STATUS_DEVICE_BUSY: return QStringLiteral("le scanner est occupé");
    case SANE_STATUS_INVAL: return QStringLiteral("réglage refusé par le scanner");
    case SANE_STATUS_EOF: return QStringLiteral("fin des données");
    case SANE_STATUS_JAMMED: return QStringLiteral("le papier est coincé dans le chargeur");
    case SANE_STATUS_NO_DOCS: return QStringLiteral("le chargeur de documents est vide");
    case SANE_STATUS_COVER_OPEN: return QStringLiteral("le capot du scanner est ouvert");
    case SANE_STATUS_IO_ERROR: return QStringLiteral("erreur de communication avec le scanner");
    case SANE_STATUS_NO_MEM: return QStringLiteral("la mémoire manque");
    case SANE_STATUS_ACCESS_DENIED: return QStringLiteral("accès au scanner refusé");
    }
    // Any status not listed above is reported by its number.
    return QStringLiteral("erreur du scanner n° %1").arg(int(s));
}

// The device cannot be reached (absent, busy, access refused), rather than the page failing.
bool sourceIndisponible(SANE_Status s)
{
    // Only these two count; every other status, even at the start of a scan, is a failed page.
    return s == SANE_STATUS_DEVICE_BUSY || s == SANE_STATUS_ACCESS_DENIED;
}

// The hourglass for the length of a long step (nothing without a GUI application).
class Sablier {
public:
    // The override cursor needs a GUI application; under a plain QCoreApplication, or with no
    // application, qobject_cast gives null and the object does nothing.
    Sablier() : actif_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (actif_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Undoes only what the constructor set, so nested Sabliers pair up on Qt's stack of override
    // cursors.
    ~Sablier()
    {
        if (actif_)
            QGuiApplication::restoreOverrideCursor();
    }
    // Not copyable, so the cursor can never be restored twice for one override.
    Sablier(const Sablier&) = delete;
    Sablier& operator=(const Sablier&) = delete;

private:
    bool actif_;
};

// An open device: cancelled and closed when it goes out of scope, whatever happened.
class Appareil {
public:
    // Throws if the open fails or yields a null handle, so every constructed Appareil holds a
    // usable h_ and the destructor only ever runs for an opened device.
    explicit Appareil(const QString& nom)
    {
        const SANE_Status s = sane::f().open(nom.toUtf8().constData(), &h_);
        if (s != SANE_STATUS_GOOD || !h_)
            throw Erreur(scan::SourceIndisponible,
                         QStringLiteral("source « %1 » indisponible : %2").arg(nom, statut(s)));
    }
    ~Appareil()
    {
        // A driver starts its reader (often a thread) when the scan starts. Cancelled while that
        // reader is still setting itself up, as happens when the very first read fails, some
        // drivers deadlock; leaving it a moment to settle avoids that.
        if (enCours_)
            QThread::msleep(100);
        // Cancel before close, on every exit path, so a scan cut short by an exception does not
        // leave the device mid-acquisition.
        sane::f().cancel(h_);
        sane::f().close(h_);
    }
    // Between the start of the scan and the end of its last frame.
    void debut() { enCours_ = true; }
    // Called only after the last frame is read; a failure before that leaves enCours_ set, so the
    // destructor waits.
    void fin() { enCours_ = false; }
    Appareil(const Appareil&) = delete;
    Appareil& operator=(const Appareil&) = delete;
    SANE_Handle h() const { return h_; }

    // The option of that name if the device offers it now, active and settable by software.
    std::optional<SANE_Int> option(const char* nom) const
    {
        // Option 0 holds the number of options, itself included, which is why the search starts at
        // 1.
        SANE_Int n = 0;
        if (sane::f().control_option(h_, 0, SANE_ACTION_GET_VALUE, &n, nullptr) != SANE_STATUS_GOOD)
            return std::nullopt;
        for (SANE_Int i = 1; i < n; ++i) {
            const SANE_Option_Descriptor* d = sane::f().get_option_descriptor(h_, i);
            // Looked up by name on every call, because setting one option can change which others
            // are active; an inactive or read-only option counts as absent.
            if (d && d->name && qstrcmp(d->name, nom) == 0 && SANE_OPTION_IS_ACTIVE(d->cap)
                && SANE_OPTION_IS_SETTABLE(d->cap))
                return i;
        }
        return std::nullopt;
    }
    const SANE_Option_Descriptor* descripteur(SANE_Int i) const { return sane::f().get_option_descriptor(h_, i); }

    // Settings are best effort: a value the device refuses leaves its own.
    void fixerTexte(const char* nom, const QByteArray& valeur)
    {
        const auto i = option(nom);
        if (!i)
            return;
        const SANE_Option_Descriptor* d = descripteur(*i);
        // A string option has a fixed buffer of d->size bytes including the closing zero, so a
        // value that long or longer is skipped; a shorter one is padded with zeros to fill it.
        if (d->type != SANE_TYPE_STRING || valeur.size() >= d->size)
            return;
        QByteArray v = valeur;
        v.resize(d->size, '\0');
        // The returned status and info are ignored: a refused value leaves the device's own.
        sane::f().control_option(h_, *i, SANE_ACTION_SET_VALUE, v.data(), nullptr);
    }
    // A number (integer or fixed-point option of one value), brought to the nearest the device
    // allows; with `exact`, only set when the device allows that very value.
    void fixerNombre(const char* nom, double valeur, bool exact = false)
    {
        const auto i = option(nom);
        if (!i)
            return;
        const SANE_Option_Descriptor* d = descripteur(*i);
        // Only single-word options are handled; array options are left as they are.
        if ((d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size != sizeof(SANE_Word))
            return;
        // Example: a range 50..600 with quant 25 and valeur 310 gives 300; with exact, nothing is
        // set, since 300 differs from 310.
        SANE_Word w = permis(d, versMot(d, valeur));
        if (exact && w != versMot(d, valeur))
            return;
        sane::f().control_option(h_, *i, SANE_ACTION_SET_VALUE, &w, nullptr);
    }
    // The end of the option's range (minimum or maximum).
    std::optional<double> borne(const char* nom, bool maximum) const
    {
        const auto i = option(nom);
        if (!i)
            return std::nullopt;
        const SANE_Option_Descriptor* d = descripteur(*i);
        if ((d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size != sizeof(SANE_Word))
            return std::nullopt;
        if (d->constraint_type == SANE_CONSTRAINT_RANGE)
            return depuisMot(d, maximum ? d->constraint.range->max : d->constraint.range->min);
        // A word list keeps its count in element 0 and the values after it, so every entry is
        // scanned for the extreme; an empty list gives no bound.
        if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list[0] > 0) {
            const SANE_Word* l = d->constraint.word_list;
            SANE_Word b = l[1];
            for (SANE_Int k = 1; k <= l[0]; ++k)
                b = maximum ? std::max(b, l[k]) : std::min(b, l[k]);
            return depuisMot(d, b);
        }
        return std::nullopt;
    }
    // The entries of a string-list option.
    QList<QByteArray> choix(const char* nom) const
    {
        QList<QByteArray> r;
        const auto i = option(nom);
        if (!i)
            return r;
        const SANE_Option_Descriptor* d = descripteur(*i);
        // The string list ends with a null entry; any other type or constraint gives an empty
        // list.
        if (d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
            for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s)
                r.append(QByteArray(*s));
        return r;
    }

private:
    static SANE_Word versMot(const SANE_Option_Descriptor* d, double v)
    {
        // Fixed-point values are scaled by 65536; integers are rounded to the nearest, e.g. 299.6
        // to 300.
        return d->type == SANE_TYPE_FIXED ? SANE_FIX(v) : SANE_Word(std::lround(v));
    }
    static double depuisMot(const SANE_Option_Descriptor* d, SANE_Word w)
    {
        return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
    }
    // The allowed value nearest to w.
    static SANE_Word permis(const SANE_Option_Descriptor* d, SANE_Word w)
    {
        // A range clamps, then snaps to the nearest step counted from min, halves rounding up.
        // Example: min 0, quant 4, max 10 and w 10 gives step 3, i.e. 12, capped to 10.
        if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
            const SANE_Range* r = d->constraint.range;
            w = std::clamp(w, r->min, r->max);
            if (r->quant > 0) {
                // Worked in long long so that w - min plus half a step cannot overflow a 32-bit
                // word.
                const long long pas = (static_cast<long long>(w) - r->min + r->quant / 2) / r->quant;
                w = static_cast<SANE_Word>(std::min<long long>(r->min + pas * r->quant, r->max));
            }
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list[0] > 0) {
            const SANE_Word* l = d->constraint.word_list;
            SANE_Word meilleur = l[1];
            // Only a strictly closer entry replaces meilleur, so a tie keeps the earlier one: list
            // {75, 150, 300} and w 225 gives 150.
            for (SANE_Int k = 1; k <= l[0]; ++k)
                if (std::llabs(static_cast<long long>(l[k]) - w) < std::llabs(static_cast<long long>(meilleur) - w))
                    meilleur = l[k];
            w = meilleur;
        }
        return w;
    }

    SANE_Handle h_ = nullptr;
    bool enCours_ = false;
};

// The entry of a list that names what is wanted: the exact word first, else one containing it.
std::optional<QByteArray> entree(const QList<QByteArray>& liste, const QList<QByteArray>& mots)
{
    // Example: for {"Flatbed", "Normal"} and a list {"ADF", "Flatbed (A4)"} no exact match exists,
    // so the second pass returns "Flatbed (A4)".
    for (const QByteArray& m : mots)
        for (const QByteArray& e : liste)
            if (e.compare(m, Qt::CaseInsensitive) == 0)
                return e;
    for (const QByteArray& m : mots)
        for (const QByteArray& e : liste) {
            const QByteArray t = e.toLower();
            // Line-art and halftone entries are passed over in the loose pass, so a colour word
            // inside such a mode's name is not taken for the colour mode.
            if (t.contains(m.toLower()) && !t.contains("lineart") && !t.contains("halftone"))
                return e;
        }
    return std::nullopt;
}

void appliquer(Appareil& a, const ReglagesScan& r)
{
    // Each setting is applied only when asked for; the others keep the device's current value.
    if (r.sourceAPlat)
        if (const auto e = entree(a.choix(SANE_NAME_SCAN_SOURCE), {"Flatbed", "Normal"}))
            a.fixerTexte(SANE_NAME_SCAN_SOURCE, *e);
    if (r.mode & scan::mode::Couleur) {
        if (const auto e = entree(a.choix(SANE_NAME_SCAN_MODE), {SANE_VALUE_SCAN_MODE_COLOR, "Colour"}))
            a.fixerTexte(SANE_NAME_SCAN_MODE, *e);
        // A depth of 8 is set only when the device allows exactly 8; otherwise its own depth
        // stays.
        a.fixerNombre(SANE_NAME_BIT_DEPTH, 8, true);
    }
    if (r.mode & scan::mode::ResolutionPhoto)
        a.fixerNombre(SANE_NAME_SCAN_RESOLUTION, scan::ResolutionPhotoDpi);
    if (r.mode & scan::mode::SurfaceEntiere) {
        // The top-left corner first, so that the bottom-right one is never refused as before it.
        for (const char* n : {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y})
            if (const auto b = a.borne(n, false))
                a.fixerNombre(n, *b);
        for (const char* n : {SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y})
            if (const auto b = a.borne(n, true))
                a.fixerNombre(n, *b);
    }
}

// A device that is busy or refused when the scan starts is a source not available; any other
// failure is a failed page.
[[noreturn]] void echecPage(SANE_Status s, const QString& etape, bool auDemarrage = false)
{
    // auDemarrage is passed only for sane_start, so busy or refused reported later in the scan
    // still counts as a failed page.
    throw Erreur(auDemarrage && sourceIndisponible(s) ? scan::SourceIndisponible : scan::AcquisitionEchouee,
                 QStringLiteral("numérisation interrompue (%1) : %2").arg(etape, statut(s)));
}

scan::ParametresTrame trame(const SANE_Parameters& p)
{
    scan::ParametresTrame t;
    // Separate red, green and blue frames keep their own kind for AssemblageImage; any other
    // format throws.
    switch (p.format) {
    case SANE_FRAME_GRAY: t.genre = scan::ParametresTrame::Genre::Gris; break;
    case SANE_FRAME_RGB: t.genre = scan::ParametresTrame::Genre::RVB; break;
    case SANE_FRAME_RED: t.genre = scan::ParametresTrame::Genre::Rouge; break;
    case SANE_FRAME_GREEN: t.genre = scan::ParametresTrame::Genre::Vert; break;
    case SANE_FRAME_BLUE: t.genre = scan::ParametresTrame::Genre::Bleu; break;
    default:
        throw Erreur(scan::AcquisitionEchouee, QStringLiteral("format d'image du scanner inconnu (%1)").arg(int(p.format)));
    }
    t.derniere = p.last_frame;
    t.octetsParLigne = p.bytes_per_line;
    t.pixelsParLigne = p.pixels_per_line;
    t.lignes = p.lines;
    t.profondeur = p.depth;
    return t;
}

}  // namespace

QString AppareilScan::libelle() const
{
    // Example: vendor "V", model "M" and name "n" give "V M (n)"; with neither vendor nor model
    // the name alone is shown.
    QString t = (fabricant + QLatin1Char(' ') + modele).trimmed();
    return t.isEmpty() ? nom : t + QStringLiteral(" (") + nom + QLatin1Char(')');
}

// Whether this Scanner initialised the library, whether the device search has run, the devices
// found then and the chosen source name, empty until one is chosen.
struct Scanner::Etat {
    bool actif = false;
    bool cherche = false;
    std::vector<AppareilScan> appareils;
    QString source;
};

Scanner::Scanner() : e_(std::make_unique<Etat>()) {}

Scanner::~Scanner()
{
    // Only the Scanner that initialised the library exits it and frees the flag for another.
    if (e_->actif) {
        sane::f().exit();
        bibliothequeOccupee_ = false;
    }
}

Scanner& Scanner::global()
{
    // One shared instance, built on first use and destroyed at program exit.
    static Scanner s;
    return s;
}

void Scanner::activer()
{
    if (e_->actif)
        return;
    // A second Scanner bringing the library up while another has it is a programming error, not a
    // user-facing one.
    if (bibliothequeOccupee_)
        throw std::logic_error("another Scanner has the scanner library up");
    const char* raison = nullptr;
    if (!sane::charger(&raison))
        throw Erreur(scan::SourceIndisponible,
                     QStringLiteral("bibliothèque des scanners indisponible : %1").arg(QString::fromUtf8(raison ? raison : "")));
    SANE_Int version = 0;
    const SANE_Status s = sane::f().init(&version, nullptr);
    if (s != SANE_STATUS_GOOD)
        throw Erreur(scan::SourceIndisponible, QStringLiteral("bibliothèque des scanners indisponible : %1").arg(statut(s)));
    // The flags are set only after init has succeeded, so a failed attempt can be retried by a
    // later call.
    e_->actif = true;
    bibliothequeOccupee_ = true;
}

bool Scanner::actif() const { return e_->actif; }

const std::vector<AppareilScan>& Scanner::appareils()
{
    activer();
    // The search runs once per Scanner: cherche is set before it, so a failed search is not
    // repeated and devices connected later are not seen.
    if (!e_->cherche) {
        e_->cherche = true;
        Sablier sablier;
        const SANE_Device** liste = nullptr;
        // SANE_FALSE asks for network devices as well; a failed search leaves the list empty
        // rather than throwing.
        if (sane::f().get_devices(&liste, SANE_FALSE) == SANE_STATUS_GOOD && liste) {
            for (const SANE_Device** d = liste; *d; ++d) {
                // Entries without a name are skipped, since the name is what opens the device.
                if (!(*d)->name || !*(*d)->name)
                    continue;
                e_->appareils.push_back({texteSane((*d)->name), texteSane((*d)->vendor), texteSane((*d)->model),
                                         texteSane((*d)->type)});
            }
        }
    }
    return e_->appareils;
}

// 0 before the first search and 1 after; never more, since the search is not repeated.
int Scanner::recherches() const { return e_->cherche ? 1 : 0; }

QString Scanner::source() const { return e_->source; }

void Scanner::choisirSource(QWidget* fenetre)
{
    const std::vector<AppareilScan>& liste = appareils();
    if (liste.empty())
        throw Erreur(scan::SourceIndisponible, QStringLiteral("aucun scanner"));
    // Preselects the current source in the dialogue, or the first device when none is chosen or
    // the chosen one is no longer listed.
    int actuel = 0;
    for (int i = 0; i < int(liste.size()); ++i)
        if (liste[std::size_t(i)].nom == e_->source)
            actuel = i;
    const std::optional<int> choix = demanderSource(liste, actuel, fenetre);
    // Cancelling the dialogue is reported as a failed acquisition and keeps the previous source.
    if (!choix)
        throw Erreur(scan::AcquisitionEchouee, QStringLiteral("choix de la source annulé"));
    e_->source = liste[std::size_t(*choix)].nom;
}

QImage Scanner::acquerir(const ReglagesScan& reglages)
{
    try {
        // bad_alloc while reading or assembling the image becomes an Erreur; every other exception
        // passes through unchanged.
        return acquerirPage(reglages);
    } catch (const std::bad_alloc&) {
        throw Erreur(scan::AcquisitionEchouee, QStringLiteral("mémoire insuffisante pour l'image"));
    }
}

QImage Scanner::acquerirPage(const ReglagesScan& reglages)
{
    QString nom = e_->source;
    // With no source chosen, the first device found is used, without being stored as the source.
    if (nom.isEmpty()) {
        const std::vector<AppareilScan>& liste = appareils();
        if (liste.empty())
            throw Erreur(scan::SourceIndisponible, QStringLiteral("aucun scanner"));
        nom = liste.front().nom;
    }
    activer();
    Sablier sablier;
    // Declared after the Sablier, so the device is cancelled and closed before the cursor is
    // restored.
    Appareil a(nom);
    appliquer(a, reglages);

    scan::AssemblageImage image;
    // One 64 KiB buffer is reused for every read of every frame.
    std::vector<SANE_Byte> tampon(64 * 1024);
    a.debut();
    // One pass per frame: a device that sends red, green and blue separately has each started by
    // sane_start, until a frame reports last_frame.
    for (;;) {
        SANE_Status s = sane::f().start(a.h());
        if (s != SANE_STATUS_GOOD)
            echecPage(s, QStringLiteral("démarrage"), true);
        SANE_Parameters p{};
        s = sane::f().get_parameters(a.h(), &p);
        if (s != SANE_STATUS_GOOD)
            echecPage(s, QStringLiteral("paramètres"));
        image.debutTrame(trame(p));
        for (;;) {
            SANE_Int lu = 0;
            s = sane::f().read(a.h(), tampon.data(), SANE_Int(tampon.size()), &lu);
            // EOF ends the current frame only; a good read of zero bytes simply reads again.
            if (s == SANE_STATUS_EOF)
                break;
            if (s != SANE_STATUS_GOOD)
                echecPage(s, QStringLiteral("lecture"));
            if (lu > 0)
                image.ajouter(tampon.data(), std::size_t(lu));
        }
        image.finTrame();
        if (p.last_frame)
            break;
    }
    // Reached only once the last frame is complete, so the destructor skips its pause; any throw
    // above leaves enCours_ set.
    a.fin();
    return image.image();
}

}  // namespace kal
