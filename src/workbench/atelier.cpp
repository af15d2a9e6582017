// The workbench window: its controls as designed, their handlers, its load, activation, unload
// and quit, its layout for the screen, and the enabling of the file buttons.
#include "workbench/atelier.h"

#include "imaging/chainereglages.h"
#include "platform/base/conversions.h"
#include "platform/base/ecran.h"
#include "platform/base/erreur.h"
#include "platform/base/fichiers.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QShowEvent>
#include <QWindow>

namespace kal {

// The work file lives in dossier_, the folder taken at load. fichierTravail joins this name to it,
// the refresh writes it, and the destructor and dechargement remove it.
const QString Atelier::NomTravail = QStringLiteral("saiphot.jpg");
// Name of a folder under dossier_ that chargement creates on each load, with any failure there
// ignored.
const QString Atelier::NomClasseur = QStringLiteral("utilphot");

namespace {
// Bottom and right edges in the controls' own units (twips). The layout uses them to stack a
// control under another or to set one after another.
int bas(const Controle& c) { return c.haut() + c.hauteur(); }
int droite(const Controle& c) { return c.gauche() + c.largeur(); }

// Sets a slider's range and then its small and large steps.
void bornes(Curseur& a, int min, int max, int petit, int grand)
{
    a.definirMin(min);
    a.definirMax(max);
    a.definirPetitPas(petit);
    a.definirGrandPas(grand);
}
}  // namespace

// The six file buttons are children of F_photo's widget, so their positions are relative to that
// frame. Every other control is a child of the window.
Atelier::Atelier(ReglagesPartages& partage)
    : Fenetre(nomFenetre()),
      F_photo(this),
      B_ouvrir(F_photo.widget(), QStringLiteral("OUVRIR")),
      B_enrsous(F_photo.widget(), QStringLiteral("ENREGISTRER")),
      B_scanner(F_photo.widget(), QStringLiteral("SCANNER")),
      B_sup(F_photo.widget(), QStringLiteral("SUPPRIMER")),
      B_okphoto(F_photo.widget(), QStringLiteral("OK")),
      B_ajust(F_photo.widget(), QStringLiteral("AJUSTER")),
      E_intensite(this), E_contraste(this), E_couleur(this), E_saturation(this), E_nettete(this),
      A_intensite(this), A_contraste(this), A_couleur(this), A_saturation(this), A_nettete(this),
      B_initreglage(this),
      B_redeye(this, QStringLiteral("YEUX ROUGES")),
      B_appry(this, QStringLiteral("APPLIQUER")),
      B_annry(this, QStringLiteral("ANNULER")),
      B_finry(this, QStringLiteral("TERMINER")),
      E_zoom(this), E_angle(this),
      A_zoom(this), A_angle(this),
      C_decoupe(this, QStringLiteral("DECOUPE")),
      B_annuldecoupe(this, QStringLiteral("ANNULER")),
      B_annulreglagetot(this, QStringLiteral("INITIALISATION")),
      B_initzoom(this, QStringLiteral("INITIAL")),
      B_initangle(this, QStringLiteral("INITIAL")),
      B_info(this, QStringLiteral("INFO")),
      E_compression(this), A_compression(this),
      E_resize(this), A_resize(this),
      E_gamma(this), A_gamma(this),
      B_doc(this, QStringLiteral("DOC")),
      B_finutil(this, QStringLiteral("QUITTER")),
      L_fichier(this),
      L_fichsup(this),
      L_photo(this), L_initial(this), L_sauvtot(this), L_sauvder(this),
      R_fichier(this),
      panneau(this, ContextePanneau{this, &partage, QString()}, false, false),
      partage_(partage)
{
    QFont police(QStringLiteral("MS Sans Serif"));
    police.setPointSizeF(8.25);
    setFont(police);
    // Positions and slider bounds are set before brancher attaches the handlers, so no handler is
    // attached yet while concevoir runs.
    concevoir();
    brancher();
    // A first full-screen placement. dimensionecran places the window again at each load.
    placer(0, 0, Ecran::largeurTwips(), Ecran::hauteurTwips());
}

Atelier::~Atelier()
{
    // The work file is the window's: it goes with it, also when the program ends without
    // unloading its windows.
    if (travailAEnlever())
        QFile::remove(fichierTravail());
}

// dossier_ stays empty until a load has taken the folder, so before that this is the bare file
// name.
QString Atelier::fichierTravail() const { return fs::joindre(dossier_, NomTravail); }
QString Atelier::classeur() const { return fs::joindre(dossier_, NomClasseur); }

// The controls as designed (twips; the band's tops are set by dimensionecran).
void Atelier::concevoir()
{
    // All tops in the band are 0 here. dimensionecran moves F_photo to the band's top T and stacks
    // the other controls from it. Inside the frame, the buttons sit in two columns and three rows
    // at 0, 330 and 660.
    F_photo.placer(0, 0, 3285, 975);
    B_ouvrir.placer(0, 0, 1635, 315);
    B_enrsous.placer(1635, 0, 1650, 330);
    B_scanner.placer(0, 330, 1635, 315);
    B_sup.placer(1635, 330, 1650, 330);
    B_okphoto.placer(0, 660, 1635, 330);
    B_ajust.placer(1635, 660, 1635, 330);

    // The five labels share one spot at first. dimensionecran gives each its own row.
    const std::pair<Etiquette*, const char*> etiquettes[] = {{&E_intensite, "Intensité"}, {&E_contraste, "Contraste"},
                                                             {&E_couleur, "Couleur"},     {&E_saturation, "Saturation"},
                                                             {&E_nettete, "Netteté"}};
    for (auto [e, legende] : etiquettes) {
        e->placer(3285, 0, 900, 180);
        e->definirLegende(QString::fromUtf8(legende));
    }
    for (Curseur* a : {&A_intensite, &A_contraste, &A_couleur, &A_saturation, &A_nettete})
        a->placer(4185, 0, 1200, 180);
    // The pairs may come in any order: each slider gets the bounds of its own Reglage.
    for (auto [a, r] : {std::pair{&A_contraste, Reglage::Contraste}, std::pair{&A_couleur, Reglage::Couleur},
                        std::pair{&A_intensite, Reglage::Intensite}, std::pair{&A_nettete, Reglage::Nettete},
                        std::pair{&A_saturation, Reglage::Saturation}})
        bornerCurseur(*a, r);
    // 975 twips high, the band's full height, like F_photo and B_finutil.
    B_initreglage.placer(5385, 0, 300, 975);

    // The red-eye buttons share one column. dimensionecran stacks them (255 + 3 × 240 = 975, the
    // band's height) or, on an 800-pixel screen, sets them in a row above the band.
    B_redeye.placer(5685, 0, 1320, 255);
    for (Bouton* b : {&B_appry, &B_annry, &B_finry})
        b->placer(5685, 0, 1320, 240);

    E_zoom.placer(7005, 0, 1200, 225);
    E_zoom.definirLegende(QStringLiteral("Zoom"));
    E_angle.placer(7005, 0, 1200, 210);
    E_angle.definirLegende(QStringLiteral("Rotation"));
    A_zoom.placer(8205, 0, 1200, 225);
    A_angle.placer(8205, 0, 1200, 225);
    // Zoom runs from -90 to 900. Rotation runs from -180 to 180, with a large step of 90.
    bornes(A_zoom, -90, 900, 1, 10);
    bornes(A_angle, -180, 180, 1, 90);
    C_decoupe.placer(7005, 0, 1395, 225);
    B_annuldecoupe.placer(8400, 0, 1005, 225);
    B_annulreglagetot.placer(7005, 0, 3390, 300);
    for (Bouton* b : {&B_initzoom, &B_initangle, &B_info})
        b->placer(9405, 0, 990, 225);

    E_compression.placer(10400, 0, 1995, 225);
    E_compression.definirLegende(QStringLiteral("Compression"));
    A_compression.placer(10400, 0, 1995, 240);
    // chargement starts compression at 2, this range's minimum.
    bornes(A_compression, 2, 255, 1, 10);
    E_resize.placer(10400, 0, 1995, 225);
    E_resize.definirLegende(QStringLiteral("Redim"));
    A_resize.placer(10400, 0, 1995, 240);
    // Design bounds only. initredim replaces them when a photo is chosen: the max becomes the
    // photo's smaller side (at least 100), the min becomes 100, and both steps become a tenth of
    // the max. For example, 640×480 gives a max of 480 and steps of 48.
    bornes(A_resize, 120, 300, 1, 10);
    E_gamma.placer(12395, 0, 1200, 225);
    E_gamma.definirLegende(QStringLiteral("Gamma"));
    A_gamma.placer(12395, 0, 1200, 240);
    bornes(A_gamma, 10, 300, 1, 10);
    B_doc.placer(12395, 0, 1200, 495);
    B_finutil.placer(13595, 0, 1755, 975);

    // dimensionecran later gives the name list a top of 0 and the band's top as its height.
    L_fichier.placer(0, 1920, 1500, 6810);
    L_fichier.definirVisible(false);
    L_fichsup.placer(9120, 0, 1500, 3540);
    L_fichsup.definirVisible(false);
    // ouvrirphoto centres the panel again above the band each time it opens.
    panneau.F_ouvrir.placer(1560, 4440, 9300, 4365);
    // Hidden holders. photoChoisie fills L_initial, L_sauvder and L_sauvtot with the chosen photo,
    // and reconstruire renders L_photo from L_sauvtot.
    for (ControleImage* c : {&L_photo, &L_initial, &L_sauvtot, &L_sauvder})
        c->definirVisible(false);
    R_fichier.definirVisible(false);

    // Usable at first: the file buttons, the calibration, the information, the gamma, the
    // documentation and QUITTER; the others wait for a photo.
    for (Controle* c : std::initializer_list<Controle*>{
             &B_enrsous, &B_okphoto, &E_intensite, &E_contraste, &E_couleur, &E_saturation, &E_nettete, &A_intensite,
             &A_contraste, &A_couleur, &A_saturation, &A_nettete, &B_initreglage, &B_redeye, &B_appry, &B_annry,
             &B_finry, &E_zoom, &E_angle, &A_zoom, &A_angle, &C_decoupe, &B_annuldecoupe, &B_annulreglagetot,
             &B_initzoom, &B_initangle, &E_compression, &A_compression, &E_resize, &A_resize})
        c->definirActif(false);
}

void Atelier::brancher()
{
    B_ouvrir.surClic = [this] { B_ouvrir_Click(); };
    B_enrsous.surClic = [this] { B_enrsous_Click(); };
    B_scanner.surClic = [this] { B_scanner_Click(); };
    B_sup.surClic = [this] { B_sup_Click(); };
    B_okphoto.surClic = [this] { B_okphoto_Click(); };
    B_ajust.surClic = [this] { B_ajust_Click(); };
    B_info.surClic = [this] { B_info_Click(); };
    B_doc.surClic = [this] { B_doc_Click(); };
    B_finutil.surClic = [this] { B_finutil_Click(); };

    // The five adjustment sliders, in the order of the chain (Reglage).
    Curseur* const famille[] = {&A_contraste, &A_couleur, &A_intensite, &A_nettete, &A_saturation};
    // m indexes famille and is passed to both the change and the scroll handler. Reordering
    // famille changes which setting each slider drives.
    for (int m = 0; m < 5; ++m) {
        famille[m]->surChangement = [this, m] { A_reglage_Change(m); };
        famille[m]->surDefilement = [this, m] { A_reglage_Scroll(m); };
    }
    B_initreglage.surClic = [this] { B_initreglage_Click(); };
    B_annulreglagetot.surClic = [this] { B_annulreglagetot_Click(); };
    // Change and scroll both go to one handler, so a drag takes effect while it moves.
    A_gamma.surChangement = [this] { changegamma(); };
    A_gamma.surDefilement = [this] { changegamma(); };

    A_zoom.surChangement = [this] { zooming(); };
    A_zoom.surDefilement = [this] { zooming(); };
    B_initzoom.surClic = [this] { initialzoom(); };
    A_angle.surChangement = [this] { A_angle_Change(); };
    A_angle.surDefilement = [this] { A_angle_Scroll(); };
    B_initangle.surClic = [this] { B_initangle_Click(); };

    C_decoupe.surClic = [this] { C_decoupe_Click(); };
    B_annuldecoupe.surClic = [this] { B_annuldecoupe_Click(); };
    // The button, the shift state and the position in the photo's units are passed on unchanged.
    L_photo.surSourisEnfoncee = [this](int b, int s, double x, double y) { L_photo_MouseDown(b, s, x, y); };
    L_photo.surSourisDeplacee = [this](int b, int s, double x, double y) { L_photo_MouseMove(b, s, x, y); };
    L_photo.surSourisRelachee = [this](int b, int s, double x, double y) { L_photo_MouseUp(b, s, x, y); };
    B_redeye.surClic = [this] { B_redeye_Click(); };
    B_appry.surClic = [this] { B_appry_Click(); };
    B_annry.surClic = [this] { B_annry_Click(); };
    B_finry.surClic = [this] { B_finry_Click(); };

    A_compression.surChangement = [this] { A_compression_Change(); };
    A_compression.surDefilement = [this] { A_compression_Scroll(); };
    A_resize.surChangement = [this] { A_resize_Change(); };
    A_resize.surDefilement = [this] { A_resize_Scroll(); };

    L_fichier.surClic = [this] { L_fichier_Click(); };
    // A choice makes the preview's picture the new base (photoChoisie). A cancel restores the
    // pointer and the file buttons. An absent name beeps unless the folder's list is empty.
    panneau.surChoix = [this](ControleImage& apercu, const QString& chemin) { photoChoisie(apercu, chemin); };
    panneau.surAnnulation = [this] { ouvertureAnnulee(); };
    panneau.surNomAbsent = [this] { nomPhotoAbsent(); };
}

void Atelier::chargement()
{
    setWindowTitle(QStringLiteral("UTILITAIRES PHOTO"));
    // Another copy of the program working in this folder would file its photo under this one's
    // saiphot.jpg, and its start would remove the hidden files of a photo being filed here: the
    // folder is this window's while it is loaded, as it is an editor's.
    if (!prendreDossierTravail(verrou_, QStringLiteral("les utilitaires photo"))) {
        // Nothing else of the load runs: dossier_ is not set and no folder is created.
        Fenetres::decharger(nom());
        return;
    }
    // The calibration window gives the printer its orientation and paper back as it goes.
    Fenetres::decharger(QStringLiteral("AJUST"));
    // Taken only once the lock is held, since fichierTravail and classeur both derive from it.
    dossier_ = fs::dossierCourant();
    try {
        fs::creerDossier(classeur());
    } catch (const Erreur&) {
        // It is there already.
    }
    // This must come before hauteurzone is read below. On an 800-pixel screen that height is the
    // top of the red-eye row, which sits above the band; otherwise it is the band's top T, where
    // E_gamma stands.
    dimensionecran();
    listefichier();
    changeflag(false, false, false, false, false, false);
    // The display area spans the whole screen width. taillephoto centres the photo in it and
    // shifts it past the name list.
    etat.largeurzone = Ecran::largeurTwips();
    etat.hauteurzone = partage_.largeurecranpx == 800 ? B_redeye.haut() : E_gamma.haut();
    initialzoom();
    initialangle();
    // The state and the slider both start at 2, so the first refresh writes at that quality.
    etat.qualitecompression = 2;
    A_compression.definirValeur(2);
    changeinit(false, QString());
    L_photo.definirVisible(false);
    // Open, scan and delete are usable. Save and OK stay off, and both lists stay hidden until a
    // photo is open.
    autorfich(true, true, false, true, false, false, false);
}

// Always agrees to the unload. The work file goes while the folder is still locked, and the lock
// is let go last.
bool Atelier::dechargement()
{
    // A refused load has no work file: the one there is another copy's.
    if (travailAEnlever())
        QFile::remove(fichierTravail());
    verrou_.liberer();
    return true;
}

void Atelier::activation()
{
    // Every activation resets gamma to 180, in the shared settings, on the slider and on the
    // display.
    partage_.gamma = 180;
    A_gamma.definirValeur(180);
    L_photo.definirGammaaffichage(180);
}

void Atelier::B_finutil_Click()
{
    // The calibration window is unloaded only when the shared settings say it is active; then this
    // window unloads itself.
    if (partage_.ajustactif)
        Fenetres::decharger(QStringLiteral("AJUST"));
    Fenetres::decharger(nomFenetre());
}

void Atelier::B_ajust_Click() { Fenetres::montrer(QStringLiteral("AJUST")); }

void Atelier::B_doc_Click()
{
    // The topic is set before DOC is shown, so that window opens on the utilities' pages.
    partage_.rubriquedoc = QStringLiteral("util");
    Fenetres::montrer(QStringLiteral("DOC"));
}

void Atelier::L_fichier_Click()
{
    // A click in the name list forgets the photo's name and its loaded state.
    etat.nomphoto.clear();
    etat.photochargee = false;
}

// Seven flags: five enable buttons and two show lists. A shown list is raised above L_photo, which
// can cover it.
void Atelier::autorfich(bool ouvrir, bool scanner, bool enregistrer, bool supprimer, bool ok, bool listeNoms, bool listeSup)
{
    B_ouvrir.definirActif(ouvrir);
    B_scanner.definirActif(scanner);
    B_enrsous.definirActif(enregistrer);
    B_sup.definirActif(supprimer);
    B_okphoto.definirActif(ok);
    L_fichier.definirVisible(listeNoms);
    L_fichsup.definirVisible(listeSup);
    // The lists stand over the photo.
    if (listeNoms)
        L_fichier.widget()->raise();
    if (listeSup)
        L_fichsup.widget()->raise();
}

void Atelier::regvisible(bool b)
{
    // Only the sliders. Their labels stay as they are.
    for (Curseur* a : {&A_intensite, &A_contraste, &A_couleur, &A_nettete, &A_saturation})
        a->definirVisible(b);
}

// --- layout

void Atelier::bandeEtroite()
{
    // For an 800-pixel screen: narrower columns, shorter labels and a smaller QUITTER font.
    // Example: the two file-button columns of 1320 make a frame 2640 wide.
    F_photo.definirLargeur(2640);
    for (Bouton* b : {&B_ouvrir, &B_scanner})
        b->definirLargeur(1320);
    for (Bouton* b : {&B_enrsous, &B_sup}) {
        b->definirGauche(1320);
        b->definirLargeur(1320);
    }
    B_okphoto.definirLargeur(2640);
    const std::pair<Etiquette*, const char*> etiquettes[] = {{&E_intensite, "Intensité"}, {&E_contraste, "Contrast"},
                                                             {&E_couleur, "Couleur"},     {&E_saturation, "Satur"},
                                                             {&E_nettete, "Netteté"}};
    for (auto [e, legende] : etiquettes) {
        e->definirGauche(2640);
        e->definirLargeur(840);
        e->definirLegende(QString::fromUtf8(legende));
    }
    for (Curseur* a : {&A_intensite, &A_contraste, &A_couleur, &A_saturation, &A_nettete}) {
        a->definirGauche(3480);
        a->definirLargeur(915);
    }
    B_initreglage.definirGauche(4395);
    for (Controle* c : std::initializer_list<Controle*>{&E_zoom, &E_angle, &C_decoupe, &B_annulreglagetot})
        c->definirGauche(4695);
    A_zoom.definirGauche(5895);
    A_angle.definirGauche(5895);
    for (Bouton* b : {&B_initzoom, &B_initangle}) {
        b->definirGauche(7095);
        b->definirLargeur(690);
    }
    // Follows the crop box: 4695 + 1395 = 6090.
    B_annuldecoupe.definirGauche(droite(C_decoupe));
    B_info.definirGauche(7095);
    B_info.definirLargeur(690);
    for (Controle* c : std::initializer_list<Controle*>{&E_compression, &A_compression, &E_resize, &A_resize})
        c->definirGauche(7785);
    for (Controle* c : std::initializer_list<Controle*>{&E_gamma, &A_gamma, &B_doc})
        c->definirGauche(9785);
    // Ends where the resize column begins: 7785 - 4695 = 3090 wide.
    B_annulreglagetot.definirLargeur(A_resize.gauche() - B_annulreglagetot.gauche());
    B_finutil.definirGauche(droite(E_gamma));
    // QUITTER fills from the right edge of gamma (9785 + 1200 = 10985) to the screen's edge.
    B_finutil.definirLargeur(Ecran::largeurTwips() - B_finutil.gauche());
    QFont f = B_finutil.widget()->font();
    f.setPointSizeF(8);
    B_finutil.widget()->setFont(f);
}

void Atelier::dimensionecran()
{
    setWindowState(Qt::WindowMaximized);
    placer(0, 0, Ecran::largeurTwips(), Ecran::hauteurTwips());
    const bool etroit = partage_.largeurecranpx == 800;
    if (etroit)
        bandeEtroite();
    // The top of the band. Where the window's client area is shorter than the design counted
    // on (the title bar of a maximised window, or a window of the screen's height with the
    // designed 375 twips of title over it), the band rises so that it stays wholly inside.
    const int concu = arrondi(double(Ecran::hauteurTwips()) - B_finutil.hauteur() - 270 - partage_.hauteurtitre);
    // The band's top is the lowest of three. Example: with a screen of 11520 twips and a title of
    // 375, the designed top is 11520 - 975 - 270 - 375 = 9900. With a client area 9600 high, the
    // second term gives 9600 - 975 - 15 = 8610, and that wins if the maximised height is no
    // smaller.
    const int T = std::min({concu, hauteurClient() - B_finutil.hauteur() - 15,
                            Ecran::hauteurMaximiseeTwips() - B_finutil.hauteur() - 15});
    F_photo.definirHaut(T);

    if (etroit) {
        // Narrow: the row ends at T, and each button starts at the previous one's right edge:
        // 5685, 7005, 8325, 9645.
        B_redeye.definirHaut(T - B_redeye.hauteur());
        const Bouton* avant = &B_redeye;
        for (Bouton* b : {&B_appry, &B_annry, &B_finry}) {
            b->placer(droite(*avant), B_redeye.haut(), b->largeur(), b->hauteur());
            avant = b;
        }
    } else {
        B_redeye.definirHaut(T);
        const Bouton* avant = &B_redeye;
        for (Bouton* b : {&B_appry, &B_annry, &B_finry}) {
            // Wide: a column at T, T+255, T+495 and T+735, ending at T+975.
            b->definirHaut(bas(*avant));
            avant = b;
        }
    }

    E_intensite.definirHaut(T);
    A_intensite.definirHaut(T);
    const std::pair<Etiquette*, Curseur*> lignes[] = {
        {&E_contraste, &A_contraste}, {&E_couleur, &A_couleur}, {&E_saturation, &A_saturation}, {&E_nettete, &A_nettete}};
    const Etiquette* precedente = &E_intensite;
    for (auto [e, a] : lignes) {
        // Rows 15 below the previous label's bottom. With labels 180 high, the rows fall at T,
        // T+195, T+390, T+585 and T+780.
        e->definirHaut(bas(*precedente) + 15);
        a->definirHaut(e->haut());
        precedente = e;
    }

    E_zoom.definirHaut(T);
    A_zoom.definirHaut(T);
    // Zoom at T, rotation at T+240, crop at T+450, and INITIALISATION at T+675, ending at T+975.
    E_angle.definirHaut(bas(E_zoom) + 15);
    A_angle.definirHaut(E_angle.haut());
    C_decoupe.definirHaut(bas(E_angle));
    B_annulreglagetot.definirHaut(bas(C_decoupe));

    B_initreglage.definirHaut(T);
    B_initzoom.definirHaut(T);
    // INITIAL for zoom at T, INITIAL for rotation at T+225 and INFO at T+450. The crop's ANNULER
    // shares the crop box's row.
    B_initangle.definirHaut(bas(B_initzoom));
    B_annuldecoupe.definirHaut(C_decoupe.haut());
    B_info.definirHaut(bas(B_initangle));

    E_compression.definirHaut(T);
    // Tops at T, T+240, T+495 and T+735. The resize slider ends at T+975.
    A_compression.definirHaut(bas(E_compression) + 15);
    E_resize.definirHaut(bas(A_compression) + 15);
    A_resize.definirHaut(bas(E_resize) + 15);

    E_gamma.definirHaut(T);
    A_gamma.definirHaut(bas(E_gamma));
    // Gamma's label at T, its slider at T+225 and DOC at T+480, ending at T+975.
    B_doc.definirHaut(bas(A_gamma) + 15);

    // Both lists run from the window's top down to the band. L_fichsup is also moved to the left
    // edge.
    L_fichier.placer(L_fichier.gauche(), 0, L_fichier.largeur(), T);
    L_fichsup.placer(0, 0, L_fichsup.largeur(), T);

    B_finutil.definirHaut(E_gamma.haut());
    // On screens neither 800 nor 1024 pixels wide, QUITTER spans from gamma's right edge to the
    // screen's edge at the band's full height. At 1024 it keeps its designed place, and at 800
    // bandeEtroite has already set it.
    if (!etroit && partage_.largeurecranpx != 1024) {
        B_finutil.placer(droite(E_gamma), E_gamma.haut(), Ecran::largeurTwips() - droite(E_gamma), 975);
        B_doc.definirLargeur(E_gamma.largeur());
    }
}

}  // namespace kal
