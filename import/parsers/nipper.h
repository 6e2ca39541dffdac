#pragma once

#include "import/finding.h"

#include <QString>

class QIODevice;

// Nipper Studio XML report: every top-level section that names affected
// devices is a finding; the devices are its hosts.
namespace import {

// Front matter sections that are never findings.
bool nipperSkippedTitle(const QString &title);

bool readNipper(QIODevice &device, const FindingSink &sink, QString *error);

} // namespace import
