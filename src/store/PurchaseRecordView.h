#pragma once
// The purchase-history tab: a card per voice purchase (order number to copy, time, voice,
// payment method, validity, amount), or an empty-state card that leads to the voice library.
// Reloads when shown and after every purchase ("BuySpeakerSucess").

#include "BaseScrollViews.h"
#include "BaseView.h"
#include "Label.h"
#include "PurchaseModels.h"

#include <memory>

class PurchaseRecordView : public BaseView, private TableViewDataSource {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;

    const int page = 1;
    const int pageSize = 1000;
    std::shared_ptr<BuyedSpeakersModel> model;

    // GET "/api/rvc/getBuyedSpeakers" (page 1, 1000 per page); reloads the table on success.
    void getBuyedSpeakers();
    void buySpeakerSucess() { getBuyedSpeakers(); }

    Label* titleTextField() const { return titleTextField_; }
    BaseTableView* tableView() const { return tableView_; }

private:
    int numberOfRows(TableView*) override;
    QWidget* makeRow(TableView*, int row) override;
    double heightOfRow(TableView*, int row) override;
    bool hasRows() const;

    Label* titleTextField_ = nullptr;
    BaseTableView* tableView_ = nullptr;
};
