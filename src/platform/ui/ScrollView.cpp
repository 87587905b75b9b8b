/*
 * Keeps a document widget as wide as the viewport and lets its content decide the height. tile()
 * does the sizing; it runs when the document is set, when the scroll area is resized and when the
 * document receives a layout request, which the event filter notices.
 */
#include "ScrollView.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

ScrollView::ScrollView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // Qt must not resize the document itself, since tile() sets its size.
    setWidgetResizable(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void ScrollView::setDocumentView(QWidget* view) {
    setWidget(view);
    // setWidget() switches background filling on, so this has to come after it. The view must not
    // be null.
    view->setAutoFillBackground(false);
    view->installEventFilter(this);
    tile();
}

void ScrollView::tile() {
    QWidget* document = widget();
    if (!document)
        return;
    const int width = viewport()->width();
    // A widget without a natural size reports -1, which becomes 0 here.
    const int height = document->hasHeightForWidth() ? document->heightForWidth(width)
                                                      : std::max(0, document->sizeHint().height());
    document->resize(width, height);
}

void ScrollView::wheelEvent(QWheelEvent* event) {
    if (isScrollingEnabled)
        QScrollArea::wheelEvent(event);
    else
        event->accept();  // the wheel does nothing here, and goes nowhere else
}

void ScrollView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    tile();
}

bool ScrollView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        tile();
    return QScrollArea::eventFilter(watched, event);
}

NoScrollerScrollView::NoScrollerScrollView(QWidget* parent) : ScrollView(parent) {
    // Replaces the as-needed policy that the base constructor has just set.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}
