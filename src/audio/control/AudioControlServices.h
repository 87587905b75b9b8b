#pragma once
// What the device and voice managers use of the windows above them: toast and loading
// overlay, the signed-in user, the voice model, the download and recorder dialogs.
// The application plugs the real ones in at start-up; until then the placeholders
// below keep the road working without any window.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class EngineSdk;

class UserFeedback {
public:
    virtual ~UserFeedback() = default;
    virtual void showToast(const QString& text) = 0;
    virtual void showLoading() = 0;
    virtual void hideLoading() = 0;
};

class SignedInUser {
public:
    virtual ~SignedInUser() = default;
    // The signed-in user's uid; absent without a user or uid.
    virtual std::optional<QString> uid() const = 0;
};

// A voice of the catalogue as the managers see it; the library's model derives from it.
class VoiceModel {
public:
    virtual ~VoiceModel() = default;
    virtual std::optional<qint64> voiceId() const = 0;
    // What the windows show of the current voice; absent when the voice has none.
    virtual std::optional<QString> name() const { return std::nullopt; }
    virtual std::optional<QString> coverImage() const { return std::nullopt; }
};
using VoiceRef = std::shared_ptr<const VoiceModel>;

class DownloadDialog {
public:
    virtual ~DownloadDialog() = default;
    // Shows the dialog and downloads the voice files the SDK reported missing;
    // `onDismiss` runs exactly once, when the dialog goes, whatever the outcome.
    virtual void present(std::function<void()> onDismiss) = 0;
};

class RecorderDialog {
public:
    virtual ~RecorderDialog() = default;
    // Shows the calibration recorder in its start state.
    virtual void present() = 0;
};

struct AudioControlServices {
    std::shared_ptr<UserFeedback> feedback;
    std::shared_ptr<SignedInUser> user;
    std::shared_ptr<DownloadDialog> downloadDialog;
    std::shared_ptr<RecorderDialog> recorderDialog;

    // The process-wide set; starts with the placeholders.
    static AudioControlServices& current();
    static AudioControlServices placeholders(EngineSdk* engine);
};

// Placeholders: toasts go to the log, no loading overlay, nobody signed in, missing voice
// files downloaded without a dialog, no recorder window.
class LogFeedback : public UserFeedback {
public:
    void showToast(const QString& text) override;
    void showLoading() override { ++loadingShown_; }
    void hideLoading() override { loadingShown_ = 0; }
    bool isLoadingShown() const { return loadingShown_ > 0; }

private:
    int loadingShown_ = 0;
};

class NoSignedInUser : public SignedInUser {
public:
    std::optional<QString> uid() const override { return std::nullopt; }
};

class HeadlessDownloadDialog : public DownloadDialog {
public:
    explicit HeadlessDownloadDialog(EngineSdk* engine) : engine_(engine) {}
    void present(std::function<void()> onDismiss) override;
    EngineSdk* engine() const { return engine_; }
    void setEngine(EngineSdk* engine) { engine_ = engine; }

private:
    EngineSdk* engine_;
};

class HeadlessRecorderDialog : public RecorderDialog {
public:
    void present() override;
};
