#include "AccountForm.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"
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

bool hasErrorLook(const View* box) { return box->borderColor() == hexColor("#E94F4F"); }

bool check(View* box, const TextField* field) {
    const bool filled = !field->text().isEmpty();
    setErrorLook(box, !filled);
    return filled;
}

void clearErrorOnTyping(TextField* field, View* box) {
    QObject::connect(field, &QLineEdit::textChanged, box, [box](const QString& text) {
        if (!text.isEmpty())
            setErrorLook(box, false);
    });
}

void send(RequestType type, const QString& path, const QJsonObject& body, NetworkManager::Success success,
          NetworkManager::Failure failure) {
    NetworkManager::request(true, type, std::nullopt, std::nullopt, std::nullopt, path, body, std::nullopt,
                            std::nullopt, {}, std::move(success), std::move(failure));
}

void toastFailure(const NetError& error) { Toast::show(error.message); }

}  // namespace AccountForm

void CodeCountDown::start(int count) {
    Scheduler::shared().cancel(timer_);
    if (count < 1)
        return finish();
    tick(count);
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
