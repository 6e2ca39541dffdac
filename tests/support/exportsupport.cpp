/*
 * Builds the one fixture that the export tests share and lays it out two ways. fixtureRows and
 * fixtureScope hold the data; fixtureReport wraps it into the ReportData the writers receive, and
 * installFixture writes the same rows, scope and session id into the working directory for tests
 * that go through the window. Both paths start from fixtureRows, so changing a row changes the
 * in-memory report and the on-disk database together. expectedFile loads the reference output that
 * a writer's result is compared with.
 */
#include "support/exportsupport.h"

#include "support/testsupport.h"

#include <QFile>

namespace exportsupport {

QList<store::Issue> fixtureRows()
{
    return {
        {QStringLiteral("Weak <cipher> suites"),
         QStringLiteral("The _client_ server offers <weak> ciphers & more.\nSecond line."),
         QStringLiteral("Tell _client_ to disable them."),
         QStringLiteral("<a href=\"https://example.org/1\">https://example.org/1</a>\n"
                        "CVE-2013-0001\n"),
         QStringLiteral("Medium"), QStringLiteral("5.0"),
         QStringLiteral("AV:N/AC:L/Au:N/C:P/I:N/A:N"),
         QStringLiteral("10.0.0.5 :443/tcp\n10.0.0.6 :443/tcp"),
         QStringLiteral("Plugin output: <script>alert(1)</script>\nsecond")},
        {QStringLiteral("Gone"), QStringLiteral("removed"), QString(), QString(),
         QStringLiteral("Low"), QStringLiteral("1"), QString(), QStringLiteral("10.9.9.9"),
         QString()},
        {QStringLiteral("D\u00e9j\u00e0 vu ]]> service"),
         QStringLiteral("\u00dcberpr\u00fcfung n\u00f6tig"), QStringLiteral("Patch it."), QString(),
         QStringLiteral("High"), QStringLiteral("10.0"), QString(),
         QStringLiteral("10.0.0.5 :443/tcp\n192.168.0.9\nhttps://portal.example.com/login"),
         QString()},
    };
}

QString fixtureScope()
{
    return QStringLiteral("10.0.0.5 :443/tcp\n10.0.0.6 :443/tcp\n10.0.0.7 :80/tcp\n"
                          "10.0.0.8 :22/tcp\n");
}

report::ReportData fixtureReport()
{
    const QList<store::Issue> rows = fixtureRows();
    report::ReportData data;
    // Each title is paired with its rows: the first and third carry their single row, the second
    // carries none, matching the row that is gone from selected by the time the report is built.
    data.titles = {
        {rows.at(0).title, {rows.at(0)}}, {rows.at(1).title, {}}, {rows.at(2).title, {rows.at(2)}}};
    data.scope = fixtureScope();
    data.sessionId = kSessionId;
    data.clientName = kClient;
    return data;
}

void installFixture()
{
    // The database has to exist first so that the INSERT statements below find table selected.
    testsupport::createIssueDb();
    QStringList statements;
    // Makes an SQL string literal by doubling inner single quotes, e.g. O'Neil becomes 'O''Neil';
    // the text is taken by value so replace works on a copy.
    auto quoted = [](QString text) {
        return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) +
               QLatin1Char('\'');
    };
    for (const store::Issue &row : fixtureRows()) {
        // The ten placeholders follow the column order of selected; multi-argument arg()
        // substitutes in one pass, so a "%1" inside a value is not replaced again.
        statements << QStringLiteral("INSERT INTO selected VALUES (%1, %2, %3, %4, %5, %6, %7, "
                                     "%8, %9, %10)")
                          .arg(quoted(row.title), quoted(row.description),
                               quoted(row.recommendation), quoted(row.references),
                               quoted(row.severity), quoted(row.score), quoted(row.vector),
                               quoted(row.hosts), quoted(row.additionalInfo), quoted(row.impact));
    }
    testsupport::execSql(QStringLiteral("issues.db"), statements);
    testsupport::writeFile(QStringLiteral("scope.txt"), fixtureScope().toUtf8());
    // The session id is written with no line end.
    testsupport::writeFile(QStringLiteral("session.id"), kSessionId.toUtf8());
}

QByteArray expectedFile(const QString &name)
{
    // TESSIVAR_SOURCE_DIR is a string literal joined to the path at compile time; a missing file
    // yields an empty array, so the comparison fails instead of the program aborting.
    QFile file(QStringLiteral(TESSIVAR_SOURCE_DIR "/tests/data/export/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace exportsupport
