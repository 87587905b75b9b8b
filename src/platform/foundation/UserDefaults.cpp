#include "UserDefaults.h"

#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <cstdio>
#include <sys/stat.h>

namespace {
std::mutex standardMutex;
std::unique_ptr<UserDefaults>& standardSlot() {
    static std::unique_ptr<UserDefaults> slot;
    return slot;
}
}  // namespace

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(standardMutex);
    auto& slot = standardSlot();
    if (!slot)
        slot = std::make_unique<UserDefaults>(Paths::config() + "/defaults.json");
    return *slot;
}

void UserDefaults::setStandardPath(const QString& path) {
    std::lock_guard lock(standardMutex);
    standardSlot() = std::make_unique<UserDefaults>(path);
}

UserDefaults::UserDefaults(QString path) : path_(std::move(path)) { reload(); }

void UserDefaults::reload() {
    std::lock_guard lock(mutex_);
    entries_ = {};
    QFile file(path_);
    if (file.open(QIODevice::ReadOnly))
        entries_ = QJsonDocument::fromJson(file.readAll()).object();
}

std::optional<QJsonValue> UserDefaults::value(const QString& key, const char* type) const {
    std::lock_guard lock(mutex_);
    const QJsonObject entry = entries_.value(key).toObject();
    if (entry.value("type").toString() != QLatin1String(type))
        return std::nullopt;
    return entry.value("value");
}

bool UserDefaults::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return entries_.contains(key);
}

std::optional<qint64> UserDefaults::integer(const QString& key) const {
    auto v = value(key, "int");
    return v ? std::optional<qint64>(v->toInteger()) : std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const {
    if (auto v = value(key, "double"))
        return v->toDouble();
    if (auto i = integer(key))
        return double(*i);
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const {
    auto v = value(key, "bool");
    return v ? std::optional<bool>(v->toBool()) : std::nullopt;
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    auto v = value(key, "string");
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString& key) const {
    auto v = value(key, "dictionary");
    return v ? std::optional<QVariantMap>(v->toObject().toVariantMap()) : std::nullopt;
}

void UserDefaults::setInteger(const QString& key, qint64 v) { store(key, "int", QJsonValue(v)); }
void UserDefaults::setDouble(const QString& key, double v) { store(key, "double", QJsonValue(v)); }
void UserDefaults::setBool(const QString& key, bool v) { store(key, "bool", QJsonValue(v)); }
void UserDefaults::setString(const QString& key, const QString& v) { store(key, "string", QJsonValue(v)); }
void UserDefaults::setDictionary(const QString& key, const QVariantMap& v) {
    store(key, "dictionary", QJsonObject::fromVariantMap(v));
}

void UserDefaults::store(const QString& key, const char* type, const QJsonValue& v) {
    std::lock_guard lock(mutex_);
    entries_.insert(key, QJsonObject{{"type", QLatin1String(type)}, {"value", v}});
    save();
}

void UserDefaults::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    if (entries_.contains(key)) {
        entries_.remove(key);
        save();
    }
}

bool UserDefaults::save() const {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        std::fprintf(stderr, "UserDefaults: cannot write %s\n", qPrintable(path_));
        return false;
    }
    file.write(QJsonDocument(entries_).toJson(QJsonDocument::Indented));
    return file.commit();
}
