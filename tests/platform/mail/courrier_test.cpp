// Mail: the message as handed to sendmail, and its delivery through the system's sendmail to
// a real SMTP sink on 127.0.0.1.
#include "platform/base/erreur.h"
#include "platform/mail/courrier.h"
#include "support/puitssmtp.h"
#include "support/erreurs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace kal;
using kaltest::CheminEssai;
using kaltest::PuitsSmtp;

namespace {

courrier::Message message(const QString& texte)
{
    return {QStringLiteral("VORDEX"), QStringLiteral("kalmorin@vordex.example"), QStringLiteral("Kalmorin"), texte};
}

const QByteArray EntetesFixes = "To: VORDEX <kalmorin@vordex.example>\r\n"
                                "Subject: Kalmorin\r\n"
                                "MIME-Version: 1.0\r\n"
                                "Content-Type: text/plain; charset=UTF-8\r\n"
                                "Content-Transfer-Encoding: 8bit\r\n"
                                "\r\n";

QByteArray decoderQP(const QByteArray& qp)
{
    QByteArray r;
    for (qsizetype i = 0; i < qp.size(); ++i) {
        if (qp[i] == '=' && qp.mid(i + 1, 2) == "\r\n")
            i += 2;
        else if (qp[i] == '=') {
            r += static_cast<char>(qp.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else
            r += qp[i];
    }
    return r;
}

}  // namespace

TEST(Courrier, EntetesFixesPuisLeCorpsEnLignesCRLF)
{
    // Whatever the typed line breaks, the body goes in CR LF lines after the one blank line,
    // and what looks like a header in the text stays text.
    const QByteArray m = courrier::composer(message(QStringLiteral("Bonjour\nTo: autre@ailleurs\r\n\r\nBcc: x@y\r.\nÉté")));
    EXPECT_EQ(m, EntetesFixes + "Bonjour\r\nTo: autre@ailleurs\r\n\r\nBcc: x@y\r\n.\r\n" + QStringLiteral("Été").toUtf8() + "\r\n");

    // A text that ends its last line is not given an empty one more.
    EXPECT_EQ(courrier::composer(message(QStringLiteral("une ligne\r\n"))), EntetesFixes + "une ligne\r\n");
    EXPECT_EQ(courrier::composer(message(QStringLiteral("   "))), EntetesFixes + "   \r\n");
}

TEST(Courrier, EntetesSansSautDeLigneEtEncodes)
{
    courrier::Message m = message(QStringLiteral("x"));
    m.sujet = QStringLiteral("Kalmorin\r\nBcc: pirate@ailleurs");
    m.nomDestinataire = QStringLiteral("Dupont, Jean");
    QByteArray r = courrier::composer(m);
    EXPECT_TRUE(r.startsWith("To: \"Dupont, Jean\" <kalmorin@vordex.example>\r\nSubject: KalmorinBcc: pirate@ailleurs\r\n"))
        << r.constData();

    m.nomDestinataire = QStringLiteral("Société Vordex");
    m.sujet = QStringLiteral("Mise à jour");
    r = courrier::composer(m);
    EXPECT_TRUE(r.startsWith("To: =?UTF-8?B?" + QStringLiteral("Société Vordex").toUtf8().toBase64()
                             + "?= <kalmorin@vordex.example>\r\nSubject: =?UTF-8?B?"
                             + QStringLiteral("Mise à jour").toUtf8().toBase64() + "?=\r\n"))
        << r.constData();
}

TEST(Courrier, LigneTropLonguePourLeCourrierEnQuotedPrintable)
{
    const QString longue = QString(700, QChar(0xE9)) + QStringLiteral(" = fin ");   // 1400 octets and more
    const QByteArray m = courrier::composer(message(longue + QStringLiteral("\ncourte")));
    const qsizetype i = m.indexOf("\r\n\r\n");
    ASSERT_GT(i, 0);
    EXPECT_TRUE(m.left(i).contains("Content-Transfer-Encoding: quoted-printable"));
    const QByteArray corps = m.mid(i + 4);
    for (const QByteArray& l : corps.split('\n'))
        EXPECT_LE(l.size(), 77) << l.constData();
    EXPECT_EQ(decoderQP(corps), (longue + QStringLiteral("\r\ncourte\r\n")).toUtf8());
}

TEST(Courrier, RemisAuPuitsParLeSendmailDuSysteme)
{
    PuitsSmtp puits;
    ASSERT_TRUE(puits.pret()) << puits.erreur().toStdString();
    CheminEssai chemin;
    puits.installerSendmail(chemin);
    ASSERT_EQ(courrier::programmeCourrier(), chemin.dossier() + QStringLiteral("/sendmail"));

    // A lone ".", a line that starts with one, "From " at a line start, accents and blanks.
    const QString texte = QStringLiteral("Bonjour,\r\n.\r\n..deux points\r\nFrom the start\r\nÉté à Noël — 10 €\r\n   \r\nfin");
    courrier::envoyer(message(texte));
    ASSERT_TRUE(puits.attendre(1));
    const auto recus = puits.recus();
    ASSERT_EQ(recus.size(), 1u);
    EXPECT_EQ(recus[0].destinataires, QStringList{QStringLiteral("kalmorin@vordex.example")});
    EXPECT_EQ(recus[0].entete("To"), "VORDEX <kalmorin@vordex.example>");
    EXPECT_EQ(recus[0].entete("Subject"), "Kalmorin");
    EXPECT_EQ(recus[0].corps(), texte.toUtf8() + "\r\n");
    EXPECT_FALSE(recus[0].entetes().contains("Bonjour"));
    EXPECT_EQ(puits.argumentsSendmail(), (QStringList{QStringLiteral("-t"), QStringLiteral("-oi")}));
}

// A line too long for mail, and a text with a NUL and other control characters pasted in:
// each is delivered in quoted-printable, every line within the limits, no control octet
// but CR LF and tab on the wire, and decodes back to the text.
TEST(Courrier, LigneLongueOuCaracteresDeControleRemisEntiers)
{
    PuitsSmtp puits;
    ASSERT_TRUE(puits.pret()) << puits.erreur().toStdString();
    CheminEssai chemin;
    puits.installerSendmail(chemin);
    const QString textes[] = {QString(3000, QLatin1Char('a')) + QStringLiteral(" é"),
                              QStringLiteral("avant") + QChar(0) + QStringLiteral("après\tla\x1b[31mcouleur\x07\x7f =fin")};
    for (const QString& texte : textes)
        courrier::envoyer(message(texte));
    ASSERT_TRUE(puits.attendre(2));
    const auto recus = puits.recus();
    ASSERT_EQ(recus.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recus[i].entete("Content-Transfer-Encoding"), "quoted-printable");
        for (const QByteArray& l : recus[i].contenu.split('\n'))
            EXPECT_LE(l.size(), 999);
        const QByteArray& c = recus[i].contenu;
        EXPECT_TRUE(std::none_of(c.begin(), c.end(), [](char o) {
            return (static_cast<unsigned char>(o) < 32 && o != '\r' && o != '\n' && o != '\t') || o == 127;
        }));
        EXPECT_EQ(decoderQP(recus[i].corps()), textes[i].toUtf8() + "\r\n");
    }
}

namespace {

// The lines of the failure's description (French, joined by CR).
QStringList lignesEchec(const std::function<void()>& envoi, int numero = courrier::err::EnvoiEchoue)
{
    try {
        envoi();
    } catch (const Erreur& e) {
        EXPECT_EQ(e.numero(), numero);
        return e.description().split(QLatin1Char('\r'));
    }
    ADD_FAILURE() << "pas d'erreur";
    return {};
}

// No English from the mail program, only a French cause first.
void enFrancaisSeulement(const QStringList& l, const QString& cause)
{
    ASSERT_FALSE(l.isEmpty());
    EXPECT_TRUE(l[0].contains(cause)) << l.join(QLatin1Char('\n')).toStdString();
    for (const QString& ligne : l)
        for (const char* anglais : {"sendmail:", "cannot", "refused", "could not", "not found", "not accepted"})
            EXPECT_FALSE(ligne.contains(QLatin1String(anglais))) << ligne.toStdString();
}

}  // namespace

TEST(Courrier, EchecsSignalesAvecLeurCause)
{
    const auto m = message(QStringLiteral("x"));
    // No program.
    enFrancaisSeulement(lignesEchec([&] { courrier::envoyer(m, QStringLiteral("/inexistant/sendmail")); }, courrier::err::SystemeAbsent),
                        QStringLiteral("ne peut pas être lancé"));

    // Programs that fail: a code of sysexits.h is said in French; another code gives the
    // program's words as a marked detail.
    CheminEssai chemin;
    const QString passager = chemin.script(QStringLiteral("passager"), "cat > /dev/null\necho 'sendmail: panne simulee' >&2\nexit 75");
    enFrancaisSeulement(lignesEchec([&] { courrier::envoyer(m, passager); }), QStringLiteral("Échec passager"));
    const QString autre = chemin.script(QStringLiteral("autre"), "cat > /dev/null\necho 'sendmail: panne simulee' >&2\nexit 3");
    EXPECT_EQ(lignesEchec([&] { courrier::envoyer(m, autre); }).last(), QStringLiteral("Détail (en anglais): sendmail: panne simulee"));
    const QString tue = chemin.script(QStringLiteral("tue"), "kill -9 $$");
    enFrancaisSeulement(lignesEchec([&] { courrier::envoyer(m, tue); }), QStringLiteral("interrompu"));

    // A program that never answers is stopped.
    const QString muet = chemin.script(QStringLiteral("muet"), "exec sleep 30");
    QElapsedTimer t;
    t.start();
    enFrancaisSeulement(lignesEchec([&] { courrier::envoyer(m, muet, 300); }), QStringLiteral("n'a pas répondu"));
    EXPECT_LT(t.elapsed(), 5000);

    // The system's sendmail (msmtp) with no server to talk to, with a server that refuses the
    // address, with no configuration at all.
    const QString conf = chemin.dossier() + QStringLiteral("/conf");
    {
        PuitsSmtp arrete;   // its port, once it is gone, has no listener
        ASSERT_TRUE(arrete.pret()) << arrete.erreur().toStdString();
        QFile::copy(arrete.configMsmtp(), conf);
    }
    const QString sansServeur = chemin.script(QStringLiteral("sansserveur"), "exec /usr/sbin/sendmail -C '" + conf.toLocal8Bit() + "' \"$@\"");
    QStringList l = lignesEchec([&] { courrier::envoyer(m, sansServeur); });
    enFrancaisSeulement(l, QStringLiteral("injoignable"));
    EXPECT_EQ(l.last(), QStringLiteral("Réessayer plus tard."));

    PuitsSmtp refus(true);
    ASSERT_TRUE(refus.pret()) << refus.erreur().toStdString();
    const QString refuse = chemin.script(QStringLiteral("refuse"), "exec /usr/sbin/sendmail -C '" + refus.configMsmtp().toLocal8Bit() + "' \"$@\"");
    enFrancaisSeulement(lignesEchec([&] { courrier::envoyer(m, refuse); }), QStringLiteral("refusé l'adresse du destinataire"));

    const QString vide = chemin.dossier() + QStringLiteral("/maison");
    QDir().mkpath(vide);
    const QString sansConfig = chemin.script(QStringLiteral("sansconfig"), "HOME='" + vide.toLocal8Bit() + "' XDG_CONFIG_HOME='" + vide.toLocal8Bit()
                                                                             + "' exec /usr/sbin/sendmail \"$@\"");
    l = lignesEchec([&] { courrier::envoyer(m, sansConfig); });
    enFrancaisSeulement(l, QStringLiteral("n'est pas configuré"));
    EXPECT_TRUE(l.join(QLatin1Char(' ')).contains(QStringLiteral("~/.msmtprc")));
}

TEST(Courrier, ProgrammeCherche)
{
    {
        CheminEssai seul(true);
        // Off PATH, the usual place of the system's sendmail.
        EXPECT_EQ(courrier::programmeCourrier(), QStringLiteral("/usr/sbin/sendmail"));
        seul.script(QStringLiteral("sendmail"), "exit 0");
        EXPECT_EQ(courrier::programmeCourrier(), seul.dossier() + QStringLiteral("/sendmail"));
    }
}
