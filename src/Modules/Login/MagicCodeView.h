#pragma once
// The magic-code page: the address the code went to, six digit cells that show what is typed
// into a hidden input, and "Verify the Code", which reports only with six digits in.
// Nothing is submitted by itself.

#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "TextField.h"
#include "VerifyCodeView.h"

#include <QList>
#include <functional>

enum class MagicCodeClickType { verifyTheCode = 0, back = 1 };

// The hidden input: takes typed and pasted text and delete-backward; every other key
// command (Return, Tab, arrows, forward delete, …) does nothing.
class MagicCodeInput : public TextField {
    Q_OBJECT
public:
    using TextField::TextField;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class MagicCodeView : public BaseView {
    Q_OBJECT
public:
    static constexpr int codeLength = 6;

    QList<VerifyCodeView*> verifyCodeArray;
    std::function<void(MagicCodeClickType)> clickTouchClosure;

    void setupUI() override;
    // Prepares the page for a newly sent code: shows the address, empties the cells and the
    // input and gives the input the keyboard focus.
    void resetCode(const QString& email);

    // 1 while the input holds six digits, else 0.
    int status() const { return status_; }
    Label* titleTextField() const { return titleTextField_; }
    Label* desTextField1() const { return desTextField1_; }
    Label* desTextField2() const { return desTextField2_; }
    Label* desTextField3() const { return desTextField3_; }
    MagicCodeInput* numTextField() const { return numTextField_; }
    Button* verifyBtn() const { return verifyBtn_; }
    Label* bottomTextField() const { return bottomTextField_; }
    Label* backTextField() const { return backTextField_; }
    ImageView* backImageView() const { return backImageView_; }
    Button* backBtn() const { return backBtn_; }

private:
    void textDidChange();
    void refreshCells();
    void report(MagicCodeClickType type);

    int status_ = 0;
    Label* titleTextField_ = nullptr;
    Label* desTextField1_ = nullptr;
    Label* desTextField2_ = nullptr;
    Label* desTextField3_ = nullptr;
    MagicCodeInput* numTextField_ = nullptr;
    Button* verifyBtn_ = nullptr;
    Label* bottomTextField_ = nullptr;
    Label* backTextField_ = nullptr;
    ImageView* backImageView_ = nullptr;
    Button* backBtn_ = nullptr;
};
