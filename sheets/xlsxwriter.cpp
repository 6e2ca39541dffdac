/*
 * Writes the workbook as an XLSX file through the libxlsxwriter functions loaded at run time.
 * begin() loads the library, reserves a temporary file beside the target, and makes the workbook
 * with all its sheets, formats and properties. beginSheet(), row() and endSheet() then stream each
 * sheet in turn. finish() packs the workbook and renames it over the target. Until that rename
 * succeeds, the destructor frees the workbook and removes the temporary file.
 */
#include "sheets/writers.h"

#include "report/reporttext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "sheets/xlsxlibrary.h"

#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sheets {

namespace {

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

lxw_color_t colorOf(const QColor &color)
{
    // Packs the colour as 0xRRGGBB, so pure red (255, 0, 0) gives 0xFF0000.
    return lxw_color_t((color.red() << 16) | (color.green() << 8) | color.blue());
}

// Excel reads "_x0041_" in a string as the character it names: an
// underscore in front of such a sequence is written as its own escape, so
// the text reads as written.
QString escapedUnderscores(const QString &text)
{
    // Most texts hold no "_x" and are returned as they are, without running the regular
    // expression.
    if (!text.contains(QLatin1String("_x"), Qt::CaseInsensitive))
        return text;
    // The lookahead replaces only the underscore: "a_x0041_b" becomes "a_x005F_x0041_b", which
    // Excel reads back as "a_x0041_b".
    static const QRegularExpression escape(QStringLiteral("_(?=[xX][0-9A-Fa-f]{4}_)"));
    return QString(text).replace(escape, QStringLiteral("_x005F_"));
}

// libxlsxwriter prints its own diagnostics to standard error; while it
// packs the workbook they go nowhere, and its failure is reported once, by
// the program, as every other writer's is.
class QuietStandardError
{
public:
    QuietStandardError()
    {
        // Flushed first so that output already buffered still reaches the real standard error.
        std::fflush(stderr);
        // The real standard error is kept so it can be put back; when it cannot be duplicated
        // nothing is redirected, and the destructor has nothing to restore.
        m_saved = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStandardError()
    {
        // Flushed before restoring, so anything buffered while quiet is dropped rather than
        // printed later.
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    int m_saved = -1;
};

// Excel through libxlsxwriter in its constant-memory mode: every row goes to
// a temporary file as it comes, strings inline, so a sheet of any length
// costs the memory of one row. The workbook is packed at the end into a
// temporary file beside the target, renamed into place when whole.
class XlsxWriter : public SheetWriter
{
public:
    // The temporary name is a hidden file in the target's folder, such as
    // ".report.xlsx.XXXXXX.xlsx" for "report.xlsx", so the final rename stays on one file system;
    // QTemporaryFile fills in the XXXXXX.
    explicit XlsxWriter(const QString &file)
        : m_file(file),
          m_temporary(QFileInfo(file).absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.xlsx")
                                                              .arg(QFileInfo(file).fileName())))
    {
    }

    ~XlsxWriter() override
    {
        // Never packed: the rows written so far go with the workbook.
        if (m_workbook)
            m_lib->lxw_workbook_free(m_workbook);
        // m_path is cleared once finish() has renamed the file, so only an unfinished file is
        // removed here.
        if (!m_path.isEmpty())
            QFile::remove(QString::fromLocal8Bit(m_path));
    }

    bool begin(const Properties &properties, const QList<Sheet> &sheets) override
    {
        QString why;
        m_lib = xlsx::library(&why);
        if (!m_lib)
            return fail(QStringLiteral("libxlsxwriter cannot be loaded: ") + why);
        // Opening reserves a unique name. Auto-removal is then turned off and the file closed, so
        // libxlsxwriter can write at that path and only this writer decides when it is removed.
        if (!m_temporary.open())
            return fail(m_temporary.errorString());
        m_path = QFile::encodeName(m_temporary.fileName());
        m_temporary.setAutoRemove(false);
        m_temporary.close();
        lxw_workbook_options options{};
        // In constant-memory mode rows must come in order, which row() keeps by counting m_row up
        // from 0.
        options.constant_memory = LXW_TRUE;
        m_workbook = m_lib->workbook_new_opt(m_path.constData(), &options);
        if (!m_workbook)
            return fail(QStringLiteral("the workbook could not be made"));
        // The sheets are kept because beginSheet() and endSheet() read their widths and header
        // flag by index.
        m_sheets = sheets;
        for (const Sheet &sheet : sheets) {
            lxw_worksheet *worksheet = m_lib->workbook_add_worksheet(m_workbook, utf8(sheet.name).constData());
            if (!worksheet)
                return fail(QStringLiteral("the sheet %1 could not be made").arg(sheet.name));
            m_worksheets << worksheet;
        }
        // The formats must exist before the first row, since formatOf() hands them to the cells.
        makeFormats();
        return setProperties(properties);
    }

    bool beginSheet(int index) override
    {
        // index must be one of the sheets passed to begin(), and starts the row count again at 0.
        m_sheet = index;
        m_row = 0;
        lxw_worksheet *worksheet = m_worksheets.at(index);
        const Sheet &sheet = m_sheets.at(index);
        for (qsizetype column = 0; column < sheet.widths.size(); ++column)
            m_lib->worksheet_set_column(worksheet, lxw_col_t(column), lxw_col_t(column),
                                 sheet.widths.at(column), nullptr);
        // Freezes one row above the split and no columns.
        if (sheet.headerRow)
            m_lib->worksheet_freeze_panes(worksheet, 1, 0);
        return true;
    }

    bool row(const Row &cells) override
    {
        lxw_worksheet *worksheet = m_worksheets.at(m_sheet);
        // m_row counts from 0, so this refuses a row beyond the sheet's last.
        if (m_row >= LXW_ROW_MAX)
            return fail(QStringLiteral("more rows than a sheet holds (%1)").arg(LXW_ROW_MAX));
        for (qsizetype column = 0; column < cells.size(); ++column) {
            const Cell &cell = cells.at(column);
            lxw_format *format = formatOf(cell);
            const lxw_col_t col = lxw_col_t(column);
            lxw_error status = LXW_NO_ERROR;
            switch (cell.type) {
            case CellType::Empty:
                // An empty cell is written only when it has a format, such as a header cell's grey
                // fill; otherwise it is left out.
                if (format)
                    status = m_lib->worksheet_write_blank(worksheet, m_row, col, format);
                break;
            case CellType::Number:
                status = m_lib->worksheet_write_number(worksheet, m_row, col, cell.number, format);
                break;
            case CellType::Date: {
                // Only the day is kept, at midnight.
                lxw_datetime date{cell.date.year(), cell.date.month(), cell.date.day(), 0, 0, 0};
                status = m_lib->worksheet_write_datetime(worksheet, m_row, col, &date, format);
                break;
            }
            case CellType::Text: {
                // A finding's long texts stand in each of its rows: encoded once.
                auto encode = [](const QString &text) { return utf8(escapedUnderscores(text)); };
                // Texts of kEncodedOnce characters or more are found by their data's address. A
                // description shared by all of a finding's host rows is therefore escaped and
                // encoded only once.
                const QByteArray text = cell.text.size() >= kEncodedOnce
                                            ? m_encoded.get(cell.text, encode)
                                            : encode(cell.text);
                status = m_lib->worksheet_write_string(worksheet, m_row, col, text.constData(),
                                                       format);
                break;
            }
            }
            // The first failing cell ends the row, and m_row is not advanced.
            if (status != LXW_NO_ERROR)
                return fail(QString::fromLatin1(m_lib->lxw_strerror(status)));
        }
        ++m_row;
        return true;
    }

    bool endSheet() override
    {
        const Sheet &sheet = m_sheets.at(m_sheet);
        // The filter spans the header and every row written: a header and 10 rows leave m_row at
        // 11, giving rows 0 to 10, with one column per width.
        if (sheet.headerRow && !sheet.widths.isEmpty())
            m_lib->worksheet_autofilter(m_worksheets.at(m_sheet), 0, 0, m_row > 0 ? m_row - 1 : 0,
                                 lxw_col_t(sheet.widths.size() - 1));
        return true;
    }

    bool finish() override
    {
        lxw_error status = LXW_NO_ERROR;
        int cause = 0;
        {
            const QuietStandardError quiet;
            // errno is cleared first and read before QuietStandardError's destructor runs, since
            // that destructor's calls could overwrite it; a zero cause falls back to the library's
            // own message.
            errno = 0;
            status = m_lib->workbook_close(m_workbook);
            cause = errno;
        }
        // workbook_close() frees the workbook, so the destructor must not free it again.
        m_workbook = nullptr;
        // The system says why packing failed (a full disk) where it knows.
        if (status != LXW_NO_ERROR)
            return fail(cause ? QString::fromLocal8Bit(std::strerror(cause))
                              : QString::fromLatin1(m_lib->lxw_strerror(status)));
        // The mode a new file gets (the temporary one is the owner's only),
        // or the older file's, which rename() then replaces in one step.
        struct stat older;
        // umask() can only be read by setting it, so it is set to 0 and put straight back; with a
        // mask of 022, a new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        const mode_t mode = ::stat(QFile::encodeName(m_file).constData(), &older) == 0
                                ? older.st_mode & 07777
                                : 0666 & ~mask;
        ::chmod(m_path.constData(), mode);
        // On failure the temporary file stays at m_path for the destructor to remove.
        if (std::rename(m_path.constData(), QFile::encodeName(m_file).constData()) != 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        // Cleared so the destructor leaves the renamed file alone.
        m_path.clear();
        return true;
    }

    QString error() const override { return m_error; }

private:
    bool fail(const QString &why)
    {
        // Every error names the target file, not the temporary one.
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_file, why);
        return false;
    }

    void makeFormats()
    {
        m_header = m_lib->workbook_add_format(m_workbook);
        m_lib->format_set_bold(m_header);
        m_lib->format_set_bg_color(m_header, 0xD9D9D9);
        m_bold = m_lib->workbook_add_format(m_workbook);
        m_lib->format_set_bold(m_bold);
        m_score = m_lib->workbook_add_format(m_workbook);
        m_lib->format_set_num_format(m_score, "0.0");
        m_date = m_lib->workbook_add_format(m_workbook);
        m_lib->format_set_num_format(m_date, "yyyy-mm-dd");
        // m_ratings follows the order of report::ratingNames(), which Cell::rating indexes into.
        for (const QString &rating : report::ratingNames()) {
            lxw_format *format = m_lib->workbook_add_format(m_workbook);
            m_lib->format_set_bold(format);
            m_lib->format_set_font_color(format, LXW_COLOR_WHITE);
            m_lib->format_set_bg_color(format, colorOf(report::ratingColor(rating)));
            m_ratings << format;
        }
    }

    lxw_format *formatOf(const Cell &cell) const
    {
        // The first match wins: a rated header cell gets its rating colour, a number gets the
        // one-decimal format only when decimals is 1, and a cell matching nothing gets no format.
        if (cell.rating >= 0 && cell.rating < m_ratings.size())
            return m_ratings.at(cell.rating);
        if (cell.header)
            return m_header;
        if (cell.type == CellType::Date)
            return m_date;
        if (cell.type == CellType::Number && cell.decimals == 1)
            return m_score;
        return cell.bold ? m_bold : nullptr;
    }

    bool setProperties(const Properties &given)
    {
        // These byte arrays live until the function returns, so the pointers stored in properties
        // stay valid through workbook_set_properties().
        const QByteArray title = utf8(given.title), subject = utf8(given.subject),
                         author = utf8(given.author), keywords = utf8(given.keywords),
                         comments = utf8(given.comments);
        lxw_doc_properties properties{};
        properties.title = const_cast<char *>(title.constData());
        properties.subject = const_cast<char *>(subject.constData());
        properties.author = const_cast<char *>(author.constData());
        properties.keywords = const_cast<char *>(keywords.constData());
        properties.comments = const_cast<char *>(comments.constData());
        properties.created = time_t(given.created.toSecsSinceEpoch());
        if (m_lib->workbook_set_properties(m_workbook, &properties) != LXW_NO_ERROR)
            return fail(QStringLiteral("the document properties could not be set"));
        for (const auto &[name, value] : given.custom) {
            const lxw_error status = m_lib->workbook_set_custom_property_string(
                m_workbook, utf8(name).constData(), utf8(value.left(255)).constData());
            if (status != LXW_NO_ERROR)
                return fail(QString::fromLatin1(m_lib->lxw_strerror(status)));
        }
        return true;
    }

    const xlsx::Library *m_lib = nullptr;
    QString m_file;
    QTemporaryFile m_temporary;
    QByteArray m_path; // the temporary file the workbook is packed into
    lxw_workbook *m_workbook = nullptr;
    QList<Sheet> m_sheets;
    QList<lxw_worksheet *> m_worksheets;
    lxw_format *m_header = nullptr, *m_bold = nullptr, *m_score = nullptr, *m_date = nullptr;
    QList<lxw_format *> m_ratings;
    EncodedTexts m_encoded;
    int m_sheet = -1;
    lxw_row_t m_row = 0;
    QString m_error;
};

} // namespace

// Nothing is loaded here; a library that cannot be loaded makes begin() fail.
std::unique_ptr<SheetWriter> xlsxWriter(const QString &file)
{
    return std::make_unique<XlsxWriter>(file);
}

} // namespace sheets
