#pragma once
// What the account dialogs share: the title and close cross of a dialog, white input boxes
// that turn red while their field must still be filled, the buttons, the requests, and the
// 60-second rest of a button that sent a code.

#include "AuthManager.h"
#include "BaseContentAlertView.h"
#include "Button.h"
#include "Label.h"
#include "NetworkManager.h"
#include "Scheduler.h"
#include "TextField.h"

#include <QJsonObject>
#include <QPointer>
#include <optional>

namespace AccountForm {
// The dialog's title (Medium 14, "#3D3F52") at left 34, top 34 of its panel.
Label* addTitle(BaseContentAlertView* dialog, const QString& text);
// The 30 × 30 close cross, top 20, 15 in from the panel's right edge; it dismisses the dialog.
Button* addCloseButton(BaseContentAlertView* dialog);
Label* makeLabel(const QString& text, const QFont& font, const QString& color);
// White title (Regular 13) on "#4D58FE", corner radius 7.
Button* makeFilledButton(const QString& title);
// Title in "#4D58FE" on white with a 1-point "#4D58FE" border, corner radius 7.
Button* makeOutlinedButton(const QString& title, double fontSize);

// A box: white, corner radius 7, a 1-point "#4D58FE" border at alpha 0.1.
BaseView* makeBox();
// A field inside the box, vertically centred, `inset` from its left and 12 from its right.
TextField* addField(BaseView* box, const QString& placeholder, bool secure = false, double inset = 12);
// Normal: white with the faint blue border; error: "#E94F4F" at 0.1 with a "#E94F4F" border.
void setErrorLook(View* box, bool error);
bool hasErrorLook(const View* box);
// Gives the box the look its field's text asks for and answers whether the text is non-empty.
bool check(View* box, const TextField* field);
// A non-empty text restores the box's normal look; an empty one leaves it as it is.
void clearErrorOnTyping(TextField* field, View* box);

// The stored user's number and its country code as "mobile" and "countryCode", or nothing
// when the user or either value is missing.
std::optional<QJsonObject> storedPhone();
// "为保护账号安全，使用+(86)138****5678验证身份", the number part in the accent colour; empty
// without a stored number and country code.
AttributedString maskedPhoneLine();

// The failure's message as a toast.
void toastFailure(const NetError& error);
// A logged request to the console host with a JSON body; callbacks on the main thread.
void send(RequestType type, const QString& path, const QJsonObject& body, NetworkManager::Success success,
          NetworkManager::Failure failure = toastFailure);
}  // namespace AccountForm

// The rest of a code button after a code was sent: the full count at once, then one tick a
// second down to 0, which gives the button back its idle title, enabled. A failure of the
// timer cannot happen here, so nothing is printed. Ends with its context.
class CodeCountDown {
public:
    CodeCountDown(Button* button, QString idleTitle, QObject* context)
        : button_(button), idleTitle_(std::move(idleTitle)), context_(context) {}
    static constexpr int seconds = 60;
    void start(int count = seconds);
    bool isCounting() const { return Scheduler::shared().isScheduled(timer_); }

private:
    void tick(int remaining);
    void finish();

    Button* button_;
    QString idleTitle_;
    QObject* context_;
    Scheduler::TimerId timer_ = 0;
};

namespace AccountForm {
// Asks for an SMS code for `phone` ("mobile" and "countryCode"); on success a toast and, while
// `context` lives, the button's rest of `seconds`.
void sendSmsCode(QJsonObject phone, QObject* context, CodeCountDown* countDown, int seconds = CodeCountDown::seconds);
// Marks the code box, then verifies its code for the stored number; nothing without a stored
// number. `verified` runs on success while `context` lives.
void verifyStoredPhone(View* box, const TextField* field, QObject* context, std::function<void()> verified);

// After a saved change: `change` edits the stored user, which is stored again; then, when the
// dialog still exists, its closure runs and it closes. Without a stored session nothing more.
template <class Dialog>
void storeUserThenClose(const QPointer<Dialog>& dialog, const std::function<void(UserInfoModel&)>& change) {
    auto model = AuthManager::shared().userModel();
    if (!model)
        return;
    if (model->user)
        change(*model->user);
    AuthManager::shared().setUserModel(model);
    if (!dialog)
        return;
    if (dialog->clickReloadClosure)
        dialog->clickReloadClosure();
    dialog->dismiss();
}
}  // namespace AccountForm
