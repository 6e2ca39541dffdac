#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// CVSS vectors of versions 2.0, 3.0, 3.1 and 4.0: parsing with a named fault,
// scores as FIRST's formulas give them, qualitative ratings. No widgets.
namespace cvss {

enum class Version { V2_0, V3_0, V3_1, V4_0 };

// Metric groups as FIRST's calculators lay them out; 4.0 calls Temporal "Threat".
enum class Group { Base, Temporal, Environmental, Supplemental };

struct Value
{
    QString code; // as written in the vector: "N", "POC", "Clear"
    QString name; // as the calculator shows it: "Network"
};

struct Metric
{
    QString key;  // "AV"
    QString name; // "Attack Vector"
    Group group;
    QList<Value> values;
    int notDefined; // index of X / ND among the values; -1 for a mandatory base metric
};

constexpr int kMaxMetrics = 32;

// A parsed vector: for each metric of its version (in metrics() order) the
// index of the chosen value, or -1 where the vector leaves the metric out.
struct Vector
{
    Version version = Version::V3_1;
    std::array<qint8, kMaxMetrics> choice{};
};

struct Scores
{
    double base = 0;                     // 4.0: the score of the whole vector
    std::optional<double> temporal;      // 2.0 and 3.x, where a temporal metric is defined
    std::optional<double> environmental; // 2.0 and 3.x, where an environmental metric is defined
    // The most specific score the vector defines: environmental, else
    // temporal, else base; 4.0 has only the one.
    double score() const { return environmental ? *environmental : temporal ? *temporal : base; }
};

// The metrics of a version in the order vectors write them.
const QList<Metric> &metrics(Version version);

// "2.0", "3.0", "3.1", "4.0".
QString versionText(Version version);

// The caption of a group for a version ("Threat" for 4.0's temporal group).
QString groupName(Version version, Group group);

// Parses a vector: 2.0 bare, with Nessus's "CVSS2#" prefix or in parentheses;
// "CVSS:3.0/", "CVSS:3.1/", "CVSS:4.0/". On a fault returns nothing and, when
// error is given, sets it to the reason.
std::optional<Vector> parse(QStringView text, QString *error = nullptr);

// A vector with only the base metrics, each at its first value.
Vector emptyVector(Version version);

// The vector as text: the base metrics always, the others where defined.
QString toText(const Vector &vector);

Scores score(const Vector &vector);

// "None", "Low", "Medium", "High", "Critical" (2.0: "Low", "Medium", "High").
QString rating(double score, Version version);

// Rounding up to one decimal: 3.1's integer-based Roundup, 3.0's plain ceiling.
double roundUp(double value, Version version);

// Parse and score in one step, for the command line and the editor.
struct Evaluation
{
    bool valid = false;
    QString error;
    Version version = Version::V3_1;
    double score = 0;
    QString rating;
};
Evaluation evaluate(QStringView text);

} // namespace cvss
