#pragma once

#include "report/document.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The small pure steps the client report is built from.
namespace report {

// "Critical", "High", "Medium", "Low", "Info", "None", "Other": the ratings in
// report order.
QStringList ratingNames();
// Position of a stored severity in ratingNames(); any other word is "Other".
int ratingRank(const QString &severity);
// The colour of a rating (badges, chart bars).
QColor ratingColor(const QString &rating);

// The CVSS version a vector names ("3.1" for "CVSS:3.1/...", "2.0" for
// Nessus's "CVSS2#..."); empty when the vector does not say.
QString cvssVersionOf(const QString &vector);

// An affected host entry such as "10.0.0.5 :443/tcp" split into its parts;
// an entry without a port keeps the whole text in `host`.
struct HostEntry
{
    QString host;
    QString port;
    QString protocol;
};
HostEntry splitHostEntry(const QString &entry);

// Stored text made safe for every document format: control characters other
// than tab and line breaks are dropped. Markup stays as it is (it is text).
QString cleanText(const QString &text);

// A note's rich text (a QTextDocument's HTML) as report blocks: headings,
// paragraphs with bold, italic and web links, list items, and pictures named
// by the keys of `images`.
QList<Block> blocksFromRichText(const QString &html, const QMap<QString, QByteArray> &images);

} // namespace report
