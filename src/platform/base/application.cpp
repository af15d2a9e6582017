#include "platform/base/application.h"

#include "platform/base/erreur.h"
#include "platform/base/erreursysteme.h"
#include "platform/base/messages.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>

namespace kal {

QString messageErreurImprevue(int numero, const QString& description)
{
    QStringList lignes{numero ? QStringLiteral("Une erreur imprévue s'est produite (erreur %1):").arg(numero)
                              : QStringLiteral("Une erreur imprévue s'est produite:")};
    if (!description.isEmpty())
        lignes << description;
    lignes << QStringLiteral("L'opération est abandonnée; le travail en cours est conservé.");
    return lignes.join(QLatin1Char('\r'));
}

QString descriptionException(const std::exception& e)
{
    // The library's text is English (and names its own functions): the cause is said in French,
    // that text at most on a line of its own.
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("la mémoire manque");
    if (const auto* f = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
        QString t = texteErreurSysteme(f->code().value());
        for (const std::filesystem::path& p : {f->path1(), f->path2()})
            if (!p.empty())
                t += QStringLiteral(" : ") + QString::fromStdString(p.native());
        return t;
    }
    if (const auto* s = dynamic_cast<const std::system_error*>(&e);
        s && (s->code().category() == std::generic_category() || s->code().category() == std::system_category()))
        return texteErreurSysteme(s->code().value());
    return lignesMessage({QStringLiteral("erreur interne du programme"),
                          detailEnAnglais(QString::fromLocal8Bit(e.what()))});
}

namespace {
void signaler(int numero, const QString& description)
{
    std::fprintf(stderr, "kalmorin: erreur imprévue %d: %s\n", numero, qPrintable(description));
    // A box shown while the previous one is still open would stack them without end.
    static bool dejaAffiche = false;
    if (dejaAffiche)
        return;
    dejaAffiche = true;
    MsgBox(messageErreurImprevue(numero, description), msg::OK + msg::Critique, QStringLiteral("ERREUR"));
    dejaAffiche = false;
}
}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // QApplication took the system's language for the whole C library; its numbers go back to
    // "C", so that a library the program calls writes and reads its numbers (a drawing, a
    // settings file) with "." under a language with a decimal comma. Messages, characters and
    // sorting keep the system's language; the screen's numbers are the program's own (French).
    std::setlocale(LC_NUMERIC, "C");
    installerTraductionsFrancaises();
}

bool Application::notify(QObject* destinataire, QEvent* evenement)
{
    try {
        return QApplication::notify(destinataire, evenement);
    } catch (const Erreur& e) {
        signaler(e.numero(), e.description());
    } catch (const std::exception& e) {
        signaler(0, descriptionException(e));
    }
    return false;
}

}  // namespace kal
