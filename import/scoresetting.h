#pragma once

class QComboBox;

namespace import {

// Shows the stored Nessus score source in the Settings tab's combo (index 0
// CVSS v2, 1 newest) and stores every change the user makes.
void setUpScoreSetting(QComboBox *combo);

} // namespace import
