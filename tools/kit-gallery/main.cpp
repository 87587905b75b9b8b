// Renders each piece of the view kit offscreen into PNG files, so people can look at them.
// Usage: kit-gallery <output folder>. Fails when a drawing or animation name is missing.

#include "Anchors.h"
#include "BaseContentAlertView.h"
#include "BaseScrollViews.h"
#include "Button.h"
#include "CheckmarkView.h"
#include "Colors.h"
#include "Fonts.h"
#include "GradientCircleProgressView.h"
#include "Image.h"
#include "Label.h"
#include "Loading.h"
#include "LottieView.h"
#include "ContentViewController.h"
#include "Menu.h"
#include "Scheduler.h"
#include "TextField.h"
#include "TextHelpers.h"
#include "Toast.h"
#include "Window.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {
class SampleDialog : public BaseContentAlertView {
protected:
    void setupContent() override {
        // Each view is added to its parent before it is anchored, and the ring hangs from the
        // bottom of the title, so the title has to be placed first.
        Anchors(contentView()).center().size(320, 180);
        auto* title = new Label(QStringLiteral("Download voice resources"));
        title->setFont(Font::medium(18));
        title->setTextColor(hexColor("#0A1629"));
        contentView()->addSubview(title);
        Anchors(title).centerX(contentView()).top(contentView(), 24);
        auto* ring = make<GradientCircleProgressView>();
        contentView()->addSubview(ring);
        Anchors(ring).centerX(contentView()).top(bottomOf(title), 20).size(70, 70);
        // The same 0.6 goes to the view's property and straight to its layer; change both
        // together.
        ring->progress = 0.6;
        ring->progressLayer().setStrokeEnd(0.6);
    }
};

// Data source with fixed answers: section 0 has five items and section 1 has two, each under a
// header 40 high.
class Grid : public CollectionViewDataSource {
public:
    int numberOfSections(CollectionView*) override { return 2; }
    int numberOfItems(CollectionView*, int s) override { return s == 0 ? 5 : 2; }
    QWidget* makeItem(CollectionView*, IndexPath) override {
        auto* card = new View;
        card->setLayerBackgroundColor(hexColor("#4D58FE", 0.1));
        // Half of the 100 by 100 itemSize set in main(), so each card is drawn as a circle. Change
        // the two together.
        card->setCornerRadius(50);
        return card;
    }
    QWidget* makeHeader(CollectionView*, int s) override {
        auto* label = new Label(s == 0 ? QStringLiteral("Popular") : QStringLiteral("New"));
        label->setFont(Font::semibold(16));
        return label;
    }
    double headerHeight(CollectionView*, int) override { return 40; }
    // QMarginsF takes left, top, right, bottom, so only section 1 gets space, 80 below its items.
    QMarginsF insetForSection(CollectionView*, int s) override { return s == 1 ? QMarginsF(0, 0, 0, 80) : QMarginsF(); }
};

// Set once in main() before the first save().
QString outDir;
// Pending events are processed first so that queued layout and paint work reaches the widget
// before it is grabbed. A failed write is printed and returned as false, and the run goes on to
// the next picture.
bool save(QWidget* widget, const QString& name) {
    QApplication::processEvents();
    const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
    const bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Gives the window a fresh, empty content view, so each scene starts without the views of the one
// before. Views for the next scene must be added to the returned stage.
View* clearStage(Window* window) {
    auto* stage = new View;
    stage->setLayerBackgroundColor(hexColor("#F4F5FF"));
    window->setContentView(stage);
    return stage;
}
}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this must come first. A
    // non-empty value already in the environment wins; unset or empty becomes "offscreen".
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("kit-gallery");
    // Creates missing parent folders too, and an existing folder is fine. If the folder can't be
    // made, the saves into it fail and the exit code shows it.
    QDir().mkpath(outDir);
    // From here the scenes move time on themselves through advance(), so animations are grabbed at
    // a chosen point instead of one that depends on machine speed.
    Scheduler::shared().setVirtual(true);
    bool ok = true;

    Window window(Window::Titled | Window::Closable | Window::Miniaturizable | Window::FullSizeContentView);
    window.setContentSize(QSize(600, 420));
    Window::setApplicationWindow(&window);
    window.show();

    // Basic views, text and controls.
    View* stage = clearStage(&window);
    auto* card = new View;
    card->setLayerBackgroundColor(Qt::white);
    card->setCornerRadius(12);
    card->setBorderColor(hexColor("#E9E9EB"));
    card->setBorderWidth(1);
    card->setShadowColor(Qt::black);
    card->setShadowOpacity(0.2);
    card->setShadowRadius(6);
    stage->addSubview(card);
    Anchors(card).leading(nullptr, 40).top(nullptr, 50).size(240, 300);
    auto* label = new Label;
    label->setAttributedText(highlightedAttributedString(QStringLiteral("Invite 3 friends, get 1,200 tokens"),
        {QStringLiteral("3"), QStringLiteral("1,200")}, hexColor("#3D3F52"), hexColor("#4D58FE"),
        Font::regular(14), Font::semibold(14)));
    card->addSubview(label);
    Anchors(label).centerX(card).top(card, 20);
    auto* button = new Button;
    button->setStyledTitle(Qt::white, Font::medium(14), QStringLiteral("Buy now ") + dollarPriceString(499));
    button->setLayerBackgroundColor(hexColor("#4D58FE"));
    button->setCornerRadius(8);
    card->addSubview(button);
    // The column is chained: each view hangs from the bottom of the one above. Without the label's
    // own height it takes 20+20+40+20+34+20+24+16+60 = 254 of the card's 300, which leaves 46 for
    // the label.
    Anchors(button).centerX(card).top(bottomOf(label), 20).size(180, 40);
    auto* field = new TextField;
    field->setPlaceholder(QStringLiteral("Amount"), hexColor("#94919E"));
    field->setLayerBackgroundColor(hexColor("#F2F4F7"));
    field->setCornerRadius(6);
    card->addSubview(field);
    Anchors(field).centerX(card).top(bottomOf(button), 20).size(180, 34);
    auto* arrow = new Button;
    arrow->setImage(Image::named(QStringLiteral("menu_arrow_down")));
    card->addSubview(arrow);
    Anchors(arrow).centerX(card).top(bottomOf(field), 20).size(24, 24);
    auto* lottie = new LottieView;
    lottie->setAnimationNamed(QStringLiteral("loading_ring"));
    card->addSubview(lottie);
    Anchors(lottie).centerX(card).top(bottomOf(arrow), 16).size(60, 60);
    lottie->play();
    // Must stay between play() and the save, so that the animation has moved on before the picture
    // is taken.
    Scheduler::shared().advance(0.3);
    for (int i = 0; i < 3; ++i) {
        auto* ring = make<GradientCircleProgressView>();
        stage->addSubview(ring);
        // Left edges fall at 320, 410 and 500, so the last ring ends at 570, inside the 600 wide
        // window.
        Anchors(ring).leading(nullptr, 320 + i * 90).top(nullptr, 60).size(70, 70);
        // Empty, a quarter and full, so both ends of the range are drawn.
        const double p[] = {0, 0.25, 1};
        ring->progressLayer().setStrokeEnd(p[i]);
    }
    auto* check = new CheckmarkView(std::make_shared<MenuSpeakerConfig>());
    stage->addSubview(check);
    Anchors(check).leading(nullptr, 330).top(nullptr, 160).size(32, 32);
    check->showCheckmark({}, 0);
    // The &= operator doesn't short-circuit, so save() runs even after an earlier failure, and one
    // failure keeps ok false to the end.
    ok &= save(&window, QStringLiteral("views"));

    // A drop-down open under its button.
    stage = clearStage(&window);
    auto* picker = new Button(QStringLiteral("Microphone"));
    picker->setLayerBackgroundColor(Qt::white);
    picker->setCornerRadius(6);
    stage->addSubview(picker);
    Anchors(picker).leading(nullptr, 60).top(nullptr, 60).size(260, 36);
    Menu menu(std::nullopt, {}, std::make_shared<MenuSpeakerConfig>());
    for (const char* name : {"Built-in Microphone", "USB Headset", "Zorvane Virtual Device"})
        menu.addItem(MenuItem(QString::fromLatin1(name)));
    menu.addItem(MenuItem::separator());
    menu.addItem(MenuItem(QStringLiteral("Disabled entry")));
    // last() is the entry added just above, so this line has to follow it directly.
    menu.items.last().isEnabled = false;
    // Index 1 is "USB Headset"; reordering the names above changes which entry is selected.
    menu.selectedId = menu.items[1].id;
    menu.show(picker, false);
    ok &= save(&window, QStringLiteral("menu"));
    // Closed before clearStage() replaces the view that holds picker, the button the menu was
    // opened from.
    menu.dismiss(false);

    // The grid.
    stage = clearStage(&window);
    Grid grid;
    auto* collection = new BaseCollectionView;
    // Item size and data source are both in place before reloadData() asks for the items.
    collection->itemSize = QSize(100, 100);
    collection->setDataSource(&grid);
    stage->addSubview(collection->scrollView());
    // Side margins of 15 leave 570 of the 600 width. The five cards of section 0 take 500, leaving
    // 70 for spacing.
    Anchors(collection->scrollView()).edges(nullptr, QMargins(15, 30, 15, 0));
    collection->reloadData();
    ok &= save(&window, QStringLiteral("collection"));

    // A dialog with a toast over it, then the loading overlay.
    stage = clearStage(&window);
    auto* dialog = make<SampleDialog>();
    dialog->show();
    // Time moves on for the dialog before the toast is shown, so the toast appears over a dialog
    // that is already 0.3 into its showing.
    Scheduler::shared().advance(0.3);
    Toast::showNow(QStringLiteral("Automatic calibration successful"));
    ok &= save(&window, QStringLiteral("dialog-toast"));
    // The toast and dialog are closed before the overlay is shown, as the next picture is meant
    // for the overlay.
    Toast::shared().hide();
    dialog->dismiss();
    Loading::showNow();
    Scheduler::shared().advance(0.2);
    ok &= save(&window, QStringLiteral("loading"));
    Loading::shared().hide();
    QApplication::processEvents();

    // Read after the last scene, so that names requested by any of the scenes can be reported.
    const QStringList missing = Image::missingNames() + Animations::missingNames();
    for (const QString& name : missing)
        std::printf("missing resource: %s\n", qPrintable(name));
    // The window is a local of main(), so its registration is cleared before it is destroyed.
    Window::setApplicationWindow(nullptr);
    // Parsed as (ok && missing.isEmpty()) ? 0 : 1, so one failed save or one missing name is
    // enough for exit code 1.
    return ok && missing.isEmpty() ? 0 : 1;
}
