/*
 * Index 1 maps to Newest and any other index to Cvss2, both when the combo is shown and on each
 * change.
 */
#include "import/scoresetting.h"

#include "import/nessusscore.h"

#include <QComboBox>

namespace import {

void setUpScoreSetting(QComboBox *combo)
{
    combo->setCurrentIndex(nessusScoreSource() == NessusScoreSource::Newest ? 1 : 0);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [](int index) {
        setNessusScoreSource(index == 1 ? NessusScoreSource::Newest : NessusScoreSource::Cvss2);
    });
}

} // namespace import
