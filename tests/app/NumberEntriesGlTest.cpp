// Every window the program's menus reach, in the program as start-up
// assembles it with the sample model open: each entry of the menu bar, in
// every task, and of every open window's own menu, is chosen as a user
// chooses it; each window or dialog it opens is looked into for every place
// a number is typed (line edits, spin boxes, cells edited in place), and
// each must be guarded. No list of windows or fields is kept: a new window
// that a menu reaches is looked into as it comes.
#include "ProgramFixture.h"
#include "support/NumberFields.h"
#include "support/ShownFileDialog.h"

#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"
#include "app/WorkspaceView.h"
#include "model/entities/EntityMenuTables.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/NodeCommands.h"
#include "model/scenetree/NodeMenus.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "services/PopFunction.h"
#include "services/FileLocator.h"
#include "services/NestedLoop.h"
#include "view2d/TwoDWindowHooks.h"
#include "view2d/twoDrawClass_c.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>
#include <list>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace {

// The windows on the screen besides the main window: dialogs and other top
// levels, and the framed windows of the workspace.
std::vector<QWidget*> shownWindows()
{
    std::vector<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget != mainWindow && !qobject_cast<QMenu*>(widget))
            windows.push_back(widget);
    if (mainWindow && mainWindow->getWorkspace())
        for (BackingFrame* frame : mainWindow->getWorkspace()->openFrames())
            if (frame->isVisible())
                windows.push_back(frame);
    return windows;
}

// The entry's place as the user reads it: "Tools > Create Slice".
std::string entryPath(const std::vector<QString>& menus, const QAction* action)
{
    std::string path;
    for (const QString& menu : menus)
        path += menu.toStdString() + " > ";
    QString text = action->text();
    text.remove(QLatin1Char('&'));
    return path + text.toStdString();
}

class MenuWalk {
public:
    explicit MenuWalk(RunningProgram& program)
        : program(program)
    {
    }

    // Chooses every entry of the toolbar, and of the menus its buttons
    // drop down.
    void walk(QToolBar* bar)
    {
        if (!bar || !bar->isVisible())
            return;
        const std::vector<QString> path{bar->windowTitle()};
        for (QAction* action : bar->actions()) {
            if (!action || action->isSeparator() || !action->isVisible())
                continue;
            if (action->menu())
                walk(action->menu(), path);
            else
                choose(action, entryPath(path, action));
        }
    }

    // Chooses every entry of the menu and its submenus.
    void walk(QMenu* menu, std::vector<QString> path)
    {
        if (!menu)
            return;
        // A menu fills itself as it is about to show (the Window menu).
        emit menu->aboutToShow();
        QString title = menu->title();
        title.remove(QLatin1Char('&'));
        path.push_back(title.isEmpty() ? menu->objectName() : title);
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions) {
            if (!action || action->isSeparator() || !action->isVisible())
                continue;
            if (action->menu()) {
                walk(action->menu(), path);
                continue;
            }
            choose(action, entryPath(path, action));
        }
    }

    // Looks into a window for every place a number is typed.
    void inspect(QWidget* window, const std::string& how)
    {
        if (!window || !window->isVisible())
            return;
        for (const std::string& wrong : orvtest::unguardedNumberEntries(window))
            findings.insert(wrong + " (reached by " + how + ")");
        ++windowsSeen;
        windowNames.insert(window->objectName().toStdString());
        if (alsoLookInto)
            alsoLookInto(window, how);
    }

    // Presses every button of a window the menus reached and double-clicks
    // its rows and cells, as a user opens what a window opens from inside
    // it (a chooser, a prompt, a viewer); each dialog that opens is looked
    // into as the windows the menus open are. One level: what those dialogs
    // open in turn is not followed.
    void pressInside(QWidget* window, const std::string& how)
    {
        if (!window || window == mainWindow || pressing || !pressedWindows.insert(window).second)
            return;
        pressing = true;
        const QPointer<QWidget> kept(window);
        std::vector<QPointer<QAbstractButton>> buttons;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            buttons.emplace_back(button);
        for (const QPointer<QAbstractButton>& button : buttons) {
            if (!kept || !kept->isVisible())
                break;
            if (!button || !button->isEnabled())
                continue;
            // A toggle opens nothing; a button that ends the window ends
            // what is walked.
            if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button) || endsTheWindow(button))
                continue;
            reveal(button, kept);
            if (!button->isVisible())
                continue;
            QString text = button->text().isEmpty() ? button->objectName() : button->text();
            text.remove(QLatin1Char('&'));
            ++pressesMade;
            run(how + " > button " + text.toStdString(), [button] {
                if (button)
                    button->click();
            });
        }
        std::vector<QPointer<QAbstractItemView>> views;
        for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>())
            if (!qobject_cast<QComboBox*>(view->parentWidget()) && !view->inherits("QComboBoxListView"))
                views.emplace_back(view);
        for (const QPointer<QAbstractItemView>& view : views) {
            if (!kept || !kept->isVisible() || !view)
                break;
            reveal(view, kept);
            if (!view->isVisible() || !view->model())
                continue;
            for (const QPersistentModelIndex& index : cellsOf(view)) {
                if (!view || !index.isValid() || !kept || !kept->isVisible())
                    break;
                ++pressesMade;
                const std::string cell = orvtest::entryName(view) + " row \"" + index.data().toString().toStdString()
                    + "\" column " + std::to_string(index.column());
                run(how + " > double-click " + cell, [view, index] {
                    if (!view || !index.isValid())
                        return;
                    view->scrollTo(index);
                    const QPoint at = view->visualRect(index).center();
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                });
                // An editor the double-click opened in place is closed as it
                // stands (its cell was judged by the look into the window).
                if (view && view->isPersistentEditorOpen(index))
                    view->closePersistentEditor(index);
                QWidget* editor = QApplication::focusWidget();
                if (view && editor && editor != view->viewport() && view->viewport()->isAncestorOf(editor))
                    QTest::keyClick(editor, Qt::Key_Escape);
            }
        }
        pressing = false;
    }

    std::set<std::string> windowNames; // the object names of the windows looked into
    int pressesMade = 0;

    // What else is looked into in each window the walk reaches.
    std::function<void(QWidget*, const std::string&)> alsoLookInto;

    std::set<std::string> findings;
    // Which window is active while the entries are chosen: the entries a
    // window enables are chosen again for each.
    std::string context;
    int entriesChosen = 0;
    int windowsSeen = 0;

    // Runs an entry as the user chose it, ending what it waits on, and looks
    // into the windows it opened.
    void run(const std::string& how, const std::function<void()>& entry)
    {
        ensureAModel();
        std::vector<QPointer<QWidget>> before;
        for (QWidget* w : shownWindows())
            before.emplace_back(w);
        // While the entry runs: a modal dialog it shows is looked into and
        // closed; a pick it waits for in a view, or a dialog it waits for in
        // a nested loop, is ended as the user ends it. (Message boxes are
        // the program fixture's to answer.)
        // (Run again from inside a window the walk presses into, while an
        // entry waits on it: what the outer entry has seen stays its own.)
        const std::set<QObject*> outerInspected = std::exchange(inspectedNow, {});
        const std::set<QObject*> outerAnswered = std::exchange(answeredSave, {});
        const bool outerRunning = running;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] { endWhatWaits(before, how); });
        watch.start();
        ++entriesChosen;
        running = true;
        entry();
        running = outerRunning;
        watch.stop();
        settle();
        endWhatWaits(before, how);
        std::vector<QPointer<QWidget>> opened;
        for (QWidget* window : shownWindows()) {
            bool old = false;
            for (const QPointer<QWidget>& w : before)
                old = old || w == window;
            if (!old) {
                inspect(window, how);
                opened.emplace_back(window);
            }
        }
        if (pressButtons)
            for (const QPointer<QWidget>& window : opened)
                if (window && window->isVisible())
                    pressInside(window, how);
        inspectedNow = outerInspected;
        answeredSave = outerAnswered;
    }

    // Whether the windows the menus open are also walked inside.
    bool pressButtons = false;

private:
    // Shows the page of a tab or a stack the widget is on.
    static void reveal(QWidget* widget, QWidget* window)
    {
        for (QWidget* w = widget; w && w != window; w = w->parentWidget()) {
            auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
            if (!stack)
                continue;
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                tabs->setCurrentWidget(w);
            else
                stack->setCurrentWidget(w);
        }
        settle();
    }

    // OK, Cancel, Close and their like end the window rather than open one.
    static bool endsTheWindow(const QAbstractButton* button)
    {
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        text = text.trimmed().toLower();
        static const QStringList ending{"ok", "cancel", "close", "quit", "exit", "discard", "done", "help"};
        return ending.contains(text) || button->objectName() == QLatin1String("closeButton")
            || button->objectName() == QLatin1String("qt_dockwidget_closebutton")
            || button->objectName() == QLatin1String("qt_dockwidget_floatbutton");
    }

    // The rows and cells of a view a double-click is tried on: every column
    // of the first rows, rows within rows included.
    static std::vector<QPersistentModelIndex> cellsOf(QAbstractItemView* view, int most = 80)
    {
        std::vector<QPersistentModelIndex> cells;
        QAbstractItemModel* model = view->model();
        std::vector<QModelIndex> parents{QModelIndex()};
        while (!parents.empty() && int(cells.size()) < most) {
            const QModelIndex parent = parents.back();
            parents.pop_back();
            for (int row = 0; row < model->rowCount(parent) && int(cells.size()) < most; ++row)
                for (int column = 0; column < model->columnCount(parent) && int(cells.size()) < most; ++column) {
                    const QModelIndex index = model->index(row, column, parent);
                    if (column == 0 && model->hasChildren(index))
                        parents.push_back(index);
                    cells.emplace_back(index);
                }
        }
        return cells;
    }

    bool pressing = false;
    std::set<QObject*> pressedWindows; // each window is pressed into once in a walk

    void choose(QAction* action, const std::string& how)
    {
        // The one entry that ends the program ends this walk's subject.
        if (action->objectName() == QLatin1String("fileExitAction") || !action->isEnabled())
            return;
        if (!seen.insert({action, context}).second)
            return;
        run(how, [action] { action->trigger(); });
    }

    void endWhatWaits(const std::vector<QPointer<QWidget>>& before, const std::string& how)
    {
        // A menu a pressed button dropped down is closed, as Esc closes it.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        // (A dialog the program keeps, a file chooser, is shown again by
        // later entries: it is looked into once each time it is shown.)
        QWidget* modal = QApplication::activeModalWidget();
        if (qobject_cast<QMessageBox*>(modal))
            return; // the program fixture answers it
        if (modal) {
            if (!inspectedNow.count(modal)) {
                inspectedNow.insert(modal);
                inspect(modal, how);
                // What it opens from inside, before it is ended.
                if (pressButtons && !qobject_cast<QFileDialog*>(modal)) {
                    const QPointer<QWidget> kept(modal);
                    pressInside(modal, how);
                    if (!kept || !kept->isVisible() || QApplication::activeModalWidget() != kept)
                        return;
                }
            }
            // A file to write is given a new name in the home folder, so that
            // what the entry does next (a prompt, a viewer) shows too; a file
            // to read is not chosen.
            auto* files = qobject_cast<QFileDialog*>(modal);
            const bool saving = files
                && (files->acceptMode() == QFileDialog::AcceptSave
                    || files->objectName().contains(QLatin1String("Save"))
                    || files->windowTitle().contains(QLatin1String("Save")));
            if (saving && !answeredSave.count(files)) {
                answeredSave.insert(files);
                QString extension = files->selectedNameFilter().section(QLatin1String("*."), 1).section(
                    QRegularExpression(QStringLiteral("[ );]")), 0, 0);
                typeIntoFileDialog(files, QString::fromStdString(program.home.file(
                    "walk" + std::to_string(++savesAnswered) + (extension.isEmpty() ? "" : "." + extension.toStdString()))));
                static_cast<QDialog*>(files)->accept();
                return;
            }
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        if (!running)
            return;
        // A dialog the entry waits for in a nested loop: looked into and
        // cancelled. A window it waits on until it is clicked (the About
        // box): looked into and clicked, as the user ends it.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window == mainWindow || qobject_cast<QMenu*>(window)
                || qobject_cast<QMessageBox*>(window))
                continue;
            bool old = false;
            for (const QPointer<QWidget>& w : before)
                old = old || w == window;
            if (old)
                continue;
            if (!inspectedNow.count(window)) {
                inspectedNow.insert(window);
                inspect(window, how);
                if (pressButtons && !qobject_cast<QFileDialog*>(window)) {
                    const QPointer<QWidget> kept(window);
                    pressInside(window, how);
                    if (!kept || !kept->isVisible())
                        continue;
                }
            }
            if (auto* dialog = qobject_cast<QDialog*>(window)) {
                dialog->reject();
                continue;
            }
            const QPoint middle(window->width() / 2, window->height() / 2);
            QMouseEvent press(QEvent::MouseButtonPress, middle, window->mapToGlobal(middle), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, middle, window->mapToGlobal(middle), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(window, &release);
        }
        // A pick the command waits for in a view: Esc ends it, as the user
        // ends it from wherever the keyboard is.
        if (NestedLoop::loopLevel() > 0) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(mainWindow, &escape);
        }
    }

    // The entries that act on a model find one: an entry that closed it
    // (New, Close) is followed by the sample opened again.
    void ensureAModel()
    {
        if (orvFnc && orvFnc->models.count > 0)
            return;
        program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    }

    // Lets what the entry posted happen: windows show, deferred deletions.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    RunningProgram& program;
    std::set<std::pair<QAction*, std::string>> seen;
    std::set<QObject*> inspectedNow; // the dialogs looked into while the entry runs
    bool running = false;            // the entry has not returned: what it shows waits on the user
    std::set<QObject*> answeredSave; // the file choosers given a name while the entry runs
    int savesAnswered = 0;
};

// A window whose fields an Apply button applies.
bool hasApplyButton(const QWidget* window)
{
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        if (button->isVisible() && text == QLatin1String("Apply"))
            return true;
    }
    return false;
}

// The first number field of the window a user can type into now.
QLineEdit* typableNumberField(QWidget* window)
{
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
        if (isGuardedNumberInput(edit) && !edit->isReadOnly() && edit->isEnabled() && edit->isVisible()
            && !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            return edit;
    return nullptr;
}

// Closes the window as a user does: its frame's close box, else Esc.
void closeAsAUserDoes(QWidget* window)
{
    if (auto* close = window->findChild<QAbstractButton*>(QStringLiteral("closeButton"))) {
        close->click();
        return;
    }
    QWidget* target = QApplication::focusWidget() && window->isAncestorOf(QApplication::focusWidget())
        ? QApplication::focusWidget()
        : window;
    QTest::keyClick(target, Qt::Key_Escape);
}

// What closing the window passes over of a number typed into one of its
// fields and not applied, "" when nothing: the window either asks about it
// (Cancel keeps the window open as typed, Discard closes it) or applies it
// as leaving the field does.
std::string closingPassesOverTyping(QWidget* window, RunningProgram& program)
{
    QLineEdit* field = typableNumberField(window);
    if (!field)
        return std::string();
    const std::string name = orvtest::entryName(field);
    const QString typed = field->text().isEmpty() ? QStringLiteral("1") : field->text();
    field->selectAll();
    QTest::keyClicks(field, typed);
    if (!field->isModified())
        return name + " took no keys";
    const auto asked = [&program] {
        for (const std::string& box : program.boxes())
            if (box.find("have not been applied") != std::string::npos)
                return true;
        return false;
    };
    program.clearBoxes();
    program.answer("have not been applied", QStringLiteral("Cancel"));
    closeAsAUserDoes(window);
    QCoreApplication::processEvents();
    std::string wrong;
    if (asked()) {
        if (!window->isVisible() || field->text() != typed)
            wrong = name + ": Cancel did not keep the window open as typed";
        program.answer("have not been applied", QStringLiteral("Discard"));
        closeAsAUserDoes(window);
    } else if (field->isModified()) {
        wrong = name + ": the window closed with " + typed.toStdString() + " typed, neither applied nor asked about";
    }
    program.answer("have not been applied", QStringLiteral("Apply"));
    if (!orvtest::waitFor([window] { return !window->isVisible(); }, 5000))
        wrong += (wrong.empty() ? "" : "; ") + name + ": the window did not close";
    return wrong;
}

// The entries of a right-click menu that open a window: by the menus' own
// convention, those whose label ends in "...".
std::vector<std::pair<int, std::string>> windowEntries(const std::list<PopFunction>* table)
{
    std::vector<std::pair<int, std::string>> entries;
    int at = 0;
    for (const PopFunction& entry : table ? *table : std::list<PopFunction>()) {
        const QString label = QString::fromStdString(entry.label).trimmed();
        if (!entry.submenu && label.endsWith(QLatin1String("...")))
            entries.emplace_back(at, entry.label);
        ++at;
    }
    return entries;
}

} // namespace

// The checks the walk makes find what a window that forgot the guard has:
// an unguarded line edit, a plain spin box, a cell edited in place with a
// plain editor, and a text field that shows a number.
TEST(NumberEntries, TheLookIntoAWindowFindsEveryEntryWithoutTheGuard)
{
    QWidget window;
    auto* plain = new QLineEdit(QStringLiteral("12"), &window);
    plain->setObjectName(QStringLiteral("plainEdit"));
    auto* guarded = new QLineEdit(&window);
    guardNumberInput(guarded, false);
    auto* name = new QLineEdit(QStringLiteral("pipe 1"), &window);
    markTextInput(name);
    auto* count = new QLineEdit(QStringLiteral("25"), &window);
    count->setObjectName(QStringLiteral("countMarkedAsText"));
    markTextInput(count);
    auto* box = new QSpinBox(&window);
    box->setObjectName(QStringLiteral("plainSpinBox"));
    new NumberSpinBox(&window, "Guarded");
    auto* tree = new QTreeWidget(&window);
    tree->setObjectName(QStringLiteral("cells"));
    tree->setColumnCount(2);
    auto* row = new QTreeWidgetItem(tree, {QStringLiteral("Tolerance"), QStringLiteral("0.01")});
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    EXPECT_EQ(orvtest::unguardedNumberEntries(&window),
              (std::set<std::string>{"cells row 0 column 0: (a QExpandingLineEdit in cells) is not guarded",
                                     "cells row 0 column 1: (a QExpandingLineEdit in cells) is not guarded",
                                     "countMarkedAsText is marked as text and shows the number 25",
                                     "plainEdit is not guarded", "plainSpinBox is a plain spin box"}));
}

// Walks every entry of the menu bar and the toolbars in every task, with the
// model's view and then the scan's window active, of the open windows' own
// menus, and of the node and object menus that open a window, through the
// program's start-up with the sample model open; each window reached is
// looked into by the walk.
void walkEveryEntry(RunningProgram& program, MenuWalk& walk)
{
    // The sample model in its 3D view, and its scan in a 2D window.
    threeDrawMulti_c* view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    ASSERT_NE(view, nullptr);
    resetMissingFileSearch();
    useBubbleViews = false;
    const std::string scan = program.home.file("walk-scan.qjc");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(scan)));
    ASSERT_TRUE(openFileAtStart(scan.c_str()));
    twoDrawClass_c* twoD = nullptr;
    ASSERT_TRUE(orvtest::waitFor([&] {
        for (ListNode<DocumentEntry>* n = orvFnc->documents.head; n; n = n->next)
            if (n->item->twoDWindow && n->item->twoDWindow->getQjcScan())
                twoD = n->item->twoDWindow;
        return twoD != nullptr;
    })) << "the scan open in its window";
    // Whatever a box asks, the default answer, and a model left modified
    // is left as it is.
    program.answer("has been modified", QStringLiteral("&Ignore"));
    const struct {
        const char* name;
        std::function<void()> activate;
    } contexts[] = {
        { "the model's view", [&] { if (view) view->activate(); } },
        { "the scan's window", [&] { if (twoD) twoD->activate(); } },
    };
    for (const auto& c : contexts) {
        walk.context = c.name;
        c.activate();
        // The menu bar and the toolbars of every task: each offers its own
        // entries.
        for (const char* task : { "pipeworkTask", "structureTask", "equipmentTask", "miscellaneousTask",
                 "registrationTask" }) {
            SCOPED_TRACE(task);
            ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, task));
            const QList<QAction*> menus = mainWindow->menuBar()->actions();
            for (QAction* menu : menus)
                if (menu->menu() && menu->isVisible())
                    walk.walk(menu->menu(), {});
            for (QToolBar* bar : mainWindow->findChildren<QToolBar*>())
                walk.walk(bar);
        }
    }
    // The menus of the open windows (a view offers its options).
    for (BackingFrame* frame : mainWindow->getWorkspace()->openFrames())
        walk.walk(frame->getMenu(), { frame->title() });
    // The right-click menus of the model's nodes and of an object in it (a
    // pipe, as a fit would make it): their entries that open a window.
    walk.context = "the model's view";
    view->activate();
    RotVkNode* world = view->getBaseNode();
    ASSERT_NE(world, nullptr);
    const std::vector<RotVkNode*> stations = world->getViewpoints(ViewpointSet::Scan);
    ASSERT_FALSE(stations.empty());
    RotVkNode* station = stations.front();
    for (const auto& [level, node] : { std::pair<int, RotVkNode*>(0, world), std::pair<int, RotVkNode*>(1, station) })
        for (const auto& [at, label] : windowEntries(nodeMenu(level)))
            walk.run(label + " of " + node->getName(), [node = node, level = level, at = at] {
                nodeMenuChosen(node, level, at, 0);
            });
    auto* pipe = new PipeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 2), 0.1, world);
    view->nameEntityInNode(pipe, world, "Walked pipe");
    const int table = pipe->getPopUpMenuCode();
    for (const auto& [at, label] : windowEntries(ThreeDEntity::getMenuTable(table)))
        walk.run(label + " of a pipe", [world, pipe, table, at = at] {
            int out = 0;
            linkCallModCtrl(world, pipe, table, at, &out, 0);
        });
    // And the main window itself, with its docked windows.
    walk.inspect(mainWindow, "the main window");
    useBubbleViews = true;
    resetMissingFileSearch();
}

TEST(NumberEntries, EveryNumberEntryOfEveryWindowTheMenusReachIsGuarded)
{
    RunningProgram program;
    MenuWalk walk(program);
    walkEveryEntry(program, walk);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    EXPECT_GT(walk.entriesChosen, 100) << "the menus were walked";
    EXPECT_GT(walk.windowsSeen, 15) << "the windows were looked into";
    EXPECT_EQ(walk.findings, std::set<std::string>());
}

// The same walk, and inside each window it reaches every button pressed and
// every row and cell double-clicked: each dialog they open (a font chooser
// from Global Options' Paths, a directory chooser, a prompt) is looked into
// for every place a number is typed, found by walking, no list kept.
TEST(NumberEntries, EveryNumberEntryOfTheDialogsWindowsOpenIsGuarded)
{
    RunningProgram program;
    MenuWalk walk(program);
    walk.pressButtons = true;
    walkEveryEntry(program, walk);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    EXPECT_GT(walk.pressesMade, 100) << "buttons were pressed and rows double-clicked inside the windows";
    // The Annotation Font row of Global Options' Paths opens its chooser.
    EXPECT_TRUE(walk.windowNames.count("fontChooser")) << testing::PrintToString(walk.windowNames);
    EXPECT_EQ(walk.findings, std::set<std::string>());
}

// Every window the menus reach whose fields an Apply button applies (found
// by its button, no list kept) passes one rule when it is closed as a user
// closes it with a number typed and not applied: it asks (Cancel keeping it
// open as typed) or applies the number as leaving the field does; it never
// closes passing over it.
TEST(NumberEntries, NoWindowWithAnApplyButtonClosesPassingOverANumberTyped)
{
    RunningProgram program;
    MenuWalk walk(program);
    std::set<std::string> checked;
    std::set<std::string> wrong;
    walk.alsoLookInto = [&](QWidget* window, const std::string& how) {
        if (!hasApplyButton(window))
            return;
        checked.insert(how);
        if (const std::string passed = closingPassesOverTyping(window, program); !passed.empty())
            wrong.insert(passed + " (reached by " + how + ")");
    };
    walkEveryEntry(program, walk);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    // The view options of a model's view and of a scan's window, and the
    // placement of a viewpoint and of an object, at least.
    EXPECT_GE(checked.size(), 4u) << testing::PrintToString(checked);
    EXPECT_EQ(wrong, std::set<std::string>());
}
