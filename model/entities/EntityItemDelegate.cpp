/*
 * Paints a cell in two passes, the style's own drawing and then the item's extras, with rows that
 * are not EntityListViewItems left to the base class.
 */
#include "model/entities/EntityItemDelegate.h"

#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

EntityItemDelegate::EntityItemDelegate(GenericListView* list_)
    : QStyledItemDelegate(list_)
    , list(list_)
{
}

void EntityItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    auto* item = dynamic_cast<EntityListViewItem*>(list->itemFromIndex(index));
    if (!item) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // Comes after initStyleOption, which would otherwise overwrite the item's colours.
    item->adjustCellOption(cell, index.column());
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    // Keeps pen, brush and clip changes made by the extras out of the next cell.
    painter->save();
    item->paintCellExtras(painter, cell, index.column());
    painter->restore();
}
