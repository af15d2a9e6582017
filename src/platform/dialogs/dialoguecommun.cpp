/*
 * Shows the common dialogs for a font, a colour and a file to open, through a swappable answerer,
 * and copies the answer back into the DialogueCommun fields. Each choix method packs its fields
 * into a request and asks repondeur(). That is the answerer given to installerRepondeurDialogue,
 * or else the real one that opens Qt dialogs. A refusal goes through annule(), which either throws
 * or returns false. The recording answerer logs each request and replays queued answers in call
 * order. The real file dialog gets French column text from a proxy model and French widths from an
 * event filter that runs at its first show.
 */
#include "platform/dialogs/dialoguecommun.h"

#include "platform/base/erreur.h"
#include "platform/controls/controles.h"
#include "platform/dialogs/dialoguepolice.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QStyle>
#include <QTreeView>
#include <QHash>
#include <QIdentityProxyModel>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kal {

// --- filters

std::vector<FiltreFichier> lireFiltre(const QString& filtre)
{
    // The filter alternates labels and patterns, separated by pipes. One empty piece left by a
    // final pipe is dropped so that it is not read as a lone label.
    QStringList parties = filtre.split(QLatin1Char('|'));
    if (!parties.isEmpty() && parties.last().isEmpty())
        parties.removeLast();
    std::vector<FiltreFichier> items;
    // Pieces are read two by two; an odd leftover is handled below. Example:
    // "Texte|*.txt;*.TXT|Tous" gives (Texte, [*.txt, *.TXT]) and leaves "Tous".
    for (int i = 0; i + 1 < parties.size(); i += 2) {
        FiltreFichier f;
        f.libelle = parties[i];
        // Patterns split on semicolons, with empty ones skipped and each trimmed: "*.rtf; *.txt;"
        // gives *.rtf and *.txt.
        for (const QString& m : parties[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            f.motifs.append(m.trimmed());
        items.push_back(f);
    }
    // A last label without patterns becomes an entry matching every file. An empty one, as in
    // "A|b||" after the trailing piece is dropped, adds nothing.
    if (parties.size() % 2 == 1 && !parties.last().isEmpty())
        items.push_back({parties.last(), {QStringLiteral("*")}});
    return items;
}

// Builds Qt's form "label (p1 p2);;label2 (p3)". Parentheses are removed from the label first,
// because Qt reads the patterns from them: "Texte (*.txt)|*.txt" becomes "Texte *.txt (*.txt)".
QString filtreQt(const QString& filtre)
{
    QStringList items;
    for (const FiltreFichier& f : lireFiltre(filtre)) {
        QString libelle = f.libelle;
        libelle.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        items.append(libelle.trimmed() + QStringLiteral(" (") + f.motifs.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return items.join(QStringLiteral(";;"));
}

// --- the file list in French

namespace {

// Sizes under 1024 are whole octets, singular for 0 and 1. Larger sizes start in Ko and are
// divided by 1024 per unit, shown with one decimal and a French comma. Example: 39188 octets is
// 38.27, giving "38,3 Ko".
QString tailleFichierFrancaise(qint64 octets)
{
    if (octets < 1024)
        return QString::number(octets) + (octets < 2 ? QStringLiteral(" octet") : QStringLiteral(" octets"));
    static const char* const unites[] = {"Ko", "Mo", "Go", "To"};
    double v = static_cast<double>(octets) / 1024;
    int u = 0;
    // Rounded to a tenth as it is shown, a size never reads 1024 of a unit.
    while (std::round(v * 10) >= 10240 && u < 3) {
        // Example: 1048525 octets is 1023.95 Ko, which rounds to 10240 tenths. So it moves on to
        // 0.99995 Mo and reads "1,0 Mo".
        v /= 1024;
        ++u;
    }
    // u stops at 3, so anything past the To range still reads in To, with more digits before the
    // comma.
    return QString::number(v, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char(' ') + QLatin1String(unites[u]);
}

// Folders read "Dossier". A known suffix, in any case, gets its French label. Any other suffix
// gets "Fichier" plus the suffix in capitals, and a name without one gets plain "Fichier". Only
// the part after the last dot counts: "notes.Md" gives "Fichier MD".
QString typeFichierFrancais(const QString& nom, bool dossier)
{
    if (dossier)
        return QStringLiteral("Dossier");
    static const QHash<QString, QString> connus = {
        {QStringLiteral("rtf"), QStringLiteral("Document RTF")},   {QStringLiteral("txt"), QStringLiteral("Document texte")},
        {QStringLiteral("pdf"), QStringLiteral("Document PDF")},   {QStringLiteral("jpg"), QStringLiteral("Image JPEG")},
        {QStringLiteral("jpeg"), QStringLiteral("Image JPEG")},    {QStringLiteral("tif"), QStringLiteral("Image TIFF")},
        {QStringLiteral("tiff"), QStringLiteral("Image TIFF")},    {QStringLiteral("bmp"), QStringLiteral("Image BMP")},
        {QStringLiteral("png"), QStringLiteral("Image PNG")},      {QStringLiteral("gif"), QStringLiteral("Image GIF")},
        {QStringLiteral("pcx"), QStringLiteral("Image PCX")},      {QStringLiteral("tga"), QStringLiteral("Image TGA")},
        {QStringLiteral("wmf"), QStringLiteral("Image WMF")},      {QStringLiteral("ico"), QStringLiteral("Icône")},
        {QStringLiteral("mdb"), QStringLiteral("Base de données")}, {QStringLiteral("zip"), QStringLiteral("Archive ZIP")},
    };
    const QString suffixe = QFileInfo(nom).suffix();
    if (suffixe.isEmpty())
        return QStringLiteral("Fichier");
    return connus.value(suffixe.toLower(), QStringLiteral("Fichier ") + suffixe.toUpper());
}

QString dateFichierFrancaise(const QDateTime& date)
{
    // Local time, day first, 24-hour clock; an invalid date gives an empty cell.
    return date.isValid() ? date.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString();
}

// The size, type and date columns of the file dialog as a French user reads them, whatever the
// system's language: Qt writes them in the system locale ("38.27 KiB", "RTF document",
// "12 Dec 2026"). The names, icons and the sorting (by the real size and date) stay the file
// system model's.
class ColonnesFrancaises : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text of columns 1 to 3 is rewritten, from the source model's real size,
    // name and date. Column 0 and every other role pass through unchanged. Folders show no size,
    // and the type is derived from the name in column 0 of the same row.
    QVariant data(const QModelIndex& i, int role) const override
    {
        auto* fs = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !fs || i.column() < 1 || i.column() > 3)
            return QIdentityProxyModel::data(i, role);
        const QModelIndex s = mapToSource(i);
        const bool dossier = fs->isDir(s);
        switch (i.column()) {
        case 1: return dossier ? QString() : tailleFichierFrancaise(fs->size(s));
        case 2: return typeFichierFrancais(fs->fileName(s.siblingAtColumn(0)), dossier);
        default: return dateFichierFrancaise(fs->lastModified(s));
        }
    }
};

// The French words are longer than the English ones Qt sized the columns for: as the dialog
// shows (its columns as it last left them, restored by then), the size, type and date columns are
// made wide enough for theirs and the dialog wide enough for all its columns.
class LargeurFrancaise : public QObject {
public:
    using QObject::QObject;

protected:
    // Acts on the first Show only, and removes itself at once so that later shows keep the widths
    // the person sets. Each column gets the larger of its header text and its widest sample, plus
    // both header margins and 12 pixels, and is only ever widened.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* d = qobject_cast<QWidget*>(o);
        if (e->type() != QEvent::Show || !d)
            return false;
        d->removeEventFilter(this);
        auto* vue = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!vue)
            return false;
        QHeaderView* entete = vue->header();
        const QFontMetrics fm(vue->font());
        const QFontMetrics fmEntete(entete->font());
        const int marge = 2 * vue->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, vue) + 12;
        // The widest text each column can show: a size under 1 Ko is written in octets.
        const std::pair<int, QStringList> colonnes[] = {
            {1, {QStringLiteral("1023 octets"), QStringLiteral("1023,9 Ko"), QStringLiteral("1023,9 Mo"), QStringLiteral("1023,9 Go"),
                 QStringLiteral("1023,9 To")}},
            {2, {QStringLiteral("Base de données")}},
            {3, {QStringLiteral("00/00/0000 00:00")}},
        };
        for (const auto& [colonne, exemples] : colonnes) {
            // Header labels are measured in the header's font, samples in the tree's font.
            int largeur = fmEntete.horizontalAdvance(vue->model()->headerData(colonne, Qt::Horizontal).toString());
            for (const QString& t : exemples)
                largeur = std::max(largeur, fm.horizontalAdvance(t));
            largeur += marge;
            if (entete->sectionSize(colonne) < largeur)
                entete->resizeSection(colonne, largeur);
        }
        // Activates the layout first so that the viewport width read next matches the widened
        // columns.
        if (d->layout())
            d->layout()->activate();
        // Example: a header 620 pixels long over a 560-pixel viewport widens the dialog by 60.
        const int manque = entete->length() - vue->viewport()->width();
        if (manque > 0)
            d->resize(d->width() + manque, d->height());
        // Returning false lets the Show event reach the dialog as usual.
        return false;
    }
};

}  // namespace

// --- answerers

namespace {

// The person in front of the real dialogs.
class RepondeurReel : public RepondeurDialogue {
public:
    // Modal over the active window, with the effects part shown only when the options ask for it;
    // choix changes only on OK.
    bool police(ChoixPolice& choix, int options) override
    {
        DialoguePolice d(QApplication::activeWindow(), (options & dialogue::Effets) != 0);
        d.definirChoix(choix);
        if (d.exec() != QDialog::Accepted)
            return false;
        choix = d.choix();
        return true;
    }

    // Uses Qt's own colour dialog. getColor gives an invalid colour on cancel, which leaves rvb
    // untouched; the options are not used.
    bool couleur(int& rvb, int) override
    {
        const QColor c = QColorDialog::getColor(couleurDepuisRvb(rvb), QApplication::activeWindow(),
                                                QStringLiteral("Couleur"), QColorDialog::DontUseNativeDialog);
        if (!c.isValid())
            return false;
        rvb = rvbDepuisCouleur(c);
        return true;
    }

    // Asks for one existing file, starting in the current directory with chemin preselected if
    // given, and returns it as an absolute path.
    bool fichier(QString& chemin, const QString& filtre, int) override
    {
        // Name patterns match whatever the case of the letters: "*RTF*" lists lettre.rtf too.
        QFileDialog d(QApplication::activeWindow(), QStringLiteral("Ouvrir"), QDir::currentPath(), filtreQt(filtre));
        d.setFileMode(QFileDialog::ExistingFile);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setProxyModel(new ColonnesFrancaises(&d));
        // The proxy model and the filter are both children of d and go with it.
        d.installEventFilter(new LargeurFrancaise(&d));
        // Lists files and folders, without . and ..
        d.setFilter(QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot);
        if (!chemin.isEmpty())
            d.selectFile(chemin);
        // A cancel or an empty selection counts as a refusal.
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
            return false;
        chemin = QFileInfo(d.selectedFiles().first()).absoluteFilePath();
        return true;
    }
};

// The installed answerer, held as a raw pointer and not owned here; null means the real dialogs.
RepondeurDialogue*& repondeurInstalle()
{
    static RepondeurDialogue* r = nullptr;
    return r;
}

// The real answerer is a function-local static, built on first use only.
RepondeurDialogue& repondeur()
{
    static RepondeurReel reel;
    RepondeurDialogue* r = repondeurInstalle();
    return r ? *r : reel;
}

}  // namespace

// Passing nullptr returns to the real dialogs. The pointer is stored as is, so r must outlive its
// installation.
void installerRepondeurDialogue(RepondeurDialogue* r) { repondeurInstalle() = r; }

// Logs the request with the font and colour it starts from, then consumes the next queued answer.
// An empty queue or an empty entry is a refusal, and choix is replaced only by a real answer.
bool RepondeurDialogueEnregistreur::police(ChoixPolice& choix, int options)
{
    demandes_.push_back({QStringLiteral("police"), choix, choix.couleur, {}, {}, options});
    if (polices_.empty())
        return false;
    const auto r = polices_.front();
    polices_.pop_front();
    if (!r)
        return false;
    choix = *r;
    return true;
}

// Same queue rule as police: the log keeps the starting colour, and rvb changes only on a real
// answer.
bool RepondeurDialogueEnregistreur::couleur(int& rvb, int options)
{
    demandes_.push_back({QStringLiteral("couleur"), {}, rvb, {}, {}, options});
    if (couleurs_.empty())
        return false;
    const auto r = couleurs_.front();
    couleurs_.pop_front();
    if (!r)
        return false;
    rvb = *r;
    return true;
}

// Same queue rule again; the log keeps the starting path and the filter.
bool RepondeurDialogueEnregistreur::fichier(QString& chemin, const QString& filtre, int options)
{
    demandes_.push_back({QStringLiteral("fichier"), {}, 0, chemin, filtre, options});
    if (fichiers_.empty())
        return false;
    const auto r = fichiers_.front();
    fichiers_.pop_front();
    if (!r)
        return false;
    chemin = *r;
    return true;
}

// --- the common dialog

bool DialogueCommun::annule()
{
    // A refusal either throws ErreurAnnulation, when annulationerreur is set, or makes the calling
    // choix method return false.
    if (annulationerreur)
        throw Erreur(dialogue::ErreurAnnulation, QStringLiteral("Annulation"));
    return false;
}

bool DialogueCommun::choixpolice()
{
    ChoixPolice c;
    // The request starts from the current font fields and colour.
    c.police = Police{policedialogue, tailledialogue, grasdialogue, italiquedialogue, soulignedialogue, barredialogue};
    c.couleur = couleurdialogue;
    if (!repondeur().police(c, optionsdialogue))
        return annule();
    policedialogue = c.police.nom;
    tailledialogue = c.police.taille;
    grasdialogue = c.police.gras;
    italiquedialogue = c.police.italique;
    // Without the effects the dialog offers no colour, underline or strike-through.
    if (optionsdialogue & dialogue::Effets) {
        soulignedialogue = c.police.souligne;
        barredialogue = c.police.barre;
        // Only the low 24 bits are kept, whatever the answerer returns: 0x12345678 is stored as
        // 0x345678.
        couleurdialogue = c.couleur & 0xFFFFFF;
    }
    return true;
}

bool DialogueCommun::choixcouleur()
{
    int rvb = couleurdialogue;
    if (!repondeur().couleur(rvb, optionsdialogue))
        return annule();
    couleurdialogue = rvb & 0xFFFFFF;
    return true;
}

bool DialogueCommun::choixfichier()
{
    QString chemin = nomfichier;
    // The current nomfichier is offered as the starting selection and is replaced only on
    // acceptance.
    if (!repondeur().fichier(chemin, filtre, optionsdialogue))
        return annule();
    nomfichier = chemin;
    return true;
}

}  // namespace kal
