#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

// The text of one evidence item, made in one place for every reader, so that
// its format is decided here alone.
namespace import {

struct EvidenceParts
{
    // Lines "Name: value", each only when the value is not empty.
    QString url;
    QString method;
    QString parameter;
    QString attack;
    // The name of the scanner's test that matched (a Nuclei matcher).
    QString matcher;
    QString evidence;
    QString otherInfo;
    // The scanner's own write-up of this instance (Burp's issue detail).
    QString scannerText;
    // A tool's output as it printed it (plugin output).
    QString output;
    // Requests and responses as messageText() shows them.
    struct Exchange
    {
        QString request;
        QString response;
    };
    QList<Exchange> exchanges;
};

QString evidenceDetail(const EvidenceParts &parts);

// Bytes of a request or response shown at most.
inline constexpr qsizetype kMessageShown = 4096;

// A request or response of `total` bytes of which `kept` are the first
// (at least kMessageShown of them when there are that many): its first
// kMessageShown bytes as UTF-8, else as Latin-1, with a line saying how many
// more were not shown; "[binary, N bytes]" when they hold control bytes
// other than tab, carriage return and line feed.
QString messageText(QByteArrayView kept, qint64 total);

} // namespace import
