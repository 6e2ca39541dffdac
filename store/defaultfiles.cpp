/*
 * Seeds a working directory with the files an installation ships. provideDefaultFiles goes through
 * defaultFileNames() and skips any target already present. It finds each source with
 * installedDefaultFile and copies it, then makes the copy owner-writable. installedDefaultFile
 * tries the standard generic data locations under "tessivar/" first, then ../share/tessivar beside
 * the executable.
 */
#include "store/defaultfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace app {

QStringList defaultFileNames()
{
    return {QStringLiteral("rhtml.hd"), QStringLiteral("library.db")};
}

QString installedDefaultFile(const QString &name)
{
    const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                 QStringLiteral("tessivar/") + name);
    if (!found.isEmpty())
        return found;
    // A tree installed under another prefix than the data directories know.
    if (QCoreApplication::instance()) {
        // applicationDirPath() needs an application object, so without one only the data
        // directories are searched.
        const QString beside = QDir(QCoreApplication::applicationDirPath())
                                   .filePath(QStringLiteral("../share/tessivar/") + name);
        if (QFileInfo(beside).isFile())
            return QDir::cleanPath(beside);
    }
    return QString();
}

QStringList provideDefaultFiles(const QString &workDir)
{
    QStringList copied;
    const QDir dir(workDir);
    for (const QString &name : defaultFileNames()) {
        const QString target = dir.filePath(name);
        if (QFileInfo::exists(target))
            continue;
        const QString source = installedDefaultFile(name);
        // A missing source or a failed copy is skipped silently; that name is then absent from the
        // returned list.
        if (source.isEmpty() || !QFile::copy(source, target))
            continue;
        // The installed copy is read-only; the working copy is the user's.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner |
                                          QFileDevice::ReadOwner);
        copied << name;
    }
    return copied;
}

} // namespace app
