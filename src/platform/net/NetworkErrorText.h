#pragma once
// What a failed transfer tells the user: one short sentence per kind of network error, never the
// address or the transport's own wording.

#include <QNetworkReply>
#include <QString>

namespace NetworkErrorText {
// The empty text for NoError.
QString of(QNetworkReply::NetworkError error);
}  // namespace NetworkErrorText
