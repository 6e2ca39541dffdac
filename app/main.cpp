#include "app/appinfo.h"
#include "app/scrivane.h"
#include "cli/cli.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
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
