#pragma once
// The progress ring of downloads and guides: a faint track and, over it, a gradient arc from
// the top running clockwise. The owner shows a fraction p by storing it in `progress` and
// setting the arc's stroke end to p (the view does not apply `progress` itself).

#include "BaseView.h"

#include <QList>

class GradientCircleProgressView : public BaseView {
    Q_OBJECT
public:
    explicit GradientCircleProgressView(QWidget* parent = nullptr);

    struct ShapeLayer {
        double strokeEnd() const { return strokeEnd_; }
        void setStrokeEnd(double end);
    private:
        friend class GradientCircleProgressView;
        QWidget* owner_ = nullptr;
        double strokeEnd_ = 0;
    };

    QColor bgColor = Qt::red;  // kept for callers; nothing draws it
    double lineWidth = 7.0;
    QList<QColor> colors;
    QList<double> locations{0.0, 1.0};
    double progress = 0.1;
    ShapeLayer& progressLayer() { return progressLayer_; }

    void setupUI() override {}

protected:
    void paintContents(QPaintEvent*) override;

private:
    ShapeLayer progressLayer_;
};
