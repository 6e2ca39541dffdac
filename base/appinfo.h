#pragma once

#include <QCoreApplication>
#include <QString>

// Names under which the program keeps its user settings (QSettings) and
// reports its version. Called by every entry point before anything reads a
// setting.
namespace app {

inline void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tessivar"));
    QCoreApplication::setApplicationName(QStringLiteral("tessivar"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSIVAR_VERSION));
}

} // namespace app
