#pragma once
// The road ready to measure: a generated voice, a private sound server and the stand-in service;
// the road signed in, the voice applied, the microphone and the ear return on, the road's
// threads held to the processors asked for.

#include "BenchOptions.h"
#include "CountingConverter.h"

#include "DevService.h"
#include "PulseServer.h"

#include <QTemporaryDir>
#include <optional>

class RoadSetup {
public:
    explicit RoadSetup(const BenchOptions& options);

    // False (with a message) when a part could not be started.
    bool start();

    PulseServer& pulse() { return *pulse_; }
    CountingConverter& converter() { return converter_; }
    const QString& voiceDir() const { return voiceDir_; }
    // The processors the machine gave this process before the road was held to any.
    const std::vector<int>& machineCpus() const { return machineCpus_; }

private:
    bool signInAndApplyVoice();

    const BenchOptions options_;
    QTemporaryDir dir_;
    QString voiceDir_;
    std::optional<PulseServer> pulse_;
    std::optional<DevService> service_;
    std::vector<int> machineCpus_;
    CountingConverter converter_;
};
