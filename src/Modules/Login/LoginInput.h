#pragma once
// The pieces the phone sign-in forms share: rounded input boxes that turn red while their
// field must still be filled, the fields and icons inside them, and the form requests.

#include "BaseView.h"
#include "ImageView.h"
#include "Label.h"
#include "NetworkManager.h"
#include "TextField.h"

#include <QJsonObject>

namespace LoginInput {
// A box with corner radius 7 and a 1-point "#E9E9EB" border on `fill`.
BaseView* makeContentView(const QString& fill = "#F2F4F7");
// Normal: fill "#F2F4F7", border "#E9E9EB"; error: "#E94F4F" at 0.1 with a "#E94F4F" border.
void setErrorLook(View* box, bool error);
bool hasErrorLook(const View* box);
// Gives the box the look its text asks for and answers whether the text is non-empty
// (white space counts as text).
bool check(View* box, const QString& text);
// From the field's current text on, a non-empty text restores the box's normal look.
void clearErrorOnTyping(TextField* field, View* box);

// A field for a box: 13-point black text, a grey placeholder, no frame; `secure` hides it.
TextField* makeField(const QString& placeholder, bool secure = false);
// The 18 × 18 icon at the left of a box, and the field 8 to its right, 8 inside the right edge.
ImageView* addIconAndField(View* box, const QString& imageName, TextField* field);
// A label in that font and colour; a text with line breaks is centred on its lines.
Label* makeLabel(const QString& text, const QFont& font, const QString& color);
// A text stored in user defaults, or empty.
QString storedText(const QString& key);

// POST with a JSON body to the console host, logged; both callbacks on the main thread.
void post(const QString& path, const QJsonObject& body, NetworkManager::Success success,
          NetworkManager::Failure failure);
}  // namespace LoginInput
