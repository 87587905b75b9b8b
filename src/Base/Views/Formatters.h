#pragma once
// Keystroke filters for number fields (see TextField::setFormatter).

#include "TextField.h"

// The volume fields: the empty text or a whole number 0 to 100, digits only, no leading zero.
class OnlyIntegerValueFormatter : public Formatter {
public:
    bool isPartialStringValid(const QString& text) const override;
};

// The custom token amount: the empty text or digits only (leading zeros allowed) up to 100000.
class PurchaseFormatter : public Formatter {
public:
    bool isPartialStringValid(const QString& text) const override;
};

// Accepts every text.
class LengthValueFormatter : public Formatter {
public:
    bool isPartialStringValid(const QString&) const override { return true; }
};
