#include "sheets/writers.h"

#include "files/savefile.h"

namespace sheets {

namespace {

// RFC 4180: fields separated by commas, records ended by CRLF, a field
// quoted when it holds a comma, a quote or a line break (its quotes
// doubled). UTF-8 behind a byte-order mark, which is how Excel knows the
// file is not in the machine's code page. A CSV file is one table: it holds
// the Findings sheet.
class CsvWriter : public SheetWriter
{
public:
    explicit CsvWriter(const QString &file) : m_file(file), m_save(file) {}

    bool begin(const Properties &, const QList<Sheet> &) override
    {
        if (!m_save.open(QIODevice::WriteOnly))
            return fail();
        m_buffer = QByteArrayLiteral("\xEF\xBB\xBF");
        return true;
    }

    bool beginSheet(int index) override
    {
        m_sheet = index;
        return true;
    }

    bool row(const Row &cells) override
    {
        if (m_sheet != 0)
            return true;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0)
                m_buffer += ',';
            appendField(cells.at(i).text);
        }
        m_buffer += "\r\n";
        return m_buffer.size() < (1 << 20) || flush();
    }

    bool endSheet() override { return flush(); }

    bool finish() override
    {
        if (!flush())
            return false;
        if (!m_save.finish())
            return fail();
        return true;
    }

    QString error() const override { return m_error; }

private:
    void appendField(const QString &text)
    {
        if (text.size() >= kEncodedOnce)
            m_buffer += m_encoded.get(text, &CsvWriter::field);
        else
            m_buffer += field(text);
    }

    static QByteArray field(const QString &text)
    {
        const bool quoted = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') ||
                            text.contains(u'\r');
        if (!quoted)
            return text.toUtf8();
        return '"' + QString(text).replace(u'"', QStringLiteral("\"\"")).toUtf8() + '"';
    }

    bool flush()
    {
        if (m_buffer.isEmpty())
            return true;
        if (m_save.write(m_buffer) != m_buffer.size())
            return fail();
        m_buffer.clear();
        return true;
    }

    bool fail()
    {
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_file, m_save.failure());
        return false;
    }

    QString m_file;
    files::ReportSaveFile m_save;
    QByteArray m_buffer;
    EncodedTexts m_encoded;
    int m_sheet = -1;
    QString m_error;
};

} // namespace

std::unique_ptr<SheetWriter> csvWriter(const QString &file)
{
    return std::make_unique<CsvWriter>(file);
}

std::unique_ptr<SheetWriter> writerFor(Format format, const QString &file)
{
    switch (format) {
    case Format::Ods:
        return odsWriter(file);
    case Format::Xlsx:
        return xlsxWriter(file);
    case Format::Csv:
        break;
    }
    return csvWriter(file);
}

} // namespace sheets
