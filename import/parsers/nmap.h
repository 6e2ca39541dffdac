#pragma once

#include "import/finding.h"

#include <QString>

class QIODevice;

// Nmap XML (-oX): every script result on a port of a host that is up becomes
// a finding titled by the script's id.
namespace import {

bool readNmap(QIODevice &device, const FindingSink &sink, QString *error);

} // namespace import
