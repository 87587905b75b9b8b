#pragma once
// The main window's left navigation: the section rows ("VOICEBOX", a separator, "SETTINGS"),
// reporting the chosen section, and the collapse/expand button.

#include "BaseViewController.h"
#include "Button.h"
#include "LeftTableCellView.h"
#include "Models.h"

#include <QPointer>
#include <functional>
#include <vector>

class MainLeftViewModel {
public:
    MainLeftViewModel();
    std::vector<MainLeftModel> dataSource;
};

// A stacked list of row cells, rebuilt by reloadData.
class LeftTableView : public View {
    Q_OBJECT
public:
    std::function<int()> numberOfRows;
    std::function<int(int row)> heightOfRow;
    std::function<QWidget*(int row)> viewForRow;
    std::function<void(int row)> didSelectRow;

    void reloadData();
    QList<QWidget*> rowViews() const { return rows_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QList<QWidget*> rows_;
    QList<int> rowBottoms_;  // the bottom edge of each row's band
};

class MainLeftController : public BaseViewController {
    Q_OBJECT
public:
    using BaseViewController::BaseViewController;

    MainLeftViewModel& viewModel() { return viewModel_; }
    LeftTableView* tableView();
    Button* openBtn() const { return openBtn_; }
    bool isOpen() const { return isOpen_; }

    std::function<void(TabSelectType)> clickTouchClosure;
    std::function<void(bool)> clickOpenClosure;

    // The row choice: marks the chosen tab row and reports its tab; separators do nothing.
    void selectRow(int row);
    void openClick();

protected:
    void setupUI() override;

private:
    MainLeftViewModel viewModel_;
    QPointer<LeftTableView> tableView_;
    Button* openBtn_ = nullptr;
    bool isOpen_ = true;
};
