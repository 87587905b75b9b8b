// A voice's style: the text parsed straight and checked against the C library's strtof, piece
// by piece; then the same text as a speaker-info file (encrypted under the test key, read back
// from disk and decrypted as the engine control does).
#include "FuzzSupport.h"
#include "ZVRtvcRequestAPIManager.h"
#include "ZVRtvcRequestManager.h"
#include "ZorvaneEngine.h"

#include <QFile>
#include <algorithm>
#include <bit>
#include <cmath>
#include <locale.h>
#include <string>

namespace {
// strtof in the C locale on one ","-separated piece. The reader takes decimal forms only, so a
// hexadecimal number reads as the 0 in front of its "x".
float expected(std::string piece) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char* end = nullptr;
    const float value = strtof_l(piece.c_str(), &end, cLocale);
    size_t at = piece.find_first_not_of(" \t\n\r\f\v");
    if (at != std::string::npos && (piece[at] == '+' || piece[at] == '-'))
        ++at;
    const bool hexadecimal = at != std::string::npos && piece.compare(at, 1, "0") == 0 && at + 1 < piece.size() &&
                             (piece[at + 1] == 'x' || piece[at + 1] == 'X') && piece.c_str() + at + 1 < end;
    return hexadecimal ? (std::signbit(value) ? -0.f : 0.f) : value;
}

void checkAgainstStrtof(std::string_view text) {
    const std::vector<float> values = ZorvaneEngine::getSpeakersInfo(text);
    size_t begin = 0;
    for (const float value : values) {
        const size_t end = std::min(text.find(',', begin), text.size());
        const float want = expected(std::string(text.substr(begin, end - begin)));
        require(std::isnan(want) ? std::isnan(value) : std::bit_cast<uint32_t>(want) == std::bit_cast<uint32_t>(value),
                "each style value is what strtof reads");
        begin = end + 1;
    }
    require(values.size() == size_t(std::count(text.begin(), text.end(), ',')) + 1, "one value per piece");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZVRtvcEnvironment::setProduction(false);
    const QByteArray text = bytesOf(data, size);
    checkAgainstStrtof(std::string_view(text.constData(), size_t(text.size())));

    const QString key = ZVRtvcEnvironment::sdkServiceKey();
    const auto cipher = ZVRtvcCipher::cryptAES(ZVRtvcCipher::Operation::Encrypt, key, key, text);
    const QString path = fuzzFolder() + "/speakerInfo";
    QFile file(path);
    if (!cipher || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(cipher->toBase64());
    file.close();
    const std::string plain = ZVRtvcRequestAPIManager::readSpeakerInfo(path).value_or(QString()).toStdString();
    checkAgainstStrtof(plain);
    return 0;
}
