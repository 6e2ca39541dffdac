// Which CVSS score and vector a Nessus finding is imported with: the scan's
// v2 fields by default, or the newest version the item carries.
#include "app/scrivane.h"
#include "cvss/cvss.h"
#include "import/nessusscore.h"
#include "support/importsupport.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QFile>
#include <QSettings>
#include <QTest>

using namespace testsupport;
using import::NessusScoreSource;

// Registers the enum with Qt's meta-type system, so that QTest data columns and QFETCH can carry
// it.
Q_DECLARE_METATYPE(import::NessusScoreSource)

class TestNessusScore : public QObject
{
    Q_OBJECT

private slots:
    void choose_data()
    {
        QTest::addColumn<QStringList>("fields"); // v2 score, v2 vector, v3 ..., v4 ...
        QTest::addColumn<NessusScoreSource>("source");
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("vector");
        const QString v2 = "CVSS2#AV:N/AC:L/Au:N/C:P/I:N/A:N";
        const QString v3 = "CVSS:3.0/AV:N/AC:L/PR:N/UI:N/S:U/C:L/I:N/A:N";
        const QString v4 = "CVSS:4.0/AV:N/AC:L/AT:N/PR:N/UI:N/VC:H/VI:H/VA:H/SC:N/SI:N/SA:N";
        // The six values follow the collect order used below: v2 score and vector, then v3, then
        // v4. An empty string is a field with no content.
        const QStringList all{"5.0", v2, "5.3", v3, "9.3", v4};
        // With the v2 setting, the newer v3 and v4 fields present are ignored.
        QTest::newRow("v2 setting ignores newer") << all << NessusScoreSource::Cvss2 << "5.0" << v2;
        QTest::newRow("newest takes 4.0") << all << NessusScoreSource::Newest << "9.3" << v4;
        QTest::newRow("newest takes 3.x") << QStringList{"5.0", v2, "5.3", v3, "", ""}
                                          << NessusScoreSource::Newest << "5.3" << v3;
        QTest::newRow("newest falls back to 2.0")
            << QStringList{"5.0", v2, "", "", "", ""} << NessusScoreSource::Newest << "5.0" << v2;
        // The v3 vector has no score beside it, yet v3 is still chosen, and the score is derived
        // from the vector. This vector, with only C:L set, scores 5.3 under v3.
        QTest::newRow("vector without score")
            << QStringList{"5.0", v2, "", v3, "", ""} << NessusScoreSource::Newest << "5.3" << v3;
        // With every field empty, both score and vector come back empty rather than falling back
        // to anything.
        QTest::newRow("nothing") << QStringList{"", "", "", "", "", ""} << NessusScoreSource::Newest
                                 << ""
                                 << "";
    }

    void choose()
    {
        QFETCH(QStringList, fields);
        QFETCH(NessusScoreSource, source);
        QFETCH(QString, score);
        QFETCH(QString, vector);
        import::NessusScores scores;
        // Field names in the same order as the data values; collect must accept every one of them.
        const char *names[] = {"cvss_base_score", "cvss_vector",      "cvss3_base_score",
                               "cvss3_vector",    "cvss4_base_score", "cvss4_vector"};
        for (int i = 0; i < 6; ++i)
            QVERIFY(scores.collect(QString::fromLatin1(names[i]), fields.at(i)));
        // collect returns false for a field it does not keep, and the 9.9 given here must not
        // appear in the choice.
        QVERIFY(!scores.collect(u"cvss_temporal_score", "9.9"));
        // The choice reads only the collected scores and the source passed in, not the stored
        // setting.
        const import::ChosenScore chosen = import::chooseNessusScore(scores, source);
        QCOMPARE(chosen.score, score);
        QCOMPARE(chosen.vector, vector);
    }

    // Unset, the newest version the scan carries is taken (version 2 is
    // retired); the user's choice on the Settings tab is stored and shown
    // again next time.
    void settingIsKept()
    {
        WorkDir dir;
        {
            Scrivane window;
            auto *combo = widget<QComboBox>(window, "cbSetCvssNessusSource");
            // With no choice stored yet, the combo shows the newest option and the reader's value
            // agrees with it.
            QCOMPARE(combo->currentText(), QString("Newest CVSS version in the scan"));
            QCOMPARE(import::nessusScoreSource(), NessusScoreSource::Newest);
            combo->setCurrentText("CVSS v2, as in the scan");
            // Changing the combo writes the setting at once, as the word 'cvss2', while the first
            // window still exists.
            QCOMPARE(QSettings().value("cvss/nessusScoreSource").toString(), QString("cvss2"));
        }
        // The second window is built after the first one was destroyed, and reads the stored
        // choice back. Index 0 is the v2 entry.
        Scrivane window;
        QCOMPARE(widget<QComboBox>(window, "cbSetCvssNessusSource")->currentIndex(), 0);
        QCOMPARE(import::nessusScoreSource(), NessusScoreSource::Cvss2);
    }

    // A real scan with v3 fields, imported through the window under each
    // setting: the staged score and vector follow it.
    void sampleWithV3_data()
    {
        // setting is a combo index: 0 chooses v2 and 1 chooses the newest version.
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("vector");
        QTest::newRow("v2 chosen") << 0 << "PHP < 7.3.24 Multiple Vulnerabilities"
                                    << "5.0"
                                    << "CVSS2#AV:N/AC:L/Au:N/C:N/I:N/A:P";
        QTest::newRow("newest") << 1 << "PHP < 7.3.24 Multiple Vulnerabilities"
                                << "7.5"
                                << "CVSS:3.0/AV:N/AC:L/PR:N/UI:N/S:U/C:N/I:N/A:H";
        // The v3 vector with changed scope and high impacts on all three scores 10.0, above what
        // the same impacts give with scope unchanged.
        QTest::newRow("newest, scope changed") << 1 << "PHP Unsupported Version Detection"
                                               << "10.0"
                                               << "CVSS:3.0/AV:N/AC:L/PR:N/UI:N/S:C/C:H/I:H/A:H";
    }

    void sampleWithV3()
    {
        QFETCH(int, setting);
        QFETCH(QString, title);
        QFETCH(QString, score);
        QFETCH(QString, vector);
        const QString sample = samplesDir() + "/nessus/nessus_with_cvssv3.nessus";
        // Skipped when no samples directory is configured or this sample is absent.
        if (samplesDir().isEmpty() || !QFile::exists(sample))
            QSKIP("the Nessus sample with v3 fields is not available");
        WorkDir dir;
        createIssueDb();
        Scrivane window;
        // The setting is made before the parse so that the import reads the chosen source.
        widget<QComboBox>(window, "cbSetCvssNessusSource")->setCurrentIndex(setting);
        importsupport::parseWith(window, "rbImportNessus", sample);
        const QList<QStringList> rows =
            queryRows("issues.db", "SELECT cvssval, cvssstr FROM import WHERE title=?", {title});
        // The title is staged exactly once, whatever number of hosts carry it.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first(), (QStringList{score, vector}));
        // Every staged vector still parses: the version prefix went along.
        for (const QStringList &row : queryRows("issues.db", "SELECT cvssstr FROM import"))
            QVERIFY2(row.first().isEmpty() || cvss::parse(row.first()), qPrintable(row.first()));
    }
};

QTEST_MAIN(TestNessusScore)
#include "tst_nessusscore.moc"
