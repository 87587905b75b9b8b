// A machine whose only network is loopback: the request layer in a network namespace of its own,
// where the system's network monitor reports no network at all.
#include "FakeHttpServer.h"
#include "NetworkFixture.h"

#include <QCoreApplication>
#include <QProcess>

namespace {
constexpr const char* insideNamespace = "ZV_LOOPBACK_ONLY";

struct NamespaceRun {
    bool succeeded;
    QByteArray output;
};

// Runs `arguments` under unshare -n.
NamespaceRun inOwnNetwork(const QStringList& arguments, const QProcessEnvironment& environment = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start("unshare", QStringList{"-n"} + arguments);
    const bool done = process.waitForFinished(120000);
    return {done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, process.readAll()};
}
}  // namespace

class LoopbackOnlyTest : public NetworkFixture {};

TEST_F(LoopbackOnlyTest, ARequestToALoopbackHostIsSent) {
    if (!qEnvironmentVariableIsSet(insideNamespace)) {
        // This test once more, in a namespace with nothing but the loopback device, up.
        if (!inOwnNetwork({"ip", "link", "set", "lo", "up"}).succeeded)
            GTEST_SKIP() << "no network namespace of its own here (unshare and ip, and the right to use them)";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(insideNamespace, "1");
        const QString filter = "--gtest_filter=LoopbackOnlyTest.ARequestToALoopbackHostIsSent";
        const NamespaceRun inside = inOwnNetwork(
            {"sh", "-c", "ip link set lo up && exec \"$0\" \"$1\"", QCoreApplication::applicationFilePath(), filter},
            environment);
        ASSERT_TRUE(inside.succeeded) << inside.output.toStdString();
        if (inside.output.contains("[  SKIPPED ]"))
            GTEST_SKIP() << inside.output.toStdString();
        return;
    }
    NetworkConfig::setReachableOverride(std::nullopt);
    if (NetworkConfig::isReachable(QUrl("https://console.example/")))
        GTEST_SKIP() << "the system's network monitor does not report this machine offline";
    FakeHttpServer server;
    server.handler = [](const FakeRequest&) { return FakeResponse{200, R"({"code":0,"data":[]})"}; };
    AppConfig::setTestOrigin(server.origin());
    const Outcome out = send(RequestType::Get, "/api/client/getCountryList");
    ASSERT_TRUE(out.result) << (out.error ? out.error->message.toStdString() : "no answer");
    EXPECT_EQ(server.requests.size(), 1);
}
