/*
 * Runs parser functions over bytes or files and collects what they hand on through their
 * callbacks, and finds the files the parser tests read. Reader-based helpers gather findings only;
 * HostReader-based ones fill a HostRead with findings, named hosts, the answer and the reason.
 * Fixtures come from the source tree and must exist, while the shared samples are optional:
 * sampleFiles and samplePath return empty results without them, and addSampleRows turns them into
 * data rows.
 */
#include "support/parserssupport.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace parserstest {

QList<import::Finding> readAll(const Reader &reader, const QByteArray &content, bool *ok)
{
    // QBuffer needs a non-const array, so the content is copied first.
    QByteArray bytes = content;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QList<import::Finding> found;
    QString error;
    // The reader's error text is collected but not returned; only its boolean answer reaches ok.
    const bool result = reader(
        buffer, [&found](const import::Finding &f) { found << f; }, &error);
    if (ok)
        *ok = result;
    return found;
}

QList<import::Finding> readFile(const Reader &reader, const QString &path, bool *ok)
{
    QFile file(path);
    // A file that does not open gives ok false and no findings, the same as a reader that fails at
    // once.
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    QList<import::Finding> found;
    QString error;
    const bool result = reader(
        file, [&found](const import::Finding &f) { found << f; }, &error);
    if (ok)
        *ok = result;
    return found;
}

HostRead readWithHosts(HostReader reader, QIODevice &device)
{
    HostRead read;
    // Both sinks append to the same result, so findings and hosts keep the order the reader
    // reported them in.
    read.ok = reader(
        device, [&read](const import::Finding &f) { read.findings << f; }, &read.error,
        [&read](const QString &host) { read.hosts << host; });
    return read;
}

HostRead readWithHosts(HostReader reader, const QByteArray &content)
{
    QBuffer buffer;
    // The data is set before open so the buffer starts at its first byte.
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    return readWithHosts(reader, buffer);
}

HostRead readWithHosts(HostReader reader, const QString &path)
{
    HostRead read;
    // An empty path gets its own reason instead of the generic open error.
    if (path.isEmpty()) {
        read.error = QStringLiteral("no file given");
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return read;
    }
    return readWithHosts(reader, file);
}

QString fixturePath(const QString &name)
{
    return QStringLiteral(TESSIVAR_SOURCE_DIR "/tests/data/parsers/") + name;
}

QByteArray fixture(const QString &name)
{
    QFile file(fixturePath(name));
    // qFatal ends the whole test program, not only the current case.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    return file.readAll();
}

QStringList sampleFiles(const QString &folder)
{
    const QString root = testsupport::samplesDir();
    // An empty samples directory means no samples are set up; the result is then empty and the
    // rows below fall back to one placeholder.
    if (root.isEmpty())
        return {};
    QDir dir(root + QLatin1Char('/') + folder);
    QStringList files;
    // Only plain files are taken, sorted by name, and SOURCES.txt is left out.
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name != QLatin1String("SOURCES.txt"))
            files << dir.filePath(name);
    }
    return files;
}

QString samplePath(const QString &folder, const QString &name)
{
    // Matches on the file name alone, returning the first hit in name order.
    for (const QString &path : sampleFiles(folder)) {
        if (QFileInfo(path).fileName() == name)
            return path;
    }
    return {};
}

void addSampleRows()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("path");
    for (const QString format : {"nbe", "burp", "nmap", "zap", "nipper"}) {
        for (const QString &path : sampleFiles(format))
            QTest::newRow(qPrintable(format + "/" + QFileInfo(path).fileName())) << format << path;
    }
    // Only the nbe folder decides whether the placeholder row with empty format and path is added.
    if (sampleFiles("nbe").isEmpty())
        QTest::newRow("no samples") << QString() << QString();
}

} // namespace parserstest
