/*
 * Turns a Qt network error code into a fixed English sentence, grouping codes that mean the same
 * to a user; single codes are matched first, then the proxy range, then a general answer.
 */
#include "NetworkErrorText.h"

namespace NetworkErrorText {
QString of(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::NoError:
        return {};
    case E::ConnectionRefusedError:
        return "Could not connect to the server.";
    case E::RemoteHostClosedError:
        return "The network connection was lost.";
    case E::HostNotFoundError:
        return "A server with the specified hostname could not be found.";
    case E::TimeoutError:
    // An abort() by the program gives this code as well, so a caller that cancels on purpose must
    // not show this text.
    case E::OperationCanceledError:  // how a transfer timeout ends a reply
        return "The request timed out.";
    case E::SslHandshakeFailedError:
        return "A secure connection to the server could not be made.";
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::BackgroundRequestNotAllowedError:
        return "The Internet connection appears to be offline.";
    case E::ContentNotFoundError:
    case E::ContentGoneError:
        return "The requested resource was not found on the server.";
    case E::ContentAccessDenied:
    case E::ContentOperationNotPermittedError:
    case E::AuthenticationRequiredError:
        return "The server refused the request.";
    case E::ServiceUnavailableError:
        return "The service is unavailable at the moment.";
    case E::UnknownNetworkError:
        return "The network connection failed.";
    default:
        break;
    }
    // Relies on Qt numbering the proxy errors in one block from 101 to 199:
    // ProxyAuthenticationRequiredError, 105, lands here, while UnknownNetworkError, 99, is handled
    // above.
    if (error >= E::ProxyConnectionRefusedError && error <= E::UnknownProxyError)
        return "Could not connect to the proxy server.";
    return "The server returned a bad response.";  // other statuses, redirects, protocol errors
}
}  // namespace NetworkErrorText
