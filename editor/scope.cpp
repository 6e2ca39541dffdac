// The scope list: scope.txt and the list widget listEdtScope always hold the
// same entries. Entries come in one by one, as an IPv4 range, from a list file
// or from an Nmap XML report.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "editor/editor.h"
#include "editor/scope.h"
#include "import/parsers/nmap.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QSet>
#include <QStatusBar>

namespace scope {

namespace {

const QString kScopeFile = QStringLiteral("scope.txt");
// Appended to an entry that has no port. The leading space matches the " :port/protocol" form that
// the import button writes.
const QString kDefaultPort = QStringLiteral(" :443/tcp");

// Sections of a dotted IPv4 address as numbers, or an empty list.
QList<int> ipv4Sections(const QString &address)
{
    const QStringList parts = address.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    QList<int> sections;
    for (const QString &part : parts) {
        // Digits only: no sign, no blanks inside the address.
        if (part.isEmpty())
            return {};
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return {};
        }
        bool ok = false;
        // Base 10, so "010" reads as 10; a run of digits too long for an int leaves ok false.
        const int value = part.toInt(&ok, 10);
        if (!ok || value > 255)
            return {};
        sections << value;
    }
    return sections;
}

// The file as stored, and whether its last line lacks its line end (a file
// edited by hand); appending then has to end that line first.
QByteArray readScopeBytes(bool *unterminated)
{
    // A missing or unreadable file gives empty bytes, which count as terminated, so nothing is
    // added before the next append.
    QFile file(kScopeFile);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    *unterminated = !bytes.isEmpty() && !bytes.endsWith('\n');
    return bytes;
}

void appendToScopeFile(const QStringList &entries, bool endLastLine = false)
{
    QFile file(kScopeFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // Ends a hand-edited last line first, so the first new entry does not run onto it.
    if (endLastLine)
        file.write("\n");
    // Each entry is written in the local 8-bit encoding with its own line end, so after any append
    // that writes entries, the file ends with a line end.
    for (const QString &entry : entries)
        file.write(entry.toLocal8Bit() + '\n');
}

} // namespace

QString listLineEntry(const QByteArray &line)
{
    QByteArray bytes = line.trimmed();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QString entry = QString::fromLocal8Bit(bytes);
    // Entries of three characters or fewer, such as blank lines, are skipped.
    if (entry.size() <= 3)
        return {};
    if (!entry.contains(QLatin1Char(':')) && !entry.contains(QLatin1Char(',')))
        entry += kDefaultPort;
    // The test looks for "tcp" or "udp" anywhere in the entry, so a name containing either gets no
    // protocol suffix.
    if (!entry.contains(QLatin1String("tcp")) && !entry.contains(QLatin1String("udp")))
        entry += QLatin1String("/tcp");
    return entry;
}

QStringList rangeEntries(const QString &start, const QString &end, const QString &port,
                         const QString &protocol, QString *error)
{
    const QList<int> first = ipv4Sections(start);
    const QList<int> last = ipv4Sections(end);
    QString problem;
    if (first.isEmpty())
        problem = QStringLiteral("Range not added: the start address \"%1\" is not four numbers "
                                 "from 0 to 255")
                      .arg(start);
    else if (last.isEmpty())
        problem = QStringLiteral("Range not added: the end address \"%1\" is not four numbers "
                                 "from 0 to 255")
                      .arg(end);
    else if (first.mid(0, 3) != last.mid(0, 3))
        problem = QStringLiteral("Range not added: %1 and %2 differ in their first three "
                                 "sections")
                      .arg(start, end);
    else if (first.at(3) > last.at(3))
        problem = QStringLiteral("Range not added: the end address %1 comes before the start "
                                 "address %2")
                      .arg(end, start);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return {};
    }

    // The network part is written as the user typed it; only the last
    // section is counted.
    const QString prefix = start.trimmed().section(QLatin1Char('.'), 0, 2);
    QStringList entries;
    for (int n = first.at(3); n <= last.at(3); ++n)
        entries << prefix + QLatin1Char('.') + QString::number(n) + QLatin1String(" :") + port +
                       QLatin1Char('/') + protocol;
    return entries;
}

QStringList nmapEntries(const QByteArray &xml, QString *error)
{
    // QBuffer needs a non-const byte array, so the argument is copied; both the copy and the
    // buffer live until the parser returns.
    QByteArray bytes = xml;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    return import::nmapScopeEntries(device, error);
}

QString withDefaultPort(const QString &text)
{
    // Unlike listLineEntry, only the colon is tested and no protocol is added: "host" becomes
    // "host :443/tcp", while "host:80" stays as typed.
    return text.contains(QLatin1Char(':')) ? text : text + kDefaultPort;
}

} // namespace scope

void Scrivane::addToScope(const QString &entry)
{
    addEntriesToScope({entry});
}

void Scrivane::addEntriesToScope(const QStringList &entries)
{
    if (entries.isEmpty())
        return;
    // A duplicate is a whole line of the file, compared exactly. Later entries
    // are also checked against the earlier ones of the same batch, as if each
    // had been appended on its own.
    bool unterminated = false;
    QByteArray bytes = scope::readScopeBytes(&unterminated);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // Splitting on '\n' keeps an unterminated last line as a line of its own. A file with CR LF
    // line ends keeps the CR, so its lines never equal an entry without one.
    const QStringList fileLines = QString::fromLocal8Bit(bytes).split(QLatin1Char('\n'));
    QSet<QString> lines(fileLines.cbegin(), fileLines.cend());

    QStringList added;
    for (const QString &entry : entries) {
        if (lines.contains(entry)) {
            qDebug().noquote() << "Already in scope";
            continue;
        }
        // Recording the entry in the set makes a repeat later in the same batch count as a
        // duplicate, so ["a", "a"] appends one line.
        lines << entry << QString();
        added << entry;
    }
    if (added.isEmpty())
        return;
    // Only entries new to the file reach the file and the list widget, in batch order and
    // unticked.
    scope::appendToScopeFile(added, unterminated);
    for (const QString &entry : std::as_const(added))
        editor::addTickable(ui->listEdtScope, entry, Qt::Unchecked);
}

void Scrivane::on_btEdtImport_clicked()
{
    // An empty port field is filled with 443, and the filled value stays in the field.
    if (ui->lnEdtImportPortN->text().isEmpty())
        ui->lnEdtImportPortN->setText(QStringLiteral("443"));
    const QString port = ui->lnEdtImportPortN->text();
    const QString protocol = ui->cbEdtImportPortT->currentText();

    QString message = QStringLiteral("Items added to scope ...");
    if (ui->rbEdtImpIp->isChecked()) {
        if (!ui->lnEdtImpIp->text().isEmpty())
            addToScope(ui->lnEdtImpIp->text() + QLatin1String(" :") + port + QLatin1Char('/') +
                       protocol);
    } else if (ui->rbEdtImpRange->isChecked()) {
        QString error;
        addEntriesToScope(scope::rangeEntries(ui->lnEdtImpRStart->text(),
                                              ui->lnEdtImpREnd->text(), port, protocol, &error));
        // A range error replaces the default message. An invalid range hands an empty list to
        // addEntriesToScope, which then does nothing.
        if (!error.isEmpty())
            message = error;
    } else if (ui->rbEdtImpList->isChecked() || ui->rbEdtImpNmap->isChecked()) {
        const QString path = ui->lnEdtImpList->text();
        QFile file(path);
        // An empty path is reported without trying to open the file.
        if (path.isEmpty()) {
            message = QStringLiteral("Nothing added: choose a file first");
        } else if (!file.open(QIODevice::ReadOnly)) {
            message =
                QStringLiteral("Nothing added: cannot open %1 (%2)").arg(path, file.errorString());
        } else if (ui->rbEdtImpList->isChecked()) {
            QStringList entries;
            while (!file.atEnd()) {
                const QString entry = scope::listLineEntry(file.readLine());
                if (!entry.isEmpty())
                    entries << entry;
            }
            addEntriesToScope(entries);
            // The default message stays when every entry was already in scope. The "nothing added"
            // text appears only when no line of the file produced an entry.
            if (entries.isEmpty())
                message = QStringLiteral("Nothing added: no address found in %1").arg(path);
        } else {
            QString error;
            addEntriesToScope(scope::nmapEntries(file.readAll(), &error));
            if (!error.isEmpty())
                message =
                    QStringLiteral("Nothing added: %1 is no Nmap XML file (%2)").arg(path, error);
        }
    }
    statusBar()->showMessage(message);
}

void Scrivane::on_btEdtImpList_clicked()
{
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Select file with IPs/URLs ...."), QDir::homePath());
    if (!file.isEmpty())
        ui->lnEdtImpList->setText(file);
}

void Scrivane::on_btEdtImportScopeRem_clicked()
{
    QStringList kept;
    for (int i = 0; i < ui->listEdtScope->count(); ++i) {
        // Only fully unchecked items are kept; a partially checked item is removed like a ticked
        // one.
        if (ui->listEdtScope->item(i)->checkState() == Qt::Unchecked)
            kept << ui->listEdtScope->item(i)->text();
    }
    ui->listEdtScope->clear();
    // The file is deleted before re-adding, so addEntriesToScope finds no existing lines, writes
    // the kept entries fresh and drops any repeats among them.
    QFile::remove(scope::kScopeFile);
    addEntriesToScope(kept);
}

void Scrivane::on_listEdtScope_itemDoubleClicked(QListWidgetItem *item)
{
    bool accepted = false;
    const QString text = QInputDialog::getText(
        this, QStringLiteral("Replace Scope IP/URL Entry"),
        QStringLiteral("Enter the new IP/URL to replace:\nFormat:IP or URL:port:protocol\n"
                       "Ex:127.0.0.1:443/tcp"),
        QLineEdit::Normal, item->text(), &accepted);
    // A cancelled dialog or an empty answer leaves the item as it was, but the file is still
    // rewritten from the list below.
    if (accepted && !text.isEmpty())
        item->setText(scope::withDefaultPort(text));

    // The list is sorted; the file follows it, the replaced entry in its new place.
    QStringList entries;
    for (int i = 0; i < ui->listEdtScope->count(); ++i)
        entries << ui->listEdtScope->item(i)->text();
    QFile::remove(scope::kScopeFile);
    scope::appendToScopeFile(entries);
}
