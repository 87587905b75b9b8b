#pragma once
// Typed settings kept as JSON in the user's config folder. Every change is written
// at once, atomically, with mode 0600 (the file holds the session token).

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <mutex>
#include <optional>

class UserDefaults {
public:
    static UserDefaults& standard();
    // Tests point the standard defaults at a file of their own (and reload it).
    static void setStandardPath(const QString& path);

    explicit UserDefaults(QString path);

    bool contains(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;  // integers read as doubles too
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;

    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setBool(const QString& key, bool value);
    void setString(const QString& key, const QString& value);
    void setDictionary(const QString& key, const QVariantMap& value);
    void remove(const QString& key);

    QString path() const { return path_; }
    void reload();

private:
    std::optional<QJsonValue> value(const QString& key, const char* type) const;
    void store(const QString& key, const char* type, const QJsonValue& value);
    bool save() const;

    QString path_;
    mutable std::mutex mutex_;
    QJsonObject entries_;  // key → {"type": …, "value": …}
};
