#pragma once

#include "sheets/spreadsheet.h"

#include <memory>

// The writer of each format (sheets/*writer.cpp); writerFor() picks one.
namespace sheets {

std::unique_ptr<SheetWriter> csvWriter(const QString &file);
std::unique_ptr<SheetWriter> odsWriter(const QString &file);
std::unique_ptr<SheetWriter> xlsxWriter(const QString &file);

// A column's width in characters of the default font, as inches.
inline double widthInches(double characters)
{
    return 0.08 * characters + 0.1;
}

} // namespace sheets
