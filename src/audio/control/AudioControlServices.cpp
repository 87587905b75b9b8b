/*
 * Holds the one set of window services that callers share and may replace, and defines how its
 * windowless placeholders act.
 */
#include "AudioControlServices.h"

#include "AudioBackends.h"

#include <QDebug>

AudioControlServices& AudioControlServices::current() {
    // Built on first use without an engine, so missing files are not downloaded until one is set.
    static AudioControlServices services = placeholders(nullptr);
    return services;
}

AudioControlServices AudioControlServices::placeholders(EngineSdk* engine) {
    return {std::make_shared<LogFeedback>(), std::make_shared<NoSignedInUser>(),
            std::make_shared<HeadlessDownloadDialog>(engine), std::make_shared<HeadlessRecorderDialog>()};
}

void LogFeedback::showToast(const QString& text) {
    qInfo().noquote() << "Toast:" << text;
}

void HeadlessDownloadDialog::present(std::function<void()> onDismiss) {
    // Here onDismiss runs before present returns.
    if (!engine_)
        return onDismiss();
    // The success flag is dropped, so a failed download also dismisses.
    engine_->downloadMissing(nullptr, [onDismiss = std::move(onDismiss)](bool) { onDismiss(); });
}

void HeadlessRecorderDialog::present() {
    qInfo() << "Calibration recorder requested; no window to show it in";
}
