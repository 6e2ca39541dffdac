#pragma once

#include "import/finding.h"

class QIODevice;

namespace import {

// Qualys vulnerability management XML (SCAN and ASSET_DATA_REPORT), read as a stream: every finding on a host is handed to `sink`, and
// every host the file covers to `hostListed`. False, with the reason in
// `error`, when the file cannot be read as the format.
bool readQualys(QIODevice &device, const FindingSink &sink, QString *error,
                const HostSink &hostListed = {});

} // namespace import
