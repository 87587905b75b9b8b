/*
 * Runs an update dialog from the offer to the installer script. modelDidSet fills in the texts;
 * startDownload swaps the offer for the progress panel and fetches the package; downloadFinished
 * then either shows the retry button or calls runInstallerScript. That starts the script only if
 * trustedScript accepts its file and the folders leading to it. status decides what the close
 * button does: before the download it cancels at once, afterwards it pauses the task and asks.
 * Cancelling calls the closure held by UpdateManager and dismisses the dialog.
 */
#include "UpdateAlertView.h"

#include "AppConfig.h"
#include "CancleUpdateAlertView.h"
#include "Loading.h"
#include "Paths.h"
#include "ReplyPlan.h"
#include "Toast.h"
#include "UpdateManager.h"
#include "UpdateViews.h"
#include "Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void continueStartUp() {
    if (auto& closure = UpdateManager::shared().clickReloadClosure)
        closure();
}
}  // namespace

// The download writes this file and runInstallerScript looks for it, so both have to take the path
// from here.
QString UpdateAlertView::packagePath() { return Paths::documents() + "/ZorvaneRtvcMacOSPro.pkg"; }

QString UpdateAlertView::scriptPath() { return Paths::userScripts() + "/ZorvaneScript.scpt"; }

namespace {
// The entry itself (not a link) is of `type`, owned by this user and writable by no one else.
bool isUsersOwn(const QString& path, mode_t type, struct stat& info) {
    // lstat describes a link itself and not its target, so a link fails the type test below. info
    // stays filled for the caller.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return (info.st_mode & S_IFMT) == type && info.st_uid == ::geteuid() && !(info.st_mode & (S_IWGRP | S_IWOTH));
}

// A real folder only the user may change; outside the home also one of root's, which may be
// writable by all when it is sticky (/tmp): no one else may move or delete the user's entries there.
bool isSafeFolder(const QString& folder, bool inHome) {
    // Starts as zeros: if lstat fails the mode is 0, which is no directory, so the second test
    // says no as well.
    struct stat info {};
    if (isUsersOwn(folder, S_IFDIR, info))
        return true;
    // info still holds what isUsersOwn read. For a folder of root, modes 0755 and 1777 pass, and
    // 0777 without the sticky bit does not.
    return !inHome && S_ISDIR(info.st_mode) && info.st_uid == 0 &&
           (!(info.st_mode & (S_IWGRP | S_IWOTH)) || (info.st_mode & S_ISVTX));
}

// The real path of `folder` and every folder above it, up to the real home, or outside the home
// up to the root, are safe.
bool isSafeChain(const QString& folder, const QString& realHome) {
    // Empty when the folder does not exist.
    QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty())
        return false;
    for (;; real = QFileInfo(real).path()) {
        // The added slash keeps a neighbour such as /Users/ab from counting as inside the home
        // /Users/a.
        if (!isSafeFolder(real, real == realHome || real.startsWith(realHome + '/')))
            return false;
        // With the home /Users/a, the folder /Users/a/x/y is checked as y, x and a, and the walk
        // ends there; outside the home it goes on to the root.
        if (real == realHome || QDir(real).isRoot())
            return true;
    }
}

// Not a link, or one of the user's or root's: another user could re-point their own link (in a
// sticky folder even after this check).
bool isTrustedLink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
           (!S_ISLNK(info.st_mode) || info.st_uid == ::geteuid() || info.st_uid == 0);
}
}  // namespace

// The folders count as much as the file: whoever may write one of them could put another
// script in its place between this check and the run. The paths are resolved first (the home
// itself may be a link): the real folders are checked, and so is each folder named on the way,
// since whoever may write the folder that holds a link may change where it leads. The resolved
// path is the one to run: it leads through no link.
std::optional<QString> UpdateAlertView::trustedScript(const QString& path) {
    const QString realHome = QFileInfo(Paths::home()).canonicalFilePath();
    const QFileInfo script(path);
    // Only the folder is resolved and the file name is put back as it stands, so a script that is
    // itself a link is still seen as one and refused by isUsersOwn.
    const QString realFolder = QFileInfo(script.absolutePath()).canonicalFilePath();
    const QString real = realFolder + '/' + script.fileName();
    struct stat info {};
    // The owner's execute bit is required because the file is started directly as a program. An
    // empty realFolder must be caught too, or real would name a file right under the root.
    if (realHome.isEmpty() || realFolder.isEmpty() || !isUsersOwn(real, S_IFREG, info) || !(info.st_mode & S_IXUSR))
        return std::nullopt;
    // Climbs the path as it is written, while isSafeChain climbs the resolved one behind each
    // step.
    for (QString folder = script.absolutePath();; folder = QFileInfo(folder).path()) {
        if (!isTrustedLink(folder) || !isSafeChain(folder, realHome))
            return std::nullopt;
        // The written path may reach the home through a link, so its resolved form is compared.
        if (QFileInfo(folder).canonicalFilePath() == realHome || QDir(folder).isRoot())
            return real;
    }
}

void UpdateAlertView::setupContent() {
    buildViews();
    layOutViews();
    bindButtons();
}

void UpdateAlertView::buildViews() {
    contentView()->setLayerBackgroundColor(Qt::transparent);
    bgImageView_ = new ImageView;
    bgImageView_->setImageNamed("guide_updateBg_icon");
    bgImageView_->setScaling(ImageView::Scaling::AxesIndependently);
    closeBtn_ = new Button;
    closeBtn_->setImage(Image::named("guide_closeB_icon"));
    titleTextField_ = updateLabel("Version Update", Font::semibold(21), "#FFFFFF");

    contentView1_ = new View;
    contentView1_->setLayerBackgroundColor(hexColor("#FFFFFF"));
    titleTextField1_ = updateLabel(QString(), Font::regular(12), "#000000");
    updateBtn_ = filledButton("Update");
    cancleBtn_ = outlinedButton("Cancel");

    contentView2_ = new View;
    contentView2_->setLayerBackgroundColor(hexColor("#FFFFFF"));
    titleTextField2_ = updateLabel(QString(), Font::medium(14), "#000000");
    desTextField_ = updateLabel(QString(), Font::regular(12), "#000000");
    desTextField_->setNumberOfLines(0);
    desBottomTextField1_ = updateLabel("*If unresponsive for a long time,", Font::regular(12), "#94919E");
    desBottomTextField2_ = updateLabel("please visit the to ", Font::regular(12), "#94919E");
    desBottomBtn_ = new Button;
    desBottomBtn_->setStyledTitle(hexColor("#4D58FE"), Font::regular(12), "official website ");
    desBottomTextField3_ = updateLabel("download.", Font::regular(12), "#94919E");
    retryBtn_ = new Button;
    retryBtn_->setStyledTitle(hexColor("#4D58FE"), Font::medium(12), "Retry");
    contentView3_ = new View;
    contentView3_->setLayerBackgroundColor(hexColor("#4D58FE", 0.1));
    contentView3_->setCornerRadius(4);
    contentView4_ = new View;
    contentView4_->setLayerBackgroundColor(hexColor("#4D58FE"));
    contentView4_->setCornerRadius(4);
}

void UpdateAlertView::layOutViews() {
    BaseView* content = contentView();
    content->addSubviews({bgImageView_, closeBtn_, titleTextField_, contentView1_, contentView2_});
    contentView1_->addSubviews({titleTextField1_, updateBtn_, cancleBtn_});
    contentView2_->addSubviews({titleTextField2_, desTextField_, desBottomTextField1_, desBottomTextField2_,
                                desBottomBtn_, desBottomTextField3_, retryBtn_, contentView3_});
    contentView3_->addSubview(contentView4_);
    contentView2_->hide();
    retryBtn_->hide();

    Anchors(content).center(this).size(382, 317);
    Anchors(bgImageView_).top().leading().trailing().height(186);
    Anchors(closeBtn_).top().trailing().size(30, 30);
    Anchors(titleTextField_).leading(nullptr, 34).top(nullptr, 60);

    Anchors(contentView1_).leading().trailing().bottom().height(150);
    Anchors(titleTextField1_).leading(nullptr, 34).top();
    Anchors(updateBtn_).trailing(nullptr, -21).bottom(nullptr, -34).size(78, 34);
    Anchors(cancleBtn_).trailing(leadingOf(updateBtn_), -18).bottom(nullptr, -34).size(78, 34);

    Anchors(contentView2_).leading().trailing().bottom().height(180);
    Anchors(titleTextField2_).leading(nullptr, 34).top();
    Anchors(desTextField_).leading(nullptr, 34).trailing(nullptr, -34).top(bottomOf(titleTextField2_));
    Anchors(desBottomTextField1_).leading(nullptr, 34).bottom(nullptr, -55);
    Anchors(desBottomTextField2_).leading(nullptr, 34).top(bottomOf(desBottomTextField1_));
    Anchors(desBottomBtn_).leading(trailingOf(desBottomTextField2_)).centerY(desBottomTextField2_).height(20);
    Anchors(desBottomTextField3_).leading(trailingOf(desBottomBtn_)).centerY(desBottomTextField2_);
    Anchors(retryBtn_).trailing(nullptr, -34).centerY(desBottomTextField1_).height(20);
    Anchors(contentView3_).leading(nullptr, 34).top(bottomOf(desBottomBtn_), 5).size(progressWidth, 8);
    Anchors fill(contentView4_);
    fill.leading().top().bottom();
    // Kept because showProgress moves the bar by changing this constraint alone.
    fillWidth_ = fill.widthC(0);
}

void UpdateAlertView::bindButtons() {
    QPointer<UpdateAlertView> dialog(this);
    // Update and Retry share startDownload, so a retry starts over with a new task.
    const std::pair<Button*, void (UpdateAlertView::*)()> actions[] = {
        {closeBtn_, &UpdateAlertView::closeClicked},    {cancleBtn_, &UpdateAlertView::cancelClicked},
        {updateBtn_, &UpdateAlertView::startDownload},  {retryBtn_, &UpdateAlertView::startDownload},
        {desBottomBtn_, &UpdateAlertView::openOfficialWebsite},
    };
    for (auto [button, action] : actions)
        button->onTap(disposeBag(), [dialog, action] {
            if (dialog)
                (dialog->*action)();
        });
}

void UpdateAlertView::modelDidSet() {
    if (!model || !model->updateStatus)
        return;
    // Status 1 shows the two ways out and 2 hides both; other values leave the buttons as they
    // are, and the texts are still set.
    if (*model->updateStatus == 1 || *model->updateStatus == 2) {
        closeBtn_->setVisible(*model->updateStatus == 1);
        cancleBtn_->setVisible(*model->updateStatus == 1);
    }
    const QString latest = model->latest.value_or(QString());
    titleTextField1_->setText(" New Version " + latest + " is now available .");
    titleTextField2_->setText(latest + " Update Content");
    desTextField_->setText(model->description.value_or(QString()));
}

void UpdateAlertView::closeClicked() {
    if (status == 0)
        return cancelClicked();
    // Paused while the question is open, so that the download does not finish behind it;
    // cancelDialogAnswered resumes or cancels it.
    if (task_)
        task_->pause();
    auto* confirmation = make<CancleUpdateAlertView>();
    QPointer<UpdateAlertView> dialog(this);
    confirmation->clickReloadClosure = [dialog](bool goOn) {
        if (dialog)
            dialog->cancelDialogAnswered(goOn);
    };
    confirmation->show();
}

void UpdateAlertView::cancelClicked() {
    // cancelDialogAnswered ends with the same two steps, so the closure is called whichever way
    // the user declines.
    continueStartUp();
    dismiss();
}

void UpdateAlertView::startDownload() {
    // From here on closeClicked asks before it gives up, even after a failed download.
    status = 1;
    contentView1_->hide();
    contentView2_->show();
    retryBtn_->hide();
    showProgress(0, -1);
    const auto url = model ? model->installerUrl() : std::nullopt;
    // Without an address the failure path runs at once, so the user gets the message and the retry
    // button.
    if (!url)
        return downloadFinished(false);
    // The old task goes first, as both would write to the same package file.
    delete task_;
    task_ = new FileDownload(*url, packagePath(), this);
    task_->onProgress = [this](qint64 written, qint64 total) { showProgress(written, total); };
    task_->onFinished = [this](bool ok) { downloadFinished(ok); };
    task_->start();
}

void UpdateAlertView::showProgress(qint64 written, qint64 total) {
    fillWidth_->setConstant(fileFraction(0, written, total) * progressWidth);
}

void UpdateAlertView::downloadFinished(bool ok) {
    if (!ok) {
        showProgress(0, -1);
        retryBtn_->show();
        Toast::show("Program update failed");
        return;
    }
    showProgress(1, 1);
    runInstallerScript(packagePath());
}

void UpdateAlertView::runInstallerScript(const QString& packagePath) {
    if (!QFile::exists(packagePath))
        return;
    Loading::show();
    Toast::show("Program start updating");
    const auto script = trustedScript(scriptPath());
    if (!script)
        return showUpdateFailure();
    // Has no parent, so the script goes on if the dialog is closed. The handlers below delete the
    // object when the script ends or cannot start.
    auto* process = new QProcess;
    QPointer<UpdateAlertView> dialog(this);
    QObject::connect(process, &QProcess::finished, process, [process] {
        Loading::shared().hide();
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, dialog](QProcess::ProcessError error) {
        // QProcess sends finished after a crash but not after a failed start, so only the latter
        // is cleaned up here. Acting on other errors could hide the overlay while the script still
        // runs.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        if (dialog)
            dialog->showUpdateFailure();
        else
            Loading::shared().hide();
    });
    process->setProgram(*script);
    process->setArguments({});
    // A script that reads its input gets end of file at once instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
}

void UpdateAlertView::showUpdateFailure() {
    // The show was queued earlier, so this hide runs behind it even if the overlay is not up yet.
    Loading::shared().hide();
    Toast::show("Program update failed");
}

void UpdateAlertView::openOfficialWebsite() { Workspace::openURL(AppConfig::current().productSite); }

void UpdateAlertView::cancelDialogAnswered(bool goOn) {
    if (goOn) {
        // Going on resumes only a task that is really paused; after a failed download there may be
        // no task, or one that has already ended.
        if (task_ && task_->state() == FileDownload::State::Paused)
            task_->resume();
        return;
    }
    if (task_)
        task_->cancel();
    continueStartUp();
    dismiss();
}
