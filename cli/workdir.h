#pragma once

#include <QString>

class QTextStream;

// What every subcommand does with its working directory (it opens it with
// store::openWorkingFolder).
namespace cli {

// Makes `dir` (when not empty) the process's working directory for the life
// of the object, as the window's files are named relative to it, and puts the
// previous one back afterwards.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const QString &dir);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory &) = delete;
    WorkingDirectory &operator=(const WorkingDirectory &) = delete;
    bool isValid() const { return m_valid; }

private:
    QString m_previous;
    bool m_valid = true;
};

// Draws "\r<label>: NN%" on standard error while it is a terminal; nothing
// otherwise. Returns true (a command-line run is never cancelled).
class TerminalProgress
{
public:
    explicit TerminalProgress(const QString &label);
    ~TerminalProgress();
    bool update(qint64 done, qint64 total);

private:
    QString m_label;
    bool m_enabled;
    int m_shown = -1;
};

} // namespace cli
