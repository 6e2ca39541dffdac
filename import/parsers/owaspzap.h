#pragma once

#include "import/finding.h"

#include <QString>

class QIODevice;

// OWASP ZAP XML report: alerts grouped by site, each alert on the site's host
// and port.
namespace import {

bool readOwaspZap(QIODevice &device, const FindingSink &sink, QString *error);

} // namespace import
