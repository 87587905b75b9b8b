/*
 * Exercises labels, buttons, text fields, image views and windows inside a test window, comparing
 * sizes, grabbed pixels and counters. Picture loading runs against a small loopback server that
 * counts its requests, which is how sharing and caching are proved; those tests are skipped where
 * plain http is refused. The image loader's memory cache and the list of missing image names are
 * shared by the whole process, so tests that depend on their contents clear them. Window fades are
 * stepped with the shared Scheduler.
 */
#include "support/KitWindow.h"

#include "AppConfig.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "TextField.h"
#include "ViewController.h"

#include <QFontMetricsF>
#include <QBuffer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

class WidgetsTest : public KitWindowTest {};

namespace {

class DigitsOnly : public Formatter {
public:
    // Judges the text as it would stand after the keystroke. Empty text passes, since all_of is
    // true for an empty range, so a field can be cleared.
    bool isPartialStringValid(const QString& text) const override {
        return text.size() <= 2 && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    }
};

// Writes its loading and its destruction to a log it does not own, so the log must outlive the
// controller.
class Recording : public ViewController {
public:
    explicit Recording(QStringList* log, QString name) : log_(log), name_(std::move(name)) {}
    ~Recording() override { log_->append(name_ + " gone"); }

protected:
    void viewDidLoad() override { log_->append(name_ + " loaded"); }

private:
    QStringList* log_;
    QString name_;
};
}  // namespace

TEST_F(WidgetsTest, LabelShowsMarkupAsPlainText) {
    auto* label = new Label(QStringLiteral("<b>name</b>"), content());
    // Measured with the tags included; a label that read them as markup would come out narrower.
    const double plain = QFontMetricsF(label->font()).horizontalAdvance(QStringLiteral("<b>name</b>"));
    EXPECT_NEAR(label->sizeHint().width(), plain, 1.0);
    EXPECT_EQ(label->text(), QStringLiteral("<b>name</b>"));
}

TEST_F(WidgetsTest, MultiLineLabelBreaksAtLineBreaks) {
    auto* label = new Label(QStringLiteral("first\nsecond"), content());
    const double lineHeight = QFontMetricsF(label->font()).height();
    EXPECT_LT(label->sizeHint().height(), 1.5 * lineHeight);  // one line: the break reads as a space
    label->setNumberOfLines(0);
    // At 400 wide neither word needs wrapping, so the extra height can come only from the line
    // break.
    EXPECT_GT(label->heightForWidth(400), 1.5 * lineHeight);
}

// The natural size is kept between layouts; every change that moves the text must renew it.
TEST_F(WidgetsTest, LabelNaturalSizeFollowsEveryChangeOfItsText) {
    auto* parent = new QWidget(content());
    auto* label = new Label(QStringLiteral("some words"), parent);
    const auto withFontSize = [](QFont font, int pixels) { font.setPixelSize(pixels); return font; };
    // The changes build on each other, so their order matters. The parent's font goes first
    // because a size set on the label itself would stop it inheriting one. The text with a break
    // comes before the line count, and the line count before the maximum width, so that each has
    // something to alter.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"parent's font", [&] { parent->setFont(withFontSize(parent->font(), 9)); }},
        {"text", [&] { label->setText(QStringLiteral("some more words")); }},
        {"attributed text", [&] { label->setAttributedText(AttributedString(QStringLiteral("first\nsecond words"))); }},
        {"font", [&] { label->setFont(withFontSize(label->font(), 20)); }},
        {"lines", [&] { label->setNumberOfLines(0); }},
        {"max layout width", [&] { label->setPreferredMaxLayoutWidth(40); }},
        {"leading inset", [&] { label->setLeadingInset(25); }},
    };
    for (const auto& [what, change] : changes) {
        // Asking for the size first makes the label keep it; a change that failed to renew it
        // would return the same value below.
        const QSize before = label->sizeHint();
        change();
        EXPECT_NE(label->sizeHint(), before) << what;
    }
}

// Runs in a smaller font than the label's own: the label at its own size shows the whole text.
TEST_F(WidgetsTest, AttributedLabelAtItsSizeIsNotCut) {
    auto* label = new Label(QString(), content());
    QFont big = label->font(), small = label->font();
    big.setPixelSize(12);
    small.setPixelSize(10);
    label->setFont(big);
    const QString text = QStringLiteral("+(86)138****5678 and more text after it");
    AttributedString attributed(text);
    TextAttributes smaller;
    smaller.font = small;
    // The smaller font covers the whole text, so the label's own 12 pixel font applies to none of
    // it.
    attributed.addAttributes(smaller, 0, int(text.size()));
    label->setAttributedText(attributed);
    const QSize fit = label->sizeHint();
    label->setGeometry(QRect(QPoint(0, 0), fit));
    const QImage atSize = label->grab().toImage();
    // With 100 pixels to spare nothing needs shortening. If the text were cut at its natural size,
    // the same area of this wider grab would differ.
    label->setGeometry(0, 0, fit.width() + 100, fit.height());
    EXPECT_EQ(label->grab().toImage().copy(QRect(QPoint(0, 0), fit)), atSize);
}

TEST_F(WidgetsTest, ButtonClicksAndDrawsNoPressedHighlight) {
    auto* button = new Button(QStringLiteral("OK"), content());
    button->setLayerBackgroundColor(QColor(0x4D58FE));
    button->setGeometry(10, 10, 80, 30);
    button->show();
    int taps = 0;
    button->onTap(nullptr, [&] { ++taps; });
    const QImage idle = button->grab().toImage();
    // Sets the pressed look without a click, so the tap count below still comes from the one real
    // click.
    button->setDown(true);
    EXPECT_EQ(button->grab().toImage(), idle);
    button->setDown(false);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST_F(WidgetsTest, TextFieldRefusesKeystrokesItsFormatterRefuses) {
    auto* field = new TextField(content());
    field->setFormatter(std::make_shared<DigitsOnly>());
    field->show();
    field->setFocus();
    // "1" is accepted, "1a" is refused for the letter, "12" is accepted and "123" is refused for
    // its length.
    QTest::keyClicks(field, QStringLiteral("1a23"));
    EXPECT_EQ(field->text(), QStringLiteral("12"));
}

TEST_F(WidgetsTest, ImageRegistryRecordsMissingNames) {
    // The list is static, so names left by other code would break the exact comparison below; the
    // clear at the end leaves nothing behind for later tests.
    Image::clearMissingNames();
    EXPECT_TRUE(Image::named(QString()).isNull());
    EXPECT_TRUE(Image::missingNames().isEmpty()) << "the empty name means no image";
    EXPECT_TRUE(Image::named(QStringLiteral("no_such_drawing")).isNull());
    EXPECT_EQ(Image::missingNames(), QStringList{QStringLiteral("no_such_drawing")});
    Image::clearMissingNames();
}

// An image view repaints from the rendering it keeps; each change of what it draws (image, tint,
// scaling, size) draws the image again.
TEST_F(WidgetsTest, ImageViewDrawsItsImageAgainOnlyWhenTheDrawingChanges) {
    const auto solid = [](const QColor& colour) {
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        return Image::fromImage(image);
    };
    auto* view = new ImageView(content());
    view->setGeometry(0, 0, 40, 40);
    // Unscaled, the 20 by 20 image leaves a margin in the 40 by 40 view: (2, 2) shows the
    // background and (20, 20) the image.
    view->setScaling(ImageView::Scaling::None);
    view->setImage(solid(Qt::red));
    view->show();
    const QColor background = pixel(view, QPoint(2, 2));
    EXPECT_TRUE(near(pixel(view, QPoint(20, 20)), Qt::red));
    for (int i = 0; i < 3; ++i)
        view->repaint();
    // Counts every paint so far, including the two pixel reads, yet the image was rendered once.
    EXPECT_EQ(view->renderCount(), 1);

    Image shape = solid(Qt::black);
    // A template image serves as a shape to be tinted: it shows black until a tint is set, then
    // takes the tint's colour.
    shape.setTemplate(true);
    struct Step { const char* name; std::function<void()> change; QPoint at; QColor shows; };
    // Each step starts from the state the previous one left. Once stretched, the image reaches (2,
    // 2); (55, 55) exists only after the resize to 60 by 60, whose middle is then (30, 30).
    const Step steps[] = {
        {"scaling", [&] { view->setScaling(ImageView::Scaling::AxesIndependently); }, {2, 2}, Qt::red},
        {"size", [&] { view->resize(60, 60); }, {55, 55}, Qt::red},
        {"image", [&] { view->setImage(shape); }, {30, 30}, Qt::black},
        {"tint", [&] { view->setContentTintColor(Qt::blue); }, {30, 30}, Qt::blue},
        {"another tint", [&] { view->setContentTintColor(Qt::green); }, {30, 30}, Qt::green},
        {"scaled back", [&] { view->setScaling(ImageView::Scaling::None); }, {2, 2}, background},
    };
    int renders = 1;
    for (const Step& step : steps) {
        step.change();
        EXPECT_TRUE(near(pixel(view, step.at), step.shows)) << step.name;
        // One more paint with nothing changed, so the exact count below also fails if a step
        // renders twice.
        view->repaint();
        EXPECT_EQ(view->renderCount(), ++renders) << step.name;
    }
}

TEST_F(WidgetsTest, ImageURLShowsThePlaceholderAndLoadsOnlyWebAddresses) {
    auto* view = new ImageView(content());
    // Recognised by its name alone, so its pixels do not matter.
    const Image placeholder = Image::fromImage(QImage(4, 4, QImage::Format_ARGB32), QStringLiteral("placeholder"));
    for (const QString& url : {QString(), QStringLiteral("not a url"), QStringLiteral("file:///etc/passwd"),
                               QStringLiteral("ftp://example.org/a.png")}) {
        view->setImageURL(url, placeholder);
        EXPECT_EQ(view->imageName(), QStringLiteral("placeholder")) << url.toStdString();
        // A refused address is not remembered, so imageURL() stays empty while the placeholder
        // shows.
        EXPECT_TRUE(view->imageURL().isEmpty()) << url.toStdString();
    }
    view->setImageURL(QString());
    EXPECT_TRUE(view->image().isNull());
    EXPECT_TRUE(AppConfig::isAllowedRemoteUrl(QUrl(QStringLiteral("https://example.org/a.png"))));
    // Plain http is allowed exactly when the configured console address itself starts with http.
    EXPECT_EQ(AppConfig::isAllowedRemoteUrl(QUrl(QStringLiteral("http://example.org/a.png"))),
              AppConfig::current().console.startsWith(QLatin1String("http://")));
}

TEST_F(WidgetsTest, WindowReplacesItsControllerAndFramesTitledWindows) {
    QStringList log;
    window->setContentViewController(new Recording(&log, QStringLiteral("first")));
    EXPECT_EQ(window->contentView()->geometry(), window->rect());
    window->setContentViewController(new Recording(&log, QStringLiteral("second")));
    // The window owns its controller: the new one loads before the old one is destroyed, and the
    // test deletes neither.
    EXPECT_EQ(log, (QStringList{QStringLiteral("first loaded"), QStringLiteral("second loaded"), QStringLiteral("first gone")}));

    // A titled window keeps the desktop's title bar and frame, also with a full-size content view;
    // only a window without a title bar is frameless. The content fills the window either way.
    window->setStyleMask(Window::Titled | Window::Closable | Window::FullSizeContentView);
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowTitleHint);
    window->setStyleMask(Window::FullSizeContentView);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->contentView()->geometry(), window->rect());
    // Destroys the second controller while log still exists, since its destructor writes there.
    window->setContentViewController(nullptr);
    EXPECT_EQ(log.last(), QStringLiteral("second gone"));
}

TEST_F(WidgetsTest, WindowMadeResizableTakesOnlyItsContentMinimumSize) {
    // Static because a message handler is a plain function pointer, so its lambda cannot capture a
    // local. It is cleared in case the test runs more than once in a process.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg)
            warnings << text;
    });
    const auto fixed = Window::StyleMask(Window::Titled | Window::Closable);
    // Without Resizable the window is held at its content size, which is what must not linger as a
    // minimum later.
    Window restyled(fixed);
    restyled.setContentSize(QSize(500, 400));
    restyled.setStyleMask(fixed | Window::Resizable);
    EXPECT_EQ(restyled.minimumSize(), QSize(0, 0)) << "the earlier fixed size is no minimum";
    restyled.setContentMinSize(QSize(300, 200));
    // Going fixed and back again must bring back the 300 by 200 minimum instead of losing it to
    // the fixed size.
    restyled.setStyleMask(fixed);
    restyled.setStyleMask(fixed | Window::Resizable);
    EXPECT_EQ(restyled.minimumSize(), QSize(300, 200));
    // Up to here the test uses only EXPECT: an ASSERT would return early and leave this handler
    // installed for later tests.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

namespace {
// Serves one PNG at /a.png and 404 for anything else; counts requests.
class PictureServer : public QObject {
public:
    PictureServer() {
        // With no port given, the system picks a free one, which url() reads back.
        server.listen(QHostAddress::LocalHost);
        // 6 by 4 differs from the placeholder's size, so a test can tell by size that the picture
        // has arrived.
        QImage picture(6, 4, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                ++requests;
                // The space after the path ends the match, so a longer path beginning with /a.png
                // gets the 404.
                const bool found = request.startsWith("GET /a.png ");
                const QByteArray body = found ? png : QByteArray("missing");
                socket->write((found ? "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                              QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body);
                // Qt sends what is still waiting to be written before it closes the connection, so
                // the reply is not cut short.
                socket->disconnectFromHost();
            });
        });
    }
    // The path must bring its own leading slash.
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path); }
    QTcpServer server;
    QByteArray png;
    int requests = 0;
};
}  // namespace

TEST_F(WidgetsTest, ImageURLLoadsOverHttpAndCachesInMemory) {
    if (!AppConfig::isAllowedRemoteUrl(QUrl(QStringLiteral("http://127.0.0.1/"))))
        GTEST_SKIP() << "this build's service is on https: plain http pictures are refused";
    PictureServer server;
    const Image placeholder = Image::fromImage(QImage(2, 2, QImage::Format_ARGB32), QStringLiteral("placeholder"));
    auto* view = new ImageView(content());
    view->setImageURL(server.url("/a.png"), placeholder);
    EXPECT_EQ(view->imageName(), QStringLiteral("placeholder"));
    // ASSERT rather than EXPECT, since the checks below mean nothing until the picture has
    // replaced the placeholder.
    ASSERT_TRUE(processEventsUntil([&] { return view->imageName() != QStringLiteral("placeholder"); }));
    EXPECT_EQ(view->image().size(), QSizeF(6, 4));

    auto* again = new ImageView(content());
    again->setImageURL(server.url("/a.png"), placeholder);
    // No events are processed between the request and this check, so a network reply could not
    // have arrived yet.
    EXPECT_EQ(again->image().size(), QSizeF(6, 4)) << "a picture in memory shows at once";
    EXPECT_EQ(server.requests, 1) << "the second view is served from memory";
    // With the memory emptied, the size checked next can come only from what the view already
    // holds.
    ImageLoader::shared().clearMemoryCache();
    view->setImageURL(server.url("/a.png"), placeholder);
    EXPECT_EQ(view->image().size(), QSizeF(6, 4)) << "the same address again keeps the picture shown";

    auto* missing = new ImageView(content());
    missing->setImageURL(server.url("/b.png"), placeholder);
    ASSERT_TRUE(processEventsUntil([&] { return server.requests == 2; }));
    // The server counts a request before its reply gets back, so the 404 still has to be handled
    // before the view is checked.
    drainEvents();
    EXPECT_EQ(missing->imageName(), QStringLiteral("placeholder"));
}

// Views that ask for the same address while it loads (an avatar in the top bar and the
// account page, a cover in two groups) share one request; a view gone meanwhile is skipped.
TEST_F(WidgetsTest, ViewsAskingForAPictureWhileItLoadsShareOneRequest) {
    if (!AppConfig::isAllowedRemoteUrl(QUrl(QStringLiteral("http://127.0.0.1/"))))
        GTEST_SKIP() << "this build's service is on https: plain http pictures are refused";
    PictureServer server;
    // A picture already in memory would satisfy the views without any request and spoil the count.
    ImageLoader::shared().clearMemoryCache();
    QList<ImageView*> views;
    for (int i = 0; i < 3; ++i) {
        views << new ImageView(content());
        // The loop runs no events, so all three views have asked before any reply can be handled.
        views.last()->setImageURL(server.url("/a.png"));
    }
    // Deletes the middle view while its picture is loading. The first and third are now at indexes
    // 0 and 1.
    delete views.takeAt(1);
    ASSERT_TRUE(processEventsUntil([&] { return !views[0]->image().isNull() && !views[1]->image().isNull(); }));
    EXPECT_EQ(views[1]->image().size(), QSizeF(6, 4));
    // The condition is never true, so events run for the whole limit and a late second request
    // would still be counted.
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(server.requests, 1);
}

TEST_F(WidgetsTest, WindowFadesOutThenRestoresItsOpacity) {
    int done = 0;
    window->fadeOut([&] { ++done; });
    Scheduler::shared().advance(0.3);
    // Once hidden, the window gets its full opacity back, so a later plain show would not bring up
    // a transparent window.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(done, 1);
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
    window->fadeIn();
    Scheduler::shared().advance(0.3);
    EXPECT_TRUE(window->isVisible());
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
}
