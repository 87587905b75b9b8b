#pragma once
// What a successful sign-in reply leads to: its session record and token are stored, which
// recomputes the session status and lets the window router replace the login content.

#include "NetResult.h"

namespace SignInReply {
enum class Outcome { signedIn, noRecord, noToken };

// A reply whose "data" is no session record stores nothing (noRecord); neither does one
// whose record carries no token (noToken): that is no session, and storing it would leave
// the user signed in with nothing to sign requests with. On signedIn the router has run:
// the caller may have been released during the call.
Outcome store(const NetResult& result);
}  // namespace SignInReply
