#pragma once

#include <QString>
#include <QStringList>

namespace viewer {

// The rich text the Viewer shows for one row of table selected (values by
// column position), with `client` in place of "_client_".
QString renderRow(const QStringList &row, const QString &client);

} // namespace viewer
