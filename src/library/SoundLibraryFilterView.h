#pragma once
// The bar above the voice grid: a search box that filters the voices by name as the user
// types, a gender drop-down ("All", "Male", "Female") and a reload button. It filters
// nothing itself: it keeps the search text and the gender code and tells its owner, through
// two closures, to redraw the grid or to fetch the list again.

#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "Menu.h"
#include "TextField.h"

#include <functional>

class SoundLibraryFilterView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;

    Menu* filterMenu() const { return filterMenu_; }
    std::function<void()> clickReloadDataClosure;
    std::function<void()> clickReloadCollectionClosure;
    // The search text exactly as typed; the gender code (0 all, 1 male, 2 female).
    QString seachKey;
    qint64 generKey = 0;

    TextField* searchTextField() const { return searchTextField_; }
    Button* clearBtn() const { return clearBtn_; }
    Label* inputTitleLabel() const { return inputTitleLabel_; }
    ImageView* inputImageView() const { return inputImageView_; }
    ImageView* spekerFilterImageView() const { return spekerFilterImageView_; }
    Button* inputBtn() const { return inputBtn_; }
    Button* relaodBtn() const { return relaodBtn_; }

    void setupUI() override;
    void bindActions();

private:
    BaseView* box();
    void searchTextChanged(const QString& text);
    void chooseGender(const QString& title, const QColor& color, qint64 code, const QString& icon);
    void reloadCollection();

    Menu* filterMenu_ = nullptr;
    BaseView* searchContentView_ = nullptr;
    ImageView* searchImageView_ = nullptr;
    TextField* searchTextField_ = nullptr;
    Button* clearBtn_ = nullptr;
    BaseView* selectContentView_ = nullptr;
    BaseView* selectContentLeftView_ = nullptr;
    ImageView* spekerFilterImageView_ = nullptr;
    BaseView* selectContentRightView_ = nullptr;
    Label* inputTitleLabel_ = nullptr;
    ImageView* inputImageView_ = nullptr;
    Button* inputBtn_ = nullptr;
    Button* relaodBtn_ = nullptr;
};
