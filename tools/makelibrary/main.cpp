// makelibrary CATALOGUE.xml LIBRARY.db
// Builds the reference Library from the CWE catalogue: one entry per weakness.
#include "tools/makelibrary/cwecatalogue.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    // The list includes the program name, so three entries means two operands.
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        err << "usage: makelibrary CATALOGUE.xml LIBRARY.db\n";
        return 2;
    }

    QFile catalogue(args.at(1));
    if (!catalogue.open(QIODevice::ReadOnly)) {
        err << "makelibrary: cannot read " << args.at(1) << ": " << catalogue.errorString() << "\n";
        return 1;
    }
    QString error;
    const QList<cwe::Entry> entries = cwe::readCatalogue(&catalogue, &error);
    // An empty result covers both malformed XML, where error is set, and a catalogue with no
    // weakness, where error stays empty and no parenthesis is printed.
    if (entries.isEmpty()) {
        err << "makelibrary: no weakness found in " << args.at(1)
            << (error.isEmpty() ? QString() : QStringLiteral(" (") + error + QLatin1Char(')'))
            << "\n";
        return 1;
    }
    // Exit code 2 means wrong usage; 1 means a read or write failure.
    if (!cwe::writeLibrary(args.at(2), entries, &error)) {
        err << "makelibrary: " << error << "\n";
        return 1;
    }
    QTextStream(stdout) << "makelibrary: " << entries.size() << " weaknesses written to "
                        << args.at(2) << "\n";
    return 0;
}
