#pragma once
// Shows one image, scaled as asked, optionally loaded from a web address with a cache. The image
// is drawn once at the view's size and repainted from that rendering (a drawing under a looping
// animation is not rendered again each frame).

#include "Image.h"
#include "Layer.h"

#include <QUrl>
#include <memory>

class ImageView : public Layered<QWidget> {
    Q_OBJECT
public:
    enum class Scaling { ProportionallyDown, ProportionallyUpOrDown, AxesIndependently, None };

    explicit ImageView(QWidget* parent = nullptr);

    void setImage(const Image& image);
    void setImageNamed(const QString& name) { setImage(Image::named(name)); }
    const Image& image() const { return image_; }
    QString imageName() const { return image_.name(); }
    void setScaling(Scaling scaling) { scaling_ = scaling; redraw(); }
    // The colour of template images (invalid: their own colours).
    void setContentTintColor(const QColor& tint) { tint_ = tint; redraw(); }
    QColor contentTintColor() const { return tint_; }

    // Shows the picture of an http(s) address: at once when it is cached in memory or already
    // shown, else `placeholder` until it has loaded. An empty or invalid address just shows the
    // placeholder (a null one clears the view). `fresh` fetches the picture again instead of
    // using a cached copy.
    void setImageURL(const QString& url, const Image& placeholder = Image(), bool fresh = false);
    QUrl imageURL() const { return url_; }

    QSize sizeHint() const override;
    // How many times the image was drawn into the view's rendering (a test seam).
    int renderCount() const { return renders_; }

signals:
    void imageLoaded();

protected:
    void paintContents(QPaintEvent*) override;

private:
    void redraw() { rendering_ = QImage(); update(); }
    QRectF imageRect() const;

    Image image_;
    Scaling scaling_ = Scaling::ProportionallyDown;
    QColor tint_;
    QUrl url_;
    QImage rendering_;
    int renders_ = 0;
};

// Fetches pictures over http(s) with an in-memory and an on-disk cache.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    static ImageLoader& shared();
    // Calls `done` on the main thread with the picture (null on failure), unless `context` died.
    // Callers asking for an address while it loads share that load. `fresh` bypasses both
    // caches (the new picture replaces the cached one) with a request of its own.
    void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> done, bool fresh = false);
    void clearMemoryCache();
    // The picture kept in memory for `url`; null when there is none.
    QImage cached(const QUrl& url) const;

    ~ImageLoader() override;

private:
    ImageLoader();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
