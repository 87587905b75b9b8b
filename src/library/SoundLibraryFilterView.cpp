/*
 * Builds a search box, a gender drop-down and a reload button, and turns the user's actions on
 * them into two stored values and two callbacks. Typing, clearing and choosing a gender store
 * seachKey or generKey first and then run clickReloadCollectionClosure, so the owner reads current
 * values when it redraws. The reload button leaves both values alone and runs
 * clickReloadDataClosure. setupUI creates the widgets and calls bindActions last, because that
 * step uses the text field, the clear button and the menu.
 */
#include "SoundLibraryFilterView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"
#include "ScaledImageView.h"
#include "Scheduler.h"

#include <QPointer>

BaseView* SoundLibraryFilterView::box() {
    auto* view = make<BaseView>();
    view->setCornerRadius(7);
    view->setLayerBackgroundColor(hexColor("#FFFFFF"));
    view->setBorderWidth(1);
    view->setBorderColor(hexColor("#E9E9EB"));
    return view;
}

void SoundLibraryFilterView::setupUI() {
    filterMenu_ = new Menu(std::nullopt, {}, std::make_shared<MenuSpeakerConfig>(), this);

    searchContentView_ = box();
    searchImageView_ = scaledImageView("main_seach_icon");
    searchTextField_ = new TextField;
    searchTextField_->setTextColor(hexColor("#000000"));
    searchTextField_->setFont(Font::regular(12));
    searchTextField_->setPlaceholder("Search..", hexColor("#94919E"));
    clearBtn_ = new Button;
    clearBtn_->setImage(Image::named("guide_textclear_icon"));
    selectContentView_ = box();
    selectContentLeftView_ = make<BaseView>();
    selectContentLeftView_->setLayerBackgroundColor(hexColor("#F4F5FF"));
    spekerFilterImageView_ = scaledImageView("main_speker_filter");
    selectContentRightView_ = make<BaseView>();
    inputTitleLabel_ = new Label("All");
    inputTitleLabel_->setTextColor(hexColor("#94919E"));
    inputTitleLabel_->setFont(Font::regular(12));
    inputImageView_ = scaledImageView("main_icon_down");
    inputBtn_ = new Button;
    relaodBtn_ = new Button;
    relaodBtn_->setImage(Image::named("main_speaker_reload"));

    addSubviews({searchContentView_, selectContentView_, relaodBtn_});
    searchContentView_->addSubviews({searchImageView_, searchTextField_, clearBtn_});
    selectContentView_->addSubviews({selectContentLeftView_, spekerFilterImageView_, selectContentRightView_});
    selectContentRightView_->addSubviews({inputTitleLabel_, inputImageView_, inputBtn_});
    // The field starts empty, so there is nothing to clear yet.
    clearBtn_->hide();

    Anchors(searchContentView_).size(225, 30).leading(nullptr, 20).centerY();
    Anchors(searchImageView_).size(18, 18).leading(nullptr, 8).centerY();
    Anchors(clearBtn_).size(16, 16).trailing(nullptr, -8).centerY();
    // The field takes the width left between the icon and the clear button: 225 less 8 + 18 + 6 on
    // the left and 8 + 16 + 5 on the right, which is 164.
    Anchors(searchTextField_).leading(trailingOf(searchImageView_), 6).trailing(leadingOf(clearBtn_), -5).centerY();
    Anchors(relaodBtn_).size(22, 22).trailing(nullptr, -30).centerY();
    Anchors(selectContentView_).size(145, 30).trailing(leadingOf(relaodBtn_), -15).centerY();
    Anchors(selectContentLeftView_).leading().top().bottom().width(42);
    Anchors(spekerFilterImageView_).size(18, 18).leading(nullptr, 10).centerY();
    // The right part fills what the 42-wide icon part leaves of the 145-wide box, 103.
    Anchors(selectContentRightView_).leading(trailingOf(selectContentLeftView_)).trailing().top().bottom();
    Anchors(inputTitleLabel_).leading(nullptr, 13).centerY();
    Anchors(inputImageView_).size(17, 17).trailing(nullptr, -6).centerY();
    // The button is added after the label and the arrow, so it lies above them and takes their
    // clicks. It covers the right part only, so the icon part does not open the menu.
    Anchors(inputBtn_).edges();

    // The callbacks hold a QPointer, which turns null when this view is destroyed, so a late call
    // returns instead of using a dead view.
    QPointer<SoundLibraryFilterView> self(this);
    inputBtn_->onTap(disposeBag(), [self] {
        if (!self)
            return;
        self->filterMenu_->show(self->inputBtn_, true);
        self->inputImageView_->rotateHalfTurn(true);
        // The button stays disabled while the menu is up, so a second click cannot show it again;
        // the menu's clickTouchClosure, set in bindActions, turns it back on.
        self->inputBtn_->setEnabled(false);
    });
    clearBtn_->onTap(disposeBag(), [self] {
        if (!self)
            return;
        // Clearing in code does not emit textEdited, so searchTextChanged does not run and the
        // next three lines do its work by hand.
        self->searchTextField_->clear();
        self->clearBtn_->hide();
        self->seachKey.clear();
        self->reloadCollection();
    });
    relaodBtn_->onTap(disposeBag(), [self] {
        if (self && self->clickReloadDataClosure)
            self->clickReloadDataClosure();
    });
    bindActions();
}

void SoundLibraryFilterView::bindActions() {
    // Only the user's edits: text set in code does not come through here.
    connect(searchTextField_, &QLineEdit::textEdited, disposeBag(),
            [this](const QString& text) { searchTextChanged(text); });
    // Brings the clear button and seachKey in line with whatever text the field already holds,
    // since the connection above reports later edits only.
    clearBtn_->setHidden(searchTextField_->text().isEmpty());
    seachKey = searchTextField_->text();

    // Emptied first so that the three entries below are the whole menu and index 0 is "All".
    filterMenu_->removeAllItems();
    QPointer<SoundLibraryFilterView> self(this);
    // The colour and icon are kept as plain pointers until the item is chosen. That works because
    // the callers pass string literals, which live as long as the program; a pointer into a
    // temporary string would dangle.
    auto item = [self](const QString& title, const char* color, qint64 code, const char* icon) {
        return MenuItem(title, Image(), nullptr, true, [self, title, color, code, icon] {
            if (self)
                self->chooseGender(title, hexColor(color), code, icon);
        });
    };
    filterMenu_->addItem(item("All", "#94919E", 0, "main_speker_filter"));
    filterMenu_->addItem(item("Male", "#4D58FE", 1, "main_speker_sexfilter"));
    filterMenu_->addItem(item("Female", "#4D58FE", 2, "main_speker_sexfilter"));
    // "All" matches the initial generKey of 0 and the label text set in setupUI.
    filterMenu_->selectItem(0, true);

    filterMenu_->clickTouchClosure = [self] {
        if (!self)
            return;
        self->inputImageView_->rotateHalfTurn(false);
        // The button comes back a quarter of a second after the arrow starts to turn back, so a
        // click within that time does not reopen the menu.
        Scheduler::shared().after(0.25, self, [self] {
            if (self)
                self->inputBtn_->setEnabled(true);
        });
    };
}

// Runs on each edit without a delay: typing "ab" key by key calls the owner twice, with seachKey
// "a" and then "ab".
void SoundLibraryFilterView::searchTextChanged(const QString& text) {
    clearBtn_->setHidden(text.isEmpty());
    seachKey = text;
    reloadCollection();
}

void SoundLibraryFilterView::chooseGender(const QString& title, const QColor& color, qint64 code, const QString& icon) {
    inputTitleLabel_->setText(title);
    inputTitleLabel_->setTextColor(color);
    // Must be set before reloadCollection, which calls the owner synchronously; otherwise the grid
    // would be filtered by the previous gender. Choosing "Male" stores 1 here.
    generKey = code;
    reloadCollection();
    spekerFilterImageView_->setImageNamed(icon);
}

void SoundLibraryFilterView::reloadCollection() {
    // The owner may not have set the closure, and calling an empty std::function throws.
    if (clickReloadCollectionClosure)
        clickReloadCollectionClosure();
}
