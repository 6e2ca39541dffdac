// Scores a million CVSS vectors of mixed versions (2.0, 3.0, 3.1, 4.0, with
// temporal/threat and environmental metrics on some) and prints the time per
// vector: parse plus score, and score alone.
#include "bench/benchsupport.h"
#include "cvss/cvss.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

namespace {

// A random valid vector: every base metric, each optional metric on about
// one vector in three.
QString randomVector(QRandomGenerator &random, cvss::Version version)
{
    // Starts from the version's empty vector and fills choices index by index in step with
    // cvss::metrics, so the two lists must stay in the same order.
    cvss::Vector vector = cvss::emptyVector(version);
    const QList<cvss::Metric> &metrics = cvss::metrics(version);
    // Metrics with notDefined below zero are always given a value; the rest only in vectors drawn
    // with optional true (one in three), and there each on a coin flip.
    const bool optional = random.bounded(3) == 0;
    for (int i = 0; i < metrics.size(); ++i) {
        const cvss::Metric &metric = metrics.at(i);
        if (metric.notDefined < 0 || (optional && random.bounded(2) == 0))
            vector.choice[i] =
                static_cast<qint8>(random.bounded(static_cast<int>(metric.values.size())));
    }
    return cvss::toText(vector);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const cvss::Version versions[] = {cvss::Version::V2_0, cvss::Version::V3_0, cvss::Version::V3_1,
                                      cvss::Version::V4_0};
    // Fixed seed, so every run scores the same vectors; versions rotate by index, a quarter each.
    QRandomGenerator random(14);
    QStringList texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i)
        texts << randomVector(random, versions[i % 4]);

    QElapsedTimer timer;
    double checksum = 0;
    double cpu = bench::cpuSeconds();
    timer.start();
    // Parsed vectors are kept so the second loop can time scoring alone on the same input.
    std::vector<cvss::Vector> parsed;
    parsed.reserve(count);
    for (const QString &text : texts) {
        std::optional<cvss::Vector> vector = cvss::parse(text);
        if (!vector) {
            std::fprintf(stderr, "invalid generated vector %s\n", qPrintable(text));
            return 1;
        }
        // The sum of scores is printed at the end, so every score computed is used.
        checksum += cvss::score(*vector).score();
        parsed.push_back(*vector);
    }
    const double fullWall = timer.nsecsElapsed() / 1e9;
    const double fullCpu = bench::cpuSeconds() - cpu;

    cpu = bench::cpuSeconds();
    timer.restart();
    for (const cvss::Vector &vector : parsed)
        checksum += cvss::score(vector).score();
    const double scoreWall = timer.nsecsElapsed() / 1e9;
    const double scoreCpu = bench::cpuSeconds() - cpu;

    std::printf("%-16s %10s %8s %8s %12s %12s\n", "step", "vectors", "wall s", "cpu s",
                "wall ns/vec", "cpu ns/vec");
    // Per-vector figures divide by count: 1.5 s over 1,000,000 vectors prints 1500 ns.
    std::printf("%-16s %10d %8.3f %8.3f %12.0f %12.0f\n", "parse+score", count, fullWall, fullCpu,
                fullWall * 1e9 / count, fullCpu * 1e9 / count);
    std::printf("%-16s %10d %8.3f %8.3f %12.0f %12.0f\n", "score only", count, scoreWall, scoreCpu,
                scoreWall * 1e9 / count, scoreCpu * 1e9 / count);
    std::printf("peak memory %.0f MB, checksum %.1f\n", bench::peakRssMb(), checksum);
    return 0;
}
