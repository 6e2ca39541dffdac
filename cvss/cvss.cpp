/*
 * Holds one metric table per CVSS version, built once, and uses it to turn vector text into a
 * Vector of value indices and back. Each slot i of a Vector holds the index of the chosen value of
 * the table's metric i, or -1 when none was given. A metric's notDefined index, -1 for a mandatory
 * metric, tells parse which metrics are required and tells toText which choices to omit. evaluate
 * chains parse, the score and rating.
 */
#include "cvss/cvss.h"

#include <cmath>

namespace cvss {

namespace {

// notDefined -1 marks a base metric as mandatory: parse reports it missing when unset, and
// emptyVector gives it its first value.
Metric mandatory(const char *key, const char *name, QList<Value> values)
{
    return {QString::fromLatin1(key), QString::fromLatin1(name), Group::Base, std::move(values),
            -1};
}

// An optional metric; the value meaning "not defined" is the one coded X or ND.
Metric optional(const char *key, const char *name, Group group, QList<Value> values)
{
    // A list with neither X nor ND leaves -1 here, so the metric would be treated as mandatory
    // too.
    int notDefined = -1;
    for (int i = 0; i < values.size(); ++i)
        if (values.at(i).code == QLatin1String("X") || values.at(i).code == QLatin1String("ND"))
            notDefined = i;
    return {QString::fromLatin1(key), QString::fromLatin1(name), group, std::move(values),
            notDefined};
}

// Version 2.0 lists use ND as the not-defined value, later versions X.
const Value kNd{QStringLiteral("ND"), QStringLiteral("Not Defined")};
const Value kX{QStringLiteral("X"), QStringLiteral("Not Defined")};

// The scoring code reads values by their index: keep the orders in step with
// the weight tables in scoring.cpp.
QList<Metric> metrics2()
{
    // In 2.0 ND comes last in each optional list, so E's notDefined index is 4 and RC's is 3.
    const QList<Value> impact{{"N", "None"}, {"P", "Partial"}, {"C", "Complete"}};
    const QList<Value> requirement{{"L", "Low"}, {"M", "Medium"}, {"H", "High"}, kNd};
    return {
        mandatory("AV", "Access Vector",
                  {{"L", "Local"}, {"A", "Adjacent Network"}, {"N", "Network"}}),
        mandatory("AC", "Access Complexity", {{"H", "High"}, {"M", "Medium"}, {"L", "Low"}}),
        mandatory("Au", "Authentication", {{"M", "Multiple"}, {"S", "Single"}, {"N", "None"}}),
        mandatory("C", "Confidentiality Impact", impact),
        mandatory("I", "Integrity Impact", impact),
        mandatory("A", "Availability Impact", impact),
        optional("E", "Exploitability", Group::Temporal,
                 {{"U", "Unproven"},
                  {"POC", "Proof-of-Concept"},
                  {"F", "Functional"},
                  {"H", "High"},
                  kNd}),
        optional("RL", "Remediation Level", Group::Temporal,
                 {{"OF", "Official Fix"},
                  {"TF", "Temporary Fix"},
                  {"W", "Workaround"},
                  {"U", "Unavailable"},
                  kNd}),
        optional("RC", "Report Confidence", Group::Temporal,
                 {{"UC", "Unconfirmed"}, {"UR", "Uncorroborated"}, {"C", "Confirmed"}, kNd}),
        optional("CDP", "Collateral Damage Potential", Group::Environmental,
                 {{"N", "None"},
                  {"L", "Low"},
                  {"LM", "Low-Medium"},
                  {"MH", "Medium-High"},
                  {"H", "High"},
                  kNd}),
        optional("TD", "Target Distribution", Group::Environmental,
                 {{"N", "None"}, {"L", "Low"}, {"M", "Medium"}, {"H", "High"}, kNd}),
        optional("CR", "Confidentiality Requirement", Group::Environmental, requirement),
        optional("IR", "Integrity Requirement", Group::Environmental, requirement),
        optional("AR", "Availability Requirement", Group::Environmental, requirement),
    };
}

QList<Metric> metrics3()
{
    const QList<Value> av{{"N", "Network"}, {"A", "Adjacent"}, {"L", "Local"}, {"P", "Physical"}};
    const QList<Value> ac{{"L", "Low"}, {"H", "High"}};
    const QList<Value> pr{{"N", "None"}, {"L", "Low"}, {"H", "High"}};
    const QList<Value> ui{{"N", "None"}, {"R", "Required"}};
    const QList<Value> s{{"U", "Unchanged"}, {"C", "Changed"}};
    const QList<Value> impact{{"H", "High"}, {"L", "Low"}, {"N", "None"}};
    // Unlike 2.0, X stands first here, so a requirement's notDefined index is 0 and L, M, H are 1
    // to 3.
    const QList<Value> requirement{kX, {"L", "Low"}, {"M", "Medium"}, {"H", "High"}};
    // A modified metric takes X followed by its base metric's values.
    auto modified = [](const char *key, const char *name, QList<Value> values) {
        // values is a by-value parameter, so prepending X leaves the lists the base metrics were
        // built from unchanged; e.g. MAV becomes X, N, A, L, P with notDefined 0.
        values.prepend(kX);
        return optional(key, name, Group::Environmental, values);
    };
    return {
        mandatory("AV", "Attack Vector", av),
        mandatory("AC", "Attack Complexity", ac),
        mandatory("PR", "Privileges Required", pr),
        mandatory("UI", "User Interaction", ui),
        mandatory("S", "Scope", s),
        mandatory("C", "Confidentiality", impact),
        mandatory("I", "Integrity", impact),
        mandatory("A", "Availability", impact),
        optional(
            "E", "Exploit Code Maturity", Group::Temporal,
            {kX, {"U", "Unproven"}, {"P", "Proof-of-Concept"}, {"F", "Functional"}, {"H", "High"}}),
        optional("RL", "Remediation Level", Group::Temporal,
                 {kX,
                  {"O", "Official Fix"},
                  {"T", "Temporary Fix"},
                  {"W", "Workaround"},
                  {"U", "Unavailable"}}),
        optional("RC", "Report Confidence", Group::Temporal,
                 {kX, {"U", "Unknown"}, {"R", "Reasonable"}, {"C", "Confirmed"}}),
        optional("CR", "Confidentiality Requirement", Group::Environmental, requirement),
        optional("IR", "Integrity Requirement", Group::Environmental, requirement),
        optional("AR", "Availability Requirement", Group::Environmental, requirement),
        modified("MAV", "Modified Attack Vector", av),
        modified("MAC", "Modified Attack Complexity", ac),
        modified("MPR", "Modified Privileges Required", pr),
        modified("MUI", "Modified User Interaction", ui),
        modified("MS", "Modified Scope", s),
        modified("MC", "Modified Confidentiality", impact),
        modified("MI", "Modified Integrity", impact),
        modified("MA", "Modified Availability", impact),
    };
}

QList<Metric> metrics4()
{
    const QList<Value> av{{"N", "Network"}, {"A", "Adjacent"}, {"L", "Local"}, {"P", "Physical"}};
    const QList<Value> ac{{"L", "Low"}, {"H", "High"}};
    const QList<Value> at{{"N", "None"}, {"P", "Present"}};
    const QList<Value> pr{{"N", "None"}, {"L", "Low"}, {"H", "High"}};
    const QList<Value> ui{{"N", "None"}, {"P", "Passive"}, {"A", "Active"}};
    const QList<Value> impact{{"H", "High"}, {"L", "Low"}, {"N", "None"}};
    const QList<Value> safety{{"S", "Safety"}, {"H", "High"}, {"L", "Low"}, {"N", "None"}};
    // The order here is X, H, M, L, the reverse of version 3's X, L, M, H, so the same index means
    // different levels in the two versions.
    const QList<Value> requirement{kX, {"H", "High"}, {"M", "Medium"}, {"L", "Low"}};
    auto modified = [](const char *key, const char *name, QList<Value> values) {
        values.prepend(kX);
        return optional(key, name, Group::Environmental, values);
    };
    // Supplemental metrics are optional with X first; groupName names their group Supplemental.
    auto supplemental = [](const char *key, const char *name, QList<Value> values) {
        values.prepend(kX);
        return optional(key, name, Group::Supplemental, values);
    };
    return {
        mandatory("AV", "Attack Vector", av),
        mandatory("AC", "Attack Complexity", ac),
        mandatory("AT", "Attack Requirements", at),
        mandatory("PR", "Privileges Required", pr),
        mandatory("UI", "User Interaction", ui),
        mandatory("VC", "Confidentiality (Vulnerable System)", impact),
        mandatory("VI", "Integrity (Vulnerable System)", impact),
        mandatory("VA", "Availability (Vulnerable System)", impact),
        mandatory("SC", "Confidentiality (Subsequent System)", impact),
        mandatory("SI", "Integrity (Subsequent System)", impact),
        mandatory("SA", "Availability (Subsequent System)", impact),
        optional("E", "Exploit Maturity", Group::Temporal,
                 {kX, {"A", "Attacked"}, {"P", "POC"}, {"U", "Unreported"}}),
        optional("CR", "Confidentiality Requirement", Group::Environmental, requirement),
        optional("IR", "Integrity Requirement", Group::Environmental, requirement),
        optional("AR", "Availability Requirement", Group::Environmental, requirement),
        modified("MAV", "Modified Attack Vector", av),
        modified("MAC", "Modified Attack Complexity", ac),
        modified("MAT", "Modified Attack Requirements", at),
        modified("MPR", "Modified Privileges Required", pr),
        modified("MUI", "Modified User Interaction", ui),
        modified("MVC", "Modified Confidentiality (Vulnerable System)", impact),
        modified("MVI", "Modified Integrity (Vulnerable System)", impact),
        modified("MVA", "Modified Availability (Vulnerable System)", impact),
        modified("MSC", "Modified Confidentiality (Subsequent System)", impact),
        modified("MSI", "Modified Integrity (Subsequent System)", safety),
        modified("MSA", "Modified Availability (Subsequent System)", safety),
        supplemental("S", "Safety", {{"N", "Negligible"}, {"P", "Present"}}),
        supplemental("AU", "Automatable", {{"N", "No"}, {"Y", "Yes"}}),
        supplemental("R", "Recovery", {{"A", "Automatic"}, {"U", "User"}, {"I", "Irrecoverable"}}),
        supplemental("V", "Value Density", {{"D", "Diffuse"}, {"C", "Concentrated"}}),
        supplemental("RE", "Vulnerability Response Effort",
                     {{"L", "Low"}, {"M", "Moderate"}, {"H", "High"}}),
        supplemental("U", "Provider Urgency",
                     {{"Clear", "Clear"}, {"Green", "Green"}, {"Amber", "Amber"}, {"Red", "Red"}}),
    };
}

// Exact, case-sensitive key match in table order; -1 when absent, e.g. "av" finds nothing.
int indexOf(const QList<Metric> &list, QStringView key)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).key == key)
            return i;
    return -1;
}

// For a metric this version does not know: the versions that do, so the
// message can say the vector mixes versions.
QString otherVersionOf(Version version, QStringView key)
{
    // A 3.0 or 3.1 vector skips the 3.x table, which is its own; versions are tried in the order
    // 2.0, 3.x, 4.0. E.g. AT in a 3.1 vector is found only in the 4.0 table and gives "4.0", Au in
    // a 4.0 vector gives "2.0".
    const bool three = version == Version::V3_0 || version == Version::V3_1;
    if (version != Version::V2_0 && indexOf(metrics(Version::V2_0), key) >= 0)
        return QStringLiteral("2.0");
    if (!three && indexOf(metrics(Version::V3_1), key) >= 0)
        return QStringLiteral("3.x");
    if (version != Version::V4_0 && indexOf(metrics(Version::V4_0), key) >= 0)
        return QStringLiteral("4.0");
    // Empty means no version knows the key, so parse reports an unknown metric instead.
    return {};
}

// Stores the reason only when the caller passed a place for it, and returns nullopt so parse can
// return it directly.
std::optional<Vector> fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

} // namespace

const QList<Metric> &metrics(Version version)
{
    // Function-local statics are built on the first call, once, with thread-safe initialisation;
    // later calls return references to the same lists.
    static const QList<Metric> v2 = metrics2();
    static const QList<Metric> v3 = metrics3();
    static const QList<Metric> v4 = metrics4();
    switch (version) {
    case Version::V2_0:
        return v2;
    case Version::V3_0:
    // 3.0 and 3.1 share one table.
    case Version::V3_1:
        return v3;
    case Version::V4_0:
        // V4_0 and any value outside the enum fall through to the 4.0 table after the switch.
        break;
    }
    return v4;
}

QString versionText(Version version)
{
    switch (version) {
    case Version::V2_0:
        return QStringLiteral("2.0");
    case Version::V3_0:
        return QStringLiteral("3.0");
    case Version::V3_1:
        return QStringLiteral("3.1");
    case Version::V4_0:
        break;
    }
    return QStringLiteral("4.0");
}

QString groupName(Version version, Group group)
{
    switch (group) {
    case Group::Base:
        return QStringLiteral("Base");
    case Group::Temporal:
        // The Temporal group is called Threat in 4.0.
        return version == Version::V4_0 ? QStringLiteral("Threat") : QStringLiteral("Temporal");
    case Group::Environmental:
        return QStringLiteral("Environmental");
    case Group::Supplemental:
        break;
    }
    return QStringLiteral("Supplemental");
}

std::optional<Vector> parse(QStringView text, QString *error)
{
    // Surrounding spaces and one pair of enclosing parentheses are removed, e.g.
    // "(AV:N/AC:L/Au:N/C:P/I:P/A:P)" becomes the text inside.
    text = text.trimmed();
    if (text.startsWith(u'(') && text.endsWith(u')'))
        text = text.mid(1, text.size() - 2).trimmed();
    if (text.isEmpty())
        return fail(error, QStringLiteral("empty vector"));

    Vector vector;
    vector.choice.fill(-1);
    if (text.startsWith(QLatin1String("CVSS2#"))) {
        vector.version = Version::V2_0;
        text = text.mid(6);
    } else if (text.startsWith(QLatin1String("CVSS:"))) {
        const qsizetype slash = text.indexOf(u'/');
        // E.g. "CVSS:3.1/AV:N" has its first slash at 8, so the number is mid(5, 3) = "3.1"; with
        // no slash the whole rest is the number and no metrics follow.
        const QStringView number = text.mid(5, slash < 0 ? -1 : slash - 5);
        if (number == QLatin1String("3.0"))
            vector.version = Version::V3_0;
        else if (number == QLatin1String("3.1"))
            vector.version = Version::V3_1;
        else if (number == QLatin1String("4.0"))
            vector.version = Version::V4_0;
        else
            return fail(error, QStringLiteral("unknown CVSS version \"%1\"").arg(number));
        text = slash < 0 ? QStringView() : text.mid(slash + 1);
    } else {
        // Text with no prefix is read as a 2.0 vector.
        vector.version = Version::V2_0;
    }

    const QList<Metric> &list = metrics(vector.version);
    const QString version = versionText(vector.version);
    // A vector of only its prefix falls through to the missing base metrics.
    for (QStringView part :
         text.isEmpty() ? QStringView().tokenize(u'/', Qt::SkipEmptyParts) : text.tokenize(u'/')) {
        const qsizetype colon = part.indexOf(u':');
        // colon -1 (none) or 0 (empty key, as in ":N") both fail.
        if (colon <= 0)
            return fail(error, QStringLiteral("\"%1\" is not METRIC:VALUE").arg(part));
        const QStringView key = part.left(colon);
        const QStringView code = part.mid(colon + 1);
        const int metric = indexOf(list, key);
        if (metric < 0) {
            const QString other = otherVersionOf(vector.version, key);
            if (!other.isEmpty())
                return fail(error, QStringLiteral("metric %1 belongs to CVSS %2, not to CVSS %3")
                                       .arg(key, other, version));
            return fail(
                error,
                QStringLiteral("unknown metric \"%1\" in a CVSS %2 vector").arg(key, version));
        }
        // choice starts at -1 everywhere, so any index of 0 or more means this metric appeared
        // earlier in the same vector.
        if (vector.choice[metric] >= 0)
            return fail(error, QStringLiteral("metric %1 given twice").arg(key));
        const QList<Value> &values = list.at(metric).values;
        int value = -1;
        // Codes compare exactly; an empty code after the colon matches no value and is refused
        // below.
        for (int i = 0; i < values.size() && value < 0; ++i)
            if (values.at(i).code == code)
                value = i;
        if (value < 0)
            return fail(error, QStringLiteral("unknown value \"%1\" for metric %2").arg(code, key));
        vector.choice[metric] = static_cast<qint8>(value);
    }

    QStringList missing;
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).notDefined < 0 && vector.choice[i] < 0)
            missing << list.at(i).key;
    if (!missing.isEmpty())
        return fail(error, QStringLiteral("mandatory base metric%1 %2 missing")
                               .arg(missing.size() > 1 ? QStringLiteral("s") : QString(),
                                    missing.join(QStringLiteral(", "))));
    return vector;
}

Vector emptyVector(Version version)
{
    // Mandatory metrics get index 0, their first listed value (AV:N in 3.x, AV:L in 2.0), and
    // optional ones stay -1, so toText writes the result as a complete vector.
    Vector vector;
    vector.version = version;
    vector.choice.fill(-1);
    const QList<Metric> &list = metrics(version);
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).notDefined < 0)
            vector.choice[i] = 0;
    return vector;
}

QString toText(const Vector &vector)
{
    const QList<Metric> &list = metrics(vector.version);
    QStringList parts;
    // 2.0 vectors are written without a prefix, which parse reads back as 2.0.
    if (vector.version != Version::V2_0)
        parts << QStringLiteral("CVSS:") + versionText(vector.version);
    for (int i = 0; i < list.size(); ++i) {
        const int value = vector.choice[i];
        // Unset and explicitly not-defined choices are both left out, and metrics appear in table
        // order, so parsing "CVSS:3.1/E:X/AV:N/..." and writing it back drops E:X and may reorder
        // the parts.
        if (value < 0 || value == list.at(i).notDefined)
            continue;
        parts << list.at(i).key + u':' + list.at(i).values.at(value).code;
    }
    return parts.join(u'/');
}

QString rating(double score, Version version)
{
    // Scores carry one decimal; compare in tenths so 6.95 computed as
    // 6.9499999 cannot fall on the wrong side of a boundary.
    const int tenths = static_cast<int>(std::lround(score * 10));
    // 2.0 has no None or Critical rating: 0.0 is Low there, and 7.0 and above is High; other
    // versions rate 0.0 as None.
    if (version == Version::V2_0)
        return tenths < 40   ? QStringLiteral("Low")
               : tenths < 70 ? QStringLiteral("Medium")
                             : QStringLiteral("High");
    if (tenths <= 0)
        return QStringLiteral("None");
    if (tenths < 40)
        return QStringLiteral("Low");
    if (tenths < 70)
        return QStringLiteral("Medium");
    // E.g. 8.9 gives 89 tenths and High, 9.0 gives 90 and Critical.
    if (tenths < 90)
        return QStringLiteral("High");
    return QStringLiteral("Critical");
}

Evaluation evaluate(QStringView text)
{
    Evaluation result;
    // On a parse failure the reason lands in result.error and the rest keeps its defaults, with
    // valid not set here.
    const std::optional<Vector> vector = parse(text, &result.error);
    if (!vector)
        return result;
    result.valid = true;
    result.version = vector->version;
    result.score = score(*vector).score();
    result.rating = rating(result.score, result.version);
    return result;
}

} // namespace cvss
