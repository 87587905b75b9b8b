/*
 * Holds settings in memory as JSON entries tagged with their type and lets a background thread
 * write them out. Setters go through store, which marks the state pending and wakes the writer;
 * the writer calls synchronize, which copies the entries and saves the copy. One mutex guards the
 * entries and flags, another puts the file writes in order. Where both are needed, saveMutex_ is
 * taken first.
 */
#include "UserDefaults.h"

#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr std::chrono::milliseconds saveInterval{250};

std::mutex standardMutex;
// A static inside a function is built on first use, so it does not depend on the order in which
// globals are set up.
std::unique_ptr<UserDefaults>& standardSlot() {
    static std::unique_ptr<UserDefaults> slot;
    return slot;
}

// The rename that replaced the file lasts through a power cut only once its folder is on disk too.
bool syncFolder(const QString& path) {
    const int folder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool synced = ::fsync(folder) == 0;
    ::close(folder);
    return synced;
}
}  // namespace

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(standardMutex);
    auto& slot = standardSlot();
    if (!slot) {
        slot = std::make_unique<UserDefaults>(Paths::config() + "/defaults.json");
        // Registered once, to run when the application object goes. The routine looks up the slot
        // at that moment, so it also covers defaults put there later.
        static std::once_flag atExit;
        std::call_once(atExit, [] { qAddPostRoutine(&UserDefaults::synchronizeStandard); });
    }
    return *slot;
}

void UserDefaults::synchronizeStandard() {
    std::lock_guard lock(standardMutex);
    if (auto& slot = standardSlot())
        slot->synchronize();
}

void UserDefaults::setStandardPath(const QString& path) {
    std::lock_guard lock(standardMutex);
    standardSlot().reset();  // written out before the file may be read again
    standardSlot() = std::make_unique<UserDefaults>(path);
}

UserDefaults::UserDefaults(QString path) : path_(std::move(path)) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    reload();
}

UserDefaults::~UserDefaults() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, or the writer could test the flag, miss the change and then sleep
        // through the notification.
        stopping_ = true;
    }
    changedCondition_.notify_all();
    if (writer_.joinable())
        writer_.join();
    // Runs after the join, when no other writer is left, and saves what the thread did not get to.
    synchronize();
}

void UserDefaults::reload() {
    std::lock_guard lock(mutex_);
    entries_ = {};
    QFile file(path_);
    // A missing or unparsable file leaves the entries empty.
    if (file.open(QIODevice::ReadOnly))
        entries_ = QJsonDocument::fromJson(file.readAll()).object();
}

std::optional<QJsonValue> UserDefaults::value(const QString& key, const char* type) const {
    std::lock_guard lock(mutex_);
    const QJsonObject entry = entries_.value(key).toObject();
    // A missing key gives an empty entry whose type matches none, so it reads the same as a value
    // of another type.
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
    const QJsonObject entry{{"type", QLatin1String(type)}, {"value", v}};
    std::lock_guard lock(mutex_);
    // Setting the same value with the same type again causes no write. The type counts too: 1
    // stored as an int and then as a double is a change.
    if (entries_.value(key) == entry)
        return;
    entries_.insert(key, entry);
    changed();
}

void UserDefaults::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    if (entries_.contains(key)) {
        entries_.remove(key);
        changed();
    }
}

void UserDefaults::changed() {
    pending_ = true;
    if (!writer_.joinable())
        writer_ = std::thread([this] { writeLoop(); });
    changedCondition_.notify_one();
}

// Writes each change soon, then waits a while, so a burst of changes (a slider dragged) costs
// a few writes.
void UserDefaults::writeLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        changedCondition_.wait(lock, [this] { return pending_ || stopping_; });
        if (stopping_)
            return;  // the destructor writes what is left
        // synchronize locks mutex_ itself, and std::mutex cannot be locked twice by one thread.
        lock.unlock();
        synchronize();
        lock.lock();
        // Only stopping ends this pause early. Changes made meanwhile leave pending_ set, so the
        // next round picks them up together.
        changedCondition_.wait_for(lock, saveInterval, [this] { return stopping_; });
    }
}

void UserDefaults::synchronize() {
    std::lock_guard saving(saveMutex_);
    QJsonObject entries;
    {
        std::lock_guard lock(mutex_);
        if (!pending_)
            return;
        entries = entries_;
        // Cleared along with the copy and under the same lock: a change made during the save sets
        // it again and gets a write of its own.
        pending_ = false;
    }
    // Runs without mutex_, so readers and setters do not wait for the disk.
    save(entries);
}

void UserDefaults::save(const QJsonObject& entries) const {
    QSaveFile file(path_);
    // The order matters: the mode is narrowed before any content goes in, and the folder is synced
    // only after commit has renamed the file. If a step before commit fails, QSaveFile drops its
    // temporary file and the old one stays.
    const bool written = file.open(QIODevice::WriteOnly) && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0 &&
                         file.write(QJsonDocument(entries).toJson(QJsonDocument::Indented)) >= 0 && file.commit() &&
                         syncFolder(QFileInfo(path_).absolutePath());
    if (!written)  // the writer thread has no caller to answer: a full disk is at least told
        std::fprintf(stderr, "UserDefaults: cannot write %s\n", qPrintable(path_));
}
