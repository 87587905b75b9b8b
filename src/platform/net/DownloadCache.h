#pragma once
// Where downloaded files live: finished files in "File", partial ones in "Tmp", each named
// after the lower-case MD5 of the URL text exactly as given, plus the URL path's extension when
// it is a short plain one (up to 16 ASCII letters, digits, "-" or "_").

#include <QString>
#include <optional>

class DownloadCache {
public:
    explicit DownloadCache(QString root);

    const QString& root() const { return root_; }
    QString fileFolder() const { return root_ + "/File"; }
    QString tmpFolder() const { return root_ + "/Tmp"; }

    // None when the text does not parse as a URL. Any other extension is left off, so a URL can
    // never choose a path outside the folder nor a name longer than the file system takes.
    static std::optional<QString> fileName(const QString& urlText);
    std::optional<QString> filePath(const QString& urlText) const;
    std::optional<QString> tmpPath(const QString& urlText) const;
    // A finished file of that name exists.
    bool isCached(const QString& urlText) const;

    void createFolders() const;

private:
    QString root_;
};
