/*
 * Checks that a controller builds its view lazily, running its hooks in a fixed order, and that
 * without a window it yields no view and runs no hook. The hook classes append to a list owned by
 * the test, so the order can be compared afterwards.
 */
#include "support/KitWindow.h"

#include "BaseView.h"
#include "BaseViewController.h"

namespace {
class OnlyUI : public BaseViewController {
public:
    QStringList* log;
    explicit OnlyUI(QStringList* l) : log(l) {}
protected:
    void setupUI() override { log->append(QStringLiteral("ui")); }
};

class AllHooks : public OnlyUI {
public:
    using OnlyUI::OnlyUI;
protected:
    void setupLayout() override { log->append(QStringLiteral("layout")); }
    void setupData() override { log->append(QStringLiteral("data")); }
};

}  // namespace

class ControllersTest : public KitWindowTest {};

TEST_F(ControllersTest, HooksRunOnceInOrderWithAWhiteWindowSizedView) {
    QStringList log;
    AllHooks controller(&log);
    EXPECT_FALSE(controller.isViewLoaded());
    auto* view = qobject_cast<View*>(controller.view());
    ASSERT_TRUE(view);
    // A second call must not run the hooks again, or the log would hold six entries.
    controller.view();
    EXPECT_EQ(log, (QStringList{"ui", "layout", "data"}));
    EXPECT_EQ(view->size(), window->size());
    EXPECT_EQ(view->layerBackgroundColor(), QColor(Qt::white));

    QStringList only;
    OnlyUI partial(&only);
    partial.view();
    EXPECT_EQ(only, QStringList{"ui"});
}

TEST(ControllersNoWindowTest, WithoutAWindowThereIsNoView) {
    QStringList log;
    AllHooks controller(&log);
    EXPECT_EQ(controller.view(), nullptr);
    EXPECT_TRUE(log.isEmpty());
}

TEST(BaseViewTest, DisposeBagEndsConnectionsWithTheView) {
    auto* view = make<BaseView>();
    QObject source;
    int calls = 0;
    // The bag is the connection's context object, so Qt drops the connection when the bag is
    // destroyed. Only "a" is counted.
    QObject::connect(&source, &QObject::objectNameChanged, view->disposeBag(), [&] { ++calls; });
    source.setObjectName("a");
    delete view;
    source.setObjectName("b");
    EXPECT_EQ(calls, 1);
}
