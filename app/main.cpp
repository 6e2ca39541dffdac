#include "base/appinfo.h"
#include "app/scrivane.h"
#include "cli/cli.h"

#include <QApplication>
#include <QHashFunctions>
#include <QIcon>

int main(int argc, char *argv[])
{
    // Qt's writers list some parts of a PDF or OpenDocument file in hash
    // order: one fixed seed makes the same report the same file every time.
    QHashSeed::setDeterministicGlobalSeed();
    // Any argument means the command line: it never opens a window.
    if (argc > 1)
        return cli::main(argc, argv);
    QApplication app(argc, argv);
    app::setApplicationIdentity();
    Scrivane window;
    window.setWindowIcon(QIcon(QStringLiteral(":/icons/tessivar.png")));
    window.show();
    return app.exec();
}
