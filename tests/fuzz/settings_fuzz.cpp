// The settings file: every stored key read as every type, and the session values read from it
// (the stored user, the login time against the service clock). The first eight bytes are the
// service clock.
#include "AuthManager.h"
#include "FuzzSupport.h"
#include "UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ensureApplication();
    FuzzInput input(data, size);
    const qint64 serverTime = input.take<qint64>();
    const QString path = fuzzFolder() + "/defaults.json";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(input.rest());
    file.close();

    UserDefaults::setStandardPath(path);
    UserDefaults& defaults = UserDefaults::standard();
    QFile read(path);
    if (read.open(QIODevice::ReadOnly)) {
        for (const QString& key : QJsonDocument::fromJson(read.readAll()).object().keys()) {
            (void)defaults.integer(key);
            (void)defaults.doubleValue(key);
            (void)defaults.boolValue(key);
            (void)defaults.string(key);
            (void)defaults.dictionary(key);
        }
    }
    AuthManager& auth = AuthManager::shared();
    (void)auth.userModel();
    (void)auth.currentStatus();
    auth.serverTime = serverTime;
    (void)auth.isLoginExpired();
    return 0;
}
