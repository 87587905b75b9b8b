#pragma once
// What a downloader does with the reply to its request, decided from the status and the
// headers alone.

#include <QByteArray>
#include <algorithm>
#include <optional>

class QNetworkReply;
class QNetworkRequest;

struct ReplyPlan {
    bool write = false;   // the body goes into the partial file
    bool append = false;  // after the bytes already there (a 206 for the range asked); else from zero
    qint64 total = -1;    // the whole file's size, -1 while unknown
};

// Asks for the bytes from `offset` on: a Range from there with an If-Range of the file's validator,
// so that a changed file comes whole. Without a validator of a strong tag's or a date's form, or
// from 0, the whole file.
void requestFrom(QNetworkRequest& request, qint64 offset, const QByteArray& validator);

// The validator a reply gives its file for a later If-Range; only a strong one, since with a weak
// one a server may splice a changed file onto the part: a well-formed strong ETag, or, with no
// ETag at all, a well-formed Last-Modified at least a second before the reply's Date (a file
// changed within its Last-Modified second keeps that date). Empty when there is none.
QByteArray validatorOf(const QByteArray& etag, const QByteArray& lastModified, const QByteArray& date);
QByteArray validatorOf(const QNetworkReply& reply);

// A Content-Length value read as the transport reads it; -1 when absent, malformed or negative.
inline qint64 contentLengthOf(const QByteArray& value) {
    bool ok = false;
    const qint64 length = value.trimmed().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

// The whole size a 206's Content-Range gives for a part that starts at `offset`; none when it
// names another part or is malformed or invalid (a last byte before the first, a size not past
// the last byte, a number beyond 64 bits). An unknown size ("*") is -1 where `unknownTotalOk`.
std::optional<qint64> partTotal(const QByteArray& contentRange, qint64 offset, bool unknownTotalOk);

// How far a file is, 0…1: `received` of a reply's `total` bytes on top of `offset` bytes already
// there. In floating point, since the lengths come from the server and may be any size.
inline double fileFraction(qint64 offset, qint64 received, qint64 total) {
    const double whole = double(offset) + double(total);
    if (!(whole > 0))
        return 0.0;
    return std::clamp((double(offset) + double(received)) / whole, 0.0, 1.0);
}
