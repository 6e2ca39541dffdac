#pragma once

#include "import/finding.h"

#include <QString>

class QIODevice;

// Nessus NBE: one "results|..." line per finding, the plugin text on one line
// with its line breaks written as backslash-n.
namespace import {

// The text between the first and the second `marker` (all behind the first
// when it occurs once), empty when it does not occur.
QString nbeAfter(const QString &text, const QString &marker);
// The text ahead of the first `marker`, all of it when it does not occur.
QString nbeBefore(const QString &text, const QString &marker);

// NBE's escapes undone: backslash-n a line break (also -r, -t), two
// backslashes one; any other backslash stays as written.
QString nbeUnescape(const QString &text);

// True for the informational synopsis sentences that are never staged.
bool nbeSkippedTitle(const QString &title);
// "High" from 7.0, "Medium" from 4.0, "Low" from 1.0, else "Info"; a score
// that is no number counts as 0.
QString nbeSeverity(const QString &score);

// Turns one line of the file into a finding. False for lines that are no
// result, have fewer than seven fields, or carry a skipped synopsis. The
// host entry is "host :port/protocol", or the host alone for a finding on
// the host itself (general/tcp).
bool readNbeLine(const QString &line, Finding *finding);

// Reads the device line by line and hands every finding to `sink`. NBE has no
// structure to be malformed: this fails only on a device that is not open.
bool readNessusNbe(QIODevice &device, const FindingSink &sink, QString *error);

} // namespace import
