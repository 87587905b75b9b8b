/*
 * Lets a six-digit code be typed into one input and mirrors it into six cells. Every change of the
 * input runs textDidChange, which first reduces the text to digits and then has refreshCells
 * derive the cells, the button colour and status_ from it. The input is thus the source of the
 * code, and the cells are never read back. Button presses leave through report to whoever set
 * clickTouchClosure, and resetCode starts the page afresh for another address.
 */
#include "MagicCodeView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"
#include "LoginInput.h"

#include <QKeyEvent>

namespace {
const QString waitingFill = "#94919E";
const QString readyFill = "#5058F5";

using LoginInput::makeLabel;

// Backspace needs the exception because its text is a control character, and paste because Ctrl+V
// yields one too. Arrows have no text and Return gives "\r", so both count as commands; letters
// pass and are removed later by textDidChange.
bool isKeyCommand(const QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace || event->matches(QKeySequence::Paste))
        return false;
    const QString text = event->text();
    return text.isEmpty() || !text.at(0).isPrint();
}
}  // namespace

bool MagicCodeInput::event(QEvent* event) {
    // Tab would move the focus before keyPressEvent sees it.
    if (event->type() == QEvent::KeyPress) {
        // Returning true without calling the base class marks the key as handled, so the focus
        // stays in the input.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return true;
    }
    return TextField::event(event);
}

void MagicCodeInput::keyPressEvent(QKeyEvent* event) {
    if (isKeyCommand(event)) {
        // Accepting the event keeps the swallowed key from travelling on to the parent widgets.
        event->accept();
        return;
    }
    TextField::keyPressEvent(event);
}

void MagicCodeView::setupUI() {
    titleTextField_ = makeLabel("Please enter your magic code", Font::semibold(21), "#000000");
    desTextField1_ = makeLabel("We have sent a set of magic codes to", Font::semibold(13), "#94919E");
    desTextField2_ = makeLabel(QString(), Font::semibold(13), "#4D58FE");
    desTextField3_ = makeLabel("It will expire soon, so please enter it below as\nsoon as possible.", Font::semibold(13),
                           "#94919E");
    for (int i = 0; i < codeLength; ++i)
        verifyCodeArray.append(make<VerifyCodeView>());
    numTextField_ = new MagicCodeInput;
    numTextField_->setFont(Font::regular(13));
    numTextField_->setTextColor(hexColor("#000000"));
    verifyBtn_ = new Button;
    verifyBtn_->setStyledTitle(hexColor("#FFFFFF"), Font::medium(16), "Verify the Code");
    verifyBtn_->setLayerBackgroundColor(hexColor(waitingFill));
    verifyBtn_->setCornerRadius(9);
    bottomTextField_ = makeLabel("Can't find your magic code? Please check your\nspam box. Or is the email address wrong?",
                             Font::regular(13), "#94919E");
    backImageView_ = new ImageView;
    backImageView_->setScaling(ImageView::Scaling::AxesIndependently);
    backImageView_->setImageNamed("login_back_icon");
    backTextField_ = makeLabel("Click to enter a new email address", Font::regular(13), "#4D58FE");
    backTextField_->setAlignment(Qt::AlignHCenter);
    backBtn_ = new Button;

    addSubviews({titleTextField_, desTextField1_, desTextField2_, desTextField3_});
    for (VerifyCodeView* cell : verifyCodeArray)
        addSubview(cell);
    // The input is added before the button centred on it, so the 322 × 44 button covers its 100 ×
    // 30 area. The untitled back button comes last to lie over its icon and label and take their
    // clicks.
    addSubviews({numTextField_, verifyBtn_, bottomTextField_, backImageView_, backTextField_, backBtn_});

    Anchors(titleTextField_).centerX().top(nullptr, 60);
    Anchors(desTextField1_).centerX().top(bottomOf(titleTextField_), 15);
    Anchors(desTextField2_).centerX().top(bottomOf(desTextField1_));
    Anchors(desTextField3_).centerX().top(bottomOf(desTextField2_));
    Anchors(verifyCodeArray.first()).leading(nullptr, 20).top(bottomOf(desTextField3_), 40).size(48, 66);
    for (int i = 1; i < codeLength; ++i)
        Anchors(verifyCodeArray[i])
            .leading(trailingOf(verifyCodeArray[i - 1]), 8)
            .centerY(verifyCodeArray.first())
            .size(48, 66);
    Anchors(verifyBtn_).centerX().top(bottomOf(verifyCodeArray.first()), 38).size(322, 44);
    Anchors(numTextField_).center(verifyBtn_).size(100, 30);
    Anchors(bottomTextField_).centerX().top(bottomOf(verifyBtn_), 20);
    Anchors(backBtn_).centerX().top(bottomOf(bottomTextField_), 25).size(300, 30);
    Anchors(backTextField_).centerX(backBtn_, 10).centerY(backBtn_);
    Anchors(backImageView_).trailing(leadingOf(backTextField_), -7).centerY(backBtn_, 2).size(16, 16);

    connect(numTextField_, &QLineEdit::textChanged, disposeBag(), [this] { textDidChange(); });
    // The button is not disabled while digits are missing; it only looks grey, and this test is
    // what ignores the press.
    verifyBtn_->onTap(disposeBag(), [this] {
        if (status_ == 1)
            report(MagicCodeClickType::verifyTheCode);
    });
    backBtn_->onTap(disposeBag(), [this] { report(MagicCodeClickType::back); });
}

// Sets the state and the cells directly instead of relying on textDidChange: clearing an input
// that is already empty emits no textChanged.
void MagicCodeView::resetCode(const QString& email) {
    desTextField2_->setText(email);
    status_ = 0;
    verifyBtn_->setLayerBackgroundColor(hexColor(waitingFill));
    numTextField_->clear();
    for (int i = 0; i < codeLength; ++i) {
        verifyCodeArray[i]->setStatus(i == 0 ? VerifyCodeView::waiting : VerifyCodeView::empty);
        verifyCodeArray[i]->numTextField()->setText(QString());
    }
    numTextField_->setFocus();
}

// Only the digits 0-9 stay, at most six of them.
void MagicCodeView::textDidChange() {
    const QString text = numTextField_->text();
    QString digits;
    // Compares with '0' to '9' because QChar::isDigit would also accept the digits of other
    // scripts.
    for (QChar c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    digits.truncate(codeLength);
    // Pasting "12a34567" gives "1234567", cut to "123456". As that differs from the input it is
    // written back, and the nested call finds both equal and refreshes the cells, so the recursion
    // ends after one step.
    if (digits != text) {
        numTextField_->setText(digits);  // comes back here with the cleaned text
        return;
    }
    refreshCells();
}

// Relies on textDidChange having cut the text to 0 to 6 digits. With "123", cells 0 to 2 are
// filled, cell 3 waits and cells 4 and 5 are empty; with six digits no cell waits and status_
// becomes 1.
void MagicCodeView::refreshCells() {
    const QString text = numTextField_->text();
    const int n = int(text.size());
    status_ = n == codeLength ? 1 : 0;
    verifyBtn_->setLayerBackgroundColor(hexColor(n == codeLength ? readyFill : waitingFill));
    for (int i = 0; i < codeLength; ++i) {
        VerifyCodeView* cell = verifyCodeArray[i];
        cell->numTextField()->setText(i < n ? QString(text.at(i)) : QString());
        cell->setStatus(i < n ? VerifyCodeView::filled : i == n ? VerifyCodeView::waiting : VerifyCodeView::empty);
    }
}

// Without a closure set, a press is dropped.
void MagicCodeView::report(MagicCodeClickType type) {
    if (clickTouchClosure)
        clickTouchClosure(type);
}
