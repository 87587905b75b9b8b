// One instance per user: a second process hands its sign-in URL to the first and exits.
#include "Paths.h"
#include "SingleInstance.h"
#include "support/EventLoop.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Exercises both ends of the hand-over over a local socket: listening, sending and refusing. Each
// test points XDG_RUNTIME_DIR at its own temporary folder, so the default socket name cannot meet
// an instance really running on the machine. Receiving is observed through signal spies, which
// fill only while the test turns the event loop. Two tests fork a child that takes another user's
// id; they need root and are skipped otherwise.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        setEnvironment("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    void TearDown() override {
        // Undone last to first, so a variable changed twice ends at its oldest value. Where a test
        // unsets XDG_RUNTIME_DIR after SetUp set it, the first step restores the temporary path
        // and the second the value from before the test.
        for (auto it = savedEnvironment.rbegin(); it != savedEnvironment.rend(); ++it)
            it->second ? qputenv(it->first, *it->second) : qunsetenv(it->first);
        Paths::setTestRoot({});
    }
    // For this test alone; a null value unsets the variable.
    void setEnvironment(const char* name, const QByteArray& value) {
        // The optional keeps "was not set" apart from "was set to nothing". The name is stored as
        // a bare pointer, so it must outlive the test, as a string literal does.
        savedEnvironment.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    QTemporaryDir runtime;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> savedEnvironment;
};

namespace {
// A bare number is enough: changing to a user id does not require an account with that id.
constexpr uid_t otherUser = 40002;

// Runs `work` in a child process as another user; being a fork of a threaded process, the child
// uses system calls only. Its exit status is what `work` returns.
template <class Work>
pid_t forkAsOtherUser(Work work) {
    const pid_t pid = fork();
    // Groups go first, then the group id, then the user id, because once the user id is dropped
    // the process may no longer change the others. If any step fails the child exits with 127 and
    // `work` never runs as root. _exit skips the exit handlers and buffered output copied from the
    // parent.
    if (pid == 0)
        _exit(setgroups(0, nullptr) == 0 && setresgid(otherUser, otherUser, otherUser) == 0 &&
                      setresuid(otherUser, otherUser, otherUser) == 0
                  ? work()
                  : 127);
    return pid;
}

// The address starts zeroed and at most one byte less than the field is copied, so the path always
// ends in a zero; a longer path would be cut. It allocates nothing, which keeps it usable in the
// forked child.
sockaddr_un socketAddress(const QByteArray& path) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    return address;
}

// Another user's process listening on `path`: it counts the bytes sent to it until stopped.
class ForeignListener {
public:
    // Two pipes link the processes: closing stop_ tells the child to finish, and report_ carries
    // its counts back. The path is encoded before the fork, so the child has no conversion to do.
    explicit ForeignListener(const QString& path) : path_(QFile::encodeName(path)) {
        if (pipe(stop_) != 0 || pipe(report_) != 0)
            return;
        pid_ = forkAsOtherUser([this] {
            // If the child kept its own copy of the write end, the pipe would stay open and the
            // parent's close would never wake poll().
            close(stop_[1]);
            const sockaddr_un address = socketAddress(path_);
            const int server = socket(AF_UNIX, SOCK_STREAM, 0);
            if (bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(server, 4) != 0)
                return 1;
            long received = 0;
            (void)!write(report_[1], &received, sizeof received);  // listening
            pollfd events[] = {{server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            // Ends when the stop pipe hangs up with no connection waiting, or after ten idle
            // seconds. If both happen together the server is still readable, so the waiting
            // connection is counted before the loop ends.
            while (poll(events, 2, 10000) > 0 && (events[0].revents & POLLIN)) {
                const int connection = accept(server, nullptr, nullptr);
                char buffer[4096];
                // Reads to the end of the stream, so a peer that connects but sends nothing adds
                // 0.
                for (ssize_t n; (n = read(connection, buffer, sizeof buffer)) > 0;)
                    received += n;
                close(connection);
            }
            (void)!write(report_[1], &received, sizeof received);
            return 0;
        });
        // The parent drops the ends the child uses. With report_[1] closed here, a child that dies
        // before reporting makes the read below return at once instead of blocking forever.
        close(stop_[0]);
        close(report_[1]);
        long ready = -1;
        // Blocks until the child has sent its first count, after listen() succeeded, so no test
        // can connect too early.
        listening_ = read(report_[0], &ready, sizeof ready) == sizeof ready;
    }
    ~ForeignListener() { received(); }
    bool listening() const { return listening_; }
    // Stops the listener: the bytes it was sent.
    long received() {
        // Covers both a child that was never started (-1) and one already stopped (0), so the
        // destructor may call this again after a test has.
        if (pid_ <= 0)
            return -1;
        close(stop_[1]);
        // Stays -1 if the child ended without a final report, which keeps a broken listener apart
        // from one that received 0 bytes.
        long count = -1;
        (void)!read(report_[0], &count, sizeof count);
        close(report_[0]);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
        return count;
    }

private:
    QByteArray path_;
    int stop_[2] = {-1, -1};
    int report_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool listening_ = false;
};

// A folder every user may write, as the system's temporary folder is.
bool makeShared(const QTemporaryDir& folder) {
    // QTemporaryDir makes a folder for its owner alone, so the mode is widened by hand; the sticky
    // bit lets each user delete only their own entries.
    return folder.isValid() && chmod(QFile::encodeName(folder.path()).constData(), 01777) == 0;
}
}  // namespace

TEST_F(SingleInstanceTest, SecondProcessHandsItsUrlToTheFirstAndExits) {
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::urlsReceived);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    const QString url = "zorvaneai://login?code=abc123&thirdType=4";
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the second process start without a display. It also inherits the runtime folder from
    // SetUp, and so looks for the socket where `first` listens.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.start(ZV_APP_BINARY, {url});
    ASSERT_TRUE(second.waitForStarted());
    // The first instance lives in this process, so the event loop must turn for it to answer the
    // second.
    ASSERT_TRUE(processEventsUntil([&] { return !received.isEmpty(); }, 15000));
    ASSERT_TRUE(processEventsUntil([&] { return second.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(second.exitCode(), 0);
    const auto urls = received.first().first().value<QList<QUrl>>();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls.first().toString(), url);
    EXPECT_TRUE(reopened.isEmpty()) << "the second start's probe of the socket is no request";

    // Started again without a URL, it only asks the first to come to the front.
    second.start(ZV_APP_BINARY, {});
    ASSERT_TRUE(processEventsUntil([&] { return !reopened.isEmpty(); }, 15000));
    ASSERT_TRUE(processEventsUntil([&] { return second.state() == QProcess::NotRunning; }, 10000));
    // The condition is never met, so this simply waits 200 ms for a surplus signal to turn up.
    processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(reopened.size(), 1) << "one start, one request";
}

TEST_F(SingleInstanceTest, OnlyOurSchemeIsHandedOn) {
    const auto urls = SingleInstance::schemeUrls(
        {"zorvaneai://login?code=a&thirdType=7", "/home/user/file.txt", "https://example.org/?code=1", "--flag"});
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls.first().scheme(), "zorvaneai");
}

TEST_F(SingleInstanceTest, SocketLeftByACrashIsTakenOver) {
    const QString name = SingleInstance::defaultServerName();
    EXPECT_TRUE(name.startsWith(runtime.path()));
    // An ordinary file in the socket's place: the name is taken, but nobody answers behind it.
    QFile stale(name);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance instance;
    EXPECT_TRUE(instance.listen());
    // Fails to listen because `instance` is alive, then sends, the same order a second start goes
    // through.
    SingleInstance another;
    EXPECT_FALSE(another.listen());
    QSignalSpy received(&instance, &SingleInstance::urlsReceived);
    EXPECT_TRUE(another.sendToPrimary({QUrl("zorvaneai://login?code=x&thirdType=4")}));
    ASSERT_TRUE(processEventsUntil([&] { return !received.isEmpty(); }));
}

TEST_F(SingleInstanceTest, OversizedMessageIsDropped) {
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    QSignalSpy received(&instance, &SingleInstance::urlsReceived);
    QSignalSpy reopened(&instance, &SingleInstance::reopenRequested);
    SingleInstance sender;
    // The code alone is 10 characters over the limit, so the message is too long whatever the rest
    // of the URL adds.
    const QUrl huge("zorvaneai://login?code=" + QString(SingleInstance::maxMessageBytes + 10, 'a') + "&thirdType=4");
    sender.sendToPrimary({huge});
    processEventsUntil([] { return false; }, 300);
    EXPECT_TRUE(received.isEmpty());
    // A dropped message must not pass for a start without a URL either.
    EXPECT_TRUE(reopened.isEmpty());
}

// Without a runtime folder, Qt's fallback in the shared temporary folder was made by another
// user, who listens where the socket used to fall back to. A start with a sign-in URL, as the
// application makes it, hands that user nothing: its socket lies in a folder of the user's own.
TEST_F(SingleInstanceTest, AnotherUsersListenerInTheSharedTemporaryFolderReceivesNothing) {
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    QTemporaryDir shared;
    ASSERT_TRUE(makeShared(shared));
    setEnvironment("XDG_RUNTIME_DIR", QByteArray());
    setEnvironment("TMPDIR", QFile::encodeName(shared.path()));
    Paths::setTestRoot(runtime.path());
    // The name Qt uses for its own fallback runtime folder: "runtime-" and the account name,
    // inside the temporary folder.
    const QByteArray theirRuntime = QFile::encodeName(shared.filePath(QString("runtime-") + getpwuid(geteuid())->pw_name));
    ASSERT_EQ(mkdir(theirRuntime.constData(), 0700), 0);
    ASSERT_EQ(chown(theirRuntime.constData(), otherUser, otherUser), 0);
    ForeignListener listener(shared.filePath(QString("zorvane-ai-%1.sock").arg(getuid())));
    ASSERT_TRUE(listener.listening());

    const QFileInfo folder(QFileInfo(SingleInstance::defaultServerName()).path());
    EXPECT_EQ(folder.ownerId(), geteuid());
    // Masks out the owner's bits: what is left must be empty, so neither group nor others have any
    // access.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    SingleInstance start;
    // If listen() succeeds nothing is sent at all; if it fails, sending must be refused too.
    // Either way the result has to be false.
    const bool handedOver = !start.listen() && start.sendToPrimary({QUrl("zorvaneai://login?code=SECRET&thirdType=4")});
    EXPECT_FALSE(handedOver);
    // Exactly 0 also shows that the listener ran to the end, since a lost one would give -1.
    EXPECT_EQ(listener.received(), 0);
}

// Each end talks only to its own user, even where the socket's file would let another user in.
TEST_F(SingleInstanceTest, EachEndHearsOnlyItsOwnUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    QTemporaryDir shared;
    ASSERT_TRUE(makeShared(shared));
    const QUrl url("zorvaneai://login?code=SECRET&thirdType=4");

    ForeignListener listener(shared.filePath("theirs.sock"));
    ASSERT_TRUE(listener.listening());
    EXPECT_FALSE(SingleInstance(shared.filePath("theirs.sock")).sendToPrimary({url}));
    EXPECT_EQ(listener.received(), 0) << "another user's listener receives nothing";

    SingleInstance instance(shared.filePath("ours.sock"));
    ASSERT_TRUE(instance.listen());
    // Opens the socket's file to everyone, so that file permissions cannot be what keeps the other
    // user out.
    ASSERT_EQ(chmod(QFile::encodeName(instance.serverName()).constData(), 0777), 0);
    QSignalSpy received(&instance, &SingleInstance::urlsReceived);
    QSignalSpy reopened(&instance, &SingleInstance::reopenRequested);
    // Path and message are built before the fork, because the child may not allocate memory.
    const QByteArray path = QFile::encodeName(instance.serverName());
    const QByteArray message = url.toEncoded() + '\n';
    const pid_t start = forkAsOtherUser([&] {
        const sockaddr_un address = socketAddress(path);
        const int client = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return 1;
        return write(client, message.constData(), message.size()) == message.size() ? 0 : 2;
    });
    int status = -1;
    // Polls without blocking, so this process keeps handling events, and with them the incoming
    // connection, while the child runs.
    ASSERT_TRUE(processEventsUntil([&] { return waitpid(start, &status, WNOHANG) == start; }, 10000));
    ASSERT_TRUE(WIFEXITED(status));
    // Without this check the silence below could just mean that the child never got through: 1 is
    // a failed connect, 2 a short write and 127 a failed change of user.
    ASSERT_EQ(WEXITSTATUS(status), 0) << "another user's start connected and sent its URL";
    processEventsUntil([] { return false; }, 300);
    EXPECT_TRUE(received.isEmpty()) << "a start of another user is not heard";
    EXPECT_TRUE(reopened.isEmpty());
}
