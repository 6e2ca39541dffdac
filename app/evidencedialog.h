#pragma once

#include "store/attachments.h"

#include <QDialog>
#include <QList>
#include <QString>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace editor {

// The evidence of the finding open in the Editor, when it is one of the
// Selection: its attachments in order, with buttons to attach a picture
// file, paste a screenshot, type a text, reorder and remove; a caption is
// edited in place (double-click or F2). Every change is stored at once in
// the working folder's database; a refused one stores nothing and says why.
// Not modal: it follows whatever finding the Editor shows.
class EvidenceDialog : public QDialog
{
    Q_OBJECT

public:
    EvidenceDialog(const QString &databasePath, QWidget *parent);

    // Shows the attachments of `title`, or none (and every button off) for
    // an empty title.
    void showFinding(const QString &title);
    QString finding() const { return m_title; }

signals:
    // The finding's attachments changed; `count` of them now.
    void changed(int count);

private:
    void reload(int current);
    bool store(const store::Attachment &attachment);
    void refuse(const QString &message);
    void attachPicture();
    void pasteScreenshot();
    void addText();
    void moveCurrent(int by);
    void removeCurrent();
    void saveCaption(QListWidgetItem *item);
    void updateButtons();

    QString m_databasePath;
    QString m_title;
    QList<store::Attachment> m_shown;
    QListWidget *m_list = nullptr;
    QPushButton *m_picture = nullptr;
    QPushButton *m_paste = nullptr;
    QPushButton *m_text = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
    QPushButton *m_remove = nullptr;
};

// How many attachments a finding of the Selection has; -1 when they cannot
// be read.
int attachmentCount(const QString &databasePath, const QString &title);

} // namespace editor
