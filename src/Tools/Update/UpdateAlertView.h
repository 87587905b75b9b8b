#pragma once
// The update offer. An optional update can be declined, which lets the interrupted start-up
// go on; a forced one offers only "Update". "Update" downloads the installer package into
// the documents folder with a progress bar; closing during the download pauses it and asks
// whether to interrupt. A failed download is reported with a retry. The saved package is
// handed to the user's own installer script, which is run without a shell or arguments; the
// application never runs the package itself.

#include "Anchors.h"
#include "BaseContentAlertView.h"
#include "FileDownload.h"
#include "ImageView.h"
#include "Label.h"
#include "Models.h"

#include <QPointer>
#include <memory>
#include <optional>

class UpdateAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    static constexpr double progressWidth = 315;
    static QString packagePath();  // documents folder + "ZorvaneRtvcMacOSPro.pkg"
    static QString scriptPath();   // the user's scripts folder + "ZorvaneScript.scpt"
    // The resolved path of a script we may run, none for any other: a regular file (not a link)
    // owned by this user, executable by them and writable by no one else. Its folders, resolved,
    // and those of each link on the way are, up to the user's real home, this user's and writable
    // by no one else; outside the home, up to the root, they may be root's too (a sticky one
    // writable by all). A link on the way is the user's or root's.
    static std::optional<QString> trustedScript(const QString& path);

    std::shared_ptr<CheckVersionModel> model;
    void modelDidSet();
    // 0: offered; 1: the download has been started.
    int status = 0;

    void closeClicked();
    void cancelClicked();
    void startDownload();
    void openOfficialWebsite();
    void cancelDialogAnswered(bool goOn);
    void runInstallerScript(const QString& packagePath);
    void showUpdateFailure();

    FileDownload* task() const { return task_; }
    ImageView* bgImageView() const { return bgImageView_; }
    Button* closeBtn() const { return closeBtn_; }
    Label* titleTextField() const { return titleTextField_; }
    View* contentView1() const { return contentView1_; }
    Label* titleTextField1() const { return titleTextField1_; }
    Button* updateBtn() const { return updateBtn_; }
    Button* cancleBtn() const { return cancleBtn_; }
    View* contentView2() const { return contentView2_; }
    Label* titleTextField2() const { return titleTextField2_; }
    Label* desTextField() const { return desTextField_; }
    Button* desBottomBtn() const { return desBottomBtn_; }
    Button* retryBtn() const { return retryBtn_; }
    View* contentView4() const { return contentView4_; }

protected:
    void setupContent() override;

private:
    void buildViews();
    void layOutViews();
    void bindButtons();
    void showProgress(qint64 written, qint64 total);
    void downloadFinished(bool ok);

    QPointer<FileDownload> task_;
    ConstraintRef fillWidth_;
    ImageView* bgImageView_ = nullptr;
    Button* closeBtn_ = nullptr;
    Label* titleTextField_ = nullptr;
    View* contentView1_ = nullptr;
    Label* titleTextField1_ = nullptr;
    Button* updateBtn_ = nullptr;
    Button* cancleBtn_ = nullptr;
    View* contentView2_ = nullptr;
    Label* titleTextField2_ = nullptr;
    Label* desTextField_ = nullptr;
    Label* desBottomTextField1_ = nullptr;
    Label* desBottomTextField2_ = nullptr;
    Button* desBottomBtn_ = nullptr;
    Label* desBottomTextField3_ = nullptr;
    Button* retryBtn_ = nullptr;
    View* contentView3_ = nullptr;
    View* contentView4_ = nullptr;
};
