// The readers on real scanner reports: every finding the report names, as an
// independent walk of the file counts it, comes out with its host entry, in
// file order, and nothing else does.
#include "import/parsers/burp.h"
#include "import/parsers/nbe.h"
#include "import/parsers/nipper.h"
#include "import/parsers/nmap.h"
#include "import/parsers/owaspzap.h"
#include "support/parserssupport.h"
#include "support/samplecount.h"

#include <QFileInfo>
#include <QTest>

using samplecount::Entries;

class TestParsersSamples : public QObject
{
    Q_OBJECT

private slots:
    void everyFindingRead_data()
    {
        parserstest::addSampleRows();
    }
    void everyFindingRead()
    {
        QFETCH(QString, format);
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("no samples");
        using Counter = Entries (*)(const QString &, bool *);
        const QHash<QString, QPair<parserstest::Reader, Counter>> formats{
            {"nbe", {import::readNessusNbe, samplecount::nbe}},
            {"burp", {import::readBurp, samplecount::burp}},
            {"nmap", {import::readNmap, samplecount::nmap}},
            {"zap", {import::readOwaspZap, samplecount::owaspZap}},
            {"nipper", {import::readNipper, samplecount::nipper}}};
        const auto [reader, counter] = formats.value(format);

        bool wellFormed = false;
        const Entries expected = counter(path, &wellFormed);
        bool ok = false;
        const QList<import::Finding> found = parserstest::readFile(reader, path, &ok);
        QCOMPARE(ok, wellFormed);
        Entries read;
        for (const import::Finding &f : found)
            read << qMakePair(f.title, f.hosts);
        QCOMPARE(read, expected);
    }

    void noSamplesMissing()
    {
        if (parserstest::sampleFiles("nbe").isEmpty())
            QSKIP("no samples");
        // The table above is only as good as the folders it walks.
        for (const QString format : {"nbe", "burp", "nmap", "zap", "nipper"})
            QVERIFY2(!parserstest::sampleFiles(format).isEmpty(), qPrintable(format));
    }
};

QTEST_GUILESS_MAIN(TestParsersSamples)
#include "tst_parsers_samples.moc"
