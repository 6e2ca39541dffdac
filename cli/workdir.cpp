/*
 * Switches the process's current directory for a scope and restores it, and draws a percentage on
 * standard error only when that is a terminal.
 */
#include "cli/workdir.h"
#include "cli/terminal.h"

#include <QDir>

#include <cstdio>
#include <unistd.h>

namespace cli {

// The previous directory is captured before any change; an empty dir changes nothing and stays
// valid.
WorkingDirectory::WorkingDirectory(const QString &dir) : m_previous(QDir::currentPath())
{
    if (!dir.isEmpty())
        m_valid = QDir::setCurrent(dir);
}

WorkingDirectory::~WorkingDirectory()
{
    QDir::setCurrent(m_previous);
}

TerminalProgress::TerminalProgress(const QString &label)
    : m_label(printable(label)), m_enabled(isatty(STDERR_FILENO) == 1)
{
}

TerminalProgress::~TerminalProgress()
{
    if (m_enabled && m_shown >= 0)
        std::fprintf(stderr, "\r%s: done\033[K\n", qPrintable(m_label));
}

bool TerminalProgress::update(qint64 done, qint64 total)
{
    if (!m_enabled || total <= 0)
        return true;
    // E.g. done 3 of total 8 gives 37; the line is redrawn only when this percentage changes.
    const int percent = int(qBound(qint64(0), done * 100 / total, qint64(100)));
    if (percent != m_shown) {
        m_shown = percent;
        std::fprintf(stderr, "\r%s: %d%%", qPrintable(m_label), percent);
        std::fflush(stderr);
    }
    return true;
}

} // namespace cli
