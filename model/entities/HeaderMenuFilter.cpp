/*
 * Turns a right press on the watched object into the list's menu at that spot; other events take
 * the normal QObject path.
 */
#include "model/entities/HeaderMenuFilter.h"

#include "model/entities/GenericListView.h"

#include <QMouseEvent>

HeaderMenuFilter::HeaderMenuFilter(GenericListView* list_)
    : QObject(list_)
    , list(list_)
{
}

bool HeaderMenuFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::RightButton) {
            // The press position is local to the watched widget, so it is mapped to the screen.
            auto* widget = qobject_cast<QWidget*>(watched);
            const QPoint global = widget ? widget->mapToGlobal(press->position().toPoint())
                                         : press->globalPosition().toPoint();
            list->showMenu(nullptr, global, -1);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
