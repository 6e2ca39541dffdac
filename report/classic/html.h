#pragma once

#include "report/reportdata.h"

#include <optional>

// The HTML report: the optional head file, the scope table, one table per
// exported title and the footer. The PDF report reuses the scope table and the
// detail block.
namespace report::classic {

// The whole report. `head` is the content of rhtml.hd, when there is one.
QString htmlReport(const ReportData &data, const std::optional<QString> &head);

// "<THEAD>" up to the last scope cell, entries escaped; the caller closes the
// row and table.
QString scopeTableBody(const std::optional<QString> &scope);

// The seven labelled fields of one row; `score` is printed as given. With
// `escapeScannerText` (reports a browser or the printer renders) every field
// is escaped and web-address references are links; without, the fields stay
// as stored but for the "<" of description and recommendation.
QString detailBlock(const store::Issue &row, const QString &score, const QString &clientName,
                    bool escapeScannerText = true);

// "<" written as "&lt;": the document report's form of description and
// recommendation.
QString escapeLessThan(QString text);

} // namespace report::classic
