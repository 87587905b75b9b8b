/*
 * Turns a sign-in reply into a user model and a token, and checks both before it stores either.
 */
#include "SignInReply.h"

#include "AuthManager.h"

namespace SignInReply {
Outcome store(const NetResult& result) {
    if (!result.data || !result.data->isObject())
        return Outcome::noRecord;
    auto model = JsonMapper::map<UserModel>(*result.data);
    if (!model)
        return Outcome::noRecord;
    // A missing token and an empty one are treated alike.
    const QString token = model->token.value_or(QString());
    if (token.isEmpty())
        return Outcome::noToken;
    AuthManager::shared().setUserModel(model);
    AuthManager::shared().saveToken(token);
    return Outcome::signedIn;
}
}  // namespace SignInReply
