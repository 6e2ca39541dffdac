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

// The references of a finding as the client report lists them, in their
// order: each distinct entry once (addresses compared without their scheme,
// the case of their host or a trailing slash), each CVE once however many
// CVE record sites (cve.mitre.org, cve.org, nvd.nist.gov, cvedetails.com)
// link it (its nvd.nist.gov address if one is given, else its first
// address, else its first line), and no address of osvdb.org, which closed
// in 2016. `more` is set to the number of entries after the first
// `maxEntries`, which are the ones returned.
QStringList clientReferences(const QString &references, int maxEntries, qsizetype *more = nullptr);

// Stored text made safe for every document format: control characters other
// than tab and line breaks are dropped. Markup stays as it is (it is text).
QString cleanText(const QString &text);

// A note's rich text (a QTextDocument's HTML) as report blocks: headings,
// paragraphs with bold, italic and web links, list items, and pictures named
// by the keys of `images`.
QList<Block> blocksFromRichText(const QString &html, const QMap<QString, QByteArray> &images);

} // namespace report
