#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

class QIODevice;

// What QPdfWriter cannot write into a PDF, added afterwards with libqpdf:
// links to places inside the document (the contents' entries) and the
// outline (bookmarks) a viewer shows beside the pages.
namespace report::pdfnav {

// A place in the document: a page (from 0) and the height on it, in points
// from the page's top edge.
struct Place
{
    int page = 0;
    double top = 0;
};

// An entry of the outline; an entry of level 2 sits under the level 1 entry
// before it.
struct Bookmark
{
    QString title;
    int level = 1;
    Place target;
};

// A clickable area of a page (points from the page's top left corner) that
// goes to a place.
struct Link
{
    int page = 0;
    QRectF area;
    Place target;
};

// `pdf` with the links and the outline added and opening with the outline
// shown, written to `out`. The same input gives the same bytes but for the
// creation date: the file's /ID is made from its content without that date,
// which is SOURCE_DATE_EPOCH's (seconds since 1970, UTC) when that is set.
// Empty on success, else why not.
QString addNavigation(const QByteArray &pdf, const QList<Bookmark> &bookmarks,
                      const QList<Link> &links, QIODevice *out);

} // namespace report::pdfnav
