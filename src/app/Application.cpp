/*
 * Brings the process up in a fixed order: the Qt application, the claim to be the only instance,
 * then window, delegate and tray menu, and the event loop last. A start that hands over to another
 * instance returns 0 before it makes a window. Tray clicks, the menu's first entry and later
 * starts all end in the delegate's reopen handler. The objects are locals of runApplication, so
 * they last until the event loop has returned.
 */
#include "Application.h"

#include "AppDelegate.h"
#include "QuitSignals.h"
#include "SingleInstance.h"
#include "StatusMenuController.h"

#include "Image.h"
#include "RealtimeKit.h"

#include <QApplication>
#include <QMenu>

QIcon applicationIcon() {
    const Image image = Image::named("AppIcon");
    QIcon icon = QIcon::fromTheme("zorvane-ai");
    // Each size is rendered from the image separately, so small icons are not scaled down from a
    // large one. With neither a theme icon nor the image, the result is a null icon.
    if (icon.isNull() && !image.isNull())
        for (int side : {16, 24, 32, 48, 64, 128, 256})
            icon.addPixmap(QPixmap::fromImage(image.toImage(QSize(side, side))));
    return icon;
}

void fillStatusMenu(QMenu* menu, AppDelegate* delegate) {
    QObject::connect(menu->addAction("Open ZorvaneAI"), &QAction::triggered, delegate,
                     [delegate] { delegate->applicationShouldHandleReopen(); });
    menu->addSeparator();
    QObject::connect(menu->addAction("Quit"), &QAction::triggered, qApp, &QApplication::quit);
}

void receiveHandOvers(SingleInstance* instance, AppDelegate* delegate) {
    // Queued, so the handler runs later from the event loop and not inside the instance's own
    // emit. The delegate is the context object, so the connection ends with it.
    QObject::connect(instance, &SingleInstance::urlsReceived, delegate, [delegate](const QList<QUrl>& received) {
        delegate->applicationShouldHandleReopen();
        delegate->handleOpenURLs(received);
    }, Qt::QueuedConnection);
    QObject::connect(instance, &SingleInstance::reopenRequested, delegate,
                     [delegate] { delegate->applicationShouldHandleReopen(); }, Qt::QueuedConnection);
}

int runApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    QuitSignals quitSignals;
    QApplication::setApplicationName("zorvane-ai");
    QApplication::setApplicationDisplayName("ZorvaneAI");
    QApplication::setDesktopFileName("zorvane-ai");
    QApplication::setWindowIcon(applicationIcon());  // every window of ours shows it

    const QList<QUrl> urls = SingleInstance::schemeUrls(QApplication::arguments().mid(1));
    SingleInstance instance;
    // Listening and handing over can both fail; this start then carries on and opens its own
    // window.
    if (!instance.listen()) {
        // Another instance runs: it takes the sign-in URL, or comes to the front.
        if (instance.sendToPrimary(urls))
            return 0;
    }
    // The road's audio threads ask for real-time scheduling as they start, the engine's for a raised
    // nice value.
    ThreadPriority::enable(RealtimeKit::broker());

    Window window(Window::StyleMask(Window::Titled | Window::Closable | Window::Miniaturizable |
                                    Window::FullSizeContentView));
    AppDelegate delegate(&window);

    // Declared before the controller that shows it, so it is destroyed after it: locals go in
    // reverse order.
    QMenu menu;
    fillStatusMenu(&menu, &delegate);
    StatusMenuController statusMenu(&menu);
    QObject::connect(&statusMenu, &StatusMenuController::windowRequested, &delegate,
                     [&delegate] { delegate.applicationShouldHandleReopen(); });
    // With a tray icon the application keeps running when its window is closed.
    QApplication::setQuitOnLastWindowClosed(statusMenu.statusItem() == nullptr);

    // Connected before the event loop starts, so the first hand-over it delivers already has a
    // receiver.
    receiveHandOvers(&instance, &delegate);

    delegate.applicationDidFinishLaunching();
    const int result = QApplication::exec();
    delegate.applicationWillTerminate();
    return result;
}
