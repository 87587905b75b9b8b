// The window under a real window manager (icewm on a private Xvfb display, as on a desktop):
// every route of the window router keeps it mapped and framed as its style says, and
// the tray's "Open ZorvaneAI" shows and raises it from every state a user or the desktop can
// leave it in.
#include "AppDelegate.h"
#include "AppFixture.h"
#include "Application.h"
#include "AudioGuideController.h"
#include "LoginController.h"
#include "MainController.h"
#include "SingleInstance.h"
#include "SpeakerGuideController.h"
#include "support/EventLoop.h"

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <xcb/xcb.h>

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the application's window under a real X server and window manager and compares what the
// toolkit believes with what the server reports. main() brings up the display before QApplication,
// because the toolkit connects to the display named in DISPLAY. The fixture then builds a Window
// and an AppDelegate, and the tests route, close, cover or withdraw that window and bring it back.
// The free xcb helpers query the server over the toolkit's own connection, so they need a live
// QApplication. The manager acts asynchronously, so state is polled through settles().
extern char** environ;

namespace {
// Xvfb on a free display number with icewm on it; DISPLAY points at it while it runs.
class ManagedDisplay {
public:
    // Ends the manager before the server it is connected to, and waits for both so that no zombies
    // remain. A pid of 0 means not started and must be skipped, since kill(0, ...) would signal
    // the test's own process group.
    ~ManagedDisplay() {
        for (pid_t pid : {wm_, xvfb_})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }
    // Lets Xvfb choose a free display and write its number into a pipe. The blocking read doubles
    // as the wait until the server is ready for clients.
    bool start() {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string fd = std::to_string(fds[1]);
        xvfb_ = spawn({"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        // The parent's copy of the write end must go before the read. Otherwise a server that dies
        // early would leave the read waiting forever instead of returning 0.
        close(fds[1]);
        char number[16] = {};
        // Reads at most 15 bytes into the zeroed buffer, so the text stays null-terminated.
        const ssize_t read = xvfb_ > 0 ? ::read(fds[0], number, sizeof number - 1) : 0;
        close(fds[0]);
        if (read <= 0)
            return false;
        // "7\n" becomes ":7". This has to be set before icewm is spawned, which inherits it
        // through environ.
        setenv("DISPLAY", (":" + std::string(number, strcspn(number, "\n"))).c_str(), 1);
        wm_ = spawn({"icewm"});
        return wm_ > 0 && waitForWindowManager();
    }

private:
    static pid_t spawn(std::vector<const char*> argv) {
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        // posix_spawnp returns an error number rather than -1, so any non-zero value means
        // failure. That is turned into pid 0, which start() and the destructor take as "not
        // running".
        const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        return failed ? 0 : pid;
    }
    // The manager announces itself on the root window once it manages windows.
    static bool waitForWindowManager() {
        // Opens a connection of its own, as there is no QApplication yet whose connection could be
        // borrowed.
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        bool ready = false;
        if (xcb_connection_has_error(connection)) {  // its setup would be null
            xcb_disconnect(connection);
            return false;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, strlen(name), name), nullptr);
        // Up to 100 tries 50 ms apart, about five seconds. Without the atom the loop is skipped
        // and the result is false.
        for (int i = 0; atom && i < 100 && !ready; ++i, usleep(50000)) {
            auto* reply = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            ready = reply && xcb_get_property_value_length(reply) > 0;
            free(reply);
        }
        free(atom);
        xcb_disconnect(connection);
        return ready;
    }
    pid_t xvfb_ = 0, wm_ = 0;
};

// Owned by the toolkit: callers must not disconnect it.
xcb_connection_t* connection() { return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection(); }
xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root; }

xcb_atom_t atom(const char* name) {
    // The 0 asks the server to create the atom if it does not exist yet, so a name no one has used
    // still gives a valid atom.
    auto* reply = xcb_intern_atom_reply(connection(), xcb_intern_atom(connection(), 0, strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// A list of windows that the manager keeps on the root window.
std::vector<xcb_window_t> rootWindows(const char* property) {
    auto* reply = xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, root(), atom(property), XCB_ATOM_WINDOW, 0, 1024), nullptr);
    std::vector<xcb_window_t> windows;
    if (reply) {
        const auto* first = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        // The length is in bytes and a window id takes four, so 12 bytes give three windows. A
        // property that is not set has length 0 and gives an empty list.
        windows.assign(first, first + xcb_get_property_value_length(reply) / 4);
        free(reply);
    }
    return windows;
}

bool isMapped(QWidget* window) {
    auto* reply = xcb_get_window_attributes_reply(
        connection(), xcb_get_window_attributes(connection(), xcb_window_t(window->winId())), nullptr);
    // Viewable is stricter than mapped: the ancestors must be mapped too, including a frame the
    // manager has put around the window.
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
}

// On top of the manager's stacking order, and the window that has the focus.
bool isFrontmost(QWidget* window) {
    const auto stacking = rootWindows("_NET_CLIENT_LIST_STACKING");
    const auto active = rootWindows("_NET_ACTIVE_WINDOW");
    const auto id = xcb_window_t(window->winId());
    // The stacking list runs from bottom to top, so its last entry is the topmost window. The
    // emptiness checks guard back() and front() while the manager has not set the properties.
    return !stacking.empty() && stacking.back() == id && !active.empty() && active.front() == id;
}

// Unmaps the window and tells the manager it is withdrawn, as a desktop may do behind the
// toolkit's back: the toolkit still takes it for shown.
void withdrawBehindTheToolkit(QWidget* window) {
    const auto id = xcb_window_t(window->winId());
    xcb_unmap_window(connection(), id);
    // The server's own notice is not enough for a withdrawal: by the X client conventions (ICCCM)
    // a client also sends a synthetic UnmapNotify to the root window, which reaches the manager
    // through the substructure masks.
    xcb_unmap_notify_event_t event = {};
    event.response_type = XCB_UNMAP_NOTIFY;
    event.event = root();
    event.window = id;
    xcb_send_event(connection(), 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    // No reply is awaited here, so without the flush the requests could stay in the output buffer.
    xcb_flush(connection());
}

// Counts the times the toolkit shows and hides the window.
class HideCounter : public QObject {
public:
    explicit HideCounter(QWidget* window) { window->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        hides += event->type() == QEvent::Hide;
        shows += event->type() == QEvent::Show;
        // Returning false passes the event on, so that counting does not change how the window
        // behaves.
        return false;
    }
    int hides = 0, shows = 0;
};
}  // namespace

class WindowManagerTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        window = std::make_unique<Window>();
        AppDelegate::Services services;
        // Replaces the audio device setup with nothing, as these tests are about the window alone.
        services.setupAudioDevices = [] {};
        delegate = std::make_unique<AppDelegate>(window.get(), services);
        window->show();
        ASSERT_TRUE(settles([&] { return isMapped(window.get()); }));
    }
    void TearDown() override {
        // The delegate was given a raw pointer to the window, so it is destroyed first.
        delegate.reset();
        window.reset();
        AppFixture::TearDown();
    }
    // The manager answers asynchronously: waits for `done`, then a little longer for what follows.
    bool settles(const std::function<bool()>& done) {
        const bool reached = processEventsUntil(done, 5000);
        QTest::qWait(150);
        // Asks again after the extra 150 ms, so a state that was reached but did not last counts
        // as a failure.
        return reached && done();
    }
    // The frame geometry includes the manager's decorations. Without them both sizes are equal.
    bool framed() const { return window->frameGeometry().size() != window->size(); }

    std::unique_ptr<Window> window;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(WindowManagerTest, EveryRouteKeepsTheWindowMappedAndFramedAsItsStyleSays) {
    storeStatus(AuthManagerStatus::main);
    HideCounter counter(window.get());
    struct Step { AuthManagerStatus status; QSize size; bool titled; };
    // The speaker guide is the one step without a title bar, so a round both drops the frame and
    // gets it back.
    const Step first[] = {{AuthManagerStatus::speakerGuide, {198, 198}, false},
                          {AuthManagerStatus::userLogin, {936, 666}, true},
                          {AuthManagerStatus::audioGuide, {936, 666}, true},
                          {AuthManagerStatus::main, {936, 666}, true}};
    for (int round = 0; round < 3; ++round)  // the first run's order, then sign-out and sign-in again
        for (const Step& step : first) {
            delegate->routeWindow(step.status);
            const bool shown = settles([&] {
                return isMapped(window.get()) && window->size() == step.size && framed() == step.titled;
            });
            EXPECT_TRUE(shown) << "round " << round << ", status " << int(step.status) << ": mapped "
                               << isMapped(window.get()) << ", size " << window->width() << "×" << window->height()
                               << ", framed " << framed();
            EXPECT_TRUE(window->isVisible());
        }
    // One counter spans all twelve route changes, so a brief hide between two styles is caught
    // even if the window ends up mapped.
    EXPECT_EQ(counter.hides, 0) << "restyling never takes the window off the screen";
}

TEST_F(WindowManagerTest, OpenShowsAndRaisesTheWindowFromEveryState) {
    delegate->routeWindow(AuthManagerStatus::userLogin);
    Window other(Window::Titled | Window::Closable);
    // Larger than the 936×666 login window. It stays open through all cases, so reopening also has
    // to win against it.
    other.setContentSize(QSize(1000, 700));
    const auto unmapped = [&] { return !isMapped(window.get()); };
    // `leave` brings the window into the state and `left` confirms that it got there. Without that
    // check, Open could run too early and the case would pass without testing anything.
    struct Case { const char* state; std::function<void()> leave; std::function<bool()> left; };
    const Case cases[] = {
        {"under another window", [&] { other.show(), other.raise(), other.activateWindow(); },
         [&] { return isFrontmost(&other); }},
        {"minimised", [&] { window->showMinimized(); }, unmapped},
        {"closed by the user", [&] { window->close(); }, unmapped},
        {"withdrawn by the desktop", [&] { withdrawBehindTheToolkit(window.get()); }, unmapped},
    };
    QMenu tray;
    fillStatusMenu(&tray, delegate.get());
    // value(0) gives null for an empty menu, so the assertion below fails cleanly instead of
    // crashing.
    QAction* open = tray.actions().value(0);
    ASSERT_TRUE(open && open->text() == "Open ZorvaneAI");
    for (const Case& c : cases) {
        c.leave();
        ASSERT_TRUE(settles(c.left)) << c.state;
        open->trigger();
        EXPECT_TRUE(settles([&] { return isMapped(window.get()) && isFrontmost(window.get()); })) << c.state;
        // The toolkit's view has to agree with the server's, which matters most after the
        // withdrawal it was not told about.
        EXPECT_TRUE(window->isVisible() && !window->isMinimized()) << c.state;
    }
}

TEST_F(WindowManagerTest, AClosedWindowComesBackOnceAndStaysOnScreen) {
    QTemporaryDir runtime;  // the single-instance socket of this test alone
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    // Set before listen(), so that the primary and the second instances meet in this directory and
    // not at the socket of a running application.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    delegate->routeWindow(AuthManagerStatus::userLogin);
    SingleInstance primary;
    ASSERT_TRUE(primary.listen());
    receiveHandOvers(&primary, delegate.get());
    // What a second start does before it exits: it finds the running instance, then hands over.
    const auto secondStart = [](QList<QUrl> urls) {
        // Plays the second process inside this one. listen() must fail because the primary already
        // holds the socket, and that failure is what leads to the handover.
        SingleInstance second;
        EXPECT_FALSE(second.listen());
        EXPECT_TRUE(second.sendToPrimary(urls));
    };
    QMenu tray;
    fillStatusMenu(&tray, delegate.get());
    struct Case { const char* name; std::function<void()> bringBack; };
    const Case cases[] = {
        {"a second start", [&] { secondStart({}); }},
        {"a second start with a sign-in URL", [&] { secondStart({QUrl("zorvaneai://login?code=x&thirdType=4")}); }},
        {"Open chosen twice", [&] { tray.actions().value(0)->trigger(), tray.actions().value(0)->trigger(); }},
    };
    for (const Case& c : cases) {
        window->close();
        ASSERT_TRUE(settles([&] { return !isMapped(window.get()); })) << c.name;
        // Installed after the close, so the hide from closing is not counted. From here one show
        // and no hides are expected, even when Open is triggered twice.
        HideCounter counter(window.get());
        c.bringBack();
        EXPECT_TRUE(settles([&] { return isMapped(window.get()) && isFrontmost(window.get()); })) << c.name;
        // Leaves time for a late hide or second show that would come after the window first looked
        // right.
        QTest::qWait(300);
        EXPECT_TRUE(isMapped(window.get())) << c.name << ": stays on the screen";
        EXPECT_EQ(counter.shows, 1) << c.name;
        EXPECT_EQ(counter.hides, 0) << c.name;
    }
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

TEST_F(WindowManagerTest, ANewWindowShowsItsBackgroundColourBeforeItsFirstPaint) {
    Window fresh(Window::Titled | Window::Closable);
    fresh.setContentSize(QSize(400, 300));
    fresh.show();
    // No events are processed here, so the toolkit has not painted: what shows is the server's.
    for (int i = 0; i < 500 && !isMapped(&fresh); ++i)
        usleep(10000);
    ASSERT_TRUE(isMapped(&fresh));
    const auto id = xcb_window_t(fresh.winId());
    // Fetches the single pixel at (200, 150), the middle of the 400×300 window, with all planes.
    auto* image = xcb_get_image_reply(
        connection(), xcb_get_image(connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, id, 200, 150, 1, 1, ~0u), nullptr);
    ASSERT_TRUE(image && xcb_get_image_data_length(image) >= 4);
    uint32_t pixel;
    memcpy(&pixel, xcb_get_image_data(image), 4);
    free(image);
    // The mask drops the top byte, where rgb() keeps its alpha: 0xff202020 is compared as
    // 0x202020.
    EXPECT_EQ(pixel & 0xffffff, fresh.palette().color(QPalette::Window).rgb() & 0xffffff);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display, so it works where Xvfb or icewm is not installed.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // Declared before the QApplication and therefore destroyed after it, so the server outlives
    // the toolkit's connection.
    ManagedDisplay display;
    if (!display.start()) {
        fprintf(stderr, "Xvfb and icewm are needed (scripts/install-deps installs them)\n");
        return 1;
    }
    // Read when the QApplication is constructed, so it has to be set before that. The helpers
    // above depend on the xcb platform.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
