#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

class QIODevice;

// Streaming JSON reading shared by the JSON importers, on nlohmann's SAX
// parser. A file is read once, in blocks; only one record (a finding as the
// scanner writes it) is ever held as a document, and it is dropped once the
// importer has taken it. A file may be one JSON value or several in a row
// (JSON Lines: one a line).
namespace import::json {

// Nesting deeper than this is refused: no scanner writes it.
inline constexpr int kMaxDepth = 200;
// A single record, or a single value outside one, over this is refused.
inline constexpr qint64 kMaxRecordBytes = 64 * 1024 * 1024;

// Where a value stands outside the records: the keys from the top value
// down, "[]" for an element of an array. The top value's path is empty.
using Path = std::vector<std::string>;

class DeviceBuffer;

// What an importer makes of the values outside its records. A member that
// answers false ends the parse; the importer sets the reason with fail().
class Visitor
{
public:
    virtual ~Visitor() = default;
    // An object starts at `path`: true to read it whole as a record.
    virtual bool isRecord(const Path &path) = 0;
    // A record, read whole; the importer may take it apart (it is dropped
    // afterwards).
    virtual bool record(nlohmann::json &record) = 0;
    // A number, text, true, false or null outside the records.
    virtual bool value(const Path &path, const nlohmann::json &value) = 0;
    // An object or array outside the records has started or ended.
    virtual bool containerStart(const Path &, bool /*array*/) { return true; }
    virtual bool containerEnd(const Path &, bool /*array*/) { return true; }

    void fail(const QString &reason) { m_failure = reason; }
    const QString &failure() const { return m_failure; }
    // The line of the file the reading has reached, for messages.
    qint64 line() const;

private:
    friend bool parse(QIODevice &, Visitor &, QString *);
    QString m_failure;
    const DeviceBuffer *m_buffer = nullptr;
};

// Reads every value of the device (from where it stands) and tells the
// visitor about it. False with the reason in `error` when the text is no
// JSON, nests deeper than kMaxDepth, has a record or value over
// kMaxRecordBytes, cannot be read, or the visitor refused it.
bool parse(QIODevice &device, Visitor &visitor, QString *error);

// The text of a JSON value: a string as it is, a number as written in
// short form ("5.3", "10"), true/false, else empty.
QString text(const nlohmann::json &value);
// The member `key` of an object as text, or empty when it is missing or the
// value is no object.
QString text(const nlohmann::json &object, const char *key);
// The texts of a member that is a string or an array of strings (others
// skipped); empty when missing.
QStringList texts(const nlohmann::json &object, const char *key);
// The member `key` of an object, or a null value when it is missing.
const nlohmann::json &member(const nlohmann::json &object, const char *key);

} // namespace import::json
