#pragma once

#include "import/finding.h"
#include "import/nessusscore.h"

#include <QStringList>

class QIODevice;

namespace import {

// Plugin titles that only clutter a findings report; a title containing any
// of them is dropped.
const QStringList &nessusSkipList();
bool isSkippedNessusTitle(const QString &title);

// Streams a Nessus v2 report and hands every reported plugin result (skipped
// titles left out) to `sink`, in file order. Returns false with the reader's
// error text when the document is not well-formed; findings handed over
// before the fault was found are the caller's to drop. When `wantsTexts` says
// no for a title, its finding carries only the title and the host entry (for
// titles the caller has already staged, whose texts it would not use).
// `scoreSource` picks the CVSS score and vector of each finding.
// `hostListed` is told the name of every ReportHost, findings or none: the
// hosts the scan covered.
bool readNessusV2(QIODevice &device, const FindingSink &sink, QString *error = nullptr,
                  const std::function<bool(const QString &)> &wantsTexts = {},
                  NessusScoreSource scoreSource = NessusScoreSource::Cvss2,
                  const std::function<void(const QString &)> &hostListed = {});

} // namespace import
