/*
 * Builds a plain-text mail message and hands it to a sendmail program, then turns that program's
 * failures into French explanations. composer() cleans the header values and encodes any that are
 * not printable ASCII. It also splits the typed body into lines and picks 8bit or quoted-printable
 * for the whole body. envoyer() finds the program through programmeCourrier() when none is given,
 * writes composer()'s bytes to its standard input and waits for it. Each failure is raised through
 * echec() as an Erreur whose first line is the cause, and a non-zero exit code is worded by
 * expliquerEchec().
 */
#include "platform/mail/courrier.h"

#include "platform/base/erreur.h"
#include "platform/base/erreursysteme.h"
#include "platform/base/messages.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>

namespace kal::courrier {

namespace {

constexpr qsizetype LongueurLigneMax = 998;   // octets of one line of a message, CR LF apart
constexpr qsizetype LongueurLigneQP = 76;     // characters of one quoted-printable line

const QByteArray CRLF = QByteArrayLiteral("\r\n");

// A header value holds neither line breaks nor other control characters.
QString valeurEntete(const QString& v)
{
    QString r;
    r.reserve(v.size());
    // Dropping every character below 32 and DEL removes CR and LF as well as tabs, so a value
    // typed with a line break stays on its header line. For example, " Jean\r\nBcc: x " gives
    // "JeanBcc: x" after trimming.
    for (QChar c : v)
        if (c.unicode() >= 32 && c.unicode() != 127)
            r += c;
    return r.trimmed();
}

bool asciiImprimable(const QString& v)
{
    // Only space through tilde pass. An empty string counts as printable, so an empty subject is
    // written as is.
    for (QChar c : v)
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    return true;
}

// Encoded words of at most 45 octets of UTF-8 each (60 characters once in base 64), cut
// between characters, joined by folding white space.
QByteArray motsEncodes(const QString& v)
{
    QList<QByteArray> mots;
    QByteArray courant;
    for (qsizetype i = 0; i < v.size(); ++i) {
        // A high surrogate is taken with the character after it, so a 4-octet UTF-8 character is
        // never cut across two encoded words. A lone high surrogate at the end is converted alone.
        qsizetype n = (v[i].isHighSurrogate() && i + 1 < v.size()) ? 2 : 1;
        const QByteArray octets = v.mid(i, n).toUtf8();
        i += n - 1;
        // The word is closed before a character that would take it past 45 octets. Two-octet
        // letters give words of 22 letters (44 octets), since a 23rd would make 46. A word is
        // never empty here, because one character is at most 4 octets.
        if (courant.size() + octets.size() > 45) {
            mots << courant;
            courant.clear();
        }
        courant += octets;
    }
    if (!courant.isEmpty())
        mots << courant;
    QByteArray r;
    // Each word becomes =?UTF-8?B?…?=, at most 72 characters. Words after the first start on a new
    // line beginning with a space, which folds the header. An empty value gives no word at all.
    for (const QByteArray& m : mots) {
        if (!r.isEmpty())
            r += CRLF + ' ';
        r += "=?UTF-8?B?" + m.toBase64() + "?=";
    }
    return r;
}

// One non-ASCII character is enough to make the whole value encoded words.
QByteArray texteEntete(const QString& v) { return asciiImprimable(v) ? v.toLatin1() : motsEncodes(v); }

// A display name as a phrase: plain when it is only atoms, quoted when it holds specials,
// encoded when it is not ASCII.
QByteArray nomAffiche(const QString& v)
{
    if (!asciiImprimable(v))
        return motsEncodes(v);
    // These are the characters that cannot stand unquoted in a phrase. A space alone keeps the
    // name plain, so Jean Dupont stays bare.
    static const QString speciaux = QStringLiteral("()<>[]:;@\\,.\"");
    bool simple = true;
    for (QChar c : v)
        if (speciaux.contains(c))
            simple = false;
    if (simple)
        return v.toLatin1();
    // Only the quote and the backslash are escaped: Dupont, Jean gives "Dupont, Jean", and Le
    // "Chef" gives "Le \"Chef\"". The cast to char keeps every character, since all of them passed
    // asciiImprimable.
    QByteArray r = "\"";
    for (QChar c : v) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            r += '\\';
        r += static_cast<char>(c.unicode());
    }
    return r + '"';
}

// The typed text as lines of UTF-8, whatever its line breaks; a text ended by a line break
// has no empty last line.
QList<QByteArray> lignesCorps(const QString& texte)
{
    QString t = texte;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CR LF is turned into LF before lone CRs are. In the other order each CR LF would count as
    // two breaks and add an empty line.
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lignes = t.split(QLatin1Char('\n'));
    // Only the empty piece after a final break goes, so "a\nb\n" gives a and b. An empty text, or
    // a lone "\n", still gives one empty line, because the check needs more than one piece.
    if (lignes.size() > 1 && lignes.last().isEmpty())
        lignes.removeLast();
    QList<QByteArray> r;
    for (const QString& l : lignes)
        r << l.toUtf8();
    return r;
}

// One line in quoted-printable, with soft line breaks that keep every line within 76
// characters and never cut an escape.
QByteArray quotedPrintable(const QByteArray& ligne)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray r, courant;
    for (qsizetype i = 0; i < ligne.size(); ++i) {
        const auto o = static_cast<unsigned char>(ligne[i]);
        const bool derniere = i + 1 == ligne.size();
        QByteArray morceau;
        // Printable ASCII other than '=' stays literal, and so do spaces and tabs unless they are
        // the last octet of the line. UTF-8 octets, '=', controls and a trailing blank become =XX:
        // é (C3 A9) gives =C3=A9, and a final space gives =20.
        if ((o >= 33 && o <= 126 && o != '=') || ((o == ' ' || o == '\t') && !derniere))
            morceau = QByteArray(1, static_cast<char>(o));
        else
            morceau = QByteArray("=") + hex[o >> 4] + hex[o & 15];
        // A piece moves to a new line when it would take the current one past 75 characters, which
        // leaves room for the soft break's "=". A piece is one literal or a whole =XX, so after 74
        // letters, =C3 (77) starts the next line.
        if (courant.size() + morceau.size() > LongueurLigneQP - 1) {
            r += courant + "=" + CRLF;
            courant.clear();
        }
        courant += morceau;
    }
    // The last piece gets no soft break, so composer's CR LF ends the encoded line. An empty line
    // gives an empty result.
    return r + courant;
}

}  // namespace

QByteArray composer(const Message& m)
{
    // An 8bit body carries neither NUL nor lines over 998 octets, and other control characters
    // do not belong in it either: such a text is sent in quoted-printable, which keeps every
    // octet of it (a NUL as "=00").
    const QList<QByteArray> lignes = lignesCorps(m.texte);
    // One line that is too long or holds a control character switches the whole body, since a
    // single Content-Transfer-Encoding header covers it all.
    bool qp = false;
    for (const QByteArray& l : lignes)
        if (l.size() > LongueurLigneMax
            || std::any_of(l.begin(), l.end(), [](char o) { return (static_cast<unsigned char>(o) < 32 && o != '\t') || o == 127; }))
            qp = true;

    const QString nom = valeurEntete(m.nomDestinataire);
    const QByteArray adresse = valeurEntete(m.adresseDestinataire).toUtf8();
    QByteArray r;
    // When no name is left after cleaning, the bare address is written; otherwise the phrase comes
    // first and the address goes in angle brackets. The address is only cleaned, never encoded.
    r += "To: " + (nom.isEmpty() ? adresse : nomAffiche(nom) + " <" + adresse + ">") + CRLF;
    r += "Subject: " + texteEntete(valeurEntete(m.sujet)) + CRLF;
    r += "MIME-Version: 1.0" + CRLF;
    r += "Content-Type: text/plain; charset=UTF-8" + CRLF;
    r += QByteArray("Content-Transfer-Encoding: ") + (qp ? "quoted-printable" : "8bit") + CRLF;
    // The empty line ends the headers, so a first body line that looks like a header is still read
    // as body.
    r += CRLF;
    for (const QByteArray& l : lignes)
        r += (qp ? quotedPrintable(l) : l) + CRLF;
    return r;
}

QString programmeCourrier()
{
    // PATH is searched first, so a sendmail found there wins over the two fixed paths. Those count
    // only when they are regular, executable files.
    const QString surLeChemin = QStandardPaths::findExecutable(QStringLiteral("sendmail"));
    if (!surLeChemin.isEmpty())
        return surLeChemin;
    for (const QString& p : {QStringLiteral("/usr/sbin/sendmail"), QStringLiteral("/usr/lib/sendmail")}) {
        const QFileInfo f(p);
        if (f.isFile() && f.isExecutable())
            return p;
    }
    return {};
}

namespace {

// Named in the advice lines so that each one points the user at the file to edit.
const QString Configuration = QStringLiteral("la configuration du courrier (pour msmtp: ~/.msmtprc)");

QString conseilCompte(const QString& quoi)
{
    return QStringLiteral("Vérifier ") + quoi + QStringLiteral(" dans ") + Configuration + QLatin1Char('.');
}

[[noreturn]] void echec(int numero, const QStringList& lignes)
{
    // The lines are joined into one description, and the first line alone becomes the cause.
    // lignes must not be empty; every call here passes two lines or more.
    throw Erreur(numero, lignesMessage(lignes), lignes.first());
}

}  // namespace

QStringList expliquerEchec(int codeSortie, const QString& dit)
{
    const QString reessayer = QStringLiteral("Réessayer plus tard.");
    // Matching ignores case, so "TLS" also catches "tls" and "STARTTLS".
    const auto parle = [&](const char* mots) { return dit.contains(QLatin1String(mots), Qt::CaseInsensitive); };
    // What one code covers that the words tell apart (msmtp: a recipient refused for good
    // gives 65, for now 69; a missing password or a server without authentication 69).
    if (parle("cannot connect"))
        return {QStringLiteral("Le serveur de courrier est injoignable: la connexion a été refusée ou n'a pas abouti."),
                QStringLiteral("Vérifier la connexion Internet, et le serveur (host, port) du compte dans ") + Configuration + QLatin1Char('.'),
                reessayer};
    // Words are tried before codes and in this order, so a connection failure is named as such
    // whatever code came with it.
    if (parle("not accepted by the server"))
        return {QStringLiteral("Le serveur de courrier a refusé l'adresse du destinataire."),
                conseilCompte(QStringLiteral("l'adresse d'envoi (from) et le compte")),
                QStringLiteral("Réessayer plus tard, ou écrire au destinataire par votre messagerie habituelle.")};
    // Code 77 is answered here together with the authentication words. Likewise, code 69 with
    // "authentication failed" gets the account advice, not the service message.
    if (codeSortie == 77 || parle("authentication") || parle("password"))
        return {QStringLiteral("Le serveur de courrier n'a pas accepté l'identification du compte."),
                conseilCompte(QStringLiteral("le nom d'utilisateur (user), le mot de passe (password) et la méthode (auth)"))};
    if (parle("TLS"))
        return {QStringLiteral("Le serveur de courrier n'accepte pas la connexion chiffrée (TLS) demandée."),
                conseilCompte(QStringLiteral("les réglages tls du compte"))};
    switch (codeSortie) {
    case 64:   // EX_USAGE
        return {QStringLiteral("Le programme d'envoi du courrier (sendmail) n'a pas accepté la demande du programme."),
                QStringLiteral("Vérifier le programme d'envoi du courrier installé (pour Debian: paquet msmtp-mta).")};
    case 65:   // EX_DATAERR
        return {QStringLiteral("Le serveur de courrier a refusé le message."), conseilCompte(QStringLiteral("le compte")), reessayer};
    case 66:   // EX_NOINPUT
        return {QStringLiteral("Un fichier nécessaire à l'envoi est introuvable."), conseilCompte(QStringLiteral("les fichiers nommés"))};
    case 67:   // EX_NOUSER
        return {QStringLiteral("L'adresse du destinataire a été refusée."), conseilCompte(QStringLiteral("le compte")),
                QStringLiteral("Ou écrire au destinataire par votre messagerie habituelle.")};
    case 68:   // EX_NOHOST
        return {QStringLiteral("Le serveur de courrier est introuvable: son nom est inconnu, ou Internet n'est pas joignable."),
                QStringLiteral("Vérifier la connexion Internet, et le nom du serveur (host) dans ") + Configuration + QLatin1Char('.')};
    case 69:   // EX_UNAVAILABLE
        return {QStringLiteral("Le serveur de courrier n'a pas accepté l'envoi: service indisponible."), reessayer,
                QStringLiteral("Si l'échec persiste, vérifier le compte dans ") + Configuration + QLatin1Char('.')};
    case 70:   // EX_SOFTWARE
        return {QStringLiteral("Le programme d'envoi du courrier s'est arrêté sur une erreur interne."), reessayer};
    case 71:   // EX_OSERR
        return {QStringLiteral("Le système n'a pas pu faire l'envoi (mémoire, processus)."),
                QStringLiteral("Fermer d'autres programmes, puis réessayer.")};
    case 72:   // EX_OSFILE
        return {QStringLiteral("Un fichier du système nécessaire à l'envoi manque ou est illisible."),
                QStringLiteral("Vérifier l'installation du programme d'envoi du courrier (pour Debian: paquet msmtp-mta).")};
    case 73:   // EX_CANTCREAT
        return {QStringLiteral("Le programme d'envoi du courrier n'a pas pu créer un fichier (disque plein ou accès refusé)."),
                QStringLiteral("Libérer de la place sur le disque, puis réessayer.")};
    case 74:   // EX_IOERR
        return {QStringLiteral("La lecture ou l'écriture a échoué pendant l'envoi (connexion coupée?)."),
                QStringLiteral("Vérifier la connexion Internet, puis réessayer.")};
    case 75:   // EX_TEMPFAIL
        return {QStringLiteral("Échec passager: le serveur de courrier ne peut pas prendre le message pour l'instant."), reessayer,
                QStringLiteral("Si l'échec persiste, vérifier la connexion Internet et le compte dans ") + Configuration + QLatin1Char('.')};
    case 76:   // EX_PROTOCOL
        return {QStringLiteral("Le serveur de courrier a répondu de façon inattendue."), conseilCompte(QStringLiteral("le serveur (host, port) du compte"))};
    case 77:   // EX_NOPERM
        break;     // above
    case 78:   // EX_CONFIG
        return {QStringLiteral("Le courrier n'est pas configuré, ou sa configuration est incorrecte."),
                QStringLiteral("Créer ou corriger ") + Configuration
                    + QStringLiteral(": un compte par défaut (account default) avec son serveur (host) et son adresse (from).")};
    default:
        break;
    }
    // Any code without a case of its own ends here, for example 1 gives "(code de sortie 1)". Only
    // here are the program's own words added, as the last line.
    QStringList r = {QStringLiteral("Le programme d'envoi du courrier a échoué (code de sortie %1).").arg(codeSortie),
                     conseilCompte(QStringLiteral("le compte"))};
    if (!dit.isEmpty())
        r << detailEnAnglais(dit);
    return r;
}

void envoyer(const Message& m, const QString& programme, int delaiMs)
{
    // An empty programme means searching through programmeCourrier(). A given path is used as is
    // and only fails at start.
    const QString prog = programme.isEmpty() ? programmeCourrier() : programme;
    const QString installer = QStringLiteral("Installer et configurer un programme d'envoi du courrier "
                                             "(pour Debian: paquet msmtp-mta, et son fichier ~/.msmtprc).");
    if (prog.isEmpty())
        echec(err::SystemeAbsent, {QStringLiteral("Il n'y a pas de programme d'envoi du courrier (sendmail) sur cet ordinateur."), installer});

    QProcess p;
    p.setProgram(prog);
    // -t makes the program take the recipient from the To header, which is why no address is
    // passed as an argument.
    p.setArguments({QStringLiteral("-t"), QStringLiteral("-oi")});
    // Its words in English whatever the system's language: the ones read below are English.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    p.setProcessEnvironment(env);
    // Standard output is discarded. Only the error output is kept, and it is read after the end
    // for expliquerEchec.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(10000)) {
        const QFileInfo f(prog);
        // A missing or non-executable file gets a short French reason. Any other start failure
        // falls back to Qt's error text passed through enFrancais.
        const QString pourquoi = !f.exists()         ? QStringLiteral("il n'existe pas")
                                 : !f.isExecutable() ? QStringLiteral("il n'est pas exécutable")
                                                     : enFrancais(p.errorString());
        echec(err::SystemeAbsent, {QStringLiteral("Le programme d'envoi du courrier (") + prog + QStringLiteral(") ne peut pas être lancé: ")
                                       + pourquoi + QLatin1Char('.'),
                                   installer});
    }
    p.write(composer(m));
    // Closing the write channel marks the end of the message. A program reading to the end of its
    // input would otherwise wait until the time limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(delaiMs)) {
        p.kill();
        p.waitForFinished(2000);
        // The program is killed and given two seconds to be reaped. The seconds in the message
        // round up: 60000 ms gives 60, and 1500 ms gives 2.
        echec(err::EnvoiEchoue, {QStringLiteral("Le programme d'envoi du courrier n'a pas répondu en %1 secondes: il a été arrêté.")
                                     .arg((delaiMs + 999) / 1000),
                                 QStringLiteral("Vérifier la connexion Internet, puis réessayer plus tard.")});
    }
    // A crash is reported before the exit code is read, since that code means nothing after an
    // abnormal end.
    if (p.exitStatus() != QProcess::NormalExit)
        echec(err::EnvoiEchoue, {QStringLiteral("Le programme d'envoi du courrier a été interrompu avant la fin."),
                                 QStringLiteral("Réessayer.")});
    if (p.exitCode() != 0)
        echec(err::EnvoiEchoue, expliquerEchec(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));
}

}  // namespace kal::courrier
