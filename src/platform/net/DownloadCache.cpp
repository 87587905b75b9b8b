#include "DownloadCache.h"

#include "Crypto.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

DownloadCache::DownloadCache(QString root) : root_(std::move(root)) {}

std::optional<QString> DownloadCache::fileName(const QString& urlText) {
    const QUrl url(urlText, QUrl::StrictMode);
    if (urlText.isEmpty() || !url.isValid())
        return std::nullopt;
    QString name = Crypto::md5Hex(urlText.toUtf8());
    const QString path = url.path(QUrl::FullyDecoded);
    const QString last = path.section('/', -1);
    const qsizetype dot = last.lastIndexOf('.');
    // The path's own extension when it is a short plain one: anything else could leave the folder
    // or make the name (and the partial file's, longer still) too long for the file system.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern("[A-Za-z0-9_-]{1,16}"));
    if (dot > 0 && plain.match(last.mid(dot + 1)).hasMatch())
        name += last.mid(dot);
    return name;
}

std::optional<QString> DownloadCache::filePath(const QString& urlText) const {
    auto name = fileName(urlText);
    if (!name)
        return std::nullopt;
    return fileFolder() + "/" + *name;
}

std::optional<QString> DownloadCache::tmpPath(const QString& urlText) const {
    auto name = fileName(urlText);
    if (!name)
        return std::nullopt;
    return tmpFolder() + "/" + *name + ".part";
}

bool DownloadCache::isCached(const QString& urlText) const {
    auto path = filePath(urlText);
    return path && QFileInfo(*path).isFile();
}

void DownloadCache::createFolders() const {
    QDir().mkpath(fileFolder());
    QDir().mkpath(tmpFolder());
}
