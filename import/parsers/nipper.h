#pragma once

#include "import/finding.h"
#include "import/parsers/xmlstream.h"

#include <QString>

class QIODevice;

// Nipper Studio XML report: every top-level section that names affected
// devices is a finding; the devices are its hosts.
namespace import {

// Front matter sections that are never findings.
bool nipperSkippedTitle(const QString &title);

// The finding of one section: false for front matter and for a section
// that names no device (or is numbered three levels deep).
bool nipperSectionFinding(const xml::Node &section, Finding *finding);

bool readNipper(QIODevice &device, const FindingSink &sink, QString *error);

} // namespace import
