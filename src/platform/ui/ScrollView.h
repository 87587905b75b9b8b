#pragma once
// Scroll views with a clear background. The document view is kept as wide as the visible
// area and as high as its content (height-for-width, or its natural height).
// `ScrollView` can switch the wheel off; `NoScrollerScrollView` scrolls without scrollers.

#include <QScrollArea>

class ScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollView(QWidget* parent = nullptr);

    void setDocumentView(QWidget* view);
    QWidget* documentView() const { return widget(); }
    bool isScrollingEnabled = true;
    // Fits the document view to the visible width and its content height again.
    void tile();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class NoScrollerScrollView : public ScrollView {
    Q_OBJECT
public:
    explicit NoScrollerScrollView(QWidget* parent = nullptr);
};

// The clip view of a menu list: top-left origin (as every widget here) and no background.
class FlippedClipView : public QWidget {
    Q_OBJECT
public:
    explicit FlippedClipView(QWidget* parent = nullptr) : QWidget(parent) { setAutoFillBackground(false); }
};
