/*
 * Tests values that come from system files, directories and hosts, with the sources redirected to
 * test data. The redirections are static settings shared by the whole process, so a test sets one,
 * reads the results and, for the system files and the directory root, puts the usual value back.
 * Missing or unusable files give empty strings instead of errors.
 */
#include "AppConfig.h"
#include "Paths.h"
#include "SystemInfo.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace {
// Returns the full path of the new file. The content is on disk by then, since the QFile closes
// when it goes out of scope.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    QFile f(dir.path() + "/" + name);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return f.fileName();
}
}  // namespace

TEST(SystemInfo, ReadsOsReleaseAndRefusesSlashes) {
    QTemporaryDir dir;
    SystemInfo::setOsReleasePath(write(dir, "a", "NAME=\"Debian GNU/Linux\"\nID=debian\nVERSION_ID=\"12\"\n"));
    EXPECT_EQ(SystemInfo::productName(), "debian");
    EXPECT_EQ(SystemInfo::productVersion(), "12");
    // The slash makes the name empty. This file has no VERSION_ID either, so an empty version
    // shows that "12" was not kept from the previous file.
    SystemInfo::setOsReleasePath(write(dir, "b", "ID='arch/x'\n"));
    EXPECT_EQ(SystemInfo::productName(), "");
    EXPECT_EQ(SystemInfo::productVersion(), "");
    SystemInfo::setOsReleasePath(dir.path() + "/missing");
    EXPECT_EQ(SystemInfo::productName(), "");
    SystemInfo::setOsReleasePath("/etc/os-release");
}

TEST(SystemInfo, DeviceIdentifierIsDerivedNeverRaw) {
    QTemporaryDir dir;
    SystemInfo::setMachineIdPath(write(dir, "id", "0123456789abcdef0123456789abcdef\n"));
    const QString id = SystemInfo::deviceIdentifier();
    EXPECT_EQ(id.size(), 64);
    // Looks for the first 16 characters of the machine id, so even half of it showing up in the
    // result fails the test.
    EXPECT_FALSE(id.contains("0123456789abcdef"));
    EXPECT_EQ(id, SystemInfo::deviceIdentifier());
    SystemInfo::setMachineIdPath(write(dir, "empty", ""));
    EXPECT_EQ(SystemInfo::deviceIdentifier(), "");
    SystemInfo::setMachineIdPath(dir.path() + "/missing");
    EXPECT_EQ(SystemInfo::deviceIdentifier(), "");
    SystemInfo::setMachineIdPath("/etc/machine-id");
}

TEST(Paths, LiveBelowATestRoot) {
    Paths::setTestRoot("/tmp/root");
    EXPECT_EQ(Paths::appCaches(), "/tmp/root/cache/zorvane-ai");
    EXPECT_EQ(Paths::userCaches(), "/tmp/root/cache");
    EXPECT_EQ(Paths::userScripts(), "/tmp/root/share/zorvane-ai/Scripts");
    Paths::setTestRoot({});
}

TEST(AppConfig, TestHostsFollowTheTestOrigin) {
    AppConfig::setTestOrigin("http://127.0.0.1:40123");
    const auto hosts = AppConfig::hosts(true);
    EXPECT_EQ(hosts.console, "http://127.0.0.1:40123");
    EXPECT_EQ(hosts.asset, "http://127.0.0.1:40123");
    EXPECT_EQ(hosts.sdkKey.size(), 32);
}
