#pragma once

#include "cvss/cvss.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace editor {

// Builds a CVSS vector by choosing a value for each metric of a version, laid
// out by group as FIRST's calculator pages are, with the live score, rating
// and vector text. Object names: cbCalcVersion, lbCalcScore, lnCalcVector,
// and one button per value named "bt<metric>_<value>" (btAV_N, btMSI_S).
class CvssCalculator : public QDialog
{
    Q_OBJECT

public:
    // Starts from the vector when it is valid, else from an empty 3.1 vector.
    explicit CvssCalculator(const QString &vector, QWidget *parent = nullptr);

    QString vectorText() const;
    double score() const;
    QString rating() const;

private:
    void showVersion(cvss::Version version);
    void choose(int metric, int value);
    void refresh();

    cvss::Vector m_vector;
    QComboBox *m_version = nullptr;
    QWidget *m_metrics = nullptr;
    QLabel *m_score = nullptr;
    QLineEdit *m_text = nullptr;
};

} // namespace editor
