/*
 * Drives a modal QProgressDialog from long work. update scales done of total onto 0 to 1000 steps,
 * moves the bar only when the step changes, and runs the event loop on the first call, on each
 * move, or after 50 ms. It returns false once Cancel was pressed. Automatic reset and close are
 * off, so the dialog lives until the destructor.
 */
#include "app/progressdialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>

namespace {

constexpr int kSteps = 1000; // the dialog counts in int: totals are scaled to this
constexpr int kEventsEveryMs = 50;

} // namespace

WorkProgress::WorkProgress(QWidget *parent, const QString &label)
    : m_dialog(new QProgressDialog(label, QObject::tr("Cancel"), 0, kSteps, parent))
{
    m_dialog->setObjectName(QStringLiteral("dlgWorkProgress"));
    m_dialog->setWindowTitle(QStringLiteral("Tessivar"));
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(1000);
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    m_dialog->setValue(0);
    m_sinceEvents.start();
}

WorkProgress::~WorkProgress()
{
    delete m_dialog;
}

bool WorkProgress::update(qint64 done, qint64 total)
{
    if (m_dialog->wasCanceled())
        return false;
    // E.g. 3 of 7 gives 3000 / 7 = 428; a zero or negative total gives 0.
    const int value = total > 0 ? int(qBound(qint64(0), done * kSteps / total, qint64(kSteps))) : 0;
    // The dialog shows itself once the estimate passes its minimum duration.
    const bool moved = value != m_dialog->value() && value < kSteps;
    if (moved)
        m_dialog->setValue(value);
    if (m_first || moved || m_sinceEvents.elapsed() >= kEventsEveryMs) {
        m_first = false;
        m_sinceEvents.restart();
        QCoreApplication::processEvents(m_dialog->isVisible()
                                            ? QEventLoop::AllEvents
                                            : QEventLoop::ExcludeUserInputEvents);
    }
    return !m_dialog->wasCanceled();
}
