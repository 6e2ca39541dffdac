#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

namespace import {

enum class FileType { Unknown, NessusV2, NessusNbe, Nmap, Burp, OwaspZap, Surecheck, Nipper, VulnXml };

// The formats offered by the type dialog, in its order.
QStringList importTypeList();
// Name shown in the dialog's message, and the index preselected for the type.
QString fileTypeName(FileType type);
int preselectedIndex(FileType type);

// Guesses the format from the file name and marker texts in the first five
// lines of `device` (which may be null or unreadable: every line is then empty).
FileType detectFileType(const QString &fileName, QIODevice *device);

} // namespace import
