#pragma once

#include "import/finding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace parserstest {

using Reader = std::function<bool(QIODevice &, const import::FindingSink &, QString *)>;

// Runs a reader over `content` and returns what it handed on. `ok` gets the
// reader's answer.
QList<import::Finding> readAll(const Reader &reader, const QByteArray &content, bool *ok = nullptr);

// The same over a file; `ok` is false too when the file does not open.
QList<import::Finding> readFile(const Reader &reader, const QString &path, bool *ok = nullptr);

// The readers that also name the hosts a file covers.
using HostReader = bool (*)(QIODevice &, const import::FindingSink &, QString *,
                            const import::HostSink &);

// What such a reader gave: its answer and reason, the findings it handed on
// and the hosts it named, both in order.
struct HostRead
{
    bool ok = false;
    QString error;
    QList<import::Finding> findings;
    QStringList hosts;
};

HostRead readWithHosts(HostReader reader, QIODevice &device);
HostRead readWithHosts(HostReader reader, const QByteArray &content);
// Over a file; not ok, with the reason, when it does not open.
HostRead readWithHosts(HostReader reader, const QString &path);

// A fixture file of tests/data/parsers.
QByteArray fixture(const QString &name);
QString fixturePath(const QString &name);

// Files of one format under the shared samples, empty when there are none.
QStringList sampleFiles(const QString &folder);
// The sample called `name` among them, empty when it is not there.
QString samplePath(const QString &folder, const QString &name);
// Rows "format" and "path" for every real NBE, Burp, Nmap, ZAP and Nipper
// report, or one row with empty texts when the samples are absent.
void addSampleRows();

} // namespace parserstest
