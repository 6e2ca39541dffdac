#pragma once

#include <QString>

// The identifier of the session (session.id), shared by the window and the
// command line.
namespace session {

inline const QString kSessionFile = QStringLiteral("session.id");

// The local date and time now, "yyyyMMdd-hhmmss".
QString newSessionId();
// The identifier as stored: the file's first line, line end included. False
// when session.id cannot be read.
bool readSessionFile(QString *id);
// Replaces session.id by `id` (through a temporary file and a rename).
bool writeSessionFile(const QString &id);

} // namespace session
