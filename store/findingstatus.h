#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// Where a finding of the Selection stands after the report: a status per
// finding and per host entry, with the day it was set and a short comment,
// every earlier status kept as history. Table `statuses` of issues.db. A
// finding or host entry without a status is Open. Retests set statuses too
// and say so in `mark`.
namespace store {

enum class Status { Open, Fixed, PartiallyFixed, RiskAccepted, FalsePositive };

// "Open", "Fixed", "Partially fixed", "Risk accepted", "False positive"; and back.
QString statusName(Status status);
std::optional<Status> statusFromName(const QString &name);
QList<Status> allStatuses();

// What a retest found of a finding or host entry.
enum class RetestMark { None, StillPresent, NotFound, New, NotRescanned };
// "", "Still present", "Not found", "New", "Not rescanned"; and back.
QString retestMarkName(RetestMark mark);
std::optional<RetestMark> retestMarkFromName(const QString &name);

struct StatusEntry
{
    QString title;
    QString host; // empty: the finding as a whole; else a host entry as its host list writes it
    Status status = Status::Open;
    QDate date;
    QString comment;
    RetestMark mark = RetestMark::None;
};

// Makes the table and its index when they are missing.
bool ensureStatusTable(const QSqlDatabase &db, QString *error = nullptr);

class StatusRows
{
public:
    explicit StatusRows(const QSqlDatabase &db);

    // The current status of a finding (host empty) or host entry; nullopt
    // with `error` set when it cannot be read, an Open entry dated nothing
    // when none was ever set.
    std::optional<StatusEntry> current(const QString &title, const QString &host,
                                       QString *error = nullptr);
    // Every current entry, finding-wide and per host.
    std::optional<QList<StatusEntry>> allCurrent(QString *error = nullptr);
    // Earlier entries of a finding or host entry, newest first.
    std::optional<QList<StatusEntry>> history(const QString &title, const QString &host,
                                              QString *error = nullptr);
    // Sets a new current entry; the one before becomes history.
    bool set(const StatusEntry &entry);
    // The same for many entries, in one transaction (the caller's when it
    // has one open): all of them are set, or none.
    bool setAll(const QList<StatusEntry> &entries);
    // Statuses follow their finding's title, or go with it.
    bool rename(const QString &title, const QString &newTitle);
    bool removeAll(const QString &title);
    bool clear();

    QString lastError() const { return m_error; }

private:
    std::optional<QList<StatusEntry>> read(const QString &where, const QVariantList &values,
                                           QString *error);
    bool change(const QString &statement, const QVariantList &values);

    QSqlDatabase m_db;
    QString m_error;
};

} // namespace store
