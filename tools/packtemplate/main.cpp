// packtemplate SOURCE_DIR OUTPUT_FILE
//
// Packs the unpacked XML tree of a shipped report template into its DOCX or
// ODT file. The same tree always gives the same bytes: entries in a fixed
// order with a fixed time stamp, so a build can be checked against another.
// An OpenDocument package starts with its "mimetype", stored uncompressed,
// as the format asks; a Word package with its content types.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTextStream>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>

namespace {

int fail(const QString &message)
{
    QTextStream(stderr) << "packtemplate: " << message << "\n";
    return 1;
}

// "mimetype" first, then "[Content_Types].xml", then the rest by name.
bool packageOrder(const QString &a, const QString &b)
{
    const auto rank = [](const QString &name) {
        if (name == QLatin1String("mimetype"))
            return 0;
        if (name == QLatin1String("[Content_Types].xml"))
            return 1;
        return 2;
    };
    if (rank(a) != rank(b))
        return rank(a) < rank(b);
    return a < b;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3)
        return fail(QStringLiteral("usage: packtemplate SOURCE_DIR OUTPUT_FILE"));
    const QDir source(arguments.at(1));
    const QString output = arguments.at(2);
    if (!source.exists())
        return fail(QStringLiteral("no folder %1").arg(source.path()));

    QStringList names;
    QDirIterator it(source.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << source.relativeFilePath(it.next());
    std::sort(names.begin(), names.end(), packageOrder);
    if (names.isEmpty())
        return fail(QStringLiteral("%1 holds no files").arg(source.path()));

    const QString partial = output + QStringLiteral(".part");
    QFile::remove(partial);
    {
        QuaZip zip(partial);
        if (!zip.open(QuaZip::mdCreate))
            return fail(QStringLiteral("cannot create %1 (zip error %2)").arg(partial).arg(zip.getZipError()));
        // A DOS time stamp; the date the templates were first drawn up.
        const QDateTime stamp(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        for (const QString &name : std::as_const(names)) {
            QFile in(source.filePath(name));
            if (!in.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("cannot read %1: %2").arg(in.fileName(), in.errorString()));
            const QByteArray data = in.readAll();
            QuaZipNewInfo info(name);
            info.dateTime = stamp;
            info.externalAttr = 0100644u << 16;
            const bool stored = name == QLatin1String("mimetype");
            QuaZipFile entry(&zip);
            if (!entry.open(QIODevice::WriteOnly, info, nullptr, 0, stored ? 0 : Z_DEFLATED,
                            stored ? 0 : Z_BEST_COMPRESSION))
                return fail(QStringLiteral("cannot add %1 (zip error %2)").arg(name).arg(entry.getZipError()));
            if (entry.write(data) != data.size())
                return fail(QStringLiteral("cannot write %1").arg(name));
            entry.close();
            if (entry.getZipError() != 0)
                return fail(QStringLiteral("cannot write %1 (zip error %2)").arg(name).arg(entry.getZipError()));
        }
        zip.close();
        if (zip.getZipError() != 0)
            return fail(QStringLiteral("cannot finish %1 (zip error %2)").arg(partial).arg(zip.getZipError()));
    }
    QFile::remove(output);
    if (!QFile::rename(partial, output))
        return fail(QStringLiteral("cannot rename %1 to %2").arg(partial, output));
    return 0;
}
