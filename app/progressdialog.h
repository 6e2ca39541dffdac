#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

class QProgressDialog;
class QWidget;

// The window's side of a long parse, commit or report write: a modal
// progress dialog with Cancel that shows up once the work has taken about a
// second. Between updates the window keeps repainting; until the dialog is
// up, clicks and keys wait, so no second action can start inside the first.
class WorkProgress
{
public:
    WorkProgress(QWidget *parent, const QString &label);
    ~WorkProgress();
    WorkProgress(const WorkProgress &) = delete;
    WorkProgress &operator=(const WorkProgress &) = delete;

    // done of total (bytes, findings or titles); false once Cancel was pressed.
    bool update(qint64 done, qint64 total);
    std::function<bool(qint64, qint64)> callback()
    {
        return [this](qint64 done, qint64 total) { return update(done, total); };
    }

private:
    QProgressDialog *m_dialog = nullptr;
    QElapsedTimer m_sinceEvents;
    bool m_first = true;
};
