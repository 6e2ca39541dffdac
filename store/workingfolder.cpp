// The start of the window and of every command-line run in a working folder.
#include "store/workingfolder.h"

#include "store/database.h"
#include "store/defaultfiles.h"
#include "store/scope.h"
#include "store/sessionfile.h"
#include "store/workingtables.h"

#include <QDir>
#include <QFile>
#include <QSqlError>

namespace store {

namespace {

// A first start finds no tables: the missing ones are made, so the program
// works from an empty directory instead of failing every statement.
bool makeIssueTables(QString *error)
{
    Connection connection(kIssueDbFile);
    if (!connection.isOpen()) {
        *error = connection.database().lastError().text();
        return false;
    }
    return ensureIssueTables(connection.database(), error);
}

bool emptyStagingTable(QString *error)
{
    Connection connection(kIssueDbFile);
    StagedFindings staged(connection.database());
    if (connection.isOpen() && staged.clear())
        return true;
    *error = connection.isOpen() ? staged.lastError() : connection.database().lastError().text();
    return false;
}

} // namespace

WorkingFolder openWorkingFolder(const FolderStart &start)
{
    WorkingFolder folder;
    folder.sessionId = session::newSessionId();
    app::provideDefaultFiles(QDir::currentPath());

    if (start.createSessionFile && !QFile::exists(session::kSessionFile)) {
        // A session.id that cannot be written still leaves the session begun.
        session::writeSessionFile(folder.sessionId);
        folder.newSession = true;
    } else {
        QString stored;
        if (session::readSessionFile(&stored))
            folder.sessionId = stored;
    }

    // Each step answers whether the start goes on.
    auto step = [&](bool done, const QString &error) {
        if (!done && folder.ready) {
            folder.ready = false;
            folder.error = error;
        }
        return done || !start.stopAtFailure;
    };
    QString error;
    if (!step(makeIssueTables(&error), error))
        return folder;
    // A commit cut short after its database part: scope.txt is brought in step
    // before anything reads it.
    error.clear();
    if (!step(scope::applyRecordedScopeFile(kIssueDbFile, &error), error))
        return folder;
    if (start.emptyStaging) {
        error.clear();
        step(emptyStagingTable(&error), error);
    }
    return folder;
}

} // namespace store
