#pragma once

#include "import/finding.h"
#include "import/parsers/xmlstream.h"

#include <QString>

class QIODevice;

// OWASP ZAP XML report: alerts grouped by site, each alert on the site's host
// and port.
namespace import {

// The finding of one alert of a site, reported on the site's host entry.
Finding owaspZapFinding(const xml::Node &item, const QString &hostEntry);

bool readOwaspZap(QIODevice &device, const FindingSink &sink, QString *error);

} // namespace import
