/*
 * Holds the one catalogue of names a report template's tags may use, each with its kind, the block
 * it must stand inside and a meaning in words. fields() builds the table once and hands out a
 * reference to it. field() finds an entry by its exact dotted name by walking that table.
 * kindName() turns a kind into the word used when describing entries. Pointers that field()
 * returns point into the static table, so they stay valid for the rest of the program.
 */
#include "report/templatefields.h"

namespace report::templates {

// The table is a function-local static, built on the first call and shared by every caller after
// that; C++ guarantees it is built only once, even when threads make that first call at the same
// time.
const QList<Field> &fields()
{
    using K = FieldKind;
    // An entry whose within is set, such as rating.name with "ratings", is valid only somewhere
    // inside that block, however deep; null means anywhere. Blocks nest: hosts, references,
    // evidence and attachments all need findings, which may stand anywhere. The kind decides the
    // tag form: Field entries go in {{name}}, Rich entries in {{{name}}}, and Block and Condition
    // entries in {{#name}}...{{/name}}, where finding.section and finding.cvss are shown or hidden
    // rather than repeated per item. Callers walking fields() see the entries in this order.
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
        {"engagement.period", K::Field, nullptr,
         "test period: 2026-12-01 to 2026-12-12, or its one day"},
        {"hosts.count", K::Field, nullptr, "number of hosts in scope"},
        {"hosts.affected", K::Field, nullptr, "number of distinct hosts the findings were seen on"},
        {"lowest.rating", K::Field, nullptr, "lowest rating that gives a finding a section"},
        {"summary.leftout", K::Field, nullptr,
         "how many findings below the lowest rating were left out, as a sentence; empty for none"},
        {"findings.none", K::Field, nullptr,
         "\"No finding is rated High or higher.\" when no finding has a section; else empty"},
        {"listed.title", K::Field, nullptr,
         "the ratings listed in the appendix table: Low and Informational Findings"},
        {"chapter.methodology", K::Field, nullptr,
         "number of the Methodology chapter; empty without methodology notes"},
        {"chapter.findings", K::Field, nullptr, "number of the Findings chapter"},
        {"chapter.appendix", K::Field, nullptr,
         "number of the Appendix chapter; empty without appendix notes"},
        {"chapter.listed", K::Field, nullptr,
         "number of the appendix of listed findings; empty when every finding has a section"},
        {"logo", K::Rich, nullptr, "logo of the report settings (picture)"},
        {"summary", K::Rich, nullptr, "executive summary (the engagement's notes)"},
        {"methodology", K::Rich, nullptr, "how the testing was done"},
        {"appendix", K::Rich, nullptr, "appendix of the report"},
        {"chart", K::Rich, nullptr, "picture of the findings by rating"},
        {"contents", K::Rich, nullptr, "table of contents"},
        {"statuses", K::Rich, nullptr,
         "table of the findings per status; nothing while no finding has a status"},
        {"overview", K::Rich, nullptr, "table of the findings: number, title, rating, score, hosts"},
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
        {"finding.section", K::Condition, "findings",
         "set when the finding has a section of its own, not only a row in the appendix table"},
        {"finding.score", K::Field, "findings", "CVSS score of the finding"},
        {"finding.score.text", K::Field, "findings",
         "score as the overview shows it: 7.5 (CVSS 3.1), or - without a CVSS vector"},
        {"finding.badge", K::Rich, "findings", "rating as a badge: white on the rating's colour"},
        {"finding.scoreline", K::Rich, "findings",
         "CVSS 3.1 score: 7.5   Vector: ...; nothing without a vector"},
        {"finding.hosts.count", K::Field, "findings", "number of distinct hosts of the finding"},
        {"finding.hosts.list", K::Field, "findings",
         "hosts of the finding, the first ten named: 10.0.0.5, 10.0.0.6 and 3 more"},
        {"finding.references", K::Rich, "findings",
         "references as a bulleted list, web addresses linked, then \"and N more\""},
        {"finding.evidence", K::Rich, "findings",
         "evidence as a table (Host | Evidence), each text cut as the settings say"},
        {"finding.output", K::Rich, "findings",
         "scanner output, monospaced, when there is no evidence and the settings include it"},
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
        {"finding.status", K::Field, "findings",
         "status of the finding: Fixed (2026-12-01), then its comment after a dash; empty "
         "while no finding has one"},
        {"finding.attachments", K::Rich, "findings",
         "the tester's pictures and texts, each with \"Figure N: caption\" below"},
        {"attachments", K::Block, "findings",
         "each picture or text the tester attached to the finding, item attachment"},
        {"attachment.number", K::Field, "attachments", "number of the figure in the report"},
        {"attachment.caption", K::Field, "attachments", "caption of the figure"},
        {"attachment.kind", K::Field, "attachments", "picture or text"},
        {"attachment.content", K::Rich, "attachments",
         "the picture at the text width, or the text in a monospaced box"},
    };
    // A reference to the static table is returned, so callers walking the list do not copy it.
    return table;
}

// The whole name is compared, case-sensitively: field("finding.title") gives the entry whose
// within is "findings", while field("finding") and field("Finding.title") give null because no
// entry matches in full.
const Field *field(const QString &name)
{
    // A plain linear scan in table order; the first entry whose name matches is the one returned.
    for (const Field &entry : fields()) {
        // entry.name is read as Latin-1, which compares correctly because the table's names are
        // plain ASCII.
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    // Null when nothing matches, which includes an empty name.
    return nullptr;
}

// Gives the lower-case word for each kind, following the enumerator names: FieldKind::Rich becomes
// "rich" and FieldKind::Condition becomes "condition".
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
    // Reached only for a value outside the four enumerators, such as an integer cast to FieldKind;
    // it then yields an empty string instead of running off the end of the function.
    return {};
}

} // namespace report::templates
