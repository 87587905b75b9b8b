/*
 * Loads the purchase history and feeds it to a table. setupUI makes the view the table's data
 * source and draws once without a model, so the empty state shows until the first reply replaces
 * the model and reloads the table. Row count, height and widget all depend on hasRows, which keeps
 * them in agreement about the empty state.
 */
#include "PurchaseRecordView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"
#include "Loading.h"
#include "NetworkManager.h"
#include "NotificationCenter.h"
#include "PurchaseRecordCell.h"
#include "Toast.h"

#include <QPointer>

void PurchaseRecordView::setupUI() {
    setLayerBackgroundColor(hexColor("#F4F5FF"));
    titleTextField_ = new Label("PURCHASE HISTORY");
    titleTextField_->setFont(Font::medium(13));
    titleTextField_->setTextColor(hexColor("#3D3F52"));
    titleTextField_->setAlignment(Qt::AlignHCenter);
    tableView_ = new BaseTableView;
    tableView_->setLayerBackgroundColor(hexColor("#F4F5FF"));
    tableView_->setDataSource(this);
    addSubviews({titleTextField_, tableView_->scrollView()});
    Anchors(titleTextField_).leading(nullptr, 20).top(nullptr, 20);
    Anchors(tableView_->scrollView()).leading().trailing().top(bottomOf(titleTextField_), 10).bottom(nullptr, -60);
    tableView_->reloadData();
    getBuyedSpeakers();
    NotificationCenter::defaultCenter().addObserver(this, "BuySpeakerSucess", [this](const QVariant&) { buySpeakerSucess(); });
}

void PurchaseRecordView::getBuyedSpeakers() {
    // The reply may come after the view is gone; the QPointer is null then, where a captured this
    // would dangle.
    QPointer<PurchaseRecordView> view(this);
    NetworkManager::request(
        true, RequestType::Get, std::nullopt, std::nullopt, std::nullopt, QString("/api/rvc/getBuyedSpeakers"),
        QJsonObject{{"page", page}, {"pageSize", pageSize}}, std::nullopt, std::nullopt, {},
        [view](const NetResult& result) {
            Loading::shared().hide();
            auto history = result.data ? JsonMapper::map<BuyedSpeakersModel>(*result.data) : nullptr;
            // An unreadable reply leaves the former model and its rows in place.
            if (!history || !view)
                return;
            view->model = history;
            view->tableView_->reloadData();
        },
        [](const NetError& error) { Toast::show(error.message); });
}

bool PurchaseRecordView::hasRows() const { return model && model->list && !model->list->isEmpty(); }

// Without purchases there is still one row, which makeRow fills with the empty state.
int PurchaseRecordView::numberOfRows(TableView*) { return hasRows() ? int(model->list->size()) : 1; }

// A 150-high row centres the 125-high card with 12.5 free above and below.
double PurchaseRecordView::heightOfRow(TableView*, int) { return hasRows() ? 150 : 450; }

QWidget* PurchaseRecordView::makeRow(TableView*, int row) {
    if (!hasRows())
        return make<PurchaseRecordDatempCell>();
    auto* cell = make<PurchaseRecordCell>();
    cell->model = model->list->at(row);
    cell->modelDidSet();
    return cell;
}
