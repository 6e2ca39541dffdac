#include "app/appinfo.h"
#include "app/scrivane.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app::setApplicationIdentity();
    Scrivane window;
    window.setWindowIcon(QIcon(QStringLiteral(":/icons/tessivar.png")));
    window.show();
    return app.exec();
}
