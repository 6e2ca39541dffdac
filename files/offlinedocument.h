#pragma once

#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <functional>

// Rich text read from a note, a template or a stored row loads nothing from
// outside itself: Qt's own loader reads any file a <link>, <img> or style
// sheet names, a FIFO or /dev/zero included, and its image handler reads the
// file of any picture whose resource is null when the text is laid out.
namespace files {

// A rich-text document that loads nothing from outside itself while it reads
// HTML: every resource it does not hold is null. For reading only; a document
// that is shown is a ShownDocument.
class OfflineDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

// The document of a text edit (given to it with setDocument): `own` answers
// for the document's own resources; anything else, and anything `own` cannot
// give, is no style sheet and a blank picture, never a null one.
using OwnResources = std::function<QVariant(const QUrl &)>;
class ShownDocument : public QTextDocument
{
public:
    explicit ShownDocument(QObject *parent, OwnResources own = {});

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    OwnResources m_own;
};

} // namespace files
