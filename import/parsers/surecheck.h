#pragma once

#include "import/finding.h"
#include "import/parsers/xmlstream.h"

#include <QString>

class QIODevice;

// Surecheck XML report: one finding per `finding` element; its host entries
// carry "build" in place of a port.
namespace import {

// Description and recommendation are cut from one text that holds both,
// split at the word "Recommendation", and cleaned of escaped line breaks.
QString surecheckDescription(const QString &text);
QString surecheckRecommendation(const QString &text);
// "\r\n" written as backslash sequences becomes a line feed; a remaining
// backslash-n is dropped.
QString surecheckClean(const QString &text);

// The finding of one `finding` element.
Finding surecheckFinding(const xml::Node &finding);

bool readSurecheck(QIODevice &device, const FindingSink &sink, QString *error);

} // namespace import
