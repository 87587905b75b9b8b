/*
 * Builds the boxes, fields, icons and labels the sign-in pages are put together from, and passes
 * their POST requests on. A box carries its own error state: setErrorLook writes it as colours and
 * hasErrorLook reads it back from the border, so no separate flag exists. A form calls check when
 * it is submitted, which may turn a box red, while clearErrorOnTyping turns it back as soon as
 * text arrives.
 */
#include "LoginInput.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"
#include "UserDefaults.h"

namespace {
const QString normalFill = "#F2F4F7";
const QString normalBorder = "#E9E9EB";
const QString errorColor = "#E94F4F";
}  // namespace

namespace LoginInput {
BaseView* makeContentView(const QString& fill) {
    auto* box = make<BaseView>();
    box->setCornerRadius(7);
    box->setLayerBackgroundColor(hexColor(fill));
    box->setBorderWidth(1);
    box->setBorderColor(hexColor(normalBorder));
    return box;
}

void setErrorLook(View* box, bool error) {
    box->setLayerBackgroundColor(error ? hexColor(errorColor, 0.1) : hexColor(normalFill));
    box->setBorderColor(hexColor(error ? errorColor : normalBorder));
}

// Compares the border alone, so the border colour has to stay different in the two looks; a box
// whose border is recoloured elsewhere loses its error state.
bool hasErrorLook(const View* box) { return box->borderColor() == hexColor(errorColor); }

// An empty text turns the box red and returns false; "1" restores it and returns true, since
// format and length are not looked at.
bool check(View* box, const QString& text) {
    setErrorLook(box, text.isEmpty());
    return !text.isEmpty();
}

// The connection has the box as its context, so it ends when either the field or the box is
// destroyed. Emptying the field changes nothing here: only check turns a box red.
void clearErrorOnTyping(TextField* field, View* box) {
    QObject::connect(field, &QLineEdit::textChanged, box, [box](const QString& text) {
        if (!text.isEmpty())
            setErrorLook(box, false);
    });
}

TextField* makeField(const QString& placeholder, bool secure) {
    auto* field = new TextField;
    field->setFont(Font::regular(13));
    field->setTextColor(hexColor("#000000"));
    field->setPlaceholder(placeholder, hexColor("#94919E"));
    if (secure)
        field->setEchoMode(QLineEdit::Password);
    return field;
}

ImageView* addIconAndField(View* box, const QString& imageName, TextField* field) {
    auto* icon = new ImageView;
    icon->setScaling(ImageView::Scaling::AxesIndependently);
    icon->setImageNamed(imageName);
    box->addSubviews({icon, field});
    Anchors(icon).leading(nullptr, 18).centerY().size(18, 18);
    Anchors(field).leading(trailingOf(icon), 8).trailing(nullptr, -8).centerY();
    return icon;
}

Label* makeLabel(const QString& text, const QFont& font, const QString& color) {
    auto* label = new Label(text);
    label->setFont(font);
    label->setTextColor(hexColor(color));
    if (text.contains('\n')) {
        label->setNumberOfLines(0);
        label->setAlignment(Qt::AlignHCenter);
    }
    return label;
}

QString storedText(const QString& key) {
    return UserDefaults::standard().string(key).value_or(QString());
}

void post(const QString& path, const QJsonObject& body, NetworkManager::Success success,
          NetworkManager::Failure failure) {
    NetworkManager::request(true, RequestType::Post, std::nullopt, std::nullopt, std::nullopt, path, body,
                            std::nullopt, std::nullopt, {}, std::move(success), std::move(failure));
}
}  // namespace LoginInput
