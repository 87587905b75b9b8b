/*
 * Two containers filled by a data source: a grid of sections and a stack of rows. A reload asks
 * the source for widgets, stores them in order, and then a layout pass gives them their geometry.
 * The grid first puts its registered widgets into free queues, from which makeView serves the
 * source, and hides the leftovers at the end; the table deletes its rows and asks for new ones. A
 * left-button release is mapped to an index through the same measurements and reported to the data
 * source first, then by signal.
 */
#include "CollectionView.h"

#include <QMouseEvent>
#include <cmath>

CollectionView::CollectionView(QWidget* parent) : View(parent) {}

int CollectionView::numberOfItems(int section) const {
    return section >= 0 && section < numberOfSections() ? int(sections_[size_t(section)].items.size()) : 0;
}

QWidget* CollectionView::item(IndexPath p) const {
    return p.item >= 0 && p.item < numberOfItems(p.section) ? sections_[size_t(p.section)].items[size_t(p.item)] : nullptr;
}

QWidget* CollectionView::header(int section) const {
    return section >= 0 && section < numberOfSections() ? sections_[size_t(section)].header : nullptr;
}

// Lays out again before reading, because the frame vectors are a shared cache that heightForWidth
// may have filled for another width. The item lookup serves as the bounds check.
QRect CollectionView::itemFrame(IndexPath p) const {
    layOut(width(), false);
    return item(p) ? itemFrames_[size_t(p.section)][size_t(p.item)] : QRect();
}

QRect CollectionView::headerFrame(int section) const {
    layOut(width(), false);
    return section >= 0 && section < numberOfSections() ? headerFrames_[size_t(section)] : QRect();
}

void CollectionView::registerClass(const QString& identifier, std::function<QWidget*()> make) {
    factories_[identifier] = std::move(make);
}

QWidget* CollectionView::makeView(const QString& identifier) {
    auto& free = free_[identifier];
    QWidget* widget = nullptr;
    if (!free.empty()) {
        // The front holds the widgets that takeBack returned last, in the order they were shown.
        widget = free.front();
        free.pop_front();
    } else if (const auto factory = factories_.find(identifier); factory != factories_.end()) {
        widget = factory->second();
        // This entry marks the widget as reusable: makeSection leaves its parent alone and
        // takeBack queues it instead of deleting it.
        identifiers_[widget] = identifier;
        widget->setParent(this);
    }
    if (widget)
        widget->show();
    return widget;
}

CollectionView::Section CollectionView::makeSection(int index) {
    auto place = [this](QWidget* widget) {
        if (!identifiers_.count(widget)) {  // not made by makeView
            widget->setParent(this);
            widget->show();
        }
    };
    Section section;
    section.headerHeight = dataSource_->headerHeight(this, index);
    section.insets = dataSource_->insetForSection(this, index);
    if (section.headerHeight > 0) {
        section.header = dataSource_->makeHeader(this, index);
        if (section.header)
            place(section.header);
    }
    const int count = dataSource_->numberOfItems(this, index);
    for (int i = 0; i < count; ++i) {
        // A null item is replaced by a blank widget, so indexes still match the data source and
        // layOut can use each pointer unchecked.
        QWidget* widget = dataSource_->makeItem(this, {index, i});
        if (!widget)
            widget = new QWidget;
        place(widget);
        section.items.push_back(widget);
    }
    return section;
}

// Widgets stay visible here; hideFree hides the ones nobody took. If a section showed a then b and
// the queue held c, the queue becomes a, b, c and the next makeView returns a.
void CollectionView::takeBack(const std::vector<Section>& sections) {
    std::map<QString, std::deque<QWidget*>> shown;
    auto offer = [&](QWidget* widget) {
        if (const auto known = identifiers_.find(widget); known != identifiers_.end()) {
            shown[known->second].push_back(widget);
        } else {
            // Deferred: a section may be reloaded from a click inside its own header.
            widget->hide();
            widget->deleteLater();
        }
    };
    for (const Section& section : sections) {
        if (section.header)
            offer(section.header);
        for (QWidget* widget : section.items)
            offer(widget);
    }
    // In the order they were shown: a reload that shows the same things puts each widget back
    // in its place.
    for (auto& [identifier, widgets] : shown) {
        auto& free = free_[identifier];
        free.insert(free.begin(), widgets.begin(), widgets.end());
    }
}

// Must run after the sections are made: by then the reused widgets have left the queues. Hiding
// earlier would blank widgets that are about to be shown again.
void CollectionView::hideFree() {
    for (auto& [identifier, widgets] : free_)
        for (QWidget* widget : widgets)
            widget->hide();
}

void CollectionView::reloadData() {
    // Has to come before the clear, which drops the grid's record of what is shown. While the
    // source is being asked, sections_ holds just the sections already made.
    takeBack(sections_);
    sections_.clear();
    if (dataSource_) {
        const int count = dataSource_->numberOfSections(this);
        for (int s = 0; s < count; ++s)
            sections_.push_back(makeSection(s));
    }
    hideFree();
    layOut(width(), true);
    updateGeometry();
}

void CollectionView::reloadSection(int section) {
    if (!dataSource_ || section < 0 || section >= numberOfSections())
        return;
    // Passes a copy of the section; the old entry stays in place until its replacement is
    // complete.
    takeBack({sections_[size_t(section)]});
    sections_[size_t(section)] = makeSection(section);
    hideFree();
    // The whole grid is laid out, since a changed height moves the sections below.
    layOut(width(), true);
    updateGeometry();
}

// Fills the frame cache for the given width and moves widgets only when `apply` is set, so
// measuring has no visible effect. Positions add up as doubles and are rounded one by one, which
// keeps rounding errors from piling up down the grid.
double CollectionView::layOut(int width, bool apply) const {
    itemFrames_.assign(sections_.size(), {});
    headerFrames_.assign(sections_.size(), QRect());
    double y = 0;
    const double w = itemSize.width(), h = itemSize.height();
    for (size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        if (section.headerHeight > 0) {
            headerFrames_[s] = QRect(0, int(std::lround(y)), width, int(std::lround(section.headerHeight)));
            y += section.headerHeight;
        }
        y += section.insets.top();
        const double available = width - section.insets.left() - section.insets.right();
        // A row of n items has n - 1 gaps, hence the one spacing added to the width. With 400
        // available, items 120 wide and a minimum spacing of 10, 410 / 130 gives 3 per row, and
        // the spare 40 widens both gaps to 20: items start at 0, 140 and 280. A width too narrow
        // for one item still gets one per row.
        const int perRow = std::max(1, int(std::floor((available + minimumInteritemSpacing) / (w + minimumInteritemSpacing))));
        const double spacing = perRow > 1 ? std::max(minimumInteritemSpacing, (available - perRow * w) / (perRow - 1))
                                          : minimumInteritemSpacing;
        const size_t count = section.items.size();
        for (size_t i = 0; i < count; ++i) {
            const size_t row = i / size_t(perRow), column = i % size_t(perRow);
            const double x = section.insets.left() + column * (w + spacing);
            const double top = y + row * (h + minimumLineSpacing);
            itemFrames_[s].push_back(QRect(int(std::lround(x)), int(std::lround(top)), int(w), int(h)));
        }
        // Rows are rounded up: 7 items at 3 per row make (7 + 2) / 3 = 3 rows. An empty section
        // must skip this, because rows - 1 would wrap round in unsigned arithmetic.
        if (count > 0) {
            const size_t rows = (count + size_t(perRow) - 1) / size_t(perRow);
            y += rows * h + (rows - 1) * minimumLineSpacing;
        }
        y += section.insets.bottom();
        if (apply) {
            if (section.header)
                section.header->setGeometry(headerFrames_[s]);
            for (size_t i = 0; i < count; ++i)
                section.items[i]->setGeometry(itemFrames_[s][i]);
        }
    }
    return y;
}

int CollectionView::heightForWidth(int width) const { return int(std::ceil(layOut(width, false))); }

void CollectionView::resizeEvent(QResizeEvent*) { layOut(width(), true); }

// Points in gaps, insets and headers match no item and give nullopt.
std::optional<IndexPath> CollectionView::indexPathAt(QPoint point) const {
    layOut(width(), false);
    for (size_t s = 0; s < itemFrames_.size(); ++s)
        for (size_t i = 0; i < itemFrames_[s].size(); ++i)
            if (itemFrames_[s][i].contains(point))
                return IndexPath{int(s), int(i)};
    return std::nullopt;
}

// Accepting the press keeps it from the parent and makes the matching release arrive here.
void CollectionView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CollectionView::mouseReleaseEvent(QMouseEvent* event) {
    // After a press here the release arrives even when the pointer has left the grid, so its
    // position is checked.
    if (event->button() != Qt::LeftButton || !isSelectable || !rect().contains(event->position().toPoint()))
        return;
    // The path is a copy, so the signal carries the same index even if the data source reloads the
    // grid in its callback.
    if (auto path = indexPathAt(event->position().toPoint())) {
        if (dataSource_)
            dataSource_->didSelectItem(this, *path);
        emit didSelectItem(*path);
    }
}

void TableView::reloadData() {
    for (QWidget* widget : rows_) {
        // Deletion is deferred because a reload may start from a handler of one of these rows.
        widget->hide();
        widget->deleteLater();
    }
    rows_.clear();
    heights_.clear();
    if (dataSource_) {
        const int count = dataSource_->numberOfRows(this);
        for (int r = 0; r < count; ++r) {
            QWidget* widget = dataSource_->makeRow(this, r);
            if (!widget)
                widget = new QWidget;
            widget->setParent(this);
            widget->show();
            // rows_ and heights_ run in parallel, one entry each per row; layout and hit testing
            // index both.
            rows_.push_back(widget);
            heights_.push_back(dataSource_->heightOfRow(this, r));
        }
    }
    layOut();
    updateGeometry();
}

// The width plays no part: the height is the sum of what the data source gave at the last reload.
int TableView::heightForWidth(int) const {
    double total = 0;
    for (double h : heights_)
        total += h;
    return int(std::ceil(total));
}

void TableView::layOut() {
    double y = 0;
    for (size_t r = 0; r < rows_.size(); ++r) {
        rows_[r]->setGeometry(0, int(std::lround(y)), width(), int(std::lround(heights_[r])));
        y += heights_[r];
    }
}

void TableView::resizeEvent(QResizeEvent*) { layOut(); }

void TableView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;  // rows act on the primary button only
    const double y = event->position().y();
    double top = 0;
    for (size_t r = 0; r < rows_.size(); ++r) {
        // The range is half open: with heights 30 and 50, y = 30 falls in row 1. A row of height 0
        // is not hit.
        if (y >= top && y < top + heights_[r]) {
            if (dataSource_)
                dataSource_->didSelectRow(this, int(r));
            emit didSelectRow(int(r));
            // Leaves at once, as the callbacks may have reloaded the rows this loop walks over.
            return;
        }
        top += heights_[r];
    }
}
