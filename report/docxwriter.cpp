#include "report/clientreport.h"
#include "report/package.h"

namespace report {

bool writeDocx(const Document &document, const QString &file, const QString &wordTemplate,
               QString *error, const Progress &progress)
{
    Q_UNUSED(wordTemplate)
    package::Writer zip(file);
    auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!zip.open())
        return failed(zip.error());
    zip.add(QStringLiteral("[Content_Types].xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "</Types>");
    zip.add(QStringLiteral("_rels/.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
            "</Relationships>");
    zip.beginPart(QStringLiteral("word/document.xml"));
    QXmlStreamWriter &x = zip.xml();
    const QString w = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    x.writeStartDocument();
    x.writeNamespace(w, QStringLiteral("w"));
    x.writeStartElement(w, QStringLiteral("document"));
    x.writeStartElement(w, QStringLiteral("body"));
    const qint64 total = document.cover.size() + document.body.size();
    qint64 done = 0;
    for (const QList<Block> *part : {&document.cover, &document.body}) {
        for (const Block &block : *part) {
            if (progress && !progress(done, total))
                return failed(QStringLiteral("Cancelled"));
            ++done;
            QString line;
            for (const Span &span : block.spans)
                line += span.text;
            x.writeStartElement(w, QStringLiteral("p"));
            x.writeStartElement(w, QStringLiteral("r"));
            x.writeTextElement(w, QStringLiteral("t"), package::xmlSafe(line));
            x.writeEndElement();
            x.writeEndElement();
        }
    }
    x.writeEndDocument();
    if (!zip.endPart() || !zip.commit())
        return failed(zip.error());
    return true;
}

} // namespace report
