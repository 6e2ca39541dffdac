#include "import/parsers/readsupport.h"

#include "app/scrivane.h"
#include "import/staging.h"

#include <QFile>
#include <QIODevice>
#include <QStatusBar>

namespace import {

void severityFromRating(const QString &rating, QString *severity, QString *score)
{
    if (rating == QLatin1String("High")) {
        *severity = rating;
        *score = QStringLiteral("8.0");
    } else if (rating == QLatin1String("Medium")) {
        *severity = rating;
        *score = QStringLiteral("5.0");
    } else if (rating == QLatin1String("Low")) {
        *severity = rating;
        *score = QStringLiteral("3.0");
    } else if (rating == QLatin1String("Information")) {
        *severity = QStringLiteral("Info");
        *score = QStringLiteral("0.9");
    } else {
        *severity = rating;
        *score = QStringLiteral("0.9");
    }
}

} // namespace import

// The shared run of every XML importer.
void Scrivane::importXmlFile(const QString &file, const QString &wrongNameMessage,
                             XmlFindingReader reader, const import::FindingSink &sink)
{
    if (!checkImportFile(file, QStringLiteral("xml"), wrongNameMessage))
        return;
    QFile input(file);
    // Read as bytes: the XML reader makes every line end a line feed itself.
    if (!input.open(QIODevice::ReadOnly)) {
        statusBar()->showMessage(import::kCannotOpenXml);
        return;
    }
    beginStaging();
    QString error;
    const bool wellFormed = reader(input, sink, &error);
    endStaging(wellFormed);
    if (!wellFormed)
        statusBar()->showMessage(import::kMalformedXml);
}
