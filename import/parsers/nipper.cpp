/*
 * Turns a Nipper Studio XML report into findings, one for each report section that names affected
 * devices. readNipper streams the file's section entries and hands each one, then every section
 * inside it, to nipperSectionFinding. That function drops front-matter titles, sections with long
 * index numbers and sections that list no device. For a kept section, the title becomes the
 * finding title and the rating gives the severity and score. Its Finding, Impact and Ease
 * sub-sections form the description, and its device names become the hosts.
 */
#include "import/parsers/nipper.h"

#include "import/parsers/readsupport.h"

#include <QStringList>

namespace import {

namespace {

// One line per child node of the first sub-section with the given title.
QString subsectionLines(const xml::Node &section, const QString &title)
{
    // Only the first sub-section whose title matches is used; no match gives an empty string, and
    // so does a match that has no child nodes.
    for (xml::Node sub = section.firstChildElement("section"); !sub.isNull();
         sub = sub.nextSiblingElement("section")) {
        if (sub.attribute("title") != title)
            continue;
        QString lines;
        for (xml::Node n = sub.firstChild(); !n.isNull(); n = n.nextSibling())
            lines += n.text() + QLatin1Char('\n');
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

bool nipperSectionFinding(const xml::Node &section, Finding *finding)
{
    // Only the length of the index is checked: "2.3" (3 characters) passes and "2.3.1" (5
    // characters) is rejected.
    if (section.attribute("index").size() >= 4)
        return false;
    Finding f;
    f.title = section.attribute("title");
    if (nipperSkippedTitle(f.title))
        return false;

    const xml::Node details = section.firstChildElement("issuedetails");
    QString devices;
    QString deviceList;
    for (xml::Node device = details.firstChildElement("devices").firstChildElement("device");
         !device.isNull(); device = device.nextSiblingElement("device")) {
        const QString name = device.attribute("name");
        devices += name + QLatin1Char('\n');
        // A device "fw1" of type "router" adds "fw1\n" to the hosts and "fw1(router)\n" to the
        // affected-devices list.
        deviceList += name + QLatin1Char('(') + device.attribute("type") + QStringLiteral(")\n");
    }
    if (devices.isEmpty())
        return false;

    const QString rating = details.firstChildElement("ratings").firstChildElement("rating").text();
    severityFromRating(rating, &f.severity, &f.score);
    for (const char *part : {"Finding", "Impact", "Ease"})
        f.description += subsectionLines(section, QString::fromLatin1(part));
    f.recommendation = subsectionLines(section, QStringLiteral("Recommendation"));
    f.hosts = devices;
    f.additionalInfo = QStringLiteral("\n\nAffected Devices:\n") + deviceList;
    *finding = f;
    return true;
}

bool readNipper(QIODevice &device, const FindingSink &sink, QString *error)
{
    // Sections nest; each one below the root is looked at, the outer before
    // the ones inside it.
    return xml::forEachEntry(
        device, {QByteArrayLiteral("section")},
        [&sink](const xml::Node &outer) {
            Finding f;
            if (nipperSectionFinding(outer, &f))
                sink(f);
            for (const xml::Node &inner : outer.elementsNamed("section")) {
                if (nipperSectionFinding(inner, &f))
                    sink(f);
            }
        },
        error);
}

} // namespace import
