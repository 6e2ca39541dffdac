#include "report/pdfnavigation.h"

// qpdf's headers without its old PointerHolder: this file uses std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4

#include <QDateTime>
#include <QIODevice>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <vector>

namespace report::pdfnav {

namespace {

using Object = QPDFObjectHandle;

Object number(double value)
{
    return Object::newReal(value, 2);
}

// The page's upper edge in PDF coordinates (which grow upwards from the
// bottom), for turning heights from the top into them.
double pageTop(Object page)
{
    return QPDFPageObjectHelper(page).getMediaBox().getArrayAsRectangle().ury;
}

// [page /XYZ null top null]: the page scrolled to that height, the zoom and
// the left edge as the reader has them.
Object destination(const std::vector<Object> &pages, const Place &place)
{
    const Object &page = pages.at(size_t(place.page));
    Object dest = Object::newArray();
    dest.appendItem(page);
    dest.appendItem(Object::newName("/XYZ"));
    dest.appendItem(Object::newNull());
    dest.appendItem(number(pageTop(page) - place.top));
    dest.appendItem(Object::newNull());
    return dest;
}

bool valid(const std::vector<Object> &pages, const Place &place)
{
    return place.page >= 0 && size_t(place.page) < pages.size();
}

void addLinks(QPDF &pdf, const std::vector<Object> &pages, const QList<Link> &links)
{
    for (const Link &link : links) {
        if (!valid(pages, link.target) || link.page < 0 || size_t(link.page) >= pages.size())
            continue;
        Object page = pages.at(size_t(link.page));
        const double top = pageTop(page);
        Object rect = Object::newArray();
        rect.appendItem(number(link.area.left()));
        rect.appendItem(number(top - link.area.bottom()));
        rect.appendItem(number(link.area.right()));
        rect.appendItem(number(top - link.area.top()));
        Object border = Object::newArray();
        for (int i = 0; i < 3; ++i)
            border.appendItem(Object::newInteger(0));
        Object annotation = Object::newDictionary();
        annotation.replaceKey("/Type", Object::newName("/Annot"));
        annotation.replaceKey("/Subtype", Object::newName("/Link"));
        annotation.replaceKey("/Rect", rect);
        annotation.replaceKey("/Border", border);
        annotation.replaceKey("/Dest", destination(pages, link.target));
        Object annotations = page.getKey("/Annots");
        const bool had = annotations.isArray();
        if (!had)
            annotations = Object::newArray();
        annotations.appendItem(pdf.makeIndirectObject(annotation));
        if (!had)
            page.replaceKey("/Annots", annotations);
    }
}

// The outline: one item per bookmark, those of level 2 under the level 1
// item before them, every item open.
void addOutline(QPDF &pdf, const std::vector<Object> &pages, const QList<Bookmark> &bookmarks)
{
    struct Item
    {
        Object object;
        std::vector<Object> children;
    };
    std::vector<Item> top;
    for (const Bookmark &bookmark : bookmarks) {
        if (!valid(pages, bookmark.target))
            continue;
        Object item = pdf.makeIndirectObject(Object::newDictionary());
        item.replaceKey("/Title", Object::newUnicodeString(bookmark.title.toStdString()));
        item.replaceKey("/Dest", destination(pages, bookmark.target));
        if (bookmark.level > 1 && !top.empty())
            top.back().children.push_back(item);
        else
            top.push_back({item, {}});
    }
    if (top.empty())
        return;
    Object outlines = pdf.makeIndirectObject(Object::newDictionary());
    outlines.replaceKey("/Type", Object::newName("/Outlines"));
    // Siblings in order under their parent.
    auto link = [](Object parent, const std::vector<Object> &items) {
        for (size_t i = 0; i < items.size(); ++i) {
            Object item = items.at(i);
            item.replaceKey("/Parent", parent);
            if (i > 0)
                item.replaceKey("/Prev", items.at(i - 1));
            if (i + 1 < items.size())
                item.replaceKey("/Next", items.at(i + 1));
        }
        parent.replaceKey("/First", items.front());
        parent.replaceKey("/Last", items.back());
    };
    std::vector<Object> chapters;
    size_t shown = 0;
    for (Item &item : top) {
        chapters.push_back(item.object);
        shown += 1 + item.children.size();
        if (!item.children.empty()) {
            link(item.object, item.children);
            item.object.replaceKey("/Count", Object::newInteger(qint64(item.children.size())));
        }
    }
    link(outlines, chapters);
    outlines.replaceKey("/Count", Object::newInteger(qint64(shown)));
    Object root = pdf.getRoot();
    root.replaceKey("/Outlines", outlines);
    root.replaceKey("/PageMode", Object::newName("/UseOutlines"));
}

// The time of writing in the information dictionary: SOURCE_DATE_EPOCH's
// when it is set (seconds since 1970, UTC), for a pipeline that wants the same
// file on any day, else Qt's. Returned as written, and replaced in the
// document by a stand-in of the same length: qpdf makes the file's /ID from
// its content, which should not take in the time of writing, so that two
// files of the same report differ in their creation dates alone. Empty when
// the date cannot stand in the file as it is.
QByteArray standInCreationDate(QPDF &pdf)
{
    Object info = pdf.getTrailer().getKey("/Info");
    if (!info.isDictionary())
        return {};
    bool ok = false;
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
    if (ok && epoch >= 0) {
        const QString date = QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC)
                                 .toString(QStringLiteral("'D:'yyyyMMddHHmmss'Z'"));
        info.replaceKey("/CreationDate", Object::newString(date.toStdString()));
    }
    Object created = info.getKey("/CreationDate");
    if (!created.isString())
        return {};
    const QByteArray date = QByteArray::fromStdString(created.getStringValue());
    // Only characters that a PDF string holds as they are.
    for (const char c : date) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z') || c == ':' || c == '+' || c == '-' || c == '\'';
        if (!plain)
            return {};
    }
    info.replaceKey("/CreationDate", Object::newString(std::string(size_t(date.size()), '0')));
    return date;
}

} // namespace

QString addNavigation(const QByteArray &pdf, const QList<Bookmark> &bookmarks,
                      const QList<Link> &links, QIODevice *out)
{
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.processMemoryFile("report", pdf.constData(), size_t(pdf.size()));
        const std::vector<Object> pages = document.getAllPages();
        addLinks(document, pages, links);
        addOutline(document, pages, bookmarks);
        const QByteArray created = standInCreationDate(document);

        QPDFWriter writer(document);
        writer.setOutputMemory();
        // Streams as Qt compressed them; only the ones it left plain are packed.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setDeterministicID(true);
        writer.write();
        // The date in place of its stand-in, in qpdf's own buffer.
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        char *written = reinterpret_cast<char *>(buffer->getBuffer());
        const qsizetype size = qsizetype(buffer->getSize());
        if (!created.isEmpty()) {
            const QByteArray standIn = "/CreationDate (" + QByteArray(created.size(), '0') + ')';
            const qsizetype at = QByteArrayView(written, size).indexOf(standIn);
            if (at >= 0)
                std::copy(created.cbegin(), created.cend(),
                          written + at + standIn.indexOf('(') + 1);
        }
        if (out->write(written, size) != size)
            return QStringLiteral("the PDF could not be written");
    } catch (const std::exception &failure) {
        return QString::fromStdString(failure.what());
    }
    return {};
}

} // namespace report::pdfnav
