#pragma once

#include "import/finding.h"
#include "import/parsers/xmlstream.h"

#include <QString>

class QIODevice;

// Burp Scanner's XML issue export: one finding per `issue` element.
namespace import {

// The host entry of an issue: `ip` when the scanner gave one, else the host
// of the site's address; the port from the address, else 80 for http and
// 443 otherwise. "10.0.0.1 :8443/tcp".
QString burpHostEntry(const QString &ip, const QString &siteAddress);

// The finding of one `issue` element.
Finding burpFinding(const xml::Node &issue);

// False with the reader's text in `error` when the file is not well-formed.
bool readBurp(QIODevice &device, const FindingSink &sink, QString *error);

} // namespace import
