#pragma once

#include "report/reportdata.h"
#include "store/attachments.h"

#include <QByteArray>
#include <QHash>
#include <QList>

// The VulnXML exchange file: one Vuln element per exported row, then one Host
// block per distinct affected host naming the Vuln ids and the port. The
// VulnXML importer reads this format back. A row's impact is an Impact
// element of this program's own (Base64, as Description), only when there is one.
// So are a finding's attachments: an Attachments element in the first Vuln of
// its title, each Attachment with its kind, its Name and Caption (Base64) and
// its Data in Base64 Chunks small enough for any XML reader's text limit.
namespace import {

using AttachmentsByTitle = QHash<QString, QList<store::Attachment>>;

// Base64 characters of one Chunk of an attachment's data.
inline constexpr qsizetype kAttachmentChunkSize = 1024 * 1024;

// `date` fills the Date attribute of the root element. The result is UTF-8.
QByteArray vulnXml(const report::ReportData &data, const QString &date,
                   const AttachmentsByTitle &attachments = {});

} // namespace import
