// A voice's style: the text parsed straight, and the same text as a speaker-info file (encrypted
// under the test key, read back from disk and decrypted as the engine control does).
#include "FuzzSupport.h"
#include "ZVRtvcRequestAPIManager.h"
#include "ZVRtvcRequestManager.h"
#include "ZorvaneEngine.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZVRtvcEnvironment::setProduction(false);
    const QByteArray text = bytesOf(data, size);
    (void)ZorvaneEngine::getSpeakersInfo(std::string_view(text.constData(), size_t(text.size())));

    const QString key = ZVRtvcEnvironment::sdkServiceKey();
    const auto cipher = ZVRtvcCipher::cryptAES(ZVRtvcCipher::Operation::Encrypt, key, key, text);
    const QString path = fuzzFolder() + "/speakerInfo";
    QFile file(path);
    if (!cipher || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(cipher->toBase64());
    file.close();
    const std::string plain = ZVRtvcRequestAPIManager::readSpeakerInfo(path).value_or(QString()).toStdString();
    (void)ZorvaneEngine::getSpeakersInfo(plain);
    return 0;
}
