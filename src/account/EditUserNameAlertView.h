#pragma once
// Changes the nickname: one field prefilled with the stored name, cut to its first 20
// characters (lower-cased) once the user types more, refused while empty. On success the
// stored user takes the name and the opener is told before the dialog closes.

#include "BaseContentAlertView.h"
#include "Label.h"
#include "TextField.h"

#include <functional>

class EditUserNameAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    static constexpr int maxLength = 20;
    // The text the field keeps after an edit: 21 or more user-perceived characters become the
    // first 20, lower-cased; shorter texts stay as they are.
    static QString limited(const QString& text);

    std::function<void()> clickReloadClosure;

    Label* titleTextField() const { return titleTextField_; }
    Button* closeBtn() const { return closeBtn_; }
    BaseView* phoneContentView() const { return phoneContentView_; }
    TextField* phoneTextField() const { return phoneTextField_; }
    Button* commitBtn() const { return commitBtn_; }

    bool checkNickName();
    void saveNickName();

protected:
    void setupContent() override;

private:
    Label* titleTextField_ = nullptr;
    Button* closeBtn_ = nullptr;
    BaseView* phoneContentView_ = nullptr;
    TextField* phoneTextField_ = nullptr;
    Button* commitBtn_ = nullptr;
};
