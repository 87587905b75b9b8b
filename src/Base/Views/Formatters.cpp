/*
 * Passes the candidate text unchanged to a shared rule and returns its verdict.
 */
#include "Formatters.h"

#include "TextFormats.h"

bool OnlyIntegerValueFormatter::isPartialStringValid(const QString& text) const { return isVolumeText(text); }

bool PurchaseFormatter::isPartialStringValid(const QString& text) const { return isTokenAmountText(text); }
