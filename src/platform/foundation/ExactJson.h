#pragma once
// JSON text read so that its integers stay exact. Qt reads every number through a double and
// keeps as an integer whatever double is integral: a literal with a fraction or an exponent
// comes back rounded ("9007199254740993.0"), a fraction whose double is integral comes back as an
// integer ("9223372033427387.03"), and an integer just past the 64-bit range as its limit. Read
// with exactJsonDocument, a number holds an integer exactly when its literal names an integer of
// the 64-bit range, and then that integer.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <optional>

// QJsonDocument::fromJson of the text with each number literal first written as Qt can hold it:
// one that names an integer of the 64-bit range in plain digits, any other that Qt would still
// take for such an integer as a number of its sign beyond that range. Other literals and all
// text outside numbers stay as they are.
QJsonDocument exactJsonDocument(const QByteArray& text, QJsonParseError* error = nullptr);

// The integer a number holds; none for a number beyond the 64-bit range, a fraction or anything
// that is not a number.
std::optional<qint64> exactJsonInteger(const QJsonValue& value);
