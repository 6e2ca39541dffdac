// The Editor's evidence dialog: a finding's attachments, glued to
// store::AttachmentRows of the Selection.
#include "app/evidencedialog.h"

#include "files/picture.h"
#include "store/database.h"

#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace editor {

namespace {

// Item data roles: the attachment id, and the bare caption the delegate edits, kept apart from the
// displayed "caption (kind)" text.
constexpr int kIdRole = Qt::UserRole;
constexpr int kCaptionRole = Qt::UserRole + 1;
// Icon edge in pixels; pictures are decoded at twice this size and then scaled down to it.
constexpr int kThumbnail = 48;

// An empty caption is shown as "(no caption)", followed by the kind name from store::kindName in
// brackets.
QString shownText(const store::Attachment &attachment)
{
    const QString caption =
        attachment.caption.isEmpty() ? QStringLiteral("(no caption)") : attachment.caption;
    return QStringLiteral("%1 (%2)").arg(caption, store::kindName(attachment.kind));
}

// The list shows "caption (kind)" but only the caption is edited.
class CaptionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Only a QLineEdit editor is filled and read. Writing kCaptionRole emits itemChanged, which
    // reaches saveCaption; the displayed text is rebuilt there only after the store accepts the
    // caption.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setText(index.data(kCaptionRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            model->setData(index, line->text(), kCaptionRole);
    }
};

// Not auto-default, so pressing Return, as when finishing a caption edit, does not press one of
// these buttons.
QPushButton *smallButton(const QString &name, const QString &text, const QString &tip,
                         QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAutoDefault(false);
    return button;
}

// A text typed or pasted by the tester, with its caption; nullopt when the
// dialog is cancelled.
std::optional<store::Attachment> askText(QWidget *parent)
{
    // A local modal dialog; its child widgets go with it when the function returns, after their
    // texts are read.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgEdtAddText"));
    dialog.setWindowTitle(QStringLiteral("Add Text Evidence"));
    auto *caption = new QLineEdit(&dialog);
    caption->setObjectName(QStringLiteral("lnEdtTextCaption"));
    auto *body = new QPlainTextEdit(&dialog);
    body->setObjectName(QStringLiteral("txtEdtTextBody"));
    body->setPlaceholderText(
        QStringLiteral("A request and its response, a command and its output"));
    // No wrapping and a fixed-width font keep request and output lines laid out as typed.
    body->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    body->setFont(fixed);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Caption"), caption);
    form->addRow(QStringLiteral("Text"), body);
    form->addRow(buttons);
    dialog.resize(560, 380);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    store::Attachment attachment;
    attachment.kind = store::Attachment::Kind::Text;
    // The caption is whitespace-simplified and the body stored as UTF-8 bytes as typed; an empty
    // body is not refused here.
    attachment.caption = caption->text().simplified();
    attachment.data = body->toPlainText().toUtf8();
    return attachment;
}

} // namespace

// Builds the list and buttons and starts with no finding, so every action button is off until
// showFinding gets a title.
EvidenceDialog::EvidenceDialog(const QString &databasePath, QWidget *parent)
    : QDialog(parent), m_databasePath(databasePath)
{
    setObjectName(QStringLiteral("dlgEdtEvidence"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstEdtAttachments"));
    m_list->setIconSize(QSize(kThumbnail, kThumbnail));
    // Editing opens only by double-click or the edit key, so a single click just changes the
    // current row.
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_list->setItemDelegate(new CaptionDelegate(m_list));
    // itemChanged fires for any change to an item, which is why reload blocks the list's signals
    // while filling it: otherwise saveCaption would run on the items it adds.
    connect(m_list, &QListWidget::itemChanged, this, &EvidenceDialog::saveCaption);
    connect(m_list, &QListWidget::currentRowChanged, this, &EvidenceDialog::updateButtons);

    m_picture = smallButton(QStringLiteral("btEdtAttachPicture"), QStringLiteral("Picture…"),
                            QStringLiteral("Attach a PNG, JPEG or SVG file (at most 20 MB)"), this);
    m_paste = smallButton(QStringLiteral("btEdtPasteScreenshot"), QStringLiteral("Paste"),
                          QStringLiteral("Attach the picture on the clipboard as PNG"), this);
    m_text = smallButton(QStringLiteral("btEdtAddText"), QStringLiteral("Text…"),
                         QStringLiteral("Attach a text: a request and its response, a command "
                                        "and its output"),
                         this);
    m_up = smallButton(QStringLiteral("btEdtAttachmentUp"), QString(),
                       QStringLiteral("Move the chosen attachment up"), this);
    m_down = smallButton(QStringLiteral("btEdtAttachmentDown"), QString(),
                         QStringLiteral("Move the chosen attachment down"), this);
    m_remove = smallButton(QStringLiteral("btEdtRemoveAttachment"), QStringLiteral("Remove"),
                           QStringLiteral("Remove the chosen attachment from the finding"), this);
    connect(m_picture, &QPushButton::clicked, this, &EvidenceDialog::attachPicture);
    connect(m_paste, &QPushButton::clicked, this, &EvidenceDialog::pasteScreenshot);
    connect(m_text, &QPushButton::clicked, this, &EvidenceDialog::addText);
    // Offsets of -1 and 1 move the current row one place up or down.
    connect(m_up, &QPushButton::clicked, this, [this]() { moveCurrent(-1); });
    connect(m_down, &QPushButton::clicked, this, [this]() { moveCurrent(1); });
    connect(m_remove, &QPushButton::clicked, this, &EvidenceDialog::removeCurrent);

    const QList<QPair<QPushButton *, QString>> icons{
        {m_picture, QStringLiteral(":/icons/image.png")},
        {m_paste, QStringLiteral(":/icons/paste.png")},
        {m_text, QStringLiteral(":/icons/txt.png")},
        {m_up, QStringLiteral(":/icons/arrow_up.png")},
        {m_down, QStringLiteral(":/icons/arrow_down.png")},
        {m_remove, QStringLiteral(":/icons/remove.png")}};
    for (const auto &[button, icon] : icons)
        button->setIcon(QIcon(icon));
    auto *row = new QHBoxLayout;
    for (QPushButton *button : {m_picture, m_paste, m_text, m_up, m_down, m_remove})
        row->addWidget(button);
    row->addStretch();
    auto *close =
        smallButton(QStringLiteral("btEdtEvidenceClose"), QStringLiteral("Close"),
                    QStringLiteral("Close this window; every change is stored already"), this);
    // Changes are stored as they are made, so closing only hides the dialog.
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    row->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(row);
    resize(620, 420);
    // Ends in reload, whose changed signal emitted here reaches no receiver, since none can be
    // connected yet.
    showFinding(QString());
}

// Always reloads, even for the same title, and asks for row 0 to be current.
void EvidenceDialog::showFinding(const QString &title)
{
    m_title = title;
    setWindowTitle(title.isEmpty() ? QStringLiteral("Evidence")
                                   : QStringLiteral("Evidence of '%1'").arg(title));
    reload(0);
}

// Rebuilds m_shown and the list from the database; `current` is clamped to the shown rows, e.g. 5
// with 3 attachments selects row 2. A failed read leaves the list empty, warns, and still emits
// changed with 0.
void EvidenceDialog::reload(int current)
{
    m_shown.clear();
    QString error;
    bool read = true;
    if (!m_title.isEmpty()) {
        // Each call opens its own Connection, which closes at the end of this block.
        store::Connection connection(m_databasePath);
        const std::optional<QList<store::Attachment>> all =
            store::AttachmentRows(connection.database(), store::FindingTable::Selected)
                .of(m_title, &error);
        read = all.has_value();
        m_shown = all.value_or(QList<store::Attachment>());
    }
    {
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        for (const store::Attachment &attachment : std::as_const(m_shown)) {
            auto *item = new QListWidgetItem(shownText(attachment), m_list);
            // Made editable so the delegate can open on it; the id and the bare caption travel in
            // the item roles.
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setData(kIdRole, attachment.id);
            item->setData(kCaptionRole, attachment.caption);
            if (!attachment.name.isEmpty())
                item->setToolTip(attachment.name);
            if (attachment.kind == store::Attachment::Kind::Picture) {
                // Decoded only through the picture rules: an SVG's outside
                // references are never followed.
                const QImage image = files::decodePicture(attachment.data, kThumbnail * 2);
                if (!image.isNull())
                    item->setIcon(QIcon(QPixmap::fromImage(image.scaled(
                        kThumbnail, kThumbnail, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
            } else {
                item->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
            }
        }
        // Nothing is made current when the list is empty, so updateButtons turns move and remove
        // off.
        if (!m_shown.isEmpty())
            m_list->setCurrentRow(qBound(0, current, int(m_shown.size()) - 1));
    }
    // Called directly because the blocker also held back currentRowChanged.
    updateButtons();
    if (!read)
        refuse(QStringLiteral("The attachments of '%1' cannot be read: %2").arg(m_title, error));
    emit changed(int(m_shown.size()));
}

void EvidenceDialog::updateButtons()
{
    const bool open = !m_title.isEmpty();
    const int row = m_list->currentRow();
    m_picture->setEnabled(open);
    m_paste->setEnabled(open);
    m_text->setEnabled(open);
    // With 3 rows, row 0 can only move down and row 2 only up; row -1, meaning none is current,
    // disables move and remove.
    m_up->setEnabled(open && row > 0);
    m_down->setEnabled(open && row >= 0 && row + 1 < m_list->count());
    m_remove->setEnabled(open && row >= 0);
}

void EvidenceDialog::refuse(const QString &message)
{
    QMessageBox::warning(this, QStringLiteral("Evidence"), message);
}

// Returns false with no finding open or when the store refuses. On success reload gets the old
// count as row, which is the last row of the new list, e.g. 2 shown, 3 after adding, row 2
// selected.
bool EvidenceDialog::store(const store::Attachment &attachment)
{
    if (m_title.isEmpty())
        return false;
    store::Attachment stamped = attachment;
    // The added time is stamped here in UTC, replacing any the caller set.
    stamped.added = QDateTime::currentDateTimeUtc();
    QString error;
    {
        store::Connection connection(m_databasePath);
        store::AttachmentRows rows(connection.database(), store::FindingTable::Selected);
        if (!rows.add(m_title, stamped))
            error = rows.lastError();
    }
    if (!error.isEmpty()) {
        refuse(error);
        return false;
    }
    reload(int(m_shown.size()));
    return true;
}

void EvidenceDialog::attachPicture()
{
    // A cancelled file dialog gives an empty path, and nothing is attached.
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Attach Picture"), QString(),
        QStringLiteral("Pictures (*.png *.jpg *.jpeg *.svg);;All files (*)"));
    if (path.isEmpty())
        return;
    QString error;
    // Reading and checking the file is left to store::pictureFromFile; its error text is shown as
    // it stands.
    const std::optional<store::Attachment> picture = store::pictureFromFile(path, &error);
    if (!picture) {
        refuse(error);
        return;
    }
    store(*picture);
}

void EvidenceDialog::pasteScreenshot()
{
    QString error;
    const std::optional<store::Attachment> picture =
        store::pictureFromClipboard(QGuiApplication::clipboard()->image(), &error);
    if (!picture) {
        refuse(error);
        return;
    }
    store(*picture);
}

void EvidenceDialog::addText()
{
    const std::optional<store::Attachment> text = askText(this);
    if (text)
        store(*text);
}

void EvidenceDialog::moveCurrent(int by)
{
    // List rows are passed as positions to AttachmentRows::move, so they must follow the stored
    // order, which reload keeps.
    const int from = m_list->currentRow();
    const int to = from + by;
    if (from < 0 || to < 0 || to >= m_list->count())
        return;
    QString error;
    {
        store::Connection connection(m_databasePath);
        store::AttachmentRows rows(connection.database(), store::FindingTable::Selected);
        if (!rows.move(m_title, from, to))
            error = rows.lastError();
    }
    if (!error.isEmpty())
        refuse(QStringLiteral("The attachment was not moved: ") + error);
    // Reloads either way: the moved attachment stays current at its new row, or the original row
    // after a failure.
    reload(error.isEmpty() ? to : from);
}

void EvidenceDialog::removeCurrent()
{
    const int row = m_list->currentRow();
    // Returns when no row is current or the row is past the end of m_shown.
    if (row < 0 || row >= m_shown.size())
        return;
    // A reference into m_shown that stays valid across the question box, since nothing reloads in
    // between.
    const store::Attachment &chosen = m_shown.at(row);
    QString what = store::kindName(chosen.kind);
    if (!chosen.caption.isEmpty())
        what += QStringLiteral(" \"%1\"").arg(chosen.caption);
    // No is the default button, so Return in the question removes nothing.
    if (QMessageBox::question(this, QStringLiteral("Evidence"),
                              QStringLiteral("Remove the %1 from '%2'?").arg(what, m_title),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    QString error;
    {
        store::Connection connection(m_databasePath);
        store::AttachmentRows rows(connection.database(), store::FindingTable::Selected);
        if (!rows.remove(chosen.id))
            error = rows.lastError();
    }
    if (!error.isEmpty())
        refuse(QStringLiteral("The attachment was not removed: ") + error);
    // Keeps the same row number, which the clamp in reload turns into the new last row when the
    // last one went, e.g. removing row 2 of 3 selects row 1.
    reload(row);
}

// Reached through itemChanged after the delegate writes kCaptionRole; a caption that simplifies to
// the stored one writes nothing, e.g. "  Login  " against "Login".
void EvidenceDialog::saveCaption(QListWidgetItem *item)
{
    const int row = m_list->row(item);
    if (row < 0 || row >= m_shown.size())
        return;
    const QString caption = item->data(kCaptionRole).toString().simplified();
    if (caption == m_shown.at(row).caption)
        return;
    QString error;
    {
        store::Connection connection(m_databasePath);
        store::AttachmentRows rows(connection.database(), store::FindingTable::Selected);
        if (!rows.setCaption(m_shown.at(row).id, caption))
            error = rows.lastError();
    }
    if (!error.isEmpty()) {
        refuse(QStringLiteral("The caption was not saved: ") + error);
        // On failure the reload puts the stored caption back into the item.
        reload(row);
        return;
    }
    // On success m_shown and the item are updated in place without a reload; the blocker keeps
    // these setData and setText calls from running this method again.
    m_shown[row].caption = caption;
    const QSignalBlocker blocker(m_list);
    item->setData(kCaptionRole, caption);
    item->setText(shownText(m_shown.at(row)));
}

// Reads the counts of the whole Selection and picks the title's; a title with no entry gives 0
// through QHash::value, and -1 means the database did not open or the counts could not be read.
int attachmentCount(const QString &databasePath, const QString &title)
{
    store::Connection connection(databasePath);
    if (!connection.isOpen())
        return -1;
    const std::optional<QHash<QString, int>> counts =
        store::AttachmentRows(connection.database(), store::FindingTable::Selected).counts();
    return counts ? counts->value(title) : -1;
}

} // namespace editor
