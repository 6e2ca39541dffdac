#pragma once

#include <QString>

class QWidget;

// Database options, help and feedback.
namespace settings {

// Where "Feedback" sends the user.
QString feedbackUrl();

// The name a new database file gets: ".db" is appended when the name holds no
// dot anywhere (a dot in a folder name counts).
QString newDatabaseName(const QString &name);

// Asks for the file name of a new database, starting in the home directory.
// Empty when the user cancels.
QString askNewDatabaseName(QWidget *parent);

} // namespace settings
