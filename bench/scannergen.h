#pragma once

#include <QString>

// Generators of large scanner files for the import benchmark: each writes a
// file of the format of about `bytes` bytes to `path`, made of findings over
// many hosts as the scanner writes them, and answers 0 when it did.
namespace bench {

int generateNexpose(const QString &path, qint64 bytes);
int generateOpenVas(const QString &path, qint64 bytes);
int generateNuclei(const QString &path, qint64 bytes);
int generateNikto(const QString &path, qint64 bytes);
int generateQualys(const QString &path, qint64 bytes);
int generateAcunetix(const QString &path, qint64 bytes);

} // namespace bench
