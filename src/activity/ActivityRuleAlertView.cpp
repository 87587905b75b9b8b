/*
 * Builds the rules dialog from a fixed table of texts. One loop turns each table row into a dot, a
 * title and a paragraph and hangs it below the row before, so the order of the table is the order
 * on screen. The rows sit in a document view of fixed height, which the scroll view moves behind
 * its opening. The title and the close button lie outside that area and stay in place.
 */
#include "ActivityRuleAlertView.h"

#include "ActivityViews.h"
#include "Anchors.h"

#include <QPointer>

namespace {
// The array length is tied to sectionCount. A row too many does not compile, but a missing one is
// filled with null pointers and would show as an empty section, so change the count and the rows
// together.
const struct {
    const char* title;
    const char* text;
} sectionTexts[ActivityRuleAlertView::sectionCount] = {
    {"Eligibility", R"(All users of "Zorvane AI Voice Changer" are eligible to participate.)"},
    {"How to Participate",
     R"(Go to the "Share to Win Free Voice Coupon" event page by click "Unlock any voice for free" and share invitation code with other users.When other users enter your invitation code on the event page,it counts as a successful invite.)"
     "\n"
     "Successfully invite three users and obtain the Coupon,this Coupon will allows you to unlock voice for FREE!\n"
     "Note:Coupon is valid for 7 days when you get it, please use it before the expiration time. If you do not use it "
     "after the expiration time, the coupon will be invalid automatically."},
    {"Event Limitations:",
     "Each account & each device can only participate once in the event. Once the invitation code is verified, it "
     "cannot be changed or amended. if you display any of the following behaviors or situations, Zorvane AI Voice "
     "Changer reserves the right to unilaterally disqualify your participation and revoke any benefits you have "
     "obtained, including but not limited to:\n Participating in this event with an account that has been banned or "
     "restricted.Using or having used unfair methods to participate in this event (including but not limited to any "
     "cheating software, web crawlers, lottery manipulation software, etc.).\nEngaging in any dishonest, immoral, "
     "unfair, or infringing acts against third parties' legal rights."},
    {"Disclaimer",
     "In case of force majeure or changes in circumstances (including but not limited to naturaldisasters, directives "
     "from government agencies that require the event to be stopped or adjusted, cyber-attacks on the event, system "
     "failures that require the event to be paused,large-scale computer paralysis, and widespread cheating in the "
     "event), Zorvane Al Voice Changer reserves the right to pause or terminate the event and can claim exemption "
     "from liability in accordance with applicable laws and regulations."},
};
// The scrolled document: 500 high, as wide as the scroll view keeps it.
class RulesDocumentView : public BaseView {
public:
    // The height is not worked out from the labels. Longer texts, another font or a further
    // section need a larger number here, or the last lines fall outside the scrolled document.
    QSize sizeHint() const override { return QSize(0, 500); }
};
}  // namespace

void ActivityRuleAlertView::setupContent() {
    using namespace ActivityViews;
    BaseView* content = contentView();
    Anchors(content).center().size(559, 529);
    titleTextField_ = label("Event Rules", Font::medium(18), "#000000");
    scrollView_ = new ScrollView;
    scrollContentView_ = new RulesDocumentView;
    closeBtn_ = new Button;
    closeBtn_->setImage(Image::named("guide_close_icon"));

    content->addSubviews({titleTextField_, scrollView_});
    Anchors(titleTextField_).leading(nullptr, 30).top(nullptr, 30);
    // As wide as the panel itself, so the side margins come from the anchors of the rows. The area
    // starts 12 below the title and ends 15 above the panel's bottom edge.
    Anchors(scrollView_).leading().width(559).top(bottomOf(titleTextField_), 12).bottom(nullptr, -15);
    Label* above = nullptr;
    for (int i = 0; i < sectionCount; ++i) {
        Section& s = sections_[i];
        // Radius 4 is half of the 8 by 8 size set below, which makes the box a round dot.
        s.tag = box("#4D58FE", 1, 4);
        s.title = label(sectionTexts[i].title, Font::regular(12), "#000000");
        s.text = label(sectionTexts[i].text, Font::regular(10), "#3D3F52");
        // Zero means no limit on the lines, so the paragraph wraps and its height follows the
        // text. The next title depends on that height.
        s.text->setNumberOfLines(0);
        scrollContentView_->addSubviews({s.tag, s.title, s.text});
        Anchors(s.tag).leading(nullptr, 30).centerY(s.title).size(8, 8);
        Anchors title(s.title);
        title.leading(trailingOf(s.tag), 4);
        // The first section has nothing above it and starts at the top of the document; each later
        // title starts 14 below the previous paragraph.
        if (above)
            title.top(bottomOf(above), 14);
        else
            title.top();
        // The paragraph lines up with its title, not with the dot: 30 margin, 8 dot and 4 gap put
        // both at 42 from the left.
        Anchors(s.text).leading(leadingOf(s.title)).trailing(nullptr, -30).top(bottomOf(s.title));
        above = s.text;
    }
    scrollView_->setDocumentView(scrollContentView_);
    content->addSubview(closeBtn_);
    Anchors(closeBtn_).top(nullptr, 15).trailing(nullptr, -15).size(30, 30);

    // The pointer turns null when the dialog is destroyed, so a tap delivered after that does
    // nothing.
    QPointer<ActivityRuleAlertView> self(this);
    closeBtn_->onTap(disposeBag(), [self] { if (self) self->closeClicked(); });
}
