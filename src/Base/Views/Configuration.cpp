/*
 * Gives the menu style values that are built with Font or hexColor(), which leaves the header free
 * of both includes.
 */
#include "Configuration.h"

#include "Colors.h"
#include "Fonts.h"

namespace {
QColor hex(const char* text) { return hexColor(QString::fromLatin1(text)); }
}  // namespace

QFont MenuConfiguration::titleFont() const { return Font::system(18, QFont::Light); }
QFont MenuConfiguration::itemFont() const { return Font::system(14, QFont::Light); }

QColor MenuConfig::backgroundColor() const { return hex("#FFFFFF"); }
// Replaces the light 14 of MenuConfiguration; MenuSpeakerConfig replaces it again with 12.
QFont MenuConfig::itemFont() const { return Font::regular(16); }
// MenuSpeakerConfig overrides neither this nor backgroundColor(), so a change here also shows in
// the speaker and popover menus.
QColor MenuConfig::hoverColor() const { return hex("#F2F4F7"); }
QColor MenuConfig::hoverTextColor() const { return hex("#0A1629"); }
QColor MenuConfig::textColor() const { return hex("#0A1629"); }
QColor MenuConfig::checkmarkColor() const { return hex("#0A1629"); }
QColor MenuConfig::unusedColor() const { return hex("#0A1629"); }
std::optional<QColor> MenuConfig::imageTintColor() const { return hex("#0A1629"); }
QColor MenuConfig::selectedColor() const { return hex("#0A1629"); }

QFont MenuSpeakerConfig::itemFont() const { return Font::regular(12); }
// textColor() is not overridden alongside this, so these menus keep #0A1629 for normal text and
// use #3D3F52 under the pointer.
QColor MenuSpeakerConfig::hoverTextColor() const { return hex("#3D3F52"); }
QColor MenuSpeakerConfig::checkmarkColor() const { return hex("#3D3F52"); }
QColor MenuSpeakerConfig::unusedColor() const { return hex("#3D3F52"); }
std::optional<QColor> MenuSpeakerConfig::imageTintColor() const { return hex("#3D3F52"); }
QColor MenuSpeakerConfig::selectedColor() const { return hex("#3D3F52"); }
