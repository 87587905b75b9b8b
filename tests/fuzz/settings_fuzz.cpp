// The settings file: every stored key read as every type, and the session values read from it
// (the stored user, the login time against the service clock). The first eight bytes are the
// service clock. Property: the values read, written to a settings file of their own and read
// back from it, are the same.
#include "AuthManager.h"
#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

ZV_JSON_MUTATOR(8)

namespace {
struct Values {
    std::optional<qint64> integer;
    std::optional<double> number;
    std::optional<bool> flag;
    std::optional<QString> text;
    std::optional<QVariantMap> dictionary;
    bool operator==(const Values&) const = default;
};

Values valuesOf(const UserDefaults& defaults, const QString& key) {
    return {defaults.integer(key), defaults.doubleValue(key), defaults.boolValue(key), defaults.string(key),
            defaults.dictionary(key)};
}

void store(UserDefaults& defaults, const QString& key, const Values& values) {
    if (values.integer)
        defaults.setInteger(key, *values.integer);
    else if (values.number)
        defaults.setDouble(key, *values.number);
    else if (values.flag)
        defaults.setBool(key, *values.flag);
    else if (values.text)
        defaults.setString(key, *values.text);
    else if (values.dictionary)
        defaults.setDictionary(key, *values.dictionary);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ensureApplication();
    FuzzInput input(data, size);
    const qint64 serverTime = input.take<qint64>();
    const QString path = fuzzFolder() + "/defaults.json", copyPath = fuzzFolder() + "/copy.json";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(input.rest());
    file.close();

    UserDefaults::setStandardPath(path);
    UserDefaults& defaults = UserDefaults::standard();
    const QStringList keys = QJsonDocument::fromJson(input.rest()).object().keys();
    QList<Values> read;
    QFile::remove(copyPath);
    {
        UserDefaults copy(copyPath);
        for (const QString& key : keys) {
            read.append(valuesOf(defaults, key));
            store(copy, key, read.last());
        }
    }  // written out as it goes
    const UserDefaults reloaded(copyPath);
    for (qsizetype i = 0; i < keys.size(); ++i)
        require(valuesOf(reloaded, keys[i]) == read[i], "a setting reads back as it was written");

    AuthManager& auth = AuthManager::shared();
    (void)auth.userModel();
    (void)auth.currentStatus();
    auth.serverTime = serverTime;
    (void)auth.isLoginExpired();
    return 0;
}
