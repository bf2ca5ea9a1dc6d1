/*
 * Drives a modal pick from a test by polling: a timer asks the view whether a pick waits, and a
 * tick that finds one sends the next step as Qt events straight to the view's widget. A tick with
 * no pick waiting changes nothing, so a step is held back rather than lost. Ticks come only while
 * an event loop runs on this thread. The view must outlive the script, whose timer keeps calling
 * it.
 */
#pragma once
// Clicks and keys scripted into a view's GL widget: each step is sent once a
// modal pick of the view waits for it.

#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawClass.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <utility>
#include <vector>

struct Step {
    enum Kind { Left, Middle, Right, Escape } kind;
    int x = 0;
    int y = 0;
};

inline Step leftAt(int x, int y) { return Step { Step::Left, x, y }; }
inline Step middleAt(int x, int y) { return Step { Step::Middle, x, y }; }
inline Step rightAt(int x, int y) { return Step { Step::Right, x, y }; }
inline Step escape() { return Step { Step::Escape, 0, 0 }; }

// Plays the steps into the view's widget, one each time a pick waits.
class Script {
public:
    Script(threeDrawClass_c* view, std::vector<Step> steps)
        : steps(std::move(steps))
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, view] {
            if (!view->isModalPickActive() || next >= this->steps.size())
                return;
            // The member needs this->, since the bare name would mean the constructor's parameter,
            // already moved from.
            play(view->getWidget(), this->steps[next++]);
        });
        timer.start();
    }
    // True once the last step is sent, and at once for an empty list.
    bool finished() const { return next == steps.size(); }

private:
    static void play(QWidget* widget, const Step& step)
    {
        if (step.kind == Step::Escape) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &press);
            return;
        }
        const Qt::MouseButton button = step.kind == Step::Left ? Qt::LeftButton
            : step.kind == Step::Middle                      ? Qt::MiddleButton
                                                             : Qt::RightButton;
        const QPointF at(step.x, step.y);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        // Qt leaves the button just released out of the held buttons, hence NoButton here.
        QMouseEvent release(
            QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }

    std::vector<Step> steps;
    std::size_t next = 0;
    QTimer timer;
};

