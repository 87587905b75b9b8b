#pragma once
// Decides which microphone and monitor device the audio road uses, holds the microphone,
// voice-changer and calibration switches, and runs the calibration. Main thread only.
//
// Switches: a caller stores the field and then runs its observer (`…DidSet`); the
// observer drives the audio road and posts the notification.

#include "AudioBackends.h"
#include "AudioControlServices.h"
#include "AudioDevices.h"
#include "Scheduler.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <optional>

class AudioManager;

class AudioDeviceManager : public QObject {
    Q_OBJECT
public:
    struct Parts {
        AudioDevices* audioSystem;
        AudioRoute* audioManager;
        CalibrationRecorder* signAudioManager;
        EngineSdk* engine;
    };
    explicit AudioDeviceManager(Parts parts, QObject* parent = nullptr);

    // The process-wide manager over the system's devices, audio road and engine SDK.
    static AudioDeviceManager& shared();

    static inline const QString saveFailedText = QStringLiteral("Saving the recording failed");
    static inline const QString outOfRangeText =
        QStringLiteral("The recording's pitch is outside the range calibration allows");
    // The calibration values the result panel takes: intonation within ±30, pitch within ±200.
    static constexpr double intonationRange = 30.0, pitchRange = 200.0;

    QString audioName = QStringLiteral("Zorvane Virtual Device");
    std::optional<AudioDevice> defaultInputDevice;
    std::optional<AudioDevice> defaultOutputDevice;
    bool isSelectDefaultInputDevice = true;
    bool isSelectDefaultOutputDevice = true;
    AudioRoute* const audioManager;
    CalibrationRecorder* const signAudioManager;
    AudioDevices* const audioSystem;
    QMap<QString, float> speakerSignData;
    bool isOpenMicrophone = true;
    bool isNeedOpenMicrophone = false;
    bool isChangeOfVoice = true;
    bool isCanOfVoice = false;
    bool isAuricularReturn = true;  // no observer: whoever flips it also starts/stops the monitor
    bool isOpenSignMode = false;

    void isOpenMicrophoneDidSet();
    void isChangeOfVoiceDidSet();
    void isOpenSignModeDidSet();
    // The engine holds a voice: from now on the road converts while the voice changer is on.
    void markVoiceReady();

    // Devices.
    void addDeviceObservers();
    void useSystemDefaultInputDevice();
    void useSystemDefaultOutputDevice();
    std::optional<AudioDevice> systemInputDevice() const;
    std::optional<AudioDevice> systemOutputDevice() const;
    QList<AudioDevice> inputDevicesExcludingVirtual(const QList<AudioDevice>& devices) const;
    QList<AudioDevice> outputDevicesExcludingVirtual(const QList<AudioDevice>& devices) const;
    void selectInputDevice(const QString& name);
    void selectOutputDevice(const QString& name);
    void reloadCaptureDevice();
    void reloadAuricularReturnDevice();
    void setupAudioDevices();

    // Calibration.
    void loadSpeakerSignData();
    bool hasSignData(const VoiceRef& voice) const;
    void showRecoderView();
    void checkSignMode();
    void startSignCapture();
    void checkRecoderFile();
    void finishSignCheck(float pitchFluctuation, float pitchOffset);
    void saveSignData(float pitchFluctuation, float pitchOffset);
    void saveRecoderFile(const QByteArray& recording);
    static bool hasRecoderFile();  // the signed-in user's take exists
    static std::optional<QByteArray> recoderInputData();
    static QString recoderFilePath();       // "Recoder": the kept take
    static QString recoderInputFilePath();  // "RecoderInput": the take being recorded

    // The voice manager whose current voice calibration is about.
    void setVoiceManager(AudioManager* voices) { voices_ = voices; }
    EngineSdk* engine() const { return engine_; }

private:
    std::optional<AudioDevice> systemDevice(bool input) const;
    QList<AudioDevice> devicesExcludingVirtual(const QList<AudioDevice>& devices) const;
    void useSystemDefaultDevice(bool input);
    void selectDevice(const QString& name, bool input);
    void startCapture();
    void startAfterBluetoothDelay(std::function<void()> start);
    void closeMicrophoneForCalibration();
    std::optional<QString> signKey(const VoiceRef& voice, const char* suffix) const;
    void storeSpeakerSignData();
    void removeSignData(const QString& uid);

    void defaultInputDeviceChanged();
    void defaultOutputDeviceChanged();
    void deviceListChangedWithNotify(const QList<AudioDevice>& removedDevices);
    void soundServerReconnected();
    bool followSystemDefault(bool input);
    void deviceVolumeChanged();
    bool hasVirtualOutput() const;

    bool hadVirtualOutput_ = false;
    bool virtualOutputSetUp_ = false;  // the start-up set the virtual output up (it had a microphone)
    Scheduler::TimerId volumePost_ = 0;  // the scheduled "DeviceVolumeDidChange"
    double volumeBurstStart_ = 0;

    EngineSdk* const engine_;
    AudioManager* voices_ = nullptr;
};
