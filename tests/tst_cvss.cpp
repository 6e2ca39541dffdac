// Vector parsing with named faults, the scores of every version against
// FIRST's figures, ratings at their boundaries and the `cvss` command.
#include "cvss/cvss.h"
#include "cvss/cvsscommand.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTest>

using namespace testsupport;

// Data-driven Qt Test cases: each slot ending in _data fills a table, and the slot of the same
// name without it runs once per row, fetching the columns by their names.
class TestCvss : public QObject
{
    Q_OBJECT

private slots:
    // Reads a tab-separated table found by going up one level from the samples folder and into
    // cvss. Columns are found by their header names, so they may come in any order. Each row is
    // named by its vector text.
    void examples_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("vector");
        QTest::addColumn<double>("expected");
        // When samplesDir() is empty, the path stays empty. Otherwise the result would be the
        // root-relative "/../cvss/examples.tsv".
        const QString path = samplesDir().isEmpty()
                                 ? QString()
                                 : samplesDir() + QStringLiteral("/../cvss/examples.tsv");
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // A data function with no rows would run examples() zero times. This single
            // placeholder row lets examples() report a skip instead.
            QTest::newRow("no examples") << QString() << QString() << 0.0;
            return;
        }
        // trimmed() drops the line end before splitting, so the last header name carries no
        // newline.
        const QStringList header = QString::fromUtf8(file.readLine()).trimmed().split(u'\t');
        const int version = header.indexOf(QStringLiteral("version"));
        const int vector = header.indexOf(QStringLiteral("vector"));
        const int score = header.indexOf(QStringLiteral("score"));
        // A missing column fails the data function before any row is added.
        QVERIFY(version >= 0 && vector >= 0 && score >= 0);
        while (!file.atEnd()) {
            const QStringList row = QString::fromUtf8(file.readLine()).trimmed().split(u'\t');
            // Short rows are dropped. For example, a blank line splits into one empty field, which
            // is fewer than three columns.
            if (row.size() < header.size())
                continue;
            QTest::newRow(qPrintable(row.at(vector)))
                << row.at(version) << row.at(vector) << row.at(score).toDouble();
        }
    }

    // Every example row: its version, and the most specific score it defines.
    void examples()
    {
        QFETCH(QString, version);
        QFETCH(QString, vector);
        QFETCH(double, expected);
        // Only the placeholder row has an empty vector.
        if (vector.isEmpty())
            QSKIP("examples.tsv is not beside the samples");
        QString error;
        // On failure, parse leaves its reason in error, and QVERIFY2 prints that reason as the
        // failure message.
        const std::optional<cvss::Vector> parsed = cvss::parse(vector, &error);
        QVERIFY2(parsed, qPrintable(error));
        // versionText must give exactly the text in the table's version column, such as 3.1 or
        // 2.0.
        QCOMPARE(cvss::versionText(parsed->version), version);
        QCOMPARE(cvss::score(*parsed).score(), expected);
    }

    // Vectors that carry no temporal or environmental metric must give no such score at all,
    // rather than a copy of the base score.
    void scores_data()
    {
        QTest::addColumn<QString>("vector");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("temporal"); // -1: not defined
        QTest::addColumn<double>("environmental");

        // 2.0, in the forms scanners write it.
        QTest::newRow("2.0 bare") << "AV:N/AC:L/Au:N/C:P/I:P/A:P" << 7.5 << -1.0 << -1.0;
        // The CVSS2# prefix is accepted and stripped before the metrics are read.
        QTest::newRow("2.0 Nessus prefix")
            << "CVSS2#AV:N/AC:L/Au:N/C:C/I:C/A:C" << 10.0 << -1.0 << -1.0;
        // Enclosing parentheses are stripped the same way.
        QTest::newRow("2.0 parentheses") << "(AV:N/AC:M/Au:N/C:N/I:P/A:N)" << 4.3 << -1.0 << -1.0;
        QTest::newRow("2.0 no impact") << "AV:N/AC:L/Au:N/C:N/I:N/A:N" << 0.0 << -1.0 << -1.0;
        // Temporal in 2.0 is 10 × 0.95 (E:F) × 0.87 (RL:OF) × 1.0 (RC:C) = 8.265, which rounds to
        // 8.3.
        QTest::newRow("2.0 temporal and environmental")
            << "AV:N/AC:L/Au:N/C:C/I:C/A:C/E:F/RL:OF/RC:C/CDP:H/TD:H/CR:M/IR:M/AR:H" << 10.0 << 8.3
            << 9.2;
        // TD:N zeroes the environmental score even though the base is 10.0. With no temporal
        // metric, the temporal score stays undefined.
        QTest::newRow("2.0 target distribution none")
            << "AV:N/AC:L/Au:N/C:C/I:C/A:C/TD:N" << 10.0 << -1.0 << 0.0;

        // Scope changed: PR weighs more and the impact is scaled.
        QTest::newRow("3.1 scope changed")
            << "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:C/C:H/I:H/A:H" << 10.0 << -1.0 << -1.0;
        QTest::newRow("3.1 scope changed PR:L")
            << "CVSS:3.1/AV:N/AC:L/PR:L/UI:N/S:C/C:H/I:H/A:H" << 9.9 << -1.0 << -1.0;
        QTest::newRow("3.1 scope changed PR:H")
            << "CVSS:3.1/AV:N/AC:L/PR:H/UI:N/S:C/C:H/I:H/A:H" << 9.1 << -1.0 << -1.0;
        QTest::newRow("3.1 reflected XSS")
            << "CVSS:3.1/AV:N/AC:L/PR:N/UI:R/S:C/C:L/I:L/A:N" << 6.1 << -1.0 << -1.0;
        QTest::newRow("3.1 unchanged")
            << "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H" << 9.8 << -1.0 << -1.0;
        // A changed scope does not rescue a vector with no impact: its base is still 0.0.
        QTest::newRow("3.1 no impact")
            << "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:C/C:N/I:N/A:N" << 0.0 << -1.0 << -1.0;
        // Modified scope changed: 3.1 and 3.0 differ in the impact formula.
        QTest::newRow("3.1 MS:C")
            << "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H/CR:H/IR:H/AR:H/MS:C" << 9.8 << -1.0
            << 10.0;
        // Metrics given as X count as not given, so neither temporal nor environmental is defined
        // here.
        QTest::newRow("3.1 all X")
            << "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H/E:X/CR:X/MAV:X" << 9.8 << -1.0 << -1.0;
        // 9.8 × 0.91 (E:U) × 0.95 (RL:O) × 0.92 (RC:U) = 7.794, which rounds up to 7.8.
        QTest::newRow("3.0 temporal")
            << "CVSS:3.0/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H/E:U/RL:O/RC:U" << 9.8 << 7.8 << -1.0;

        // 4.0 MacroVectors with no lower neighbour in some or all classes.
        QTest::newRow("4.0 lowest MacroVector")
            << "CVSS:4.0/AV:P/AC:H/AT:P/PR:H/UI:A/VC:L/VI:L/VA:L/SC:L/SI:L/SA:L/E:U" << 0.1 << -1.0
            << -1.0;
        QTest::newRow("4.0 highest")
            << "CVSS:4.0/AV:N/AC:L/AT:N/PR:N/UI:N/VC:H/VI:H/VA:H/SC:H/SI:H/SA:H" << 10.0 << -1.0
            << -1.0;
        QTest::newRow("4.0 no subsequent impact")
            << "CVSS:4.0/AV:N/AC:L/AT:N/PR:N/UI:N/VC:H/VI:H/VA:H/SC:N/SI:N/SA:N" << 9.3 << -1.0
            << -1.0;
        // MSI:S, the safety value of modified subsequent integrity, lifts the 9.3 of the row above
        // to 10.0.
        QTest::newRow("4.0 safety")
            << "CVSS:4.0/AV:N/AC:L/AT:N/PR:N/UI:N/VC:H/VI:H/VA:H/SC:N/SI:N/SA:N/MSI:S" << 10.0
            << -1.0 << -1.0;
        QTest::newRow("4.0 requirements low")
            << "CVSS:4.0/AV:N/AC:L/AT:N/PR:N/UI:N/VC:H/VI:H/VA:H/SC:N/SI:N/SA:N/CR:L/IR:L/AR:L"
            << 8.9 << -1.0 << -1.0;
        QTest::newRow("4.0 no impact")
            << "CVSS:4.0/AV:N/AC:L/AT:N/PR:N/UI:N/VC:N/VI:N/VA:N/SC:N/SI:N/SA:N" << 0.0 << -1.0
            << -1.0;
        // The supplemental metrics S, AU and U are accepted but leave the 9.3 of "4.0 no
        // subsequent impact" unchanged.
        QTest::newRow("4.0 supplemental ignored")
            << "CVSS:4.0/AV:N/AC:L/AT:N/PR:N/UI:N/VC:H/VI:H/VA:H/SC:N/SI:N/SA:N/S:P/AU:Y/U:Red"
            << 9.3 << -1.0 << -1.0;
    }

    // value_or(-1.0) turns an absent optional into the table's -1 marker, so a -1 row demands
    // absence and a number demands presence.
    void scores()
    {
        QFETCH(QString, vector);
        QFETCH(double, base);
        QFETCH(double, temporal);
        QFETCH(double, environmental);
        QString error;
        const std::optional<cvss::Vector> parsed = cvss::parse(vector, &error);
        QVERIFY2(parsed, qPrintable(error));
        const cvss::Scores scores = cvss::score(*parsed);
        QCOMPARE(scores.base, base);
        QCOMPARE(scores.temporal.value_or(-1.0), temporal);
        QCOMPARE(scores.environmental.value_or(-1.0), environmental);
    }

    // The v3 column is checked against both 3.1 and 4.0. In 2.0 there is no None and no Critical:
    // 0.0 is Low, and 9.0 and 10.0 are High.
    void ratings_data()
    {
        QTest::addColumn<double>("score");
        QTest::addColumn<QString>("v3");
        QTest::addColumn<QString>("v2");
        QTest::newRow("0.0") << 0.0 << "None"
                             << "Low";
        QTest::newRow("0.1") << 0.1 << "Low"
                             << "Low";
        QTest::newRow("3.9") << 3.9 << "Low"
                             << "Low";
        QTest::newRow("4.0") << 4.0 << "Medium"
                             << "Medium";
        QTest::newRow("6.9") << 6.9 << "Medium"
                             << "Medium";
        QTest::newRow("7.0") << 7.0 << "High"
                             << "High";
        QTest::newRow("8.9") << 8.9 << "High"
                             << "High";
        QTest::newRow("9.0") << 9.0 << "Critical"
                             << "High";
        QTest::newRow("10.0") << 10.0 << "Critical"
                              << "High";
        // 0.1 * 69 need not equal the literal 6.9 in binary floating point. This row checks that
        // the result still rates Medium.
        QTest::newRow("6.9 from arithmetic") << 0.1 * 69 << "Medium"
                                             << "Medium";
    }

    void ratings()
    {
        QFETCH(double, score);
        QFETCH(QString, v3);
        QFETCH(QString, v2);
        QCOMPARE(cvss::rating(score, cvss::Version::V3_1), v3);
        QCOMPARE(cvss::rating(score, cvss::Version::V4_0), v3);
        QCOMPARE(cvss::rating(score, cvss::Version::V2_0), v2);
    }

    // 3.1 and 3.0 round up differently only just above a tenth. 4.000001 stays 4.0 in 3.1 but
    // becomes 4.1 in 3.0, while 4.00001 becomes 4.1 in both.
    void roundUp_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("v31");
        QTest::addColumn<double>("v30");
        QTest::newRow("4.000001") << 4.000001 << 4.0 << 4.1;
        QTest::newRow("4.00001") << 4.00001 << 4.1 << 4.1;
        QTest::newRow("4.02") << 4.02 << 4.1 << 4.1;
        QTest::newRow("4.0") << 4.0 << 4.0 << 4.0;
        QTest::newRow("0.0") << 0.0 << 0.0 << 0.0;
        QTest::newRow("9.95") << 9.95 << 10.0 << 10.0;
    }

    void roundUp()
    {
        QFETCH(double, value);
        QFETCH(double, v31);
        QFETCH(double, v30);
        QCOMPARE(cvss::roundUp(value, cvss::Version::V3_1), v31);
        QCOMPARE(cvss::roundUp(value, cvss::Version::V3_0), v30);
    }

    // Messages are compared as exact text. Missing metrics are listed in the version's own order,
    // and one missing metric takes the singular "metric".
    void invalid_data()
    {
        QTest::addColumn<QString>("vector");
        QTest::addColumn<QString>("message");
        // A vector of spaces alone is reported as empty, so surrounding whitespace is discarded
        // before the check.
        QTest::newRow("empty") << "  "
                               << "empty vector";
        QTest::newRow("unknown version") << "CVSS:3.2/AV:N"
                                         << "unknown CVSS version \"3.2\"";
        QTest::newRow("unknown metric") << "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H/ZZ:1"
                                        << "unknown metric \"ZZ\" in a CVSS 3.1 vector";
        QTest::newRow("unknown value") << "CVSS:3.1/AV:Q/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H"
                                       << "unknown value \"Q\" for metric AV";
        // Values are case-sensitive: n is not N.
        QTest::newRow("case matters") << "CVSS:3.1/AV:n/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H"
                                      << "unknown value \"n\" for metric AV";
        // A repeated metric is refused even when its second value differs from the first.
        QTest::newRow("given twice") << "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H/AV:L"
                                     << "metric AV given twice";
        QTest::newRow("base missing") << "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/C:H/I:H/A:H"
                                      << "mandatory base metric S missing";
        // A vector without a prefix is read as 2.0, so its missing list is C, I, A.
        QTest::newRow("several missing") << "AV:N/AC:L/Au:N"
                                         << "mandatory base metrics C, I, A missing";
        // The empty text after the final slash is not reported as a malformed part. Instead, all
        // eleven 4.0 base metrics are listed as missing.
        QTest::newRow("only prefix")
            << "CVSS:4.0/"
            << "mandatory base metrics AV, AC, AT, PR, UI, VC, VI, VA, SC, SI, SA missing";
        QTest::newRow("4.0 metric in 3.1") << "CVSS:3.1/AV:N/AC:L/AT:N/PR:N/UI:N/S:U/C:H/I:H/A:H"
                                           << "metric AT belongs to CVSS 4.0, not to CVSS 3.1";
        // Without a prefix the vector counts as 2.0, so PR is named as a metric of another
        // version. The 3.0 and 3.1 metrics share the family name "3.x".
        QTest::newRow("3.x metric in 2.0") << "AV:N/AC:L/PR:N/C:P/I:P/A:P"
                                           << "metric PR belongs to CVSS 3.x, not to CVSS 2.0";
        QTest::newRow("2.0 metric in 4.0")
            << "CVSS:4.0/AV:N/AC:L/AT:N/PR:N/UI:N/VC:H/VI:H/VA:H/SC:H/SI:H/SA:H/Au:N"
            << "metric Au belongs to CVSS 2.0, not to CVSS 4.0";
        QTest::newRow("no colon") << "CVSS:3.1/AV:N/ACL"
                                  << "\"ACL\" is not METRIC:VALUE";
        // An empty part between two slashes is reported as malformed, quoted as "".
        QTest::newRow("empty part") << "AV:N//AC:L/Au:N/C:P/I:P/A:P"
                                    << "\"\" is not METRIC:VALUE";
        // S is valid only for the modified metric MSI, as in "4.0 safety", and not for the base
        // metric SI.
        QTest::newRow("safety only modified")
            << "CVSS:4.0/AV:N/AC:L/AT:N/PR:N/UI:N/VC:H/VI:H/VA:H/SC:H/SI:S/SA:H"
            << "unknown value \"S\" for metric SI";
    }

    // parse must return no vector and leave exactly the expected text in error.
    void invalid()
    {
        QFETCH(QString, vector);
        QFETCH(QString, message);
        QString error;
        QVERIFY(!cvss::parse(vector, &error));
        QCOMPARE(error, message);
    }

    // What the calculator writes parses back to the same choices.
    void textRoundTrip()
    {
        // Each text is already in the calculator's metric order, so toText must reproduce it byte
        // for byte, optional metrics included.
        for (const char *text : {"AV:N/AC:L/Au:N/C:P/I:P/A:P/E:F/CDP:LM",
                                 "CVSS:3.0/AV:N/AC:L/PR:N/UI:R/S:C/C:L/I:L/A:N/RC:R/MPR:H",
                                 "CVSS:4.0/AV:N/AC:L/AT:N/PR:N/UI:N/VC:H/VI:H/VA:H/SC:H/SI:H/SA:H/"
                                 "E:P/MSI:S/U:Amber"}) {
            const std::optional<cvss::Vector> parsed = cvss::parse(QString::fromLatin1(text));
            QVERIFY(parsed);
            QCOMPARE(cvss::toText(*parsed), QLatin1String(text));
        }
        // emptyVector gives the base metrics at the same choices as the 9.8 row "3.1 unchanged",
        // with no optional metrics.
        QCOMPARE(cvss::toText(cvss::emptyVector(cvss::Version::V3_1)),
                 QStringLiteral("CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H"));
    }

    // Valid vectors are printed in order even after an invalid one; the
    // status tells a script that one failed.
    void command()
    {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        // One line per valid vector goes to out as "score rating version", and each invalid vector
        // goes to err. A failure does not stop the vectors after it.
        const int status = cvss::runCommand(
            {QStringLiteral("CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H"),
             QStringLiteral("CVSS:3.1/AV:N"), QStringLiteral("CVSS2#AV:N/AC:L/Au:N/C:P/I:P/A:P"),
             QStringLiteral("CVSS:3.0/AV:N/AC:L/PR:N/UI:N/S:U/C:N/I:N/A:N"),
             QStringLiteral("CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H/E:U"),
             QStringLiteral("CVSS:4.0/AV:N/AC:L/AT:N/PR:N/UI:N/VC:H/VI:H/VA:H/SC:N/SI:N/SA:N")},
            outStream, errStream);
        // Status 1 records that at least one vector failed, even though five were printed.
        QCOMPARE(status, 1);
        // The fifth vector prints 9.0, not its 9.8 base: 9.8 × 0.91 (E:U) = 8.918, which rounds up
        // to 9.0. The most specific score is the one printed.
        QCOMPARE(out, QStringLiteral("9.8 Critical 3.1\n7.5 High 2.0\n0.0 None 3.0\n9.0 Critical "
                                     "3.1\n9.3 Critical 4.0\n"));
        // The error line carries the program name, then the vector as given, then the parse
        // message.
        QCOMPARE(err, QStringLiteral("tessivar: CVSS:3.1/AV:N: mandatory base metrics AC, PR, UI, "
                                     "S, C, I, A missing\n"));

        QString out2, err2;
        QTextStream outStream2(&out2), errStream2(&err2);
        // With every vector valid, the status is 0.
        QCOMPARE(cvss::runCommand({QStringLiteral("AV:L/AC:H/Au:M/C:N/I:N/A:P")}, outStream2,
                                  errStream2),
                 0);
        // A low 2.0 score prints as Low, and err stays empty.
        QCOMPARE(out2, QStringLiteral("0.8 Low 2.0\n"));
        QVERIFY(err2.isEmpty());
    }
};

// QTEST_GUILESS_MAIN starts the tests under a QCoreApplication, since these tests create no
// widgets.
QTEST_GUILESS_MAIN(TestCvss)
#include "tst_cvss.moc"
