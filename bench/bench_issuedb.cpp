// The Issue DB on a PostgreSQL server with 50,000 write-ups: each search,
// Import to Issue DB of 400 findings (half known, merged) and single adds.
//   bench_issuedb "host=... port=... user=... dbname=..."
// Prints one line per figure: name, milliseconds (median of the runs, and the
// slowest), the target and whether it is met.
#include "bench/benchsupport.h"
#include "store/issuedb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>

namespace {

// The number of generated write-ups; the searches and titles below assume that many rows.
const int kRows = 50000;

// Both figures are in milliseconds.
struct Figure
{
    double median = 0;
    double slowest = 0;
};

// Calls work with each run index and sorts the times. The median is the element at size/2, which
// for 7 runs is the fourth. `runs` must be at least 1, or at() has no element to return.
template <typename Work> Figure timed(int runs, Work work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work(i);
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.last()};
}

// The target is compared with the slowest run, not the median, so "met" means every run stayed
// under it.
void print(const char *name, const Figure &figure, double target, const QString &note = {})
{
    std::printf("%-28s %9.1f %9.1f   < %6.0f ms  %s  %s\n", name, figure.median, figure.slowest,
                target, figure.slowest < target ? "met" : "MISSED", qPrintable(note));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(bench::dropMessages);
    store::ServerSettings server;
    // Connects with SSL disabled; no argument can change this.
    server.sslMode = QStringLiteral("disable");
    // Reads space-separated key=value pairs. Everything after the first '=' is the value; unknown
    // keys are ignored, and a missing argument leaves the defaults in place.
    for (const QString &pair : QString::fromLocal8Bit(argc > 1 ? argv[1] : "").split(' ', Qt::SkipEmptyParts)) {
        const QString key = pair.section('=', 0, 0);
        const QString value = pair.section('=', 1);
        if (key == "host")
            server.host = value;
        else if (key == "port")
            server.port = value.toInt();
        else if (key == "user")
            server.user = value;
        else if (key == "dbname")
            server.database = value;
    }
    store::IssueDb db(server);
    QString error;
    if (!db.open(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Empties the issues table on the target server and refills it. The chained calls stop at the
    // first failure, whose error is reported below. For example, g = 1000 gets the title "Issue
    // 1000 in component 3".
    QSqlQuery fill(db.database());
    // 50,000 write-ups of realistic length: a paragraph of description, a
    // recommendation, references and a few keywords.
    const bool filled =
        fill.exec("TRUNCATE issues") &&
        fill.exec(QStringLiteral(
                      "INSERT INTO issues (title, \"desc\", recomm, refern, severity, cvssval, "
                      "cvssstr, keywords) SELECT 'Issue ' || g || ' in component ' || (g % 997), "
                      "repeat('The remote service answers requests in a way an attacker can "
                      "abuse to learn about its configuration. ', 6) || md5(g::text), "
                      "'Apply the vendor update and restrict access to the service. ' || "
                      "md5((g * 7)::text), 'https://vendor.example/advisory/' || g, 'High', "
                      "'7.5', 'AV:N/AC:L/Au:N/C:P/I:P/A:P', 'web' || chr(10) || 'tls' || "
                      "chr(10) || 'kw' || (g % 500) FROM generate_series(1, %1) g")
                      .arg(kRows)) &&
        fill.exec("ANALYZE issues");
    if (!filled) {
        std::fprintf(stderr, "%s\n", qPrintable(fill.lastError().text()));
        return 1;
    }
    std::printf("%d write-ups on %s\n", kRows, qPrintable(server.describe()));
    std::printf("%-28s %9s %9s   %s\n", "figure", "median ms", "slowest", "target");

    // One timed search: its label, the field searched and the text looked for.
    struct Search
    {
        const char *name;
        store::SearchField field;
        QString text;
    };
    const QList<Search> searches{
        {"search titles", store::SearchField::Title, QStringLiteral("component 99")},
        {"search keywords", store::SearchField::Keywords, QStringLiteral("KW42")},
        {"search descriptions", store::SearchField::Description, QStringLiteral("abc1")},
        {"search recommendations", store::SearchField::Recommendation, QStringLiteral("SERVICE. 7f3")},
        // The worst case: a text every row holds, all 50,000 titles come back.
        {"search matching every row", store::SearchField::Recommendation, QStringLiteral("vendor update and_")},
    };
    for (const Search &search : searches) {
        qsizetype hits = 0;
        bool ok = true;
        // Seven runs per search; `hits` keeps the count from the last run.
        const Figure figure = timed(7, [&](int) {
            hits = db.search(search.field, search.text, &ok, &error).size();
        });
        if (!ok) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        print(search.name, figure, 200, QStringLiteral("%1 hits").arg(hits));
    }

    // 400 findings, 200 of them known: merged, the rest added.
    const Figure import = timed(3, [&](int run) {
        // Odd i names existing rows: i = 399 gives "Issue 19950 in component 10", since 19950 %
        // 997 = 10. Even i includes the run number, so each run adds 200 titles no earlier run
        // created.
        QList<store::IssueRow> rows;
        for (int i = 0; i < 400; ++i) {
            store::IssueRow row;
            row.title = i % 2 ? QStringLiteral("Issue %1 in component %2").arg(i * 50).arg((i * 50) % 997)
                              : QStringLiteral("Scanner finding %1/%2").arg(run).arg(i);
            row.description =
                QStringLiteral("Finding text of the scanner, a paragraph long. ").repeated(5);
            row.recommendation = QStringLiteral("Upgrade.");
            row.references = QStringLiteral("https://scanner.example/%1").arg(i);
            row.severity = QStringLiteral("Medium");
            row.score = QStringLiteral("5.0");
            row.vector = QStringLiteral("AV:N");
            row.keywords = QStringLiteral("");
            rows << row;
        }
        store::ImportCounts counts;
        // Known titles are merged rather than skipped or replaced; a failure is only reported, and
        // the timing is kept.
        if (!db.importFindings(rows, store::Existing::Merge, &counts, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
    });
    print("import 400 findings", import, 2000, QStringLiteral("200 merged, 200 added per run"));

    // Fifty single adds, each with its own title, timed one by one against a 50 ms target.
    const Figure add = timed(50, [&](int i) {
        store::IssueRow row;
        row.title = QStringLiteral("Added by hand %1").arg(i);
        row.description = QStringLiteral("A write-up typed in the editor.");
        if (db.add(row, &error) != store::WriteResult::Done)
            std::fprintf(stderr, "add: %s\n", qPrintable(error));
    });
    print("add one write-up", add, 50);
    return 0;
}
