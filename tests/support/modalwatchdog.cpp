// Every test program links this file (an object library, not the static
// support library, so it is there even in programs that call nothing of it):
// it hands modal dialogs to the answers the test set up, and fails the test
// at once on a modal dialog nobody expects, instead of letting the test wait
// for its time-out.
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <deque>

namespace testsupport {

namespace {

// The test function and data row running now.
QByteArray currentTest()
{
    const char *function = QTest::currentTestFunction();
    const char *tag = QTest::currentDataTag();
    return QByteArray(function ? function : "") + '/' + QByteArray(tag ? tag : "");
}

struct Answer
{
    std::function<void(QWidget *)> answer;
    QDeadlineTimer deadline;
    QByteArray test;
};

// What a dialog says, for the failure message.
QString describe(QWidget *modal)
{
    QStringList parts;
    if (!modal->windowTitle().isEmpty())
        parts << QStringLiteral("\"%1\"").arg(modal->windowTitle());
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        parts << box->text();
        if (!box->informativeText().isEmpty())
            parts << box->informativeText();
    } else {
        for (const QLabel *label : modal->findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                parts << label->text();
        }
    }
    parts << QStringLiteral("(%1)").arg(QString::fromLatin1(modal->metaObject()->className()));
    return parts.join(QLatin1Char(' '));
}

class ModalWatchdog : public QObject
{
public:
    static ModalWatchdog &instance()
    {
        static auto *watchdog = new ModalWatchdog(qApp);
        return *watchdog;
    }

    void expect(std::function<void(QWidget *)> answer, int timeoutMs)
    {
        m_answers.push_back({std::move(answer), QDeadlineTimer(timeoutMs), currentTest()});
    }

private:
    explicit ModalWatchdog(QObject *parent) : QObject(parent)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
        m_timer.start();
    }

    void check()
    {
        // Answers set up by a finished test, or that waited long enough, go.
        const QByteArray test = currentTest();
        while (!m_answers.empty() &&
               (m_answers.front().test != test || m_answers.front().deadline.hasExpired()))
            m_answers.pop_front();

        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            m_handling = nullptr;
            return;
        }
        if (modal == m_handling || !modal->isVisible())
            return;
        if (!m_answers.empty()) {
            m_handling = modal;
            Answer next = std::move(m_answers.front());
            m_answers.pop_front();
            next.answer(modal);
            return;
        }
        // A progress dialog closes itself when its work ends.
        if (qobject_cast<QProgressDialog *>(modal))
            return;
        m_handling = modal;
        const QString text = QStringLiteral("A modal dialog nobody expected: ") + describe(modal);
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
    }

    QTimer m_timer;
    std::deque<Answer> m_answers;
    // The dialog last handed on; it may still be shown for a moment after its
    // answer, and must not be handed on twice.
    QPointer<QWidget> m_handling;
};

} // namespace

void answerNextModal(std::function<void(QWidget *)> answer, int timeoutMs)
{
    ModalWatchdog::instance().expect(std::move(answer), timeoutMs);
}

} // namespace testsupport

namespace {

void startModalWatchdog()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        testsupport::ModalWatchdog::instance();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startModalWatchdog)
