#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A program run as a child process the way a pipeline runs it.
namespace testsupport {

// How it ended and what it printed; status -1 when it did not end by
// itself within the time given.
struct ProgramRun
{
    int status = -1;
    QString out, err;
};

// This process's environment without a display, so that the program takes
// its window-free paths as on a server.
QProcessEnvironment environmentWithoutDisplay();

ProgramRun runProgram(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment = environmentWithoutDisplay(),
                      int timeoutMs = 120000);

} // namespace testsupport
