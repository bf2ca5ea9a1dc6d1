#pragma once
// Paints the cells of a GenericListView: the plain cell with the colours the
// item chooses for its kind and state, then what the item draws over it
// (state boxes of scene nodes, traffic lights of targets, the grid of the
// Object Info rows).

#include <QStyledItemDelegate>

class GenericListView;

class EntityItemDelegate : public QStyledItemDelegate {
public:
    explicit EntityItemDelegate(GenericListView* list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    GenericListView* list;
};
