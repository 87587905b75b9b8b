#include "UserDefaults.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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
    EXPECT_FALSE(UserDefaults(path).contains("text"));
}

TEST(UserDefaults, WritesTheFileOwnerOnlyAndAtomically) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json";
    UserDefaults d(path);
    d.setString("TokenKey", "secret");
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A process killed in the middle of a write (here by a file-size limit) leaves the old file whole.
    const pid_t child = fork();
    if (child == 0) {
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        UserDefaults(path).setString("TokenKey", QString(100000, 'x'));
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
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
    EXPECT_EQ(UserDefaults(path).boolValue("ok"), true);
}
