#pragma once
// Drives a dialog that a prompt shows while the prompt waits (in exec() or
// in a nested event loop): the test lists steps, each acting on the open
// dialog as a user would, and then calls the prompt. Each step runs once the
// events of the one before have been delivered and the dialog is open
// (again); a dialog that does not open, or is still open well after the
// last step, is a failure, and is closed so that a broken prompt cannot hang
// the test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dialogdriver {

// The open dialog of the class: the active modal one, else a shown
// top-level one (a modeless dialog waited for in a nested loop).
template <class Dialog>
Dialog* openDialog()
{
    if (auto* modal = qobject_cast<Dialog*>(QApplication::activeModalWidget()))
        return modal;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

template <class Dialog>
class Driver {
public:
    using Step = std::function<void(Dialog*)>;

    static void run(std::vector<Step> steps, int waitMilliseconds = 3000)
    {
        auto state = std::make_shared<State>();
        state->steps = std::move(steps);
        state->wait = waitMilliseconds;
        state->clock.start();
        QTimer::singleShot(0, [state] { next(state); });
    }

private:
    struct State {
        std::vector<Step> steps;
        size_t index = 0;
        int wait = 0;
        QElapsedTimer clock;
        QPointer<Dialog> last;
    };

    static void next(std::shared_ptr<State> state)
    {
        Dialog* dialog = openDialog<Dialog>();
        if (!dialog) {
            // A dialog may take a while to open on a loaded machine: its
            // opening is waited for at least half a minute.
            if (state->clock.elapsed() < std::max(state->wait, 30000)) {
                QTimer::singleShot(10, [state] { next(state); });
                return;
            }
            ADD_FAILURE() << "the prompt's dialog is not open at step " << state->index;
            return;
        }
        state->last = dialog;
        state->steps[state->index](dialog);
        if (++state->index < state->steps.size()) {
            state->clock.restart();
            QTimer::singleShot(0, [state] { next(state); });
            return;
        }
        QTimer::singleShot(state->wait, [state] {
            if (state->last && state->last->isVisible()) {
                ADD_FAILURE() << "the prompt's dialog is still open";
                state->last->reject();
            }
        });
    }
};

} // namespace dialogdriver
