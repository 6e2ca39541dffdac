/*
 * Lets the user build a CVSS vector in a dialog. The constructor parses the starting text into
 * m_vector. showVersion rebuilds one row of checkable buttons per metric of the chosen version,
 * grouped into boxes, and each click goes through choose into m_vector and then refresh. m_vector
 * is the one state that the rows, the score label and the read-only vector line all read, and
 * refresh recomputes the score and rating from it after every change. Switching the version combo
 * carries over the choices both versions share before the rows are rebuilt, and the caller reads
 * vectorText, score and rating once the dialog is accepted.
 */
#include "app/cvsscalculator.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace editor {

namespace {

// Order of the version combo, newest first; each item's data is the enum value cast to int, which
// the constructor and the index-changed lambda convert back.
const cvss::Version kVersions[] = {cvss::Version::V4_0, cvss::Version::V3_1, cvss::Version::V3_0,
                                   cvss::Version::V2_0};

} // namespace

CvssCalculator::CvssCalculator(const QString &vector, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CvssCalculator"));
    setWindowTitle(tr("CVSS Calculator"));
    resize(980, 720);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Version"), this));
    m_version = new QComboBox(this);
    m_version->setObjectName(QStringLiteral("cbCalcVersion"));
    for (cvss::Version version : kVersions)
        m_version->addItem(QStringLiteral("CVSS ") + cvss::versionText(version),
                           static_cast<int>(version));
    top->addWidget(m_version);
    top->addStretch();
    // Shows the score with one decimal followed by the rating text, as set by refresh; its font is
    // four points larger and bold.
    m_score = new QLabel(this);
    m_score->setObjectName(QStringLiteral("lbCalcScore"));
    QFont big = m_score->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    m_score->setFont(big);
    top->addWidget(m_score);
    layout->addLayout(top);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // The metric rows live in this inner widget so the scroll area can scroll them; its vertical
    // layout starts empty and is filled and emptied by showVersion.
    m_metrics = new QWidget(scroll);
    new QVBoxLayout(m_metrics);
    scroll->setWidget(m_metrics);
    layout->addWidget(scroll, 1);

    // Read-only: the text changes only through the buttons, via refresh.
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("lnCalcVector"));
    m_text->setReadOnly(true);
    layout->addWidget(m_text);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // An unparsable vector, including an empty one, falls back to an empty 3.1 vector, so m_vector
    // always has a version.
    const std::optional<cvss::Vector> parsed = cvss::parse(vector);
    m_vector = parsed ? *parsed : cvss::emptyVector(cvss::Version::V3_1);
    // The combo is set before currentIndexChanged is connected, so this selection does not trigger
    // a rebuild; showVersion then gets the version already in m_vector and skips the carry-over
    // step.
    m_version->setCurrentIndex(m_version->findData(static_cast<int>(m_vector.version)));
    showVersion(m_vector.version);
    connect(m_version, &QComboBox::currentIndexChanged, this,
            [this] { showVersion(static_cast<cvss::Version>(m_version->currentData().toInt())); });
}

// Vector text, score and rating are all computed from m_vector on each call and are never cached,
// so they always match the current buttons.
QString CvssCalculator::vectorText() const
{
    return cvss::toText(m_vector);
}

double CvssCalculator::score() const
{
    return cvss::score(m_vector).score();
}

QString CvssCalculator::rating() const
{
    return cvss::rating(score(), m_vector.version);
}

// Rebuilds the rows for a version. Choices of metrics both versions share
// (same key, same value code) are kept, so moving from 3.1 to 4.0 keeps AV.
void CvssCalculator::showVersion(cvss::Version version)
{
    // Only a real version change replaces m_vector; the constructor's call passes the current
    // version and keeps the parsed choices.
    if (version != m_vector.version) {
        const QList<cvss::Metric> &before = cvss::metrics(m_vector.version);
        cvss::Vector next = cvss::emptyVector(version);
        const QList<cvss::Metric> &after = cvss::metrics(version);
        // For each metric of the new version, this finds an old metric with the same key and a
        // choice set, then looks up the chosen value's code among the new metric's values.
        // Example: AV set to N in 3.1 becomes the index of the value coded N in 4.0's AV. A code
        // the new metric lacks leaves the slot as emptyVector made it.
        for (int i = 0; i < after.size(); ++i)
            for (int j = 0; j < before.size(); ++j) {
                // A negative choice means the metric was left unset, so there is nothing to carry.
                if (before.at(j).key != after.at(i).key || m_vector.choice[j] < 0)
                    continue;
                const QString code = before.at(j).values.at(m_vector.choice[j]).code;
                for (int k = 0; k < after.at(i).values.size(); ++k)
                    if (after.at(i).values.at(k).code == code)
                        next.choice[i] = static_cast<qint8>(k);
            }
        m_vector = next;
    }

    // Empties the old rows by taking item 0 until none is left and deleting each widget with its
    // item; a group box takes its buttons and button group with it, and the trailing stretch has
    // no widget, so a null is deleted, which does nothing.
    QLayout *rows = m_metrics->layout();
    while (QLayoutItem *item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }

    const QList<cvss::Metric> &list = cvss::metrics(version);
    // Boxes appear in this fixed order; a metric whose group is none of these four gets no row.
    for (cvss::Group group : {cvss::Group::Base, cvss::Group::Temporal, cvss::Group::Environmental,
                              cvss::Group::Supplemental}) {
        auto *box = new QGroupBox(cvss::groupName(version, group), m_metrics);
        auto *grid = new QGridLayout(box);
        int row = 0;
        // i stays the metric's index in the full list, not its row within the group, because
        // m_vector.choice is indexed like cvss::metrics(version).
        for (int i = 0; i < list.size(); ++i) {
            const cvss::Metric &metric = list.at(i);
            if (metric.group != group)
                continue;
            grid->addWidget(new QLabel(QStringLiteral("%1 (%2)").arg(metric.name, metric.key), box),
                            row, 0);
            auto *choices = new QButtonGroup(box);
            // An unset metric shows its notDefined value as checked, but its choice stays negative
            // until the user clicks.
            const int chosen = m_vector.choice[i] >= 0 ? m_vector.choice[i] : metric.notDefined;
            for (int v = 0; v < metric.values.size(); ++v) {
                const cvss::Value &value = metric.values.at(v);
                auto *button =
                    new QPushButton(QStringLiteral("%1 (%2)").arg(value.name, value.code), box);
                button->setObjectName(QStringLiteral("bt%1_%2").arg(metric.key, value.code));
                button->setCheckable(true);
                button->setChecked(v == chosen);
                // The button id is the value's index, so idClicked hands choose the index to
                // store.
                choices->addButton(button, v);
                grid->addWidget(button, row, v + 1);
            }
            // i is captured by value, so each button group writes only its own metric's slot.
            connect(choices, &QButtonGroup::idClicked, this,
                    [this, i](int value) { choose(i, value); });
            ++row;
        }
        // A group that has no metrics in this version gets no box at all.
        if (row == 0)
            delete box;
        else
            rows->addWidget(box);
    }
    // The stretch keeps the boxes at the top; the cast relies on the layout being the QVBoxLayout
    // made in the constructor.
    static_cast<QVBoxLayout *>(rows)->addStretch();
    // Updates the label and the vector line for the rebuilt state, including after a version
    // switch.
    refresh();
}

void CvssCalculator::choose(int metric, int value)
{
    // value is the button id, the index into that metric's values.
    m_vector.choice[metric] = static_cast<qint8>(value);
    refresh();
}

void CvssCalculator::refresh()
{
    m_score->setText(QStringLiteral("%1 %2").arg(QString::number(score(), 'f', 1), rating()));
    m_text->setText(vectorText());
}

} // namespace editor
