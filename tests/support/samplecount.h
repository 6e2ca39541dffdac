#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What a scanner report holds, counted without the importers' code: a
// stream reader (or plain line splitting for NBE) walks the file and lists
// every finding the report names as (title, host entry), in file order.
namespace samplecount {

using Entries = QList<QPair<QString, QString>>;

// `ok` is false when the file could not be read or is not well-formed.
Entries nbe(const QString &path, bool *ok = nullptr);
Entries burp(const QString &path, bool *ok = nullptr);
Entries nmap(const QString &path, bool *ok = nullptr);
Entries owaspZap(const QString &path, bool *ok = nullptr);
Entries nipper(const QString &path, bool *ok = nullptr);

// Titles in order of first appearance.
QStringList distinctTitles(const Entries &entries);
// The host entries of one title in file order; `distinct` drops repeats.
QStringList entriesOf(const Entries &entries, const QString &title, bool distinct);

} // namespace samplecount
