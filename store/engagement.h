#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The engagement a working folder's report is written for: who the client is,
// when the test ran, who tested, which version of the report this is and how
// it is marked. Kept in issues.db, table engagement (one row per field, key
// and value); folders made before the table existed have no details yet: a
// missing table reads as an empty engagement and is made on the first write.
namespace store {

struct Engagement
{
    QString client;     // the Viewer's Client field is this value
    QString contact;    // the client's contact person
    QString start;      // test start, YYYY-MM-DD or empty
    QString end;        // test end, YYYY-MM-DD or empty
    QString testers;
    QString version;    // report version, e.g. "1.0"
    QString reportDate; // YYYY-MM-DD; empty: the day the report is written
    QString marking;    // classification marking, e.g. "Confidential"

    bool operator==(const Engagement &other) const
    {
        return client == other.client && contact == other.contact && start == other.start &&
               end == other.end && testers == other.testers && version == other.version &&
               reportDate == other.reportDate && marking == other.marking;
    }
};

// A field as the command line names it and the window labels it.
struct EngagementField
{
    QString key;   // "client", "contact", "start", "end", "testers", "version", "date", "marking"
    QString label; // "Client", "Client contact", ...
    QString Engagement::*member;
    bool isDate;
};

const QList<EngagementField> &engagementFields();
const EngagementField *engagementField(const QString &key);

// Longest value a field takes, in characters.
inline constexpr qsizetype kEngagementValueLimit = 1000;

// Why `value` cannot be stored in `field` (a date that is not YYYY-MM-DD or
// no such day, a value too long, a line break in it); empty when it can.
QString engagementValueProblem(const EngagementField &field, const QString &value);
// Why the details do not agree with each other (the test ending before it
// starts) or a value cannot be stored; empty when they can be stored.
QString engagementProblem(const Engagement &engagement);

// The details stored; an empty engagement where the table is missing. None,
// with the reason in `error`, when they could not be read.
std::optional<Engagement> loadEngagement(const QSqlDatabase &db, QString *error = nullptr);
// Stores every field (an empty one is removed) in one transaction, making the
// table when it is missing. Refuses, with the reason, what
// engagementProblem() refuses.
bool saveEngagement(const QSqlDatabase &db, const Engagement &engagement,
                    QString *error = nullptr);

// The same on the working folder's database file, opened and closed here.
std::optional<Engagement> loadEngagement(const QString &dbFile, QString *error = nullptr);
bool saveEngagement(const QString &dbFile, const Engagement &engagement,
                    QString *error = nullptr);

// A date field's value as a date; invalid when empty or not a day.
QDate engagementDate(const QString &value);

} // namespace store
