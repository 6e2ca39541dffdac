#pragma once

#include <QString>

// Opening the working folder (the process's current directory) at the start
// of the window and of every command-line run: one sequence of steps, each
// caller choosing the few that differ.
namespace store {

struct FolderStart
{
    // Write a missing session.id: the window begins a new session with it.
    bool createSessionFile = false;
    // Empty table import: what an earlier run staged is not this run's.
    bool emptyStaging = false;
    // End at the first step that fails: a command-line run works on no
    // half-prepared folder, while the window starts whatever happens.
    bool stopAtFailure = true;
};

struct WorkingFolder
{
    // session.id's first line as stored, or a new identifier when it is
    // missing or cannot be read.
    QString sessionId;
    // session.id was missing and `sessionId` has been written to it.
    bool newSession = false;
    // False when an issues.db step failed (opening it, making its tables,
    // finishing a recorded scope write, emptying the staging table); `error`
    // then holds the driver's text of the first one that did.
    bool ready = true;
    QString error;
};

// In order: copies the missing default files, reads or creates the session
// identifier, opens issues.db making its missing tables, brings scope.txt in
// step with a commit cut short, and empties the staging table.
WorkingFolder openWorkingFolder(const FolderStart &start);

} // namespace store
