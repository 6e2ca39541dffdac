/*
 * Reads a Surecheck XML report and builds each Finding from the positions of a `finding` element's
 * children. One combined text is split at "Recommendation" into description and recommendation,
 * and escaped line breaks are cleaned from both. readSurecheck streams the top-level `finding`
 * elements and sends the outer one and then each nested one to the sink.
 */
#include "import/parsers/surecheck.h"

#include "import/parsers/readsupport.h"

#include <QDebug>

namespace import {

namespace {

const QString kRecommendation = QStringLiteral("Recommendation");

// The text without its first `head` and last `tail` characters; empty when it
// is shorter than that.
QString trimmed(const QString &text, int head, int tail)
{
    // With head 19 and tail 7, a 26-character text gives empty, and a 30-character text keeps
    // characters 19 to 22.
    if (text.size() <= head + tail)
        return QString();
    return text.mid(head, text.size() - head - tail);
}

} // namespace

QString surecheckClean(const QString &text)
{
    QString clean = text;
    // The escaped pair is replaced first because the removal below would otherwise strip its
    // backslash-n and leave a stray backslash-r.
    clean.replace(QStringLiteral("\\r\\n"), QStringLiteral("\n"));
    clean.remove(QStringLiteral("\\n"));
    return clean;
}

QString surecheckDescription(const QString &text)
{
    // Without the marker the whole text is the description, with its fixed 19 leading and 7
    // trailing characters cut off.
    const qsizetype at = text.indexOf(kRecommendation);
    return surecheckClean(trimmed(at < 0 ? text : text.left(at), 19, 7));
}

QString surecheckRecommendation(const QString &text)
{
    const qsizetype first = text.indexOf(kRecommendation);
    if (first < 0)
        return QString();
    const qsizetype start = first + kRecommendation.size();
    const qsizetype second = text.indexOf(kRecommendation, start);
    // Takes the text between the first and second marker, or up to the end when there is no second
    // one, and drops its first 5 characters.
    const QString part = second < 0 ? text.mid(start) : text.mid(start, second - start);
    return surecheckClean(trimmed(part, 5, 0));
}

Finding surecheckFinding(const xml::Node &finding)
{
    // The report's layout is fixed: parts are taken by their place.
    Finding f;
    f.title = finding.childAt(1).text();
    // Each child of the fourth child becomes one host line, with "build" in the port place and a
    // line feed at the end.
    for (xml::Node host = finding.childAt(3).firstChild(); !host.isNull(); host = host.nextSibling())
        f.hosts += host.text() + QStringLiteral(" :build\n");
    const QString text = finding.childAt(4).text();
    f.description = surecheckDescription(text);
    f.recommendation = surecheckRecommendation(text);
    f.rating = finding.childAt(2).childAt(1).text();
    // The score comes only from the rating word, never from the report.
    severityFromRating(f.rating, &f.severity, &f.score);
    return f;
}

bool readSurecheck(QIODevice &device, const FindingSink &sink, QString *error)
{
    return xml::forEachEntry(
        device, {QByteArrayLiteral("finding")},
        [&sink](const xml::Node &outer) {
            // The outer finding goes to the sink before those nested in it.
            sink(surecheckFinding(outer));
            for (const xml::Node &inner : outer.elementsNamed("finding"))
                sink(surecheckFinding(inner));
        },
        error);
}

} // namespace import
