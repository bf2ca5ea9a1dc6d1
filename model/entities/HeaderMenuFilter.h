#pragma once
// Event filter on a list view's header: a right press there pops up the
// list's own menu (as a right click on empty space would) and is consumed.

#include <QObject>

class GenericListView;

class HeaderMenuFilter : public QObject {
    Q_OBJECT
public:
    explicit HeaderMenuFilter(GenericListView* list);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GenericListView* list;
};
