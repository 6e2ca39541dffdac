#pragma once

#include "import/finding.h"

class QIODevice;

namespace import {

// Greenbone/OpenVAS XML reports (report, get_reports_response), read as a stream: every finding on a host is handed to `sink`, and
// every host the file covers to `hostListed`. False, with the reason in
// `error`, when the file cannot be read as the format.
bool readOpenVas(QIODevice &device, const FindingSink &sink, QString *error,
                 const HostSink &hostListed = {});

} // namespace import
