#pragma once
// Keystroke filters for number fields (see TextField::setFormatter); the rules are in TextFormats.h.

#include "TextField.h"

// The volume fields (isVolumeText).
class OnlyIntegerValueFormatter : public Formatter {
public:
    bool isPartialStringValid(const QString& text) const override;
};

// The custom token amount (isTokenAmountText).
class PurchaseFormatter : public Formatter {
public:
    bool isPartialStringValid(const QString& text) const override;
};

// Accepts every text.
class LengthValueFormatter : public Formatter {
public:
    bool isPartialStringValid(const QString&) const override { return true; }
};
