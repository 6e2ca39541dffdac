#include "sheets/celltext.h"

#include <QLocale>

namespace sheets {

namespace {

bool removed(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE ||
           c == 0xFFFF;
}

// The characters a spreadsheet program reads as the start of a formula (the
// full-width forms too: some programs take them for their ASCII twins).
bool startsFormula(QChar c)
{
    switch (c.unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case 0xFF1D: // ＝
    case 0xFF0B: // ＋
    case 0xFF0D: // －
    case 0xFF20: // ＠
        return true;
    default:
        return false;
    }
}

} // namespace

QString cutMarker(qsizetype leftOut)
{
    return QStringLiteral("[\u2026 %1 more characters cut]").arg(QLocale(QLocale::English).toString(leftOut));
}

QString cellText(const QString &text)
{
    QString clean;
    clean.reserve(text.size() + 1);
    // A tab or carriage return in front: some programs drop it and read
    // what follows as a formula.
    const bool guarded = !text.isEmpty() && (text.front() == u'\t' || text.front() == u'\r');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            clean.append(u'\n');
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            clean.append(c);
            clean.append(text.at(++i));
        } else if (!c.isSurrogate() && !removed(c.unicode())) {
            clean.append(c);
        }
    }
    if (guarded || (!clean.isEmpty() && startsFormula(clean.front())))
        clean.prepend(u'\'');
    if (clean.size() <= kCellLimit)
        return clean;
    // Room for a line break and the marker, which never grows as fewer
    // characters are left out than the whole text.
    qsizetype kept = kCellLimit - 1 - cutMarker(clean.size()).size();
    if (clean.at(kept - 1).isHighSurrogate())
        --kept;
    const qsizetype leftOut = clean.size() - kept;
    clean.truncate(kept);
    return clean + u'\n' + cutMarker(leftOut);
}

} // namespace sheets
