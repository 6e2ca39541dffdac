#pragma once

#include "store/attachments.h"
#include "store/issue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace import {

// What the scanner says about the finding on one host or URL.
struct EvidenceItem
{
    QString host;   // a host entry; empty: the finding's own `hosts`
    QString detail; // the text (import/evidence.h makes it)
};

// One finding as a parser reads it: the issue's texts with, in `hosts`, the
// one host entry ("10.0.0.1 :443/tcp") on which it was reported (some
// scanners report a finding on several lines of hosts at once).
struct Finding : store::Issue
{
    // The scanner's own rating word, as read, for the parsers that trace it.
    QString rating;
    // The tester marked it a false positive in the scanner: it is counted,
    // not staged.
    bool falsePositive = false;
    // Staged for the title (store/evidence.h), each host and text once.
    QList<EvidenceItem> evidence;
    // The scanner's own name for the check that reported it (Nessus plugin
    // id, ZAP plugin id, Burp issue type), kept with the title
    // (store/scannerids.h) so that a retest finds a renamed write-up again.
    // Both empty when the format has none.
    QString scanner;
    QString scannerId;
    // The tester's own evidence a file carries (VulnXML of this program):
    // staged for the title (store/attachments.h), each once. Those the
    // reader refused are left out, each with why in `attachmentProblems`.
    QList<store::Attachment> attachments;
    QStringList attachmentProblems;
};

// How a parser's findings merge into what is already staged.
struct StageVariant
{
    // Stage the finding's additional information (plugin output and such).
    bool withAdditionalInfo = true;
    // A host entry already listed for the title is skipped rather than
    // appended a second time.
    bool skipPresentHosts = true;
    // Trace line written after every insert of a new title: none,
    // "insert: <error>" or "insert: \"<error>\"" (the error is empty on success).
    enum class InsertTrace { None, Plain, Quoted };
    InsertTrace insertTrace = InsertTrace::None;
};

using FindingSink = std::function<void(const Finding &)>;
// Told each host a file covers, whether or not a finding names it, so that a
// retest knows which hosts were scanned.
using HostSink = std::function<void(const QString &host)>;

// The state of one parse while it stages (import/staging.h).
struct Staging;

} // namespace import
