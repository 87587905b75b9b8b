#pragma once
// The fixed rules of the invite activity: four titled sections in a scrolling area and a close
// button, the only way out.

#include "BaseContentAlertView.h"
#include "Label.h"
#include "ScrollView.h"

class ActivityRuleAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    static constexpr int sectionCount = 4;

    Label* titleTextField() const { return titleTextField_; }
    ScrollView* scrollView() const { return scrollView_; }
    BaseView* tagView(int n) const { return sections_[n - 1].tag; }
    Label* sectionTitle(int n) const { return sections_[n - 1].title; }
    Label* sectionText(int n) const { return sections_[n - 1].text; }
    Button* closeBtn() const { return closeBtn_; }

    void closeClicked() { dismiss(); }

protected:
    void setupContent() override;

private:
    struct Section {
        BaseView* tag = nullptr;
        Label* title = nullptr;
        Label* text = nullptr;
    };
    Label* titleTextField_ = nullptr;
    ScrollView* scrollView_ = nullptr;
    BaseView* scrollContentView_ = nullptr;
    Section sections_[sectionCount];
    Button* closeBtn_ = nullptr;
};
