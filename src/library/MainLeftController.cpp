/*
 * Drives the left navigation as a small loop: the view model holds the rows, the table draws them
 * through callbacks, and a press comes back to the controller, which changes the state and
 * rebuilds the table. The open or collapsed state decides the cell width, the title and whether
 * the banner may show. The banner arrives separately: a notification starts a download, the parsed
 * file goes to the update step, and two stored times tell a banner the user has closed from one
 * that was merely loaded before.
 */
#include "MainLeftController.h"

#include "Anchors.h"
#include "AppConfig.h"
#include "Colors.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"
#include "Workspace.h"

#include <QMouseEvent>
#include <QNetworkReply>

// Type 1 marks the separator, which selectRow and the row height both test for. Its tab value is a
// filler that is not reported, because selectRow returns first.
MainLeftViewModel::MainLeftViewModel() {
    dataSource = {
        {"VOICEBOX", "main_left_icon1", "main_left_selectIcon1", true, 0, TabSelectType::SoundLibrary},
        {"", std::nullopt, std::nullopt, false, 1, TabSelectType::SoundLibrary},
        {"SETTINGS", "main_left_icon3", "main_left_selectIcon3", false, 0, TabSelectType::AudioSetup},
    };
}

// Deletes and remakes all the cells, so pointers from rowViews() do not survive a call. Each view
// is centred in its band, and the running sum of heights becomes the hit-test table: heights 50,
// 42 and 50 give bottoms 50, 92 and 142, and a view 38 high in the first band sits at y = 6.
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

// The first bottom edge below the press wins, so with bottoms 50 and 92 a press at y = 50 belongs
// to row 1. A press under the last band selects nothing.
void LeftTableView::mousePressEvent(QMouseEvent* event) {
    for (int row = 0; row < rowBottoms_.size(); ++row) {
        if (event->position().y() < rowBottoms_[row]) {
            if (didSelectRow)
                didSelectRow(row);
            // The callback may have rebuilt rowBottoms_ through reloadData, so the loop must not
            // go on.
            return;
        }
    }
}

// Only the horizontal centring depends on the table's size; the vertical positions stay as
// reloadData set them.
void LeftTableView::resizeEvent(QResizeEvent*) {
    for (QWidget* row : rows_)
        row->move((width() - row->width()) / 2, row->y());
}

LeftTableView* MainLeftController::tableView() {
    if (!tableView_) {
        tableView_ = new LeftTableView;
        tableView_->setLayerBackgroundColor(hexColor("#FFFFFF"));
        // Taken by reference, so each reload sees the current selection marks without the
        // callbacks being set again.
        auto& rows = viewModel_.dataSource;
        tableView_->numberOfRows = [&rows] { return int(rows.size()); };
        tableView_->heightOfRow = [&rows](int row) {
            return row >= 0 && row < int(rows.size()) && rows[row].type == 1 ? 42 : 50;
        };
        // The width and the title are fixed from isOpen_ when the cell is made, which is why a
        // toggle has to reload the table.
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
    root->setLayerBackgroundColor(hexColor("#FFFFFF"));
    openTrackImageView_ = make<MainTrackImageView>();
    openTrackImageView_->stateImage = Image::named("main_open_icon1");
    openTrackImageView_->selectImage = Image::named("main_open_icon2");
    openTrackImageView_->iconImageView()->setImage(openTrackImageView_->stateImage);
    openBtn_ = new Button;
    bannerView_ = new View;
    bannerImageView_ = new ImageView;
    bannerImageView_->setScaling(ImageView::Scaling::AxesIndependently);
    bannerImageView_->setCornerRadius(13);
    bannerOpenBtn_ = new Button;
    closeBtn_ = new Button;
    closeBtn_->setImage(Image::named("main_leftclose_icon"));

    root->addSubviews({tableView(), openTrackImageView_, openBtn_, bannerView_});
    // The member is a plain QWidget pointer; the cast is valid because the object was made as a
    // View above.
    static_cast<View*>(bannerView_)->addSubviews({bannerImageView_, bannerOpenBtn_, closeBtn_});
    bannerView_->hide();
    Anchors(tableView()).leading().trailing().top().bottom(nullptr, -100);
    Anchors(openTrackImageView_).centerX().bottom(nullptr, -20).size(20, 20);
    // Same place and size as the icon, so the button covers it and takes its clicks.
    Anchors(openBtn_).centerX().bottom(nullptr, -20).size(20, 20);
    Anchors(bannerView_).size(147, 147).centerX().bottom(topOf(openTrackImageView_), -20);
    Anchors(bannerImageView_).edges(bannerView_);
    Anchors(bannerOpenBtn_).edges(bannerView_);
    Anchors(closeBtn_).trailing().top().size(30, 30);

    openBtn_->onTap(this, [this] { toggleOpen(); });
    closeBtn_->onTap(this, [this] { closeBanner(); });
    bannerOpenBtn_->onTap(this, [this] { openBannerLink(); });
    NotificationCenter::defaultCenter().addObserver(this, "LeftVCBannerReload", [this](const QVariant&) { bannerReload(); });
    tableView()->reloadData();
}

// A separator press returns before anything changes. The marks are set before the closure runs,
// and the rebuild comes last to draw them.
void MainLeftController::selectRow(int row) {
    auto& rows = viewModel_.dataSource;
    if (row >= 0 && row < int(rows.size()) && rows[row].type == 1)
        return;
    for (int i = 0; i < int(rows.size()); ++i)
        rows[i].isSelect = i == row;
    if (row >= 0 && row < int(rows.size()) && clickTouchClosure)
        clickTouchClosure(rows[row].typeTab);
    tableView()->reloadData();
}

// The closure and the notification both run while isOpen_ still holds the old value, so receivers
// must use the value passed to them. The reload must follow the assignment, as the cells read
// isOpen_.
void MainLeftController::toggleOpen() {
    const bool wasOpen = isOpen_;
    if (clickOpenClosure)
        clickOpenClosure(!wasOpen);
    NotificationCenter::defaultCenter().post("LeftVCOpenChange", QVariantMap{{"openStatus", !wasOpen}});
    openTrackImageView_->stateImage = Image::named(wasOpen ? "main_open_icon3" : "main_open_icon1");
    openTrackImageView_->selectImage = Image::named(wasOpen ? "main_open_icon4" : "main_open_icon2");
    openTrackImageView_->iconImageView()->setImage(openTrackImageView_->stateImage);
    bannerView_->setVisible(!wasOpen && !isCloseBanner_);
    isOpen_ = !wasOpen;
    tableView()->reloadData();
}

QString MainLeftController::bannerFileURL() { return AppConfig::current().asset + "/rvc-client/assets/config.json"; }

void MainLeftController::bannerReload() {
    const QUrl url(bannerFileURL(), QUrl::StrictMode);
    // An address without a scheme counts as relative and ends here, before any request is made.
    if (!url.isValid() || url.isRelative())
        return;
    if (!session_)
        session_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // Qt takes milliseconds, so 60 seconds become 60000. A transfer that times out finishes with
    // an error and leaves the banner alone.
    request.setTransferTimeout(int(bannerTimeoutSeconds * 1000));
    QNetworkReply* reply = session_->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Scheduled first so that each return below still frees the reply; deletion waits for the
        // event loop, so reading it here remains valid.
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return;
        if (auto model = MainBannerModel::fromData(reply->readAll()))
            updateBanner(model);
    });
}

void MainLeftController::updateBanner(const std::shared_ptr<MainBannerModel>& model) {
    auto& defaults = UserDefaults::standard();
    bannerModel_ = model;
    const std::optional<qint64> updateTime = updateTimeOf(model);
    // The stored time is that of the last banner the user closed. After closing one with time 100,
    // a file with 100 stays hidden and one with 200 is shown. A model without a time never equals
    // the stored number.
    if (updateTime == defaults.integer(bannerUpdateTimeKey).value_or(0)) {
        isCloseBanner_ = true;
        bannerView_->hide();
        return;
    }
    // Must be worked out before the new time is stored below, or it would compare the time with
    // itself. A model without a time always counts as new.
    const bool isNewBanner = updateTime != defaults.integer(bannerReloadUpdateTimeKey).value_or(0);
    const auto first = firstImage(model);
    if (first && first->url && QUrl(*first->url, QUrl::StrictMode).isValid())
        bannerImageView_->setImageURL(*first->url, Image(), isNewBanner);  // a new banner bypasses the image cache
    isCloseBanner_ = false;
    // While the navigation is collapsed the banner stays hidden; toggleOpen shows it on expanding.
    bannerView_->setVisible(isOpen_);
    if (updateTime)
        defaults.setInteger(bannerReloadUpdateTimeKey, *updateTime);
}

void MainLeftController::closeBanner() {
    isCloseBanner_ = true;
    bannerView_->hide();
    // Without a time nothing is stored, so such a banner stays closed only until the next
    // successful update.
    if (const auto updateTime = updateTimeOf(bannerModel_))
        UserDefaults::standard().setInteger(bannerUpdateTimeKey, *updateTime);
}

// Only https addresses (http in the test build) are opened: the link comes from a remote file.
void MainLeftController::openBannerLink() {
    const auto first = firstImage(bannerModel_);
    if (first && first->link)
        Workspace::openRemoteURL(*first->link);
}
