#pragma once
// Looks the audio guide's pages share.

#include "AttributedString.h"
#include "Button.h"
#include "Label.h"

// The accent button with a white medium title.
Button* guideButton(const QString& title);
// A label in "#3D3F52" medium type: one line, or centred lines when the text breaks.
Label* guideText(const QString& text, int size);
// `text` in "#3D3F52" medium type with its first `part` in `color` and `partFont`.
AttributedString guideHighlight(const QString& text, const QString& part, const QString& color, const QFont& partFont,
                                int size);
