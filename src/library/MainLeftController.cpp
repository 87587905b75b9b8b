#include "MainLeftController.h"

#include "Anchors.h"
#include "Colors.h"

#include <QMouseEvent>

MainLeftViewModel::MainLeftViewModel() {
    dataSource = {
        {"VOICEBOX", "main_left_icon1", "main_left_selectIcon1", true, 0, TabSelectType::SoundLibrary},
        {"", std::nullopt, std::nullopt, false, 1, TabSelectType::SoundLibrary},
        {"SETTINGS", "main_left_icon3", "main_left_selectIcon3", false, 0, TabSelectType::AudioSetup},
    };
}

void LeftTableView::reloadData() {
    qDeleteAll(rows_);
    rows_.clear();
    rowBottoms_.clear();
    const int count = numberOfRows ? numberOfRows() : 0;
    int y = 0;
    for (int row = 0; row < count; ++row) {
        QWidget* view = viewForRow(row);
        const int height = heightOfRow(row);
        view->setParent(this);
        view->move((width() - view->width()) / 2, y + (height - view->height()) / 2);
        view->show();
        rows_.append(view);
        y += height;
        rowBottoms_.append(y);
    }
}

void LeftTableView::mousePressEvent(QMouseEvent* event) {
    for (int row = 0; row < rowBottoms_.size(); ++row) {
        if (event->position().y() < rowBottoms_[row]) {
            if (didSelectRow)
                didSelectRow(row);
            return;
        }
    }
}

void LeftTableView::resizeEvent(QResizeEvent*) {
    for (QWidget* row : rows_)
        row->move((width() - row->width()) / 2, row->y());
}

LeftTableView* MainLeftController::tableView() {
    if (!tableView_) {
        tableView_ = new LeftTableView;
        tableView_->setLayerBackgroundColor(hexColor("#FFFFFF"));
        auto& rows = viewModel_.dataSource;
        tableView_->numberOfRows = [&rows] { return int(rows.size()); };
        tableView_->heightOfRow = [&rows](int row) {
            return row >= 0 && row < int(rows.size()) && rows[row].type == 1 ? 42 : 50;
        };
        tableView_->viewForRow = [this, &rows](int row) {
            auto* cell = new LeftTableCellView(QRect(0, 0, isOpen_ ? 147 : 46, 38));
            cell->setModel(rows[row]);
            cell->titleTextField()->setVisible(isOpen_);
            return cell;
        };
        tableView_->didSelectRow = [this](int row) { selectRow(row); };
    }
    return tableView_;
}

void MainLeftController::setupUI() {
    View* root = baseView();
    openBtn_ = new Button;
    openBtn_->setImage(Image::named("main_open_icon1"));
    root->addSubviews({tableView(), openBtn_});
    Anchors(tableView()).leading().trailing().top().bottom(nullptr, -100);
    Anchors(openBtn_).centerX().bottom(nullptr, -20).size(20, 20);
    openBtn_->onTap(this, [this] { openClick(); });
    tableView()->reloadData();
}

void MainLeftController::selectRow(int row) {
    auto& rows = viewModel_.dataSource;
    if (row >= 0 && row < int(rows.size()) && rows[row].type == 1)
        return;
    for (int i = 0; i < int(rows.size()); ++i)
        rows[i].isSelect = i == row;
    tableView()->reloadData();
    if (row >= 0 && row < int(rows.size()) && clickTouchClosure)
        clickTouchClosure(rows[row].typeTab);
}

void MainLeftController::openClick() {
    const bool wasOpen = isOpen_;
    if (clickOpenClosure)
        clickOpenClosure(!wasOpen);
    openBtn_->setImage(Image::named(wasOpen ? "main_open_icon3" : "main_open_icon1"));
    isOpen_ = !wasOpen;
    tableView()->reloadData();
}
