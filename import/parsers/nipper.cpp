#include "import/parsers/nipper.h"

#include "app/scrivane.h"
#include "import/parsers/readsupport.h"

#include <QDomNodeList>
#include <QStringList>

namespace import {

namespace {

// One line per child node of the first sub-section with the given title.
QString subsectionLines(const QDomElement &section, const QString &title)
{
    for (QDomElement sub = section.firstChildElement(QStringLiteral("section")); !sub.isNull();
         sub = sub.nextSiblingElement(QStringLiteral("section"))) {
        if (sub.attribute(QStringLiteral("title")) != title)
            continue;
        QString lines;
        for (QDomNode n = sub.firstChild(); !n.isNull(); n = n.nextSibling())
            lines += nodeText(n) + QLatin1Char('\n');
        return lines;
    }
    return QString();
}

} // namespace

bool nipperSkippedTitle(const QString &title)
{
    return title == QLatin1String("Nipper Studio Version") ||
           title == QLatin1String("Abbreviations") ||
           title == QLatin1String("Report Conventions") || title == QLatin1String("Introduction") ||
           title.contains(QLatin1String("Configuration Report"));
}

bool readNipper(QIODevice &device, const FindingSink &sink, QString *error)
{
    QDomDocument document;
    if (!loadXml(device, document, error))
        return false;
    const QDomNodeList sections =
        document.documentElement().elementsByTagName(QStringLiteral("section"));
    for (int i = 0; i < sections.size(); ++i) {
        const QDomElement section = sections.at(i).toElement();
        if (section.isNull() || section.attribute(QStringLiteral("index")).size() >= 4)
            continue;
        Finding f;
        f.title = section.attribute(QStringLiteral("title"));
        if (nipperSkippedTitle(f.title))
            continue;

        const QDomElement details = childNamed(section, QStringLiteral("issuedetails"));
        QString devices;
        QString deviceList;
        for (QDomElement device = childNamed(childNamed(details, QStringLiteral("devices")),
                                             QStringLiteral("device"));
             !device.isNull(); device = device.nextSiblingElement(QStringLiteral("device"))) {
            const QString name = device.attribute(QStringLiteral("name"));
            devices += name + QLatin1Char('\n');
            deviceList += name + QLatin1Char('(') + device.attribute(QStringLiteral("type")) +
                          QStringLiteral(")\n");
        }
        if (devices.isEmpty())
            continue;

        const QString rating = nodeText(
            childNamed(childNamed(details, QStringLiteral("ratings")), QStringLiteral("rating")));
        severityFromRating(rating, &f.severity, &f.score);
        for (const char *part : {"Finding", "Impact", "Ease"})
            f.description += subsectionLines(section, QString::fromLatin1(part));
        f.recommendation = subsectionLines(section, QStringLiteral("Recommendation"));
        f.hostEntry = devices;
        f.additionalInfo = QStringLiteral("\n\nAffected Devices:\n") + deviceList;
        sink(f);
    }
    return true;
}

} // namespace import

void Scrivane::importFromNipper(const QString &file)
{
    importFile(import::FileType::Nipper, file);
}
