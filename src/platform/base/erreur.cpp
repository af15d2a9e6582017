/*
 * Builds the program's one error type: every constructor stores the number and texts and gives
 * std::runtime_error the text "erreur N: description", or just "erreur N" when the description is
 * empty; the systeme form adds the errno, and the form taking another Erreur reuses its number and
 * errno under new words.
 */
#include "platform/base/erreur.h"

namespace kal {

static std::string texteErreur(int numero, const QString& description)
{
    QString t = QStringLiteral("erreur %1").arg(numero);
    if (!description.isEmpty())
        t += QStringLiteral(": ") + description;
    return t.toStdString();
}

Erreur::Erreur(int numero, const QString& description)
    : std::runtime_error(texteErreur(numero, description)), numero_(numero), description_(description)
{
}

Erreur::Erreur(int numero, const QString& description, const QString& cause)
    : std::runtime_error(texteErreur(numero, description)), numero_(numero), description_(description), cause_(cause)
{
}

Erreur::Erreur(int numero, const QString& description, const QString& cause, int systeme)
    : Erreur(numero, description, cause)
{
    systeme_ = systeme;
}

Erreur::Erreur(const Erreur& origine, const QString& description, const QString& cause)
    : Erreur(origine.numero_, description, cause, origine.systeme_)
{
}

QString Erreur::cause() const
{
    // A cause " disque plein.. " gives "disque plein"; an empty cause falls back to the
    // description, trimmed and cut the same way.
    QString c = (cause_.isEmpty() ? description_ : cause_).trimmed();
    while (c.endsWith(QLatin1Char('.')))
        c.chop(1);
    return c;
}

}  // namespace kal
