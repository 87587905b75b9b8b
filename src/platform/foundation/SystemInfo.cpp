/*
 * Reads the system's name, version and machine id from small text files on each call, with nothing
 * cached, so a changed path counts from the next call.
 */
#include "SystemInfo.h"

#include "Crypto.h"

#include <QFile>

namespace {
QString osReleasePath = "/etc/os-release";
QString machineIdPath = "/etc/machine-id";

QString osReleaseValue(const QString& key) {
    QFile file(osReleasePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // The "=" belongs to the test: without it the key "VERSION" would also match a line
        // "VERSION_ID=12".
        if (!line.startsWith(key + "="))
            continue;
        QString value = line.mid(key.size() + 1);
        // Strips one matching pair of quotes, so "\"24.04\"" gives 24.04; the size test keeps a
        // lone quote from counting as a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value.contains('/') ? QString() : value;
    }
    return {};
}
}  // namespace

namespace SystemInfo {
QString productName() { return osReleaseValue("ID"); }
QString productVersion() { return osReleaseValue("VERSION_ID"); }

QString deviceIdentifier() {
    QFile file(machineIdPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray id = file.readAll().trimmed();
    if (id.isEmpty())
        return {};
    // The hash is keyed, so the result stays the same for one machine while the raw id is not in
    // it.
    return QString::fromLatin1(Crypto::hmacSha256("zorvane-ai device identifier", id).toHex());
}

void setOsReleasePath(const QString& path) { osReleasePath = path; }
void setMachineIdPath(const QString& path) { machineIdPath = path; }
}  // namespace SystemInfo
