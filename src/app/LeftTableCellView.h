#pragma once
// One row of the main window's left navigation: a tab row (icon and title, drawn selected or
// not) or a separator row (a 1-point line across the middle).

#include "BaseView.h"
#include "ImageView.h"
#include "Label.h"
#include "Models.h"

#include <optional>

class LeftTableCellView : public QWidget {
    Q_OBJECT
public:
    explicit LeftTableCellView(QRect frame, QWidget* parent = nullptr);

    const std::optional<MainLeftModel>& model() const { return model_; }
    void setModel(const std::optional<MainLeftModel>& model);

    BaseView* contentView() const { return contentView_; }
    BaseView* line() const { return line_; }
    ImageView* iconImageView() const { return iconImageView_; }
    Label* titleTextField() const { return titleTextField_; }

private:
    void setupUI();
    void modelDidSet();

    std::optional<MainLeftModel> model_;
    BaseView* contentView_ = nullptr;
    BaseView* line_ = nullptr;
    ImageView* iconImageView_ = nullptr;
    Label* titleTextField_ = nullptr;
};
