#include "import/parsers/jsonstream.h"

#include <QIODevice>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <istream>
#include <streambuf>

namespace import::json {

namespace {

// Thrown from inside nlohmann's lexer, which reads through the buffer: the
// parse ends there and the reason is in the buffer.
struct Stop
{
};

QString byteCount(qint64 bytes)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(bytes);
}

} // namespace

// The device as a stream buffer, read in blocks. It counts the bytes and
// lines it has handed on, and refuses to hand on more than kMaxRecordBytes
// after the last mark without a new one.
class DeviceBuffer : public std::streambuf
{
public:
    explicit DeviceBuffer(QIODevice &device) : m_device(device), m_block(kBlock, '\0') {}

    qint64 position() const { return m_blockStart + (gptr() - eback()); }
    // Counted through the block: for messages only.
    qint64 line() const { return m_linesBefore + 1 + std::count(eback(), gptr(), '\n'); }
    // Where a record or value starts: `back` bytes before the reading.
    void mark(qint64 back = 0) { m_mark = position() - back; }
    const QString &failure() const { return m_failure; }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        m_linesBefore += std::count(eback(), egptr(), '\n');
        m_blockStart += egptr() - eback();
        setg(m_block.data(), m_block.data(), m_block.data());
        if (m_blockStart - m_mark > kMaxRecordBytes) {
            m_failure = QStringLiteral("A JSON record or value of more than %1 MB (from byte %2): "
                                       "refused")
                            .arg(kMaxRecordBytes / (1024 * 1024))
                            .arg(byteCount(m_mark));
            throw Stop();
        }
        const qint64 got = m_device.read(m_block.data(), qint64(m_block.size()));
        if (got < 0) {
            m_failure = QStringLiteral("The file could not be read to its end: %1")
                            .arg(m_device.errorString());
            throw Stop();
        }
        if (got == 0)
            return traits_type::eof();
        setg(m_block.data(), m_block.data(), m_block.data() + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    static constexpr qsizetype kBlock = 256 * 1024;
    QIODevice &m_device;
    std::string m_block;
    qint64 m_blockStart = 0;
    qint64 m_linesBefore = 0;
    qint64 m_mark = 0;
    QString m_failure;
};

qint64 Visitor::line() const
{
    return m_buffer ? m_buffer->line() : 0;
}

namespace {

using Json = nlohmann::json;

// SAX events made into records for the visitor: values inside a record are
// built into its document, everything outside one is told as it comes.
class Handler final : public nlohmann::json_sax<Json>
{
public:
    Handler(Visitor &visitor, DeviceBuffer &buffer) : m_visitor(visitor), m_buffer(buffer) {}

    const QString &failure() const { return m_failure; }

    bool null() override { return scalar(Json(nullptr)); }
    bool boolean(bool value) override { return scalar(Json(value)); }
    bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t &) override
    {
        return scalar(Json(value));
    }
    bool string(string_t &value) override { return scalar(Json(std::move(value))); }
    bool binary(binary_t &value) override { return scalar(Json(std::move(value))); }

    bool start_object(std::size_t) override { return start(false); }
    bool start_array(std::size_t) override { return start(true); }
    bool end_object() override { return end(false); }
    bool end_array() override { return end(true); }

    bool key(string_t &key) override
    {
        if (!m_open.empty()) {
            m_slot = &(*m_open.back())[std::move(key)];
            return true;
        }
        m_key = std::move(key);
        m_buffer.mark();
        return true;
    }

    bool parse_error(std::size_t, const std::string &,
                     const nlohmann::detail::exception &error) override
    {
        // nlohmann's text names the line and column within the value being
        // read; the place in the file is said instead.
        std::string what = error.what();
        const std::size_t column = what.find("column ");
        const std::size_t colon = what.find(": ", column == std::string::npos ? 0 : column);
        if (colon != std::string::npos)
            what.erase(0, colon + 2);
        // What it last read may be a whole text of megabytes, or any bytes
        // of a binary file.
        if (what.size() > 200) {
            what.resize(200);
            what += "...'";
        }
        for (char &c : what) {
            if (uchar(c) < 0x20)
                c = '?';
        }
        m_failure = QStringLiteral("Not valid JSON (line %1, byte %2): %3")
                        .arg(m_buffer.line())
                        .arg(byteCount(m_buffer.position()))
                        .arg(QString::fromUtf8(what.data(), qsizetype(what.size())));
        return false;
    }

private:
    int depth() const { return int(m_outer.size() + m_open.size()); }

    // The place of a new value outside the records is pushed onto the path
    // (nothing for a value at the top).
    bool pushPlace()
    {
        if (m_outer.empty())
            return false;
        m_path.push_back(m_outer.back().array ? std::string("[]") : m_key);
        return true;
    }

    bool refused()
    {
        m_failure =
            m_visitor.failure().isEmpty()
                ? QStringLiteral("The file is not of this format (line %1)").arg(m_buffer.line())
                : m_visitor.failure();
        return false;
    }

    // A value inside the record: where it goes, and where it now is.
    Json *insert(Json &&value)
    {
        Json &container = *m_open.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *m_slot = std::move(value);
        return m_slot;
    }

    bool scalar(Json &&value)
    {
        if (!m_open.empty()) {
            insert(std::move(value));
            return true;
        }
        const bool pushed = pushPlace();
        const bool ok = m_visitor.value(m_path, value);
        if (pushed)
            m_path.pop_back();
        m_buffer.mark();
        return ok || refused();
    }

    bool start(bool array)
    {
        if (depth() >= kMaxDepth) {
            m_failure = QStringLiteral("JSON nested deeper than %1 levels (line %2): refused")
                            .arg(kMaxDepth)
                            .arg(m_buffer.line());
            return false;
        }
        if (!m_open.empty()) {
            m_open.push_back(insert(array ? Json::array() : Json::object()));
            return true;
        }
        const bool pushed = pushPlace();
        m_buffer.mark(1); // the bracket just read
        if (!array && m_visitor.isRecord(m_path)) {
            m_record = Json::object();
            m_open.push_back(&m_record);
            m_recordPushed = pushed;
            return true;
        }
        m_outer.push_back({array, pushed});
        return m_visitor.containerStart(m_path, array) || refused();
    }

    bool end(bool array)
    {
        if (!m_open.empty()) {
            m_open.pop_back();
            if (!m_open.empty())
                return true;
            const bool ok = m_visitor.record(m_record);
            m_record = Json();
            if (m_recordPushed)
                m_path.pop_back();
            m_buffer.mark();
            return ok || refused();
        }
        const bool ok = m_visitor.containerEnd(m_path, array);
        if (m_outer.back().pushed)
            m_path.pop_back();
        m_outer.pop_back();
        m_buffer.mark();
        return ok || refused();
    }

    struct Outer
    {
        bool array = false;
        bool pushed = false; // its place is on the path
    };

    Visitor &m_visitor;
    DeviceBuffer &m_buffer;
    QString m_failure;
    // Outside the records.
    std::vector<Outer> m_outer;
    Path m_path;
    std::string m_key;
    // The record being read: its containers open, innermost last, and the
    // member a key has made ready for its value.
    Json m_record;
    std::vector<Json *> m_open;
    Json *m_slot = nullptr;
    bool m_recordPushed = false;
};

bool isJsonSpace(int c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

} // namespace

bool parse(QIODevice &device, Visitor &visitor, QString *error)
{
    DeviceBuffer buffer(device);
    std::istream stream(&buffer);
    Handler handler(visitor, buffer);
    visitor.m_buffer = &buffer;
    QString failure;
    try {
        for (;;) {
            // One value after another, white space between: a JSON Lines
            // file, or one document.
            int c;
            while ((c = buffer.sgetc()) != std::char_traits<char>::eof() && isJsonSpace(c))
                buffer.sbumpc();
            if (c == std::char_traits<char>::eof())
                break;
            buffer.mark();
            if (!Json::sax_parse(stream, &handler, Json::input_format_t::json, false)) {
                failure = handler.failure();
                break;
            }
        }
    } catch (const Stop &) {
        failure = buffer.failure();
    }
    visitor.m_buffer = nullptr;
    if (failure.isEmpty())
        return true;
    if (error)
        *error = failure;
    return false;
}

QString text(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string: {
        const std::string &s = value.get_ref<const std::string &>();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        return std::isfinite(number) ? QString::number(number, 'g', 15) : QString();
    }
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

const Json &member(const Json &object, const char *key)
{
    static const Json none;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

QString text(const Json &object, const char *key)
{
    return text(member(object, key));
}

QStringList texts(const Json &object, const char *key)
{
    const Json &value = member(object, key);
    QStringList out;
    if (value.is_array()) {
        for (const Json &item : value) {
            if (item.is_string() || item.is_number())
                out << text(item);
        }
    } else if (!value.is_null()) {
        const QString single = text(value);
        if (!single.isEmpty())
            out << single;
    }
    return out;
}

} // namespace import::json
