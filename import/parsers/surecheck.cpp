#include "import/parsers/surecheck.h"

#include "app/scrivane.h"
#include "import/parsers/readsupport.h"

#include <QDebug>
#include <QDomNodeList>

namespace import {

namespace {

const QString kRecommendation = QStringLiteral("Recommendation");

// The text without its first `head` and last `tail` characters; empty when it
// is shorter than that.
QString trimmed(const QString &text, int head, int tail)
{
    if (text.size() <= head + tail)
        return QString();
    return text.mid(head, text.size() - head - tail);
}

} // namespace

QString surecheckClean(const QString &text)
{
    QString clean = text;
    clean.replace(QStringLiteral("\\r\\n"), QStringLiteral("\n"));
    clean.remove(QStringLiteral("\\n"));
    return clean;
}

QString surecheckDescription(const QString &text)
{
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
    const QString part = second < 0 ? text.mid(start) : text.mid(start, second - start);
    return surecheckClean(trimmed(part, 5, 0));
}

bool readSurecheck(QIODevice &device, const FindingSink &sink, QString *error)
{
    QDomDocument document;
    if (!loadXml(device, document, error))
        return false;
    const QDomNodeList findings =
        document.documentElement().elementsByTagName(QStringLiteral("finding"));
    for (int i = 0; i < findings.size(); ++i) {
        const QDomNodeList parts = findings.at(i).childNodes();
        Finding f;
        f.title = nodeText(parts.item(1));
        const QDomNodeList hosts = parts.item(3).childNodes();
        for (int h = 0; h < hosts.size(); ++h)
            f.hostEntry += nodeText(hosts.item(h)) + QStringLiteral(" :build\n");
        const QString text = nodeText(parts.item(4));
        f.description = surecheckDescription(text);
        f.recommendation = surecheckRecommendation(text);
        f.rating = nodeText(parts.item(2).childNodes().item(1));
        severityFromRating(f.rating, &f.severity, &f.score);
        sink(f);
    }
    return true;
}

} // namespace import

void Scrivane::importFromSurecheck(const QString &file)
{
    importFile(import::FileType::Surecheck, file);
}
