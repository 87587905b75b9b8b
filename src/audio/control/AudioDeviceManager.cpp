#include "AudioDeviceManager.h"

#include "AudioManager.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "Scheduler.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace {
const QString signDataKey = QStringLiteral("SpeakerSignArray");
const QString recoderOwnerKey = QStringLiteral("RecoderOwner");  // uid of the user who recorded the take
constexpr double bluetoothDelaySeconds = 2.0;
constexpr double volumeQuietSeconds = 0.15;
constexpr double volumeLongestWaitSeconds = 1.0;

void post(const QString& name, const QVariant& object = QVariant()) {
    NotificationCenter::defaultCenter().post(name, object);
}

UserFeedback& feedback() {
    return *AudioControlServices::current().feedback;
}

// Runs work on the main thread: at once when already there.
void onMain(std::function<void()> work) {
    if (MainQueue::isMainThread())
        work();
    else
        MainQueue::async(std::move(work));
}
}  // namespace

AudioDeviceManager::AudioDeviceManager(Parts parts, QObject* parent)
    : QObject(parent),
      audioManager(parts.audioManager),
      signAudioManager(parts.signAudioManager),
      audioSystem(parts.audioSystem),
      engine_(parts.engine) {
    // Stored values are read before anything can save, so a save never drops them.
    loadSpeakerSignData();
}

// ---- switches

void AudioDeviceManager::isOpenMicrophoneDidSet() {
    if (!isOpenMicrophone) {
        audioManager->stopCapture();
        post("isOpenMicrophone", QStringLiteral("0"));
        return;
    }
    post("isOpenMicrophone", QStringLiteral("1"));
    // The reset completes on the engine's queue; the capture is started on the main
    // thread so it never races a device reload there.
    engine_->engineReset([self = QPointer(this)] {
        MainQueue::async([self] {
            if (self)
                self->startCapture();
        });
    });
}

// The switch is re-read before the device opens: a switch-off while the reset or the
// Bluetooth delay was pending keeps the microphone closed.
void AudioDeviceManager::startCapture() {
    if (!isOpenMicrophone)
        return;
    if (defaultInputDevice && defaultInputDevice->isBluetooth())
        startAfterBluetoothDelay([this] {
            if (isOpenMicrophone)
                audioManager->starCapture();
        });
    else
        audioManager->starCapture();
}

void AudioDeviceManager::startAfterBluetoothDelay(std::function<void()> start) {
    feedback().showLoading();
    Scheduler::shared().after(bluetoothDelaySeconds, nullptr, [self = QPointer(this), start = std::move(start)] {
        if (self)
            start();
        feedback().hideLoading();
    });
}

void AudioDeviceManager::isChangeOfVoiceDidSet() {
    if (!isChangeOfVoice) {
        audioManager->changeVoiceStatus(false);
    } else {
        // Read at completion, so a switch-off during the reset wins.
        engine_->engineReset([self = QPointer(this), route = audioManager] {
            MainQueue::async([self, route] { route->changeVoiceStatus(self ? self->isChangeOfVoice : true); });
        });
    }
    post("changeOfVoice");
}

void AudioDeviceManager::isOpenSignModeDidSet() {
    if (isOpenSignMode) {
        isChangeOfVoice = true;
        isChangeOfVoiceDidSet();
        audioManager->changeSignStatus(1);
    } else {
        audioManager->changeSignStatus(0);
    }
    post("SignModelChange", QVariantMap{{"isOpenSignMode", isOpenSignMode}});
}

void AudioDeviceManager::markVoiceReady() {
    isCanOfVoice = true;
    audioManager->changeCanVoiceStatus(true);
}

// ---- devices

bool AudioDeviceManager::hasVirtualOutput() const {
    const auto outputs = audioSystem->outputDevices();
    return std::any_of(outputs.begin(), outputs.end(), [this](const AudioDevice& d) { return d.name == audioName; });
}

void AudioDeviceManager::addDeviceObservers() {
    hadVirtualOutput_ = hasVirtualOutput();
    connect(audioSystem, &AudioDevices::defaultInputDeviceChanged, this,
            &AudioDeviceManager::defaultInputDeviceChanged);
    connect(audioSystem, &AudioDevices::defaultOutputDeviceChanged, this,
            &AudioDeviceManager::defaultOutputDeviceChanged);
    connect(audioSystem, &AudioDevices::deviceListChanged, this, &AudioDeviceManager::deviceListChangedWithNotify);
    connect(audioSystem, &AudioDevices::deviceVolumeDidChange, this, &AudioDeviceManager::deviceVolumeChanged);
    connect(audioSystem, &AudioDevices::deviceMuteDidChange, this, [] { post("DeviceMuteDidChange"); });
    connect(audioSystem, &AudioDevices::serverReconnected, this, &AudioDeviceManager::soundServerReconnected);
}

// Volume changes come in bursts (a slider drag writes a volume on every step) and the views
// rebuild their device lists on each post: a burst is posted once it has been quiet for a
// moment, and at least once a second while it lasts.
void AudioDeviceManager::deviceVolumeChanged() {
    Scheduler& scheduler = Scheduler::shared();
    if (!scheduler.isScheduled(volumePost_))
        volumeBurstStart_ = scheduler.now();
    scheduler.cancel(volumePost_);
    const double wait = std::min(volumeQuietSeconds, volumeBurstStart_ + volumeLongestWaitSeconds - scheduler.now());
    volumePost_ = scheduler.after(std::max(wait, 0.0), this, [] { post("DeviceVolumeDidChange"); });
}

void AudioDeviceManager::useSystemDefaultInputDevice() { useSystemDefaultDevice(true); }
void AudioDeviceManager::useSystemDefaultOutputDevice() { useSystemDefaultDevice(false); }

void AudioDeviceManager::useSystemDefaultDevice(bool input) {
    const auto system = input ? audioSystem->defaultInputDevice() : audioSystem->defaultOutputDevice();
    if (!system)
        return;
    auto& device = input ? defaultInputDevice : defaultOutputDevice;
    auto& follows = input ? isSelectDefaultInputDevice : isSelectDefaultOutputDevice;
    if (system->name.contains(audioName)) {
        const auto others = devicesExcludingVirtual(input ? audioSystem->inputDevices() : audioSystem->outputDevices());
        device = others.isEmpty() ? std::nullopt : std::optional(others.first());
        follows = false;
    } else {
        device = system;
        follows = true;
    }
}

std::optional<AudioDevice> AudioDeviceManager::systemInputDevice() const { return systemDevice(true); }
std::optional<AudioDevice> AudioDeviceManager::systemOutputDevice() const { return systemDevice(false); }

std::optional<AudioDevice> AudioDeviceManager::systemDevice(bool input) const {
    const auto system = input ? audioSystem->defaultInputDevice() : audioSystem->defaultOutputDevice();
    if (!system || !system->name.contains(audioName))
        return system;
    const auto others = devicesExcludingVirtual(input ? audioSystem->inputDevices() : audioSystem->outputDevices());
    return others.isEmpty() ? std::nullopt : std::optional(others.first());
}

QList<AudioDevice> AudioDeviceManager::inputDevicesExcludingVirtual(const QList<AudioDevice>& devices) const {
    return devicesExcludingVirtual(devices);
}

QList<AudioDevice> AudioDeviceManager::outputDevicesExcludingVirtual(const QList<AudioDevice>& devices) const {
    return devicesExcludingVirtual(devices);
}

QList<AudioDevice> AudioDeviceManager::devicesExcludingVirtual(const QList<AudioDevice>& devices) const {
    QList<AudioDevice> kept;
    for (const auto& device : devices)
        if (!device.name.contains(audioName))
            kept.append(device);
    return kept;
}

void AudioDeviceManager::selectInputDevice(const QString& name) { selectDevice(name, true); }
void AudioDeviceManager::selectOutputDevice(const QString& name) { selectDevice(name, false); }

void AudioDeviceManager::selectDevice(const QString& name, bool input) {
    (input ? isSelectDefaultInputDevice : isSelectDefaultOutputDevice) = false;
    auto& device = input ? defaultInputDevice : defaultOutputDevice;
    if (device && device->name == name)
        return;
    // Only devices of the same direction: an output and an input may share a description.
    device.reset();
    for (const auto& candidate : input ? audioSystem->inputDevices() : audioSystem->outputDevices())
        if (candidate.name == name) {
            device = candidate;
            break;
        }
    input ? reloadCaptureDevice() : reloadAuricularReturnDevice();
}

void AudioDeviceManager::reloadCaptureDevice() {
    audioManager->stopCapture();
    audioManager->uninitCapture();
    if (!defaultInputDevice)
        return;
    audioManager->setCaptureDeviceName(defaultInputDevice->name);
    isOpenMicrophoneDidSet();
}

void AudioDeviceManager::reloadAuricularReturnDevice() {
    audioManager->stopAuricularReturn();
    audioManager->uninitAuricularReturn();
    if (!defaultOutputDevice)
        return;
    audioManager->setAuricularReturnDeviceName(defaultOutputDevice->name);
    if (isAuricularReturn)
        audioManager->starAuricularReturn();
    else
        audioManager->stopAuricularReturn();
}

void AudioDeviceManager::setupAudioDevices() {
    if (!defaultInputDevice)
        return;
    audioManager->setCaptureDeviceName(defaultInputDevice->name);
    if (!defaultOutputDevice)
        return;
    audioManager->setAuricularReturnDeviceName(defaultOutputDevice->name);
    audioManager->setZorvaneAudio();
    virtualOutputSetUp_ = true;
    loadSpeakerSignData();
}

// The device in use follows the system default; true when that made it another device. A default
// that went away (PipeWire's pulse layer has none until its session manager has chosen, as after a
// restart) keeps the device, and reopening the same device would only cut the voice.
bool AudioDeviceManager::followSystemDefault(bool input) {
    const auto& device = input ? defaultInputDevice : defaultOutputDevice;
    const auto before = device;
    useSystemDefaultDevice(input);
    return before.has_value() != device.has_value() || (device && !device->sameDevice(*before));
}

void AudioDeviceManager::defaultInputDeviceChanged() {
    if (isSelectDefaultInputDevice && followSystemDefault(true))
        reloadCaptureDevice();
    post("DefaultInputDeviceChanged");
}

void AudioDeviceManager::defaultOutputDeviceChanged() {
    if (isSelectDefaultOutputDevice && followSystemDefault(false))
        reloadAuricularReturnDevice();
    post("DefaultOutputDeviceChanged");
}

void AudioDeviceManager::deviceListChangedWithNotify(const QList<AudioDevice>& removedDevices) {
    post("DeviceListChanged");
    // The virtual output closes when its device goes; it opens again once the device is back.
    const bool virtualOutput = hasVirtualOutput();
    if (virtualOutput && !hadVirtualOutput_ && virtualOutputSetUp_)
        audioManager->setZorvaneAudio();
    hadVirtualOutput_ = virtualOutput;
    // An input appearing while none is open (the only one vanished) is opened.
    if (!defaultInputDevice && !inputDevicesExcludingVirtual(audioSystem->inputDevices()).isEmpty()) {
        useSystemDefaultInputDevice();
        reloadCaptureDevice();
        return;
    }
    if (removedDevices.isEmpty() || !defaultInputDevice || !defaultOutputDevice)
        return;
    auto present = [](const QList<AudioDevice>& devices, const QString& name) {
        return std::any_of(devices.begin(), devices.end(), [&](const AudioDevice& d) { return d.name == name; });
    };
    const auto inputs = audioSystem->inputDevices();
    if (!isSelectDefaultInputDevice && !present(inputs, defaultInputDevice->name)) {
        const auto others = inputDevicesExcludingVirtual(inputs);
        defaultInputDevice = others.isEmpty() ? std::nullopt : std::optional(others.first());
        reloadCaptureDevice();
    }
    const auto outputs = audioSystem->outputDevices();
    if (!isSelectDefaultOutputDevice && defaultOutputDevice && !present(outputs, defaultOutputDevice->name)) {
        const auto others = outputDevicesExcludingVirtual(outputs);
        defaultOutputDevice = others.isEmpty() ? std::nullopt : std::optional(others.first());
        reloadAuricularReturnDevice();
    }
}

// The streams of the lost connection are gone: the road is set up again on the devices in use
// (already re-found in the fresh lists), with the switches as they are. The virtual output only in
// a run that had it. The monitor is opened after the capture has started (that waits for the
// engine's reset), while the engine takes its first chunk, so that the voice is back sooner.
void AudioDeviceManager::soundServerReconnected() {
    reloadCaptureDevice();
    if (virtualOutputSetUp_)
        audioManager->setZorvaneAudio();
    MainQueue::async([self = QPointer(this)] {
        if (self)
            self->reloadAuricularReturnDevice();
    });
}

// ---- calibration

QString AudioDeviceManager::recoderFilePath() { return Paths::appCaches() + "/Recoder"; }
QString AudioDeviceManager::recoderInputFilePath() { return Paths::appCaches() + "/RecoderInput"; }

void AudioDeviceManager::loadSpeakerSignData() {
    const auto stored = UserDefaults::standard().dictionary(signDataKey);
    if (!stored)
        return;
    QMap<QString, float> values;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        const auto type = it.value().typeId();
        if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong)
            return;
        // A value beyond the panel's range, kept by an older build, is no calibration: that voice
        // is calibrated again.
        const float value = it.value().toFloat();
        if (std::abs(value) <= (it.key().endsWith("-singproA") ? intonationRange : pitchRange))
            values.insert(it.key(), value);
    }
    speakerSignData = values;
}

void AudioDeviceManager::storeSpeakerSignData() {
    QVariantMap stored;
    for (auto it = speakerSignData.begin(); it != speakerSignData.end(); ++it)
        stored.insert(it.key(), double(it.value()));
    UserDefaults::standard().setDictionary(signDataKey, stored);
}

std::optional<QString> AudioDeviceManager::signKey(const VoiceRef& voice, const char* suffix) const {
    const auto uid = AudioControlServices::current().user->uid();
    if (!voice || !voice->voiceId() || !uid)
        return std::nullopt;
    return *uid + "-" + QString::number(*voice->voiceId()) + suffix;
}

// A new take replaces its recorder's values only: other users' calibrations stay. A key is the
// uid, a hyphen, the decimal voice id and the suffix.
void AudioDeviceManager::removeSignData(const QString& uid) {
    static const QRegularExpression voiceKey(QStringLiteral("^-?\\d+-singpro[AB]$"));
    const QString prefix = uid + "-";
    const auto removed = speakerSignData.removeIf([&](auto it) {
        return it.key().startsWith(prefix) && voiceKey.match(QStringView(it.key()).mid(prefix.size())).hasMatch();
    });
    if (removed > 0)
        storeSpeakerSignData();
}

bool AudioDeviceManager::hasSignData(const VoiceRef& voice) const {
    const auto first = signKey(voice, "-singproA");
    const auto second = signKey(voice, "-singproB");
    return first && second && speakerSignData.contains(*first) && speakerSignData.contains(*second);
}

void AudioDeviceManager::closeMicrophoneForCalibration() {
    if (isOpenMicrophone) {
        isOpenMicrophone = false;
        isOpenMicrophoneDidSet();
        isNeedOpenMicrophone = true;
    } else {
        isNeedOpenMicrophone = false;
    }
}

void AudioDeviceManager::showRecoderView() {
    closeMicrophoneForCalibration();
    AudioControlServices::current().recorderDialog->present();
}

void AudioDeviceManager::checkSignMode() {
    if (!isOpenSignMode)
        return;
    if (hasSignData(voices_ ? voices_->speakerModel() : VoiceRef()))
        return;
    closeMicrophoneForCalibration();
    if (!hasRecoderFile())
        AudioControlServices::current().recorderDialog->present();
    else
        checkRecoderFile();
}

void AudioDeviceManager::startSignCapture() {
    if (!defaultInputDevice)
        return;
    signAudioManager->setCaptureDeviceName(defaultInputDevice->name);
    if (defaultInputDevice->isBluetooth())
        startAfterBluetoothDelay([this] { signAudioManager->starCapture(); });
    else
        signAudioManager->starCapture();
}

void AudioDeviceManager::checkRecoderFile() {
    feedback().showLoading();
    engine_->getSoundDataCheck(
        recoderFilePath(),
        [self = QPointer(this)](float pitchFluctuation, float pitchOffset) {
            MainQueue::async([self, pitchFluctuation, pitchOffset] {
                if (self)
                    self->finishSignCheck(pitchFluctuation, pitchOffset);
            });
        },
        [](const QString& message) {
            onMain([message] {
                feedback().hideLoading();
                feedback().showToast(message);
            });
        });
}

void AudioDeviceManager::finishSignCheck(float pitchFluctuation, float pitchOffset) {
    feedback().hideLoading();
    // Values the panel cannot take are a failed check: nothing is stored and the microphone stays
    // closed, as after any other failure.
    if (!(std::abs(pitchFluctuation) <= intonationRange && std::abs(pitchOffset) <= pitchRange)) {
        feedback().showToast(outOfRangeText);
        return;
    }
    feedback().showToast(QStringLiteral("Automatic calibration successful"));
    saveSignData(pitchFluctuation, pitchOffset);
    if (isNeedOpenMicrophone) {
        isOpenMicrophone = true;
        isOpenMicrophoneDidSet();
        isNeedOpenMicrophone = false;
    }
    post("stopSignProCheck");
}

void AudioDeviceManager::saveSignData(float pitchFluctuation, float pitchOffset) {
    const VoiceRef voice = voices_ ? voices_->speakerModel() : VoiceRef();
    const auto first = signKey(voice, "-singproA");
    const auto second = signKey(voice, "-singproB");
    if (!first || !second)
        return;
    speakerSignData.insert(*first, pitchFluctuation);
    speakerSignData.insert(*second, pitchOffset);
    storeSpeakerSignData();
}

void AudioDeviceManager::saveRecoderFile(const QByteArray& recording) {
    QDir().mkpath(Paths::appCaches());
    QSaveFile file(recoderFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(recording) != recording.size() || !file.commit()) {
        qWarning() << "Cannot write the calibration recording" << recoderFilePath();
        feedback().showToast(saveFailedText);
        return;
    }
    if (const auto uid = AudioControlServices::current().user->uid()) {
        UserDefaults::standard().setString(recoderOwnerKey, *uid);
        removeSignData(*uid);
    } else {
        UserDefaults::standard().remove(recoderOwnerKey);
    }
    post("RecordSignProSucess");
    post("SpeakerChange");
}

// Only the signed-in user's own take counts: another user's voice never calibrates theirs. A take
// with no owner stored is nobody's.
bool AudioDeviceManager::hasRecoderFile() {
    const auto uid = AudioControlServices::current().user->uid();
    return uid && UserDefaults::standard().string(recoderOwnerKey) == uid && QFile::exists(recoderFilePath());
}

std::optional<QByteArray> AudioDeviceManager::recoderInputData() {
    QFile file(recoderInputFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
