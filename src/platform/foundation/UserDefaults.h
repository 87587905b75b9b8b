#pragma once
// Typed settings kept as JSON in the user's config folder. A change takes effect in memory at
// once; the file is rewritten off the caller's thread, at most four times a second and within
// a quarter second of the change, atomically with mode 0600 (the file holds the session token),
// its folder synced after the replace. What is pending is also written when the defaults go
// (at exit).

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class UserDefaults {
public:
    static UserDefaults& standard();
    // Tests point the standard defaults at a file of their own (and reload it).
    static void setStandardPath(const QString& path);
    // Writes what the standard defaults hold pending, if there are standard defaults (at exit, and
    // before a test removes their folder).
    static void synchronizeStandard();

    explicit UserDefaults(QString path);
    ~UserDefaults();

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

    // Writes the pending changes now.
    void synchronize();

    QString path() const { return path_; }

private:
    void reload();
    std::optional<QJsonValue> value(const QString& key, const char* type) const;
    void store(const QString& key, const char* type, const QJsonValue& value);
    void changed();  // with mutex_ held
    void writeLoop();
    void save(const QJsonObject& entries) const;

    QString path_;
    mutable std::mutex mutex_;
    QJsonObject entries_;  // key → {"type": …, "value": …}
    bool pending_ = false;  // entries_ differ from the file
    bool stopping_ = false;
    std::condition_variable changedCondition_;
    std::mutex saveMutex_;  // one write at a time, each of a later state than the one before
    std::thread writer_;    // started by the first change
};
