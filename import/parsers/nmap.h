#pragma once

#include "import/finding.h"
#include "import/parsers/xmlstream.h"

#include <QString>
#include <QStringList>

class QIODevice;

// Nmap XML (-oX): every script result on a port of a host that is up becomes
// a finding titled by the script's id.
namespace import {

// The findings of one `host` element, when the host is up.
void nmapHostFindings(const xml::Node &host, const FindingSink &sink);

bool readNmap(QIODevice &device, const FindingSink &sink, QString *error);

// Scope entries ("10.0.0.1 :443/tcp") for every port of every host that is
// up. Empty, with the reason in `error`, when the file is no well-formed Nmap
// report.
QStringList nmapScopeEntries(QIODevice &device, QString *error);

} // namespace import
