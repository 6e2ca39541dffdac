#pragma once

#include "import/finding.h"
#include "import/parsers/xmlstream.h"

#include <QString>

class QIODevice;

// VulnXML: a list of vulnerabilities followed by hosts whose entries name a
// vulnerability by its id and give the port.
namespace import {

// The text of a Description, Impact or Recommendation element: Base64 (UTF-8 bytes,
// cut at the first zero byte) when encoding="Base64", else plain text with its
// white space simplified.
QString vulnXmlText(const xml::Node &element);

// Each vulnerability is handed to `sink` once per host entry tied to it, the
// first time with the first entry; one without hosts once, with an empty
// host entry.
bool readVulnXml(QIODevice &device, const FindingSink &sink, QString *error);

} // namespace import
