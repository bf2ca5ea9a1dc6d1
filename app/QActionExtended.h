#pragma once
// The main window's own kinds of action and tool button. An extended action
// remembers the tool button it was put on, so that the button follows the
// action's enabled state and can be painted while its operation runs. The
// extended tool button starts its action on the mouse press (not on the
// release): a right-button press asks for the operation to be repeated until
// the same button is pressed again.

#include <QAction>
#include <QActionGroup>
#include <QPointer>
#include <QToolButton>

class QToolBar;

// True while the operation started by a right-button press on an extended
// tool button runs; the modelling slots pass it on as their repeat flag.
extern bool repeatRequested;

class QActionExtended : public QAction {
    Q_OBJECT
public:
    QActionExtended(QObject* parent, const char* name, bool toggle = false);

    // The widget that last represented the action (its tool button); it is
    // enabled and disabled with the action.
    QWidget* getToolButton() const { return lastWidget; }
    void addedTo(QWidget* widget);

private:
    QPointer<QWidget> lastWidget;
};

class QActionGroupExtended : public QActionGroup {
    Q_OBJECT
public:
    using QActionGroup::QActionGroup;
};

class QToolButtonExtended : public QToolButton {
    Q_OBJECT
public:
    QToolButtonExtended(QToolBar* toolbar, QAction* action);

    QAction* action = nullptr;
    // The button carries a drop-down: the ordinary press runs first and
    // opens it.
    bool passPressToButton = false;

    // Paints the button's background.
    void paintButton(const QColor& colour);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
