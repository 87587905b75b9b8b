/*
 * Shows one picture in a view and fetches remote ones through a loader shared by the application.
 * For an address, the view tries the picture it already shows, then the loader's memory cache,
 * then a load behind a placeholder; when the result arrives, url_ decides whether it is still
 * wanted. Painting goes through a stored rendering that redraw() empties. The loader merges
 * ordinary requests for one address, and when the reply finishes it answers the callers whose
 * context still lives.
 */
#include "ImageView.h"

#include "AppConfig.h"
#include "Anchors.h"
#include "ApplicationOwned.h"
#include "Paths.h"

#include <QCache>
#include <QDir>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPointer>
#include <cmath>

ImageView::ImageView(QWidget* parent) : Layered<QWidget>(parent) {}

void ImageView::setImage(const Image& image) {
    image_ = image;
    updateGeometry();
    setNeedsLayout(this);
    redraw();
}

void ImageView::setImageURL(const QString& text, const Image& placeholder, bool fresh) {
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.isRelative() || !AppConfig::isAllowedRemoteUrl(url)) {
        // Clearing the address makes a load still under way for the former one fail the comparison
        // in its callback.
        url_ = QUrl();
        setImage(placeholder);
        return;
    }
    // A view handed its address again (a reused grid cell) keeps the picture it shows, and a
    // picture in the memory cache shows at once: neither passes through the placeholder.
    if (!fresh && url == url_ && image_.name() == url.toString())
        return;
    // Set before the load starts, because the callback compares against it: a view given another
    // address meanwhile drops this picture.
    url_ = url;
    if (const QImage cached = fresh ? QImage() : ImageLoader::shared().cached(url); !cached.isNull()) {
        // The address becomes the image's name, which is how the check above recognises a picture
        // already shown.
        setImage(Image::fromImage(cached, url.toString()));
        emit imageLoaded();
        return;
    }
    setImage(placeholder);
    QPointer<ImageView> self(this);
    ImageLoader::shared().load(url, this, [self, url](const QImage& picture) {
        // A failed load leaves the placeholder in place and emits nothing.
        if (!self || self->url_ != url || picture.isNull())
            return;
        self->setImage(Image::fromImage(picture, url.toString()));
        emit self->imageLoaded();
    }, fresh);
}

QSize ImageView::sizeHint() const {
    const QSizeF s = image_.size();
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

// The result is centred in the view. In a 100 x 100 view, a 200 x 100 image becomes 100 x 50 at y
// = 25 under both proportional modes; a 40 x 20 image keeps its size under ProportionallyDown and
// grows to 100 x 50 under ProportionallyUpOrDown. With None a large image extends past the view.
QRectF ImageView::imageRect() const {
    const QSizeF natural = image_.size();
    const QRectF bounds(rect());
    QSizeF size = natural;
    switch (scaling_) {
    case Scaling::AxesIndependently: size = bounds.size(); break;
    case Scaling::ProportionallyUpOrDown: size = natural.scaled(bounds.size(), Qt::KeepAspectRatio); break;
    case Scaling::ProportionallyDown:
        if (natural.width() > bounds.width() || natural.height() > bounds.height())
            size = natural.scaled(bounds.size(), Qt::KeepAspectRatio);
        break;
    case Scaling::None: break;
    }
    return QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void ImageView::paintContents(QPaintEvent*) {
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    // Catches a changed view size or screen ratio; changes of image, scaling or tint have already
    // emptied the rendering, which fails the size test too.
    if (rendering_.size() != size() * dpr || rendering_.devicePixelRatio() != dpr) {
        rendering_ = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        rendering_.setDevicePixelRatio(dpr);
        rendering_.fill(Qt::transparent);
        QPainter painter(&rendering_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        image_.draw(painter, imageRect(), tint_);
        ++renders_;
    }
    QPainter(this).drawImage(QPointF(0, 0), rendering_);
}

struct ImageLoader::Impl {
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QImage&)> done;
    };
    QNetworkAccessManager manager;
    // The limit is in bytes, since entries are inserted at the cost of their pixel data: a 1000 x
    // 1000 picture at 4 bytes per pixel costs 4,000,000, so 16 of them fit.
    QCache<QUrl, QImage> memory{64 * 1024 * 1024};
    QHash<QUrl, QList<Waiter>> pending;  // the callers of each load under way, fresh ones aside
};

// Owned by the application: its connections' thread ends with the application, not after it.
ImageLoader& ImageLoader::shared() {
    // The pointer turns null when the loader is destroyed, so a later call makes a new one instead
    // of using a dead object.
    static QPointer<ImageLoader> loader;
    if (!loader) {
        loader = new ImageLoader;
        ownForTheApplication(loader);
    }
    return *loader;
}

ImageLoader::ImageLoader() : impl_(std::make_unique<Impl>()) {
    auto* disk = new QNetworkDiskCache(this);
    disk->setCacheDirectory(QDir(Paths::appCaches()).filePath(QStringLiteral("images")));
    impl_->manager.setCache(disk);
}

ImageLoader::~ImageLoader() = default;

void ImageLoader::clearMemoryCache() { impl_->memory.clear(); }

QImage ImageLoader::cached(const QUrl& url) const {
    const QImage* picture = impl_->memory.object(url);
    // Hands out a copy, because the cache may delete its own object on a later insert.
    return picture ? *picture : QImage();
}

void ImageLoader::load(const QUrl& url, QObject* context, std::function<void(const QImage&)> done, bool fresh) {
    if (const QImage* cached = fresh ? nullptr : impl_->memory.object(url)) {
        const QImage copy = *cached;
        // Queued, so `done` runs after load() has returned, as it does for a download, and is
        // dropped if the context dies first.
        QMetaObject::invokeMethod(context, [done, copy] { done(copy); }, Qt::QueuedConnection);
        return;
    }
    // One request per address: a caller asking while the picture loads waits for that load.
    Impl::Waiter waiter{context, std::move(done)};
    // A fresh request neither joins nor registers a pending load, because an ordinary one may be
    // answered from the disk cache.
    if (!fresh) {
        if (auto it = impl_->pending.find(url); it != impl_->pending.end()) {
            it->append(std::move(waiter));
            return;
        }
        // The empty list marks the load as under way. The first caller is not in it: it travels in
        // the reply handler and is put in front there.
        impl_->pending.insert(url, {});
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         fresh ? QNetworkRequest::AlwaysNetwork : QNetworkRequest::PreferCache);
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = impl_->manager.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, fresh, waiter = std::move(waiter)] {
        reply->deleteLater();
        QImage picture;
        // A reply without an HTTP status gives 0 and counts as a failure; data that does not
        // decode also leaves the picture null.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            picture.loadFromData(reply->readAll());
        // Failures are not stored, so the next request tries again. The cache owns the new copy
        // and may delete it at once if it exceeds the limit, which leaves `picture` usable.
        if (!picture.isNull())
            impl_->memory.insert(url, new QImage(picture), int(picture.sizeInBytes()));
        // The entry is removed before the callbacks run, so one that asks for the same address
        // again does not join a list already being answered.
        QList<Impl::Waiter> waiters = fresh ? QList<Impl::Waiter>() : impl_->pending.take(url);
        waiters.prepend(waiter);
        // The context is checked just before each call, since an earlier callback may have
        // destroyed it.
        for (const Impl::Waiter& w : waiters)
            if (w.context)
                w.done(picture);
    });
}
