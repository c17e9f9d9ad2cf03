/*
 * Gives assistive tools a view of widgets that paint their items instead of having a child widget
 * for each. install() registers factory(), which Qt asks for a widget's interface; grids, the
 * guide, the carousel and the chip row get an ItemsAccessible, and a brand chip gets a button.
 * child() makes an ItemAccessible for an index on demand; it stores just the owner and the index,
 * and asks the owner's interface for name, rectangle, state and actions at the time of the query.
 * notifyFocus() reports a move of the current item by the same index.
 */
#include "widgets/accessibility.h"

#include "models/iptv_channel.h"
#include "models/movie.h"
#include "widgets/brand_chip.h"
#include "widgets/category_row.h"
#include "widgets/guide_grid_view.h"
#include "widgets/hero_card.h"
#include "widgets/hero_carousel.h"
#include "widgets/movie_card.h"
#include "widgets/painted_grid_view.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

#include <cmath>
#include <mutex>

namespace {

// A widget whose items are painted: the parent of ItemAccessible children, which ask it
// everything about their item.
class ItemsAccessible : public QAccessibleWidget {
public:
    ItemsAccessible(QWidget* widget, QAccessible::Role role, QAccessible::Role itemRole)
        : QAccessibleWidget(widget, role), m_itemRole(itemRole)
    {
    }
    // The children are registered with QAccessible, which holds them by id, so they have to be
    // handed back here; otherwise they would stay registered after their parent has gone.
    ~ItemsAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    virtual int itemCount() const = 0;
    // The index passed to this and the other per-item functions is below itemCount():
    // ItemAccessible checks isValid() first, and childAt() stays within the count. Implementations
    // can therefore index their lists directly.
    virtual QString itemName(int index) const = 0;
    // The item's rectangle in global coordinates.
    virtual QRect itemRect(int index) const = 0;
    virtual QAccessible::State itemState(int index) const = 0;
    virtual QStringList itemActions(int) const { return {QAccessibleActionInterface::pressAction()}; }
    virtual void doItemAction(int index, const QString& action) = 0;
    // The current item (-1: none).
    virtual int currentItem() const = 0;
    QAccessible::Role itemRole() const { return m_itemRole; }

    int childCount() const override { return itemCount(); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // A rectangle can hold the point while its item is scrolled out of view, so offscreen
        // items are passed over.
        for (int i = 0; i < itemCount(); ++i)
            if (itemRect(i).contains(x, y) && !itemState(i).offscreen)
                return child(i);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const int index = currentItem();
        return widget()->hasFocus() && index >= 0 && index < itemCount() ? child(index) : nullptr;
    }

private:
    QAccessible::Role m_itemRole;
    // Item index to registered id. Entries are added by the const child() and kept when the item
    // count shrinks; such an item reports itself invalid, and is valid again if the count grows
    // back.
    mutable QHash<int, QAccessible::Id> m_children;
};

// One painted item (a card, a page of the carousel, a chip).
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ItemAccessible(QWidget* owner, int index) : m_owner(owner), m_index(index) {}

    int index() const { return m_index; }
    ItemsAccessible* items() const
    {
        // Looked up for each query rather than stored, with null for a deleted owner. The cast
        // relies on the owner being a widget for which factory() makes an ItemsAccessible, which
        // holds because child() passes its own widget.
        return m_owner ? static_cast<ItemsAccessible*>(QAccessible::queryAccessibleInterface(m_owner.data())) : nullptr;
    }

    bool isValid() const override
    {
        // An item handed out earlier can outlive its place: with 10 items cut to 6, the object for
        // index 8 turns invalid. No lower bound is checked, as child() refuses negative indices.
        const ItemsAccessible* p = items();
        return p && m_index < p->itemCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return items(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? items()->itemName(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return isValid() ? items()->itemRect(m_index) : QRect(); }
    QAccessible::Role role() const override { return isValid() ? items()->itemRole() : QAccessible::NoRole; }
    QAccessible::State state() const override
    {
        if (!isValid()) {
            QAccessible::State s;
            s.invalid = true;
            return s;
        }
        return items()->itemState(m_index);
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters because the result is a void pointer: the action base does not lie at
        // the start of the object, so returning this directly would point at the wrong base.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return isValid() ? items()->itemActions(m_index) : QStringList(); }
    void doAction(const QString& action) override
    {
        // Names that itemActions() does not offer are dropped here, which is why a doItemAction()
        // that knows press and set-focus can treat whatever is not a press as set-focus.
        if (isValid() && items()->itemActions(m_index).contains(action))
            items()->doItemAction(m_index, action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QWidget> m_owner;
    int m_index;
};

QAccessibleInterface* ItemsAccessible::child(int index) const
{
    if (index < 0 || index >= itemCount())
        return nullptr;
    // A repeated request gets the object registered the first time, so a client sees one identity
    // per index. It stands for the position: after the list changes, the same object describes
    // whatever is now at that index.
    const auto found = m_children.constFind(index);
    if (found != m_children.cend())
        return QAccessible::accessibleInterface(*found);
    auto* item = new ItemAccessible(widget(), index);
    m_children.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

int ItemsAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || child->parent() != this)
        return -1;
    return static_cast<const ItemAccessible*>(child)->index();
}

QRect toGlobal(const QWidget* widget, const QRectF& local)
{
    // toAlignedRect() rounds outwards: x 10.4 with width 20.2 ends at 30.6 and becomes 10 to 31,
    // width 21.
    const QRect r = local.toAlignedRect();
    return QRect(widget->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::State itemStateOf(const QWidget* widget, bool current, bool inView)
{
    QAccessible::State s;
    s.focusable = true;
    s.selectable = true;
    // Selected follows the current item even while the focus is elsewhere; focused needs both.
    // Offscreen is about the single item, invisible about the whole widget.
    s.selected = current;
    s.focused = current && widget->hasFocus();
    s.offscreen = !inView;
    s.invisible = !widget->isVisible();
    return s;
}

// A poster grid or row, or the channel grid.
class GridAccessible : public ItemsAccessible {
public:
    explicit GridAccessible(PaintedGridView* view) : ItemsAccessible(view, QAccessible::List, QAccessible::ListItem) {}
    PaintedGridView* view() const { return static_cast<PaintedGridView*>(widget()); }

    int itemCount() const override { return view()->itemTotal(); }
    QString itemName(int index) const override { return view()->accessibleItemName(index); }
    QRect itemRect(int index) const override { return toGlobal(view()->viewport(), view()->cellRect(index)); }
    QAccessible::State itemState(int index) const override
    {
        const auto [first, last] = view()->visibleRange();
        return itemStateOf(view(), index == view()->current(), index >= first && index <= last);
    }
    QStringList itemActions(int) const override
    {
        return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()};
    }
    void doItemAction(int index, const QString& action) override
    {
        if (action == QAccessibleActionInterface::pressAction()) {
            view()->activateItem(index);
        } else {
            // The focus moves first, so that the item becomes current on a widget that already has
            // it; notifyFocus() ignores a widget without focus.
            view()->setFocus(Qt::OtherFocusReason);
            view()->setCurrentItem(index);
        }
    }
    int currentItem() const override { return view()->current(); }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The view works out the cell from the point, which replaces the base class's walk over
        // the items.
        const int cell = view()->cellAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return cell >= 0 && cell < itemCount() ? child(cell) : nullptr;
    }
};

// The programme guide: a list of its channels, each read with the programme on at the
// guide's current time; pressing one opens that programme.
class GuideAccessible : public ItemsAccessible {
public:
    explicit GuideAccessible(GuideGridView* view) : ItemsAccessible(view, QAccessible::List, QAccessible::ListItem) {}
    GuideGridView* view() const { return static_cast<GuideGridView*>(widget()); }

    int itemCount() const override { return view()->rowCount(); }
    QString itemName(int index) const override { return view()->accessibleItemName(index); }
    QRect itemRect(int index) const override { return toGlobal(view()->viewport(), view()->rowRect(index)); }
    QAccessible::State itemState(int index) const override
    {
        const auto [first, last] = view()->visibleRows();
        return itemStateOf(view(), index == view()->currentRow(), index >= first && index <= last);
    }
    QStringList itemActions(int) const override
    {
        return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()};
    }
    void doItemAction(int index, const QString& action) override
    {
        if (action == QAccessibleActionInterface::pressAction()) {
            view()->activateRow(index);
        } else {
            view()->setFocus(Qt::OtherFocusReason);
            view()->setCurrent(index);
        }
    }
    int currentItem() const override { return view()->currentRow(); }
};

// The hero carousel: a page per title.
class CarouselAccessible : public ItemsAccessible {
public:
    explicit CarouselAccessible(HeroCarousel* carousel)
        : ItemsAccessible(carousel, QAccessible::List, QAccessible::ListItem)
    {
    }
    HeroCarousel* carousel() const { return static_cast<HeroCarousel*>(widget()); }

    int itemCount() const override { return int(carousel()->movies().size()); }
    QString itemName(int index) const override { return Accessibility::titleText(carousel()->movies().at(index)); }
    QRect itemRect(int index) const override { return toGlobal(carousel(), carousel()->pageRect(logicalPage(index))); }
    QAccessible::State itemState(int index) const override
    {
        const bool inView = carousel()->rect().intersects(carousel()->pageRect(logicalPage(index)).toAlignedRect());
        QAccessible::State s = itemStateOf(carousel(), index == carousel()->currentPage(), inView);
        return s;
    }
    void doItemAction(int index, const QString&) override { carousel()->openPage(index); }
    int currentItem() const override { return carousel()->currentPage(); }

private:
    // The page showing title `index` nearest to the centre (pages loop).
    qreal logicalPage(int index) const
    {
        const int n = itemCount();
        // position() can be fractional, and rounding gives the page the offsets are counted from.
        // The result is a page number in the looping row, not a title index, and can be negative.
        const qreal centre = std::round(carousel()->position());
        // The offset is taken the short way round. With 5 titles and title 0 current, title 4 has
        // offset 4, which is over 2 and becomes -1, the page just before the centre. With 4 titles
        // the offsets run from -1 to 2, so no two titles share a page.
        int offset = index - carousel()->currentPage();
        if (offset > n / 2)
            offset -= n;
        else if (offset < -(n - 1) / 2)
            offset += n;
        return centre + offset;
    }
};

// The category chip row of the live channels.
class ChipRowAccessible : public ItemsAccessible {
public:
    explicit ChipRowAccessible(CategoryRow* row) : ItemsAccessible(row, QAccessible::PageTabList, QAccessible::PageTab)
    {
    }
    CategoryRow* row() const { return static_cast<CategoryRow*>(widget()); }

    int itemCount() const override { return row()->count(); }
    QString itemName(int index) const override { return row()->labels().at(index); }
    QRect itemRect(int index) const override { return toGlobal(row(), row()->chipRect(index)); }
    QAccessible::State itemState(int index) const override
    {
        // visibleRegion() leaves out what parent widgets clip away, so a chip scrolled out of a
        // surrounding area is offscreen although it lies within the row.
        const QRect visible = row()->visibleRegion().boundingRect();
        QAccessible::State s = itemStateOf(row(), index == row()->focusIndex(),
                                           visible.intersects(row()->chipRect(index).toAlignedRect()));
        // Replaces the value from itemStateOf(), which marked the chip with the focus: here the
        // focus can be on one chip while another is the chosen one.
        s.selected = row()->isSelected(index);
        s.checkable = true;
        s.checked = row()->isSelected(index);
        return s;
    }
    QStringList itemActions(int) const override
    {
        return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()};
    }
    void doItemAction(int index, const QString& action) override
    {
        if (action == QAccessibleActionInterface::pressAction()) {
            row()->chooseChip(index);
        } else {
            row()->setFocus(Qt::OtherFocusReason);
            row()->focusChip(index);
        }
    }
    int currentItem() const override { return row()->focusIndex(); }
};

// A brand chip: a button that stays chosen.
class BrandChipAccessible : public QAccessibleWidget {
public:
    explicit BrandChipAccessible(BrandChip* chip) : QAccessibleWidget(chip, QAccessible::Button) {}
    BrandChip* chip() const { return static_cast<BrandChip*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return chip()->label();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = chip()->isSelected();
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            chip()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// The class name Qt passes is ignored and qobject_cast decides, so a subclass of one of these
// widgets gets the same interface. Null leaves the object to Qt's other factories and its built-in
// interfaces.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto* view = qobject_cast<PaintedGridView*>(object))
        return new GridAccessible(view);
    if (auto* guide = qobject_cast<GuideGridView*>(object))
        return new GuideAccessible(guide);
    if (auto* carousel = qobject_cast<HeroCarousel*>(object))
        return new CarouselAccessible(carousel);
    if (auto* row = qobject_cast<CategoryRow*>(object))
        return new ChipRowAccessible(row);
    if (auto* chip = qobject_cast<BrandChip*>(object))
        return new BrandChipAccessible(chip);
    return nullptr;
}

} // namespace

namespace Accessibility {

// Repeated calls register the factory once. It should run before a client asks about these
// widgets, as Qt keeps the interface it first made for an object.
void install()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
}

void notifyFocus(QWidget* widget, int item)
{
    if (item < 0 || !widget->hasFocus() || !QAccessible::isActive())
        return;
    QAccessibleEvent event(widget, QAccessible::Focus);
    // Qt resolves the event through the widget's interface and its child(item), so `item` must be
    // counted the way that interface counts its items.
    event.setChild(item);
    QAccessible::updateAccessibility(&event);
}

// Without a release year the text has three parts instead of four, so no empty place is left
// between two commas.
QString titleText(const Movie& movie)
{
    QStringList parts{HeroCard::kindText(movie.isTV), movie.title};
    const QString year = HeroCard::yearText(movie.releaseDate);
    if (!year.isEmpty())
        parts << year;
    parts << QStringLiteral("rating ") + MovieCard::ratingText(movie.voteAverage);
    return parts.join(QStringLiteral(", "));
}

// A channel News One in the group News reads "News One, News"; without a group no comma trails.
QString channelText(const IPTVChannel& channel)
{
    return channel.group.isEmpty() ? channel.name : channel.name + QStringLiteral(", ") + channel.group;
}

} // namespace Accessibility
