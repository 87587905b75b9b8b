#pragma once
// The application's fonts by face name at a size in points (1 point = 1 logical pixel).
// A face that is not installed falls back to the system font of that size and weight.

#include <QFont>
#include <QString>
#include <optional>

namespace Font {
QFont pingFang(const QString& name, double size);
QFont regular(double size);   // "PingFang-SC-Regular"
QFont medium(double size);    // "PingFang-SC-Medium"
QFont semibold(double size);  // "PingFang-SC-Semibold"
QFont light(double size);     // "PingFang-SC-Light"
QFont bold(double size);      // "PingFang-SC-Bold"
// The named face only: none when it is not installed.
std::optional<QFont> installed(const QString& name, double size);
QFont system(double size, QFont::Weight weight = QFont::Normal);
}  // namespace Font
