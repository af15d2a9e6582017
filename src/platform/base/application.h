#pragma once
// The program's application object. An error that no procedure handles does not end the
// program: it is shown in an "ERREUR" box with its number, the work in progress stays, and the
// event that raised it is dropped. The error is also written on the standard error.
// Qt's own texts (the file and colour choosers, the standard buttons) are French from the
// start, whatever the system's language. The C library's numbers are those of "C" (a decimal
// point) whatever the system's language, for the libraries the program calls.
#include <QApplication>

#include <exception>

namespace kal {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* destinataire, QEvent* evenement) override;
};

// What the box says of an error no procedure handled (lines joined by CR).
QString messageErreurImprevue(int numero, const QString& description);
// A library's exception in the program's words: the cause in French (the missing memory, the
// system's cause and the paths of a file step), else an internal error with the library's
// English text as a marked detail line.
QString descriptionException(const std::exception& e);

}  // namespace kal
