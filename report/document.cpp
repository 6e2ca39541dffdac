/*
 * Collects the document's headings for the contents and bookmarks. headings() walks the cover,
 * then the body, numbering each heading from 1 and marking those that come right before a table of
 * contents or after one in the body. contentsEntries() filters that list by level, and entryText()
 * gives an entry's label.
 */
#include "report/document.h"

namespace report {

QList<HeadingEntry> headings(const Document &document)
{
    QList<HeadingEntry> result;
    int number = 0;
    for (const QList<Block> *blocks : {&document.cover, &document.body}) {
        // The cover's contents list nothing.
        bool afterContents = false;
        for (qsizetype i = 0; i < blocks->size(); ++i) {
            const Block &block = blocks->at(i);
            if (block.type == BlockType::TableOfContents && blocks == &document.body)
                afterContents = true;
            if (block.type != BlockType::Heading)
                continue;
            HeadingEntry entry;
            entry.block = &block;
            // The count runs across both lists, so with one cover heading the body's first heading
            // gets 2.
            entry.number = ++number;
            // The contents never list themselves.
            entry.contentsTitle =
                i + 1 < blocks->size() && blocks->at(i + 1).type == BlockType::TableOfContents;
            entry.listed = afterContents;
            result << entry;
        }
    }
    return result;
}

QList<HeadingEntry> contentsEntries(const Document &document)
{
    QList<HeadingEntry> entries;
    for (const HeadingEntry &entry : headings(document)) {
        if (entry.listed && entry.block->level <= kContentsLevels)
            entries << entry;
    }
    return entries;
}

QString entryText(const Block &heading)
{
    // A heading without spans gives an empty string.
    return heading.spans.isEmpty() ? QString() : heading.spans.first().text;
}

} // namespace report
