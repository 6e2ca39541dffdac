#include "store/sessionfile.h"

#include "files/safefile.h"
#include "store/scope.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace session {

QString newSessionId()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
}

constexpr qint64 kSessionLineLimit = 4096;

// The identifier is the file's first line as stored, line end included: the
// program never writes one, so a line end means someone edited the file.
bool readSessionFile(QString *id)
{
    // A regular file only, and no more of it than an identifier needs.
    QFile file(kSessionFile);
    if (files::openRegularFile(file))
        return false;
    *id = QString::fromLocal8Bit(file.readLine(kSessionLineLimit));
    return file.error() == QFileDevice::NoError;
}

bool writeSessionFile(const QString &id)
{
    QSaveFile file(kSessionFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        QTextStream out(&file);
        out << id;
    }
    return file.commit();
}

} // namespace session
