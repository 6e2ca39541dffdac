#include "report/clientreport.h"
#include "report/package.h"

namespace report {

bool writeOdt(const Document &document, const QString &file, QString *error, const Progress &progress)
{
    package::Writer zip(file);
    auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!zip.open() || !zip.add(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text", true))
        return failed(zip.error());
    zip.add(QStringLiteral("META-INF/manifest.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
            "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
            "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
            "</manifest:manifest>");
    zip.beginPart(QStringLiteral("content.xml"));
    QXmlStreamWriter &x = zip.xml();
    x.writeStartDocument();
    x.writeNamespace(QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0"), QStringLiteral("office"));
    x.writeNamespace(QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0"), QStringLiteral("text"));
    const QString office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
    const QString text = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
    x.writeStartElement(office, QStringLiteral("document-content"));
    x.writeAttribute(office, QStringLiteral("version"), QStringLiteral("1.3"));
    x.writeStartElement(office, QStringLiteral("body"));
    x.writeStartElement(office, QStringLiteral("text"));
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
            x.writeTextElement(text, QStringLiteral("p"), package::xmlSafe(line));
        }
    }
    x.writeEndDocument();
    if (!zip.endPart() || !zip.commit())
        return failed(zip.error());
    return true;
}

} // namespace report
