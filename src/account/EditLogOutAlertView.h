#pragma once
// Asks before signing out. "Log out" ends the session (the router then replaces the window's
// content, this dialog with it); "Cancel" and the cross close it; the backdrop does nothing.

#include "BaseContentAlertView.h"
#include "Label.h"

class EditLogOutAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;
    Label* titleTextField() const { return titleTextField_; }
    Label* desTextField() const { return desTextField_; }
    Button* closeBtn() const { return closeBtn_; }
    Button* logoutBtn() const { return logoutBtn_; }
    Button* cancleBtn() const { return cancleBtn_; }

protected:
    void setupContent() override;

private:
    Label* titleTextField_ = nullptr;
    Label* desTextField_ = nullptr;
    Button* closeBtn_ = nullptr;
    Button* logoutBtn_ = nullptr;
    Button* cancleBtn_ = nullptr;
};
