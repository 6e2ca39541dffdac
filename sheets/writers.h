#pragma once

#include "sheets/spreadsheet.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <utility>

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

namespace sheets {

// The encoded form of long cell texts, kept while a finding's rows are
// written: its description and the like stand in every row of the finding,
// shared (one QString), and are encoded once. An entry holds its text, so
// the address it is found by stays that text's.
class EncodedTexts
{
public:
    template <typename Encode> const QByteArray &get(const QString &text, Encode encode)
    {
        const auto found = m_entries.constFind(text.constData());
        if (found != m_entries.cend())
            return found->second;
        if (m_entries.size() >= 256)
            m_entries.clear();
        return m_entries.insert(text.constData(), {text, encode(text)})->second;
    }

private:
    QHash<const QChar *, std::pair<QString, QByteArray>> m_entries;
};

// Texts shorter than this are encoded each time.
inline constexpr qsizetype kEncodedOnce = 32;

} // namespace sheets
