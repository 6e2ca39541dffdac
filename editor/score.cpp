#include "app/scrivane.h"
#include "ui_scrivane.h"

#include <QSignalBlocker>

// The spin box holds the score with its fraction; the slider shows the whole
// part. A slider move made here must not echo back into the spin box, or 7.5
// would come back as 7.
void Scrivane::fcCvssVal(int value)
{
    ui->sbEdtCvssVal->setValue(value);
}

void Scrivane::fcCvssSlider(double value)
{
    const QSignalBlocker blocker(ui->hsEdtCvssSlider);
    ui->hsEdtCvssSlider->setValue(static_cast<int>(value));
}
