#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

namespace import {

// IssueDb is offered by the type dialog but never read nor detected.
enum class FileType {
    Unknown,
    NessusV2,
    NessusNbe,
    Nmap,
    Burp,
    OwaspZap,
    Surecheck,
    Nipper,
    VulnXml,
    Nexpose,
    OpenVas,
    Nuclei,
    Nikto,
    Qualys,
    Acunetix,
    IssueDb
};

// The formats offered by the type dialog, in its order (import/formats.h).
QStringList importTypeList();
// Name shown in the dialog's message, and the index preselected for the type.
QString fileTypeName(FileType type);
int preselectedIndex(FileType type);

// Guesses the format from the file name and marker texts in the first five
// lines of `device` (which may be null or unreadable: every line is then empty).
// When they give no answer, the start of the content decides: the root
// element and its attributes of an XML report, the keys of a JSON report, or
// the result lines of NBE (a device that cannot be read again from its start
// is not looked at).
FileType detectFileType(const QString &fileName, QIODevice *device);

} // namespace import
