#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <cmath>

namespace {
// "PingFang-SC-Medium" → family "PingFang SC", style "Medium".
std::pair<QString, QString> familyAndStyle(const QString& name) {
    const qsizetype dash = name.lastIndexOf(u'-');
    if (dash <= 0)
        return {name, QString()};
    QString family = name.left(dash);
    family.replace(u'-', u' ');
    return {family, name.mid(dash + 1)};
}

QFont::Weight weightOf(const QString& style) {
    if (style == QLatin1String("Light")) return QFont::Light;
    if (style == QLatin1String("Medium")) return QFont::Medium;
    if (style == QLatin1String("Semibold")) return QFont::DemiBold;
    if (style == QLatin1String("Bold")) return QFont::Bold;
    return QFont::Normal;
}

int pixels(double size) { return std::max(1, int(std::lround(size))); }

// The application's system font: the CJK sans face installed with the application for its
// Chinese texts. Its Latin letters keep the widths the layouts were drawn for (the desktop's
// usual sans face is about a tenth wider and cuts or wraps texts); its Japanese variant is taken
// because the Chinese one sets Latin quotes full-width ("We  ‘ll"). The desktop's font without it.
QFont systemFace() {
    static const QString family = QStringLiteral("Noto Sans CJK JP");
    static const bool installed = QFontDatabase::families().contains(family);
    return installed ? QFont(family) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}
}  // namespace

namespace Font {
std::optional<QFont> installed(const QString& name, double size) {
    const auto [family, style] = familyAndStyle(name);
    if (!QFontDatabase::families().contains(family))
        return std::nullopt;
    QFont font = QFontDatabase::font(family, style, pixels(size));
    font.setPixelSize(pixels(size));
    return font;
}

QFont system(double size, QFont::Weight weight) {
    QFont font = systemFace();
    font.setPixelSize(pixels(size));
    font.setWeight(weight);
    return font;
}

QFont pingFang(const QString& name, double size) {
    if (auto font = installed(name, size))
        return *font;
    return system(size, weightOf(familyAndStyle(name).second));
}

QFont regular(double size) { return pingFang(QStringLiteral("PingFang-SC-Regular"), size); }
QFont medium(double size) { return pingFang(QStringLiteral("PingFang-SC-Medium"), size); }
QFont semibold(double size) { return pingFang(QStringLiteral("PingFang-SC-Semibold"), size); }
QFont light(double size) { return pingFang(QStringLiteral("PingFang-SC-Light"), size); }
QFont bold(double size) { return pingFang(QStringLiteral("PingFang-SC-Bold"), size); }
}  // namespace Font
