#include "UserDefaults.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(UserDefaults, RoundTripsEveryTypeAcrossAReload) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/sub/defaults.json";
    {
        UserDefaults d(path);
        d.setInteger("int", 1700000000123);
        d.setDouble("double", 0.25);
        d.setBool("bool", false);
        d.setString("text", "héllo");
        d.setDictionary("dict", {{"a", 1}, {"b", "x"}});
    }
    UserDefaults d(path);
    EXPECT_EQ(d.integer("int"), 1700000000123);
    EXPECT_EQ(d.doubleValue("double"), 0.25);
    EXPECT_EQ(d.boolValue("bool"), false);
    EXPECT_EQ(d.string("text"), QString("héllo"));
    EXPECT_EQ(d.dictionary("dict")->value("b").toString(), "x");
    EXPECT_EQ(d.doubleValue("int"), 1700000000123.0);
    // Present under another type still counts as present; reading a wrong type gives nothing.
    EXPECT_TRUE(d.contains("text"));
    EXPECT_FALSE(d.integer("text").has_value());
    EXPECT_FALSE(d.integer("missing").has_value());
    EXPECT_FALSE(d.contains("missing"));
    d.remove("text");
    d.synchronize();
    EXPECT_FALSE(UserDefaults(path).contains("text"));
}

TEST(UserDefaults, WritesTheFileOwnerOnlyAndAtomically) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json";
    UserDefaults(path).setString("TokenKey", "secret");  // gone, with its writer thread, before the fork
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A process killed in the middle of a write (here by a file-size limit) leaves the old file whole.
    // The fork happens with no other thread alive, so the child cannot inherit a lock one held.
    const pid_t child = fork();
    if (child == 0) {
        alarm(30);  // a child that hangs fails the test instead of the run's time limit
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        UserDefaults(path).setString("TokenKey", QString(100000, 'x'));
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(UserDefaults(path).string("TokenKey"), QString("secret"));
}

TEST(UserDefaults, ACorruptFileReadsAsEmpty) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    UserDefaults d(path);
    EXPECT_FALSE(d.contains("anything"));
    d.setBool("ok", true);
    d.synchronize();
    EXPECT_EQ(UserDefaults(path).boolValue("ok"), true);
}

// Counts the times a file in `folder` was written whole (an atomic write links or renames a
// new file into place).
class FileWrites {
public:
    explicit FileWrites(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
        inotify_add_watch(fd_, folder.toLocal8Bit().constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~FileWrites() { ::close(fd_); }
    int count(const char* name) {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0)
            for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                counted_ += std::strcmp(reinterpret_cast<inotify_event*>(p)->name, name) == 0;
        return counted_;
    }

private:
    int fd_;
    int counted_ = 0;
};

// A slider dragged changes a value on every step: each change is read back at once, and the
// file is rewritten a few times, not once per step, and never for a value that did not change.
TEST(UserDefaults, ABurstOfChangesIsWrittenInAFewWrites) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json";
    UserDefaults d(path);
    FileWrites written(dir.path());
    for (int step = 0; step < 100; ++step) {
        d.setDouble("u1-7-singproAC", step);
        ASSERT_EQ(d.doubleValue("u1-7-singproAC"), double(step));
    }
    d.synchronize();
    const int writes = written.count("defaults.json");
    EXPECT_GE(writes, 1);
    EXPECT_LE(writes, 5);
    EXPECT_EQ(UserDefaults(path).doubleValue("u1-7-singproAC"), 99.0);

    d.setDouble("u1-7-singproAC", 99);
    d.setDictionary("SpeakerSignArray", {});
    d.synchronize();
    const int afterNewKey = written.count("defaults.json");
    EXPECT_EQ(afterNewKey, writes + 1);
    d.setDictionary("SpeakerSignArray", {});
    d.remove("missing");
    d.synchronize();
    EXPECT_EQ(written.count("defaults.json"), afterNewKey) << "nothing changed: nothing written";
}

// The application may be killed at any time after a change: the change is on disk without an
// orderly exit.
TEST(UserDefaults, AChangeReachesTheFileWithoutAnExit) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json";
    const pid_t child = fork();
    if (child == 0) {
        auto* d = new UserDefaults(path);  // never destroyed: nothing written at exit
        d->setString("TokenKey", "secret");
        ::pause();
        _exit(0);
    }
    bool written = false;
    for (int i = 0; i < 500 && !written; ++i) {
        written = UserDefaults(path).string("TokenKey") == QString("secret");
        if (!written)
            ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(written);
}
