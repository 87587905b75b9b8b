// The purchase history: rows from the service, the empty state, copying an order number.
#include "PurchaseRecordCell.h"
#include "PurchaseRecordView.h"
#include "StoreFixture.h"

#include "NetworkManager.h"

#include "TextHelpers.h"

#include <QClipboard>
#include <QJsonDocument>
#include <QGuiApplication>

// Tests either let the view load its rows from the service or replace its model with one from
// history and call reloadData. Both ways the result is read back through the table's rows.
class PurchaseRecordViewTest : public StoreFixture {
protected:
    // Returns before the first reply is handled, so callers see the empty state until they pump
    // events. The view takes what is left of a 936 by 666 area after 189 on the left and 75 on
    // top: 747 by 591.
    PurchaseRecordView* openHistory() {
        auto* view = make<PurchaseRecordView>();
        view->setParent(window->contentView());
        view->setGeometry(189, 75, 936 - 189, 666 - 75);
        view->show();
        return view;
    }
    // An empty array gives a model without entries, which is not the same as the null model the
    // view has before its first reply.
    static std::shared_ptr<BuyedSpeakersModel> history(const QJsonArray& rows) {
        return JsonMapper::map<BuyedSpeakersModel>(QJsonObject{{"list", rows}});
    }
    // qobject_cast yields null when the row is of another class, so this also tells a purchase
    // card from the empty state.
    template <class Row>
    static Row* row(PurchaseRecordView* view, int index) {
        return qobject_cast<Row*>(view->tableView()->row(index));
    }
    static double rowHeight(PurchaseRecordView* view, int index) { return view->tableView()->row(index)->height(); }
};

TEST_F(PurchaseRecordViewTest, EmptyUntilTheServiceAnswersThenOneCardPerPurchase) {
    auto* view = openHistory();
    // With no model yet, the table has one row, the empty state.
    ASSERT_EQ(view->tableView()->numberOfRows(), 1);
    ASSERT_NE(row<PurchaseRecordDatempCell>(view, 0), nullptr);
    ASSERT_TRUE(processEventsUntil([view] { return view->model != nullptr; }));
    ASSERT_EQ(view->tableView()->numberOfRows(), 2);
    auto* cell = row<PurchaseRecordCell>(view, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->tagTextField1()->text(), "Orion");
    EXPECT_EQ(cell->orderNoTextField()->text(), "： P0002");
    EXPECT_EQ(cell->tagTextField2()->text(), "Consuming Tokens");
    EXPECT_EQ(cell->tagTextField4()->text(), "80");
    EXPECT_EQ(lastRequestTo("/api/rvc/getBuyedSpeakers").value("query").toString(), "page=1&pageSize=1000");

    // A purchase anywhere reloads it.
    service->control("balance", {{"nerlMoney", 500}});
    QJsonObject bought = QJsonObject{{"shopId", 2801}, {"speakerId", 28}};
    // The purchase goes past the view, which can learn of it only from the notification. That is
    // posted from the reply callback, when the service has already answered the purchase, so the
    // reload finds the new entry.
    NetworkManager::request(true, RequestType::Post, std::nullopt, std::nullopt, std::nullopt,
                            QString("/api/rvc/buySpeaker"), bought, std::nullopt, std::nullopt, {},
                            [](const NetResult&) { NotificationCenter::defaultCenter().post("BuySpeakerSucess"); });
    ASSERT_TRUE(processEventsUntil([view] { return view->tableView()->numberOfRows() == 3; }));
    EXPECT_EQ(row<PurchaseRecordCell>(view, 0)->tagTextField1()->text(), "Aria") << "in the service's order";
    EXPECT_EQ(rowHeight(view, 1), 150);
}

// A reply with no data, with an array or with a string in its place must leave the rows alone.
TEST_F(PurchaseRecordViewTest, AReplyWithoutAHistoryObjectChangesNothing) {
    auto* view = openHistory();
    ASSERT_TRUE(waitForReplies("/api/rvc/getBuyedSpeakers", 1));
    // Kept to compare the pointer later: even a new model with equal content would count as a
    // change.
    const auto shownModel = view->model;
    ASSERT_TRUE(shownModel);
    const QJsonObject cases[] = {{{"omitData", true}}, {{"data", QJsonArray{QJsonObject{{"list", QJsonArray{}}}}}}, {{"data", "list"}}};
    // Starts at 1 for the request made on opening; each round adds the one it sends itself.
    int answered = 1;
    for (QJsonObject fault : cases) {
        SCOPED_TRACE(QJsonDocument(fault).toJson(QJsonDocument::Compact).toStdString());
        fault.insert("path", "/api/rvc/getBuyedSpeakers");
        fault.insert("times", 1);
        service->control("fault", fault);
        Loading::show();  // an overlay that is up is taken down all the same
        view->getBuyedSpeakers();
        ASSERT_TRUE(waitForReplies("/api/rvc/getBuyedSpeakers", ++answered));
        EXPECT_EQ(view->model, shownModel);
        ASSERT_EQ(view->tableView()->numberOfRows(), 2);
        EXPECT_EQ(row<PurchaseRecordCell>(view, 0)->tagTextField1()->text(), "Orion");
        EXPECT_FALSE(Loading::shared().isShown());
        // A malformed reply is passed over silently, unlike an error code, whose message is shown
        // as a toast.
        EXPECT_TRUE(toastText().isEmpty());
    }
}

// Type 0 reads as tokens and 3 as a coupon; 7 and a missing type both read as Stripe. The price is
// printed as it comes, 12345 without a separator, and a missing price or time counts as 0.
TEST_F(PurchaseRecordViewTest, CardsShowPaymentMethodAmountAndTime) {
    struct Case {
        QJsonObject entry;
        QString method, icon, amount, orderNo, time;
    } cases[] = {
        {{{"moneyType", 0}, {"price", 12345}, {"orderNo", "A1"}, {"createdAt", 0}}, "Consuming Tokens", "main_mb_icon", "12345", "： A1", dateTimeString(0)},
        {{{"moneyType", 3}, {"price", 0}}, "Coupon", "main_props_icon", "0", "： ", dateTimeString(0)},
        {{{"moneyType", 7}, {"createdAt", 1700000000}}, "Stripe Payment", "main_mb_icon", "0", "： ", dateTimeString(1700000000)},
        {{{"name", "Luna"}}, "Stripe Payment", "main_mb_icon", "0", "： ", dateTimeString(0)},
    };
    QJsonArray rows;
    for (const Case& c : cases)
        rows.append(c.entry);
    auto* view = openHistory();
    // The first reply must be in before the model is replaced, or it would arrive later and
    // overwrite the rows set here.
    ASSERT_TRUE(processEventsUntil([view] { return view->model != nullptr; }));
    view->model = history(rows);
    view->tableView()->reloadData();
    ASSERT_EQ(view->tableView()->numberOfRows(), 4);
    for (int i = 0; i < 4; ++i) {
        auto* cell = row<PurchaseRecordCell>(view, i);
        EXPECT_EQ(cell->tagTextField2()->text(), cases[i].method);
        EXPECT_EQ(cell->mbImageView()->imageName(), cases[i].icon);
        EXPECT_EQ(cell->tagTextField4()->text(), cases[i].amount);
        EXPECT_EQ(cell->orderNoTextField()->text(), cases[i].orderNo);
        EXPECT_EQ(cell->timeTextField()->text(), cases[i].time);
        EXPECT_EQ(cell->tagTextField3()->text(), "Permanent");
    }
    EXPECT_EQ(row<PurchaseRecordCell>(view, 3)->tagTextField1()->text(), "Luna");
    // An entry without a name leaves the title empty, with no placeholder text.
    EXPECT_EQ(row<PurchaseRecordCell>(view, 0)->tagTextField1()->text(), "");

    view->model = history({QJsonObject{{"name", "Aria"}, {"orderNo", "ZV1001"}, {"moneyType", 1}, {"price", 499}, {"createdAt", 1765700000}},
                           QJsonObject{{"name", "Rex"}, {"orderNo", "P0003"}, {"moneyType", 3}, {"price", 0}, {"createdAt", 1765600000}},
                           QJsonObject{{"name", "Orion"}, {"orderNo", "P0001"}, {"moneyType", 0}, {"price", 80}, {"createdAt", 1765500000}}});
    view->tableView()->reloadData();
    screenshot("purchase-history");

    // A history without entries falls back to the same single row as no history at all, 450 high
    // where a purchase card has 150.
    view->model = history({});
    view->tableView()->reloadData();
    ASSERT_EQ(view->tableView()->numberOfRows(), 1);
    EXPECT_EQ(rowHeight(view, 0), 450);
    EXPECT_NE(row<PurchaseRecordDatempCell>(view, 0), nullptr);
    screenshot("purchase-history-empty");
}

TEST_F(PurchaseRecordViewTest, ClickingTheOrderBoxCopiesTheNumber) {
    auto* view = openHistory();
    ASSERT_TRUE(processEventsUntil([view] { return view->model != nullptr; }));
    // Row 0 has an order number and row 1 has none, so both outcomes are tried on one table.
    view->model = history({QJsonObject{{"orderNo", "ZV1042"}}, QJsonObject{{"name", "Milo"}}});
    view->tableView()->reloadData();
    drainEvents();
    // A known text on the clipboard shows whether the click on the row without a number overwrote
    // it.
    QGuiApplication::clipboard()->setText("before");
    QTest::mouseClick(row<PurchaseRecordCell>(view, 1)->codeOrderBtn(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before") << "no number, nothing copied";
    EXPECT_TRUE(toastText().isEmpty());
    QTest::mouseClick(row<PurchaseRecordCell>(view, 0)->codeOrderBtn(), Qt::LeftButton, {}, QPoint(3, 3));
    drainEvents();
    // The bare number is copied, without the colon and space that the card shows in front of it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ZV1042");
    EXPECT_EQ(toastText(), "Copied to clipboard");
}

// The failed request leaves the model null, so the empty state stays while the toast gives the
// service's message. Its button only posts SelectSoundLibrary; the exact comparison also rules out
// any other recorded notification.
TEST_F(PurchaseRecordViewTest, TheEmptyStateLeadsToTheLibrary) {
    service->control("fault", {{"path", "/api/rvc/getBuyedSpeakers"}, {"code", 500}, {"msg", "History is resting"}, {"times", 1}});
    auto* view = openHistory();
    ASSERT_TRUE(processEventsUntil([this] { return toastText() == "History is resting"; }));
    auto* empty = row<PurchaseRecordDatempCell>(view, 0);
    ASSERT_NE(empty, nullptr) << "a failed first request keeps the empty state";
    EXPECT_EQ(empty->tagTextField1()->text(), "Oops, empty here. Check out our latest voices in the");
    QTest::mouseClick(empty->btn(), Qt::LeftButton);
    EXPECT_EQ(posted, QStringList({"SelectSoundLibrary"}));
}
