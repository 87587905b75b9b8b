#pragma once
// The main window's left navigation: the section rows ("VOICEBOX", a separator, "SETTINGS"),
// reporting the chosen section, the collapse/expand button, and the promotional banner read
// from the asset host's "config.json", which the user can close until a new banner comes.

#include "BaseViewController.h"
#include "Button.h"
#include "ImageView.h"
#include "LeftTableCellView.h"
#include "MainTrackImageView.h"
#include "Models.h"

#include <QNetworkAccessManager>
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
    MainTrackImageView* openTrackImageView() const { return openTrackImageView_; }
    QWidget* bannerView() const { return bannerView_; }
    ImageView* bannerImageView() const { return bannerImageView_; }
    Button* bannerOpenBtn() const { return bannerOpenBtn_; }
    Button* closeBtn() const { return closeBtn_; }
    bool isOpen() const { return isOpen_; }
    bool isCloseBanner() const { return isCloseBanner_; }
    const std::shared_ptr<MainBannerModel>& bannerModel() const { return bannerModel_; }

    std::function<void(TabSelectType)> clickTouchClosure;
    std::function<void(bool)> clickOpenClosure;

    static inline const QString bannerUpdateTimeKey = "bannerUpdateTime";
    static inline const QString bannerReloadUpdateTimeKey = "bannerReloadUpdateTime";
    static QString bannerFileURL();
    // How long the banner file may take.
    double bannerTimeoutSeconds = 60;

    // The row choice: marks the chosen tab row and reports its tab; separators do nothing.
    void selectRow(int row);
    void toggleOpen();
    // Fetches the banner file; a file that cannot be read leaves the banner as it is.
    void bannerReload();
    void updateBanner(const std::shared_ptr<MainBannerModel>& model);
    void closeBanner();
    void openBannerLink();

protected:
    void setupUI() override;

private:
    MainLeftViewModel viewModel_;
    QPointer<LeftTableView> tableView_;
    Button* openBtn_ = nullptr;
    MainTrackImageView* openTrackImageView_ = nullptr;
    QWidget* bannerView_ = nullptr;
    ImageView* bannerImageView_ = nullptr;
    Button* bannerOpenBtn_ = nullptr;
    Button* closeBtn_ = nullptr;
    QNetworkAccessManager* session_ = nullptr;
    bool isOpen_ = true;
    bool isCloseBanner_ = false;
    std::shared_ptr<MainBannerModel> bannerModel_;
};
