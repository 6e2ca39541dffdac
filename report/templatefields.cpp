#include "report/templatefields.h"

namespace report::templates {

const QList<Field> &fields()
{
    using K = FieldKind;
    static const QList<Field> table{
        {"title", K::Field, nullptr, "title of the report"},
        {"client", K::Field, nullptr, "client the report is for"},
        {"date", K::Field, nullptr, "date of the report"},
        {"author", K::Field, nullptr, "who wrote the report"},
        {"company", K::Field, nullptr, "company that wrote the report"},
        {"engagement.client", K::Field, nullptr, "client of the engagement"},
        {"engagement.contact", K::Field, nullptr, "contact at the client"},
        {"engagement.start", K::Field, nullptr, "first day of testing"},
        {"engagement.end", K::Field, nullptr, "last day of testing"},
        {"engagement.testers", K::Field, nullptr, "who tested"},
        {"engagement.version", K::Field, nullptr, "version of the report"},
        {"engagement.date", K::Field, nullptr, "date of this version of the report"},
        {"engagement.marking", K::Field, nullptr, "protective marking (Confidential, ...)"},
        {"counts.critical", K::Field, nullptr, "number of findings rated critical"},
        {"counts.high", K::Field, nullptr, "number of findings rated high"},
        {"counts.medium", K::Field, nullptr, "number of findings rated medium"},
        {"counts.low", K::Field, nullptr, "number of findings rated low"},
        {"counts.info", K::Field, nullptr, "number of findings rated info"},
        {"counts.none", K::Field, nullptr, "number of findings rated none"},
        {"counts.other", K::Field, nullptr, "number of findings of no known rating"},
        {"counts.total", K::Field, nullptr, "number of findings in all"},
        {"hosts.count", K::Field, nullptr, "number of hosts in scope"},
        {"summary", K::Rich, nullptr, "executive summary (the engagement's notes)"},
        {"methodology", K::Rich, nullptr, "how the testing was done"},
        {"appendix", K::Rich, nullptr, "appendix of the report"},
        {"chart", K::Rich, nullptr, "picture of the findings by rating"},
        {"contents", K::Rich, nullptr, "table of contents"},
        {"overview", K::Rich, nullptr, "table of the findings: number, title, rating, score"},
        {"findings", K::Block, nullptr,
         "each finding (inside ratings: each finding of that rating), item finding"},
        {"ratings", K::Block, nullptr, "each rating that has findings, item rating"},
        {"rating.name", K::Field, "ratings", "name of the rating"},
        {"rating.count", K::Field, "ratings", "number of findings of the rating"},
        {"scope", K::Block, nullptr, "each host entry of the scope, item entry"},
        {"entry.host", K::Field, "scope", "address or name of the host"},
        {"entry.port", K::Field, "scope", "port"},
        {"entry.protocol", K::Field, "scope", "protocol (tcp, udp)"},
        {"finding.number", K::Field, "findings", "number of the finding in the report"},
        {"finding.title", K::Field, "findings", "title of the finding"},
        {"finding.rating", K::Field, "findings", "rating of the finding"},
        {"finding.score", K::Field, "findings", "CVSS score of the finding"},
        {"finding.cvss", K::Condition, "findings", "set when the finding has a CVSS vector"},
        {"finding.cvss.version", K::Field, "findings", "CVSS version of the vector"},
        {"finding.cvss.vector", K::Field, "findings", "CVSS vector"},
        {"finding.description", K::Rich, "findings", "description of the finding"},
        {"finding.impact", K::Rich, "findings", "impact of the finding"},
        {"finding.recommendation", K::Rich, "findings", "recommendation of the finding"},
        {"hosts", K::Block, "findings", "each host the finding was seen on, item host"},
        {"host.host", K::Field, "hosts", "address or name of the host"},
        {"host.port", K::Field, "hosts", "port"},
        {"host.protocol", K::Field, "hosts", "protocol (tcp, udp)"},
        {"references", K::Block, "findings", "each reference of the finding, item reference"},
        {"reference.text", K::Field, "references", "text of the reference"},
        {"reference.url", K::Field, "references", "web address of the reference"},
        {"evidence", K::Block, "findings", "each piece of evidence of the finding, item evidence"},
        {"evidence.host", K::Field, "evidence", "host the evidence was taken on"},
        {"evidence.text", K::Field, "evidence", "text of the evidence"},
    };
    return table;
}

const Field *field(const QString &name)
{
    for (const Field &entry : fields()) {
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

QString kindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Field:
        return QStringLiteral("field");
    case FieldKind::Rich:
        return QStringLiteral("rich");
    case FieldKind::Block:
        return QStringLiteral("block");
    case FieldKind::Condition:
        return QStringLiteral("condition");
    }
    return {};
}

} // namespace report::templates
