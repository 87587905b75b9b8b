#pragma once
// Facts about the machine that the service's User-Agent texts carry.

#include <QString>

namespace SystemInfo {
// ID and VERSION_ID of /etc/os-release; empty when missing or when they contain "/".
QString productName();
QString productVersion();
// A per-application identifier derived from /etc/machine-id (never the raw id); empty without one.
QString deviceIdentifier();

// Tests read other files.
void setOsReleasePath(const QString& path);
void setMachineIdPath(const QString& path);
}  // namespace SystemInfo
