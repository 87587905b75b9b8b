/*
 * Builds the parts the account dialogs are assembled from and runs their code requests. A box's
 * colours are its error state: check and clearErrorOnTyping write them through setErrorLook, and
 * hasErrorLook reads the border back. storedPhone supplies the number that the masked line shows
 * and verifyStoredPhone submits. Replies may come after a dialog has closed, so sendSmsCode and
 * verifyStoredPhone test a QPointer to their context before touching what belongs to it. A sent
 * code then starts a CodeCountDown, which locks the button until its count runs out.
 */
#include "AccountForm.h"

#include "Anchors.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "TextHelpers.h"
#include "Toast.h"

namespace {
const QString accent = "#4D58FE";
}

namespace AccountForm {

Label* addTitle(BaseContentAlertView* dialog, const QString& text) {
    auto* label = makeLabel(text, Font::medium(14), "#3D3F52");
    dialog->contentView()->addSubview(label);
    Anchors(label).leading(nullptr, 34).top(nullptr, 34);
    return label;
}

Button* addCloseButton(BaseContentAlertView* dialog) {
    auto* button = new Button;
    button->setImage(Image::named("guide_close_icon"));
    dialog->contentView()->addSubview(button);
    Anchors(button).top(nullptr, 20).trailing(nullptr, -15).size(30, 30);
    button->onTap(dialog->disposeBag(), [dialog] { dialog->dismiss(); });
    return button;
}

Label* makeLabel(const QString& text, const QFont& font, const QString& color) {
    auto* label = new Label(text);
    label->setFont(font);
    label->setTextColor(hexColor(color));
    return label;
}

Button* makeFilledButton(const QString& title) {
    auto* button = new Button;
    button->setStyledTitle(Qt::white, Font::regular(13), title);
    button->setLayerBackgroundColor(hexColor(accent));
    button->setCornerRadius(7);
    return button;
}

Button* makeOutlinedButton(const QString& title, double fontSize) {
    auto* button = new Button;
    button->setStyledTitle(hexColor(accent), Font::regular(fontSize), title);
    button->setBorderWidth(1);
    button->setBorderColor(hexColor(accent));
    button->setCornerRadius(7);
    return button;
}

BaseView* makeBox() {
    auto* box = make<BaseView>();
    box->setCornerRadius(7);
    box->setBorderWidth(1);
    setErrorLook(box, false);
    return box;
}

TextField* addField(BaseView* box, const QString& placeholder, bool secure, double inset) {
    auto* field = new TextField;
    field->setFont(Font::regular(12));
    field->setTextColor(hexColor("#000000"));
    field->setPlaceholder(placeholder, hexColor("#94919E"));
    if (secure)
        field->setEchoMode(QLineEdit::Password);
    box->addSubview(field);
    Anchors(field).leading(nullptr, inset).trailing(nullptr, -12).centerY();
    return field;
}

void setErrorLook(View* box, bool error) {
    box->setLayerBackgroundColor(error ? hexColor("#E94F4F", 0.1) : hexColor("#FFFFFF"));
    box->setBorderColor(error ? hexColor("#E94F4F") : hexColor(accent, 0.1));
}

// Compares with the exact border colour setErrorLook gives, so the two must change together; the
// background is not consulted.
bool hasErrorLook(const View* box) { return box->borderColor() == hexColor("#E94F4F"); }

bool check(View* box, const TextField* field) {
    // Only an empty text fails: a single space counts as filled.
    const bool filled = !field->text().isEmpty();
    setErrorLook(box, !filled);
    return filled;
}

void clearErrorOnTyping(TextField* field, View* box) {
    // The box is the receiver, so Qt drops the connection when the box is destroyed and the lambda
    // cannot run with a dead pointer.
    QObject::connect(field, &QLineEdit::textChanged, box, [box](const QString& text) {
        if (!text.isEmpty())
            setErrorLook(box, false);
    });
}

std::optional<QJsonObject> storedPhone() {
    const auto model = AuthManager::shared().userModel();
    const auto user = model ? model->user : nullptr;
    // Both values must be set, so callers can read the two keys without testing them.
    if (!user || !user->mobile || !user->countryCode)
        return std::nullopt;
    return QJsonObject{{"mobile", *user->mobile}, {"countryCode", *user->countryCode}};
}

AttributedString maskedPhoneLine() {
    const auto phone = storedPhone();
    if (!phone)
        return AttributedString();
    const QString mobile = phone->value("mobile").toString();
    const QString middle = "+(" + phone->value("countryCode").toString() + ")" + mobile.left(3) + "****" + mobile.right(4);
    const QString text = QString::fromUtf8("为保护账号安全，使用") + middle + QString::fromUtf8("验证身份");
    AttributedString line(text, textAttributes(hexColor("#3D3F52"), Font::regular(10)));
    // The ten characters before it put a 16-character +(86)138****5678 at index 10, so the accent
    // covers 10 to 25 and the rest stays dark.
    line.addAttributes(textAttributes(hexColor(accent), Font::regular(10)), text.indexOf(middle), middle.size());
    return line;
}

void send(RequestType type, const QString& path, const QJsonObject& body, NetworkManager::Success success,
          NetworkManager::Failure failure) {
    NetworkManager::request(true, type, std::nullopt, std::nullopt, std::nullopt, path, body, std::nullopt,
                            std::nullopt, {}, std::move(success), std::move(failure));
}

void toastFailure(const NetError& error) { Toast::show(error.message); }

void sendSmsCode(QJsonObject phone, QObject* context, CodeCountDown* countDown, int seconds) {
    // phone is a by-value copy, so adding the key leaves the caller's object as it was.
    phone.insert("bizType", 2);
    send(RequestType::Post, "/api/verifySmsCode/getSmsCode", phone,
         [alive = QPointer<QObject>(context), countDown, seconds](const NetResult&) {
             Toast::show(QString::fromUtf8("验证码发送成功"));
             // countDown is a raw pointer with no guard of its own, so it must live at least as
             // long as context.
             if (alive)
                 countDown->start(seconds);
         });
}

void verifyStoredPhone(View* box, const TextField* field, QObject* context, std::function<void()> verified) {
    auto body = storedPhone();
    // The order matters: without a stored phone the box is left unmarked, while an empty code
    // marks it and sends nothing.
    if (!body || !check(box, field))
        return;
    body->insert("smsCode", field->text());
    send(RequestType::Post, "/api/verifySmsCode/verify", *body,
         [alive = QPointer<QObject>(context), verified = std::move(verified)](const NetResult&) {
             if (alive)
                 verified();
         });
}

}  // namespace AccountForm

void CodeCountDown::start(int count) {
    // A restart first drops the running timer; otherwise two would tick the same button.
    Scheduler::shared().cancel(timer_);
    if (count < 1)
        return finish();
    // With 3 the button shows 3s at once and is disabled, then 2s and 1s a second apart; the third
    // timer call reaches 0, cancels the timer and restores the button.
    tick(count);
    // Shared because the count must outlast this call and carry over from tick to tick.
    auto remaining = std::make_shared<int>(count);
    timer_ = Scheduler::shared().every(1, context_, [this, remaining] {
        tick(--*remaining);
        if (*remaining <= 0) {
            Scheduler::shared().cancel(timer_);
            finish();
        }
    });
}

void CodeCountDown::tick(int remaining) {
    button_->setStyledTitle(hexColor(accent), Font::regular(13), QString::number(remaining) + "s");
    button_->setBorderColor(hexColor("#E9E9EB"));
    button_->setLayerBackgroundColor(hexColor("#F2F4F7"));
    button_->setEnabled(false);
}

void CodeCountDown::finish() {
    button_->setStyledTitle(hexColor(accent), Font::regular(13), idleTitle_);
    button_->setBorderColor(hexColor(accent));
    button_->setLayerBackgroundColor(hexColor("#FFFFFF"));
    button_->setEnabled(true);
}
