#pragma once
// Sections of fixed-size items in a flow (rows filled left to right, columns aligned), each
// section with an optional header across the full width and its own insets. Items and
// headers are widgets that the data source makes, normally through `makeView` with a
// registered identifier: a reload then hands the widgets it showed back to the data source to
// be configured again, so nothing on screen is rebuilt or blanked. Widgets made otherwise are
// deleted by the next reload of their section.

#include "View.h"

#include <QMarginsF>
#include <QSize>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

struct IndexPath {
    int section = 0;
    int item = 0;
    bool operator==(const IndexPath&) const = default;
};

class CollectionView;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView*) { return 1; }
    virtual int numberOfItems(CollectionView*, int section) = 0;
    virtual QWidget* makeItem(CollectionView*, IndexPath indexPath) = 0;
    // Asked only for sections whose header height is above 0.
    virtual QWidget* makeHeader(CollectionView*, int /*section*/) { return nullptr; }
    virtual double headerHeight(CollectionView*, int /*section*/) { return 0; }
    virtual QMarginsF insetForSection(CollectionView*, int /*section*/) { return {}; }
    virtual void didSelectItem(CollectionView*, IndexPath) {}
};

class CollectionView : public View {
    Q_OBJECT
public:
    explicit CollectionView(QWidget* parent = nullptr);

    void setDataSource(CollectionViewDataSource* dataSource) { dataSource_ = dataSource; }
    QSize itemSize{120, 160};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    bool isSelectable = true;

    // How to make a new widget for `identifier` when none is free for reuse.
    void registerClass(const QString& identifier, std::function<QWidget*()> make);
    // For the data source while it makes an item or a header: a shown widget registered under
    // `identifier` that the reload took back (in the order they were shown), else a free or a
    // new one, always shown as a child of the grid. Null for an identifier never registered.
    QWidget* makeView(const QString& identifier);

    void reloadData();
    void reloadSection(int section);

    int numberOfSections() const { return int(sections_.size()); }
    int numberOfItems(int section) const;
    QWidget* item(IndexPath indexPath) const;
    QWidget* header(int section) const;
    QRect itemFrame(IndexPath indexPath) const;
    QRect headerFrame(int section) const;
    std::optional<IndexPath> indexPathAt(QPoint point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(width(), heightForWidth(width())); }

signals:
    void didSelectItem(IndexPath indexPath);

protected:
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Section {
        QWidget* header = nullptr;
        double headerHeight = 0;
        QMarginsF insets;
        std::vector<QWidget*> items;
    };
    Section makeSection(int section);
    // Offers the widgets of `sections` for reuse, ahead of those already free, and deletes the
    // ones made without an identifier.
    void takeBack(const std::vector<Section>& sections);
    // Hides the widgets that were offered for reuse and not taken.
    void hideFree();
    // Lays the sections out for a width; returns the content height.
    double layOut(int width, bool apply) const;

    CollectionViewDataSource* dataSource_ = nullptr;
    std::vector<Section> sections_;
    std::map<QString, std::function<QWidget*()>> factories_;
    std::map<QWidget*, QString> identifiers_;        // every widget made for reuse
    std::map<QString, std::deque<QWidget*>> free_;  // widgets not shown, by identifier
    mutable std::vector<std::vector<QRect>> itemFrames_;
    mutable std::vector<QRect> headerFrames_;
};

// Rows stacked from the top, each as high as the data source says.
class TableView;
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRows(TableView*) = 0;
    virtual QWidget* makeRow(TableView*, int row) = 0;
    virtual double heightOfRow(TableView*, int row) = 0;
    virtual void didSelectRow(TableView*, int) {}
};

class TableView : public View {
    Q_OBJECT
public:
    explicit TableView(QWidget* parent = nullptr) : View(parent) {}
    void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
    void reloadData();
    int numberOfRows() const { return int(rows_.size()); }
    QWidget* row(int index) const { return index >= 0 && index < numberOfRows() ? rows_[size_t(index)] : nullptr; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;
    QSize sizeHint() const override { return QSize(width(), heightForWidth(width())); }

signals:
    void didSelectRow(int row);

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layOut();
    TableViewDataSource* dataSource_ = nullptr;
    std::vector<QWidget*> rows_;
    std::vector<double> heights_;
};
