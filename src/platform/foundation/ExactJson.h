#pragma once
// JSON text read so that its integers stay exact. Qt reads every number through a double and
// holds as an integer whatever double is integral and of the 64-bit range: a literal with a
// fraction or an exponent comes back rounded ("9007199254740993.0"), a fraction whose double is
// integral comes back as an integer ("9223372033427387.03"), and so does an integer just past the
// range ("-9223372036854775809"). Read with exactJsonDocument, a number holds an integer exactly
// when its literal names an integer of the 64-bit range, and then that integer.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <optional>

// QJsonDocument::fromJson of the text with each number literal first written as Qt can hold it:
// one that names an integer of the 64-bit range in plain digits; one that names none but that Qt
// would still hold as such an integer as the double next to Qt's reading that Qt holds as no
// integer (a step toward zero up to 2^52, where doubles still have fractions; past that the first
// double beyond the range); any other as it is. All text outside numbers stays as it is.
QJsonDocument exactJsonDocument(const QByteArray& text, QJsonParseError* error = nullptr);

// The integer a number holds; none for a number beyond the 64-bit range, a fraction or anything
// that is not a number.
std::optional<qint64> exactJsonInteger(const QJsonValue& value);

// The text as exactJsonDocument reads it, with each number replaced by a string of its literal:
// beyond the 64-bit range a number keeps only its double, and the literal still tells a whole
// number from a fraction.
QJsonDocument jsonLiteralsDocument(const QByteArray& text);

// Whether a number literal names a whole number, of any size ("1e30" does, "1.5" does not).
bool namesWholeNumber(const QByteArray& literal);
