/*
 * Shows a registration report as two coloured trees and a details pane in the program's one viewer
 * window. showRegistrationReport replaces the window, and the ReportDisplay constructor reads the
 * file into a ReportTree, copies its nodes into both views and connects the menu and the edit
 * signal. Colours are not stored in the views: each ReportItem carries flags, which data() turns
 * into a text colour when the view asks. An edited tolerance runs from itemChanged through
 * slotToleranceChanged to recolour, which sets the flags of both trees again.
 */
#include "registration/ReportDisplay.h"
#include "model/scenetree/ModelDocument.h"

#include "math/Trace.h"
#include "model/scenetree/SceneViewHooks.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/numbers/NumberCellDelegate.h"
#include "services/numbers/NumberField.h"
#include "services/ProgramInfo.h"
#include "view3d/ThreeDrawClass.h"

#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

const QColor reportOrange(255, 127, 0);

// Sets flag on item and every ancestor.
void markUpwards(QTreeWidgetItem* item, bool ReportNodeState::*flag)
{
    // Starts with the item itself and climbs to the root. Flags are only set here, so a mark left
    // by one child is not undone by the next; clearing is left to recolour.
    for (; item; item = item->parent())
        if (auto* r = dynamic_cast<ReportItem*>(item))
            r->*flag = true;
}

// Visits parents before their children, in the order the rows are displayed, using a stack of its
// own instead of recursion. fn must not delete the item, whose children are read after it returns.
void forEachItem(QTreeWidget* view, const std::function<void(ReportItem*)>& fn)
{
    std::vector<QTreeWidgetItem*> stack;
    // Pushed from last to first, because the stack hands back the newest: with rows A, B and C, C
    // goes in first and A comes out first.
    for (int i = view->topLevelItemCount() - 1; i >= 0; --i)
        stack.push_back(view->topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (auto* r = dynamic_cast<ReportItem*>(item))
            fn(r);
        for (int i = item->childCount() - 1; i >= 0; --i)
            stack.push_back(item->child(i));
    }
}

// Null when no item has the id; if several had it, the first in display order would be taken.
ReportItem* findById(QTreeWidget* view, int id)
{
    ReportItem* found = nullptr;
    forEachItem(view, [&](ReportItem* r) {
        if (!found && r->itemId == id)
            found = r;
    });
    return found;
}

// The main window owns the viewer as its child; the pointer forgets it when
// it goes.
QPointer<ReportWindow>& viewerWindow()
{
    // Handed out by reference, so that an assignment by a caller changes the one shared pointer.
    static QPointer<ReportWindow> window;
    return window;
}

} // namespace

// ---- ReportItem ----

ReportItem::ReportItem(QTreeWidget* view, const QString& label, int id)
    : QTreeWidgetItem(view)
{
    itemId = id;
    setText(0, label);
}

ReportItem::ReportItem(QTreeWidgetItem* parent, QTreeWidgetItem* after, const QString& label, int id)
    : QTreeWidgetItem(parent, after)
{
    itemId = id;
    setText(0, label);
}

QVariant ReportItem::data(int column, int role) const
{
    if (role == Qt::ForegroundRole) {
        // An item can carry several flags at once, so the order of the tests decides. An image
        // with one target judged 0 and another judged 2 has both withinTolerance and
        // beyondTolerance set, and is shown red.
        if (beyondTolerance)
            return QColor(Qt::red);
        if (nearTolerance)
            return reportOrange;
        if (withinTolerance)
            return QColor(Qt::darkGreen);
        if (partlyMatched)
            return QColor(Qt::blue);
    }
    return QTreeWidgetItem::data(column, role);
}

// ---- building the panes ----

namespace {

NumberCell toleranceCell(const QString& shown)
{
    // The report writes its tolerance with the rule after it ("0.01_1"): the
    // editor starts with the number.
    return { sizeFieldRule("Tolerance", false, "m"), false, shown.section(QLatin1Char('_'), 0, 0).trimmed() };
}

void addItems(QTreeWidget* view, QTreeWidgetItem* parent, const std::vector<std::unique_ptr<ReportNode>>& nodes)
{
    // Null for the first node, which puts it in front; each later child goes behind the one before
    // it, so the rows keep the order of nodes.
    QTreeWidgetItem* last = nullptr;
    for (const auto& node : nodes) {
        ReportItem* item = parent ? new ReportItem(parent, last, node->label, node->itemId)
                                  : new ReportItem(view, node->label, node->itemId);
        item->setText(1, node->value);
        // Assigns only the ReportNodeState part, such as the flags, displacement, range and
        // details. The tree item part keeps its texts and its place in the view.
        static_cast<ReportNodeState&>(*item) = *node;
        if (node->editable) {
            // Qt keeps this flag for the whole row, not for one column, so the delegate and
            // itemChanged also check that the column is 1.
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            // The value in force, for an edit refused to put back.
            item->setData(1, Qt::UserRole, node->value);
        }
        addItems(view, item, node->children);
        // Takes effect only on an item that is already in a view. That holds here, since parents
        // are inserted before their children.
        item->setExpanded(node->expanded);
        last = item;
    }
}

} // namespace

// ---- ReportView ----

ReportView::ReportView(ReportDisplay* owner, QWidget* parent, const char* name)
    : QTreeWidget(parent)
    , display(owner)
{
    setObjectName(QString::fromLatin1(name));
    setColumnCount(2);
    setHeaderLabels({ QStringLiteral("Name"), QStringLiteral("Value") });
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Keeps the rows in the order in which addItems inserted them.
    setSortingEnabled(false);
    // Targets sit five levels down: a narrow indentation keeps their values
    // in sight.
    setIndentation(12);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The tolerance is typed through the guard; a refusal says why in the
    // tolerance's own message box.
    setItemDelegate(new NumberCellDelegate(
        this,
        [this](const QModelIndex& index) -> std::optional<NumberCell> {
            // Only the value column of an editable row gets a number cell; for other cells there
            // is none.
            const QTreeWidgetItem* item = itemFromIndex(index);
            if (index.column() != 1 || !item || !(item->flags() & Qt::ItemIsEditable))
                return std::nullopt;
            return toleranceCell(item->text(1));
        },
        [this](const QModelIndex&, const std::string& said) {
            if (display)
                display->refuseTolerance(said);
        }));
}

void ReportView::openHere(int)
{
    if (QTreeWidgetItem* item = currentItem())
        item->setExpanded(true);
}

void ReportView::openThere(int)
{
    auto* item = dynamic_cast<ReportItem*>(currentItem());
    if (!item || !otherView)
        return;
    // The ids match because both views were filled from the same nodes. The climb to the root is
    // needed, as an expanded item stays out of sight under a collapsed ancestor. An id that is not
    // found expands nothing.
    for (QTreeWidgetItem* there = findById(otherView, item->itemId); there; there = there->parent())
        there->setExpanded(true);
}

void ReportView::showDetails(int)
{
    auto* item = dynamic_cast<ReportItem*>(currentItem());
    if (!item || !display || !display->detailsPane)
        return;
    // Text is inserted at the cursor, which a click in the pane may have moved; going to the end
    // first makes this an append. Read-only stops the user's typing, not this call.
    display->detailsPane->moveCursor(QTextCursor::End);
    display->detailsPane->insertPlainText(item->details + QLatin1Char('\n'));
}

// ---- ReportDisplay ----

int ReportDisplay::judge(double d, double range, double t, bool scale) { return judgeDisplacement(d, range, t, scale); }

// The viewer is built whole even when reading fails: the panes exist, the reason stays in problem
// for readProblem, and the user is told at the very end.
ReportDisplay::ReportDisplay(Qt::Orientation orientation, QWidget* parent, const char* name,
    const std::string& fileName, double defaultTolerance, bool defaultScaleWithRange)
    : QSplitter(orientation, parent)
    , tolerance(defaultTolerance)
    , scaleWithRange(defaultScaleWithRange)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    std::string path = fileName;
    if (path.empty())
        chooseFile(this, true, path, "*.ovr", "Choose a report file", std::string());

    leftView = new ReportView(this, this, "Initial Report View");
    rightView = new ReportView(this, this, "Slave Report View");
    // Both panes show the same reading: their nodes share ids.
    QFile file(QString::fromStdString(path));
    ReportTree tree;
    tree.tolerance = tolerance;
    tree.scaleWithRange = scaleWithRange;
    // Still empty after the chooser means that there is no file to try.
    if (path.empty()) {
        problem = QStringLiteral("no report file was chosen");
    } else if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("the file cannot be opened: %1").arg(file.errorString());
    } else {
        readReportTree(file, tree, tolerance, scaleWithRange);
        problem = tree.problem;
        // The values that come out of the reading replace the defaults; recolour judges by this
        // scaleWithRange from then on.
        tolerance = tree.tolerance;
        scaleWithRange = tree.scaleWithRange;
    }
    // The items copy labels, values and states, so the tree can go when the constructor ends.
    for (ReportView* view : { leftView, rightView })
        addItems(view, nullptr, tree.roots);

    detailsPane = new QTextEdit(this);
    detailsPane->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    detailsPane->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    detailsPane->setReadOnly(true);
    // A detail is an attribute's name, a tab and its value: each stays on
    // its line (a long one scrolls sideways), and the pane is wide enough
    // for a name and a number side by side.
    detailsPane->setLineWrapMode(QTextEdit::NoWrap);
    const int detailsWidth = detailsPane->fontMetrics().horizontalAdvance(QStringLiteral("targetPositionLocal")) * 2;
    detailsPane->setMinimumWidth(detailsWidth / 2);
    addWidget(leftView);
    addWidget(rightView);
    addWidget(detailsPane);

    leftMenu = new QMenu(this);
    leftMenu->addAction(QStringLiteral("Open in this view"), leftView, [this] { leftView->openHere(); });
    leftMenu->addAction(QStringLiteral("Open in the other view"), leftView, [this] { leftView->openThere(); });
    leftMenu->addAction(QStringLiteral("Show details"), leftView, [this] { leftView->showDetails(); });
    leftView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(leftView, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // A scroll area gives this point in the coordinates of its viewport, so the viewport, not
        // the view, has to map it to the screen.
        QTreeWidgetItem* item = leftView->itemAt(p);
        slotRMB(item, leftView->viewport()->mapToGlobal(p), leftView->columnAt(p.x()));
    });
    for (ReportView* view : { leftView, rightView })
        connect(view, &QTreeWidget::itemChanged, this, &ReportDisplay::itemChanged);
    leftView->otherView = rightView;
    rightView->otherView = leftView;
    resize(800, 600);
    // The trees share what the details leave, so that their values show.
    const int treeWidth = std::max(200, (800 - detailsWidth) / 2);
    // With a detailsWidth of 220 each tree gets (800 - 220) / 2 = 290. With 500 the division gives
    // 150, and the lower limit of 200 is used instead.
    setSizes({ treeWidth, treeWidth, detailsWidth });
    // The indexes follow the order of the addWidget calls: 0 and 1 are the trees, which take up
    // extra width, and 2 is the details pane.
    setStretchFactor(0, 1);
    setStretchFactor(1, 1);
    setWindowTitle(QStringLiteral("Orv Reporter %1").arg(QString::fromStdString(versionText)));

    if (!problem.isEmpty()) {
        const std::string text = "The registration report " + path + " could not be read:\n" + problem.toStdString();
        logStream() << "ReportDisplay::ReportDisplay ==> " << text << std::endl;
        showMessage(text, MessageError);
    }
}

ReportDisplay::~ReportDisplay() = default;

void ReportDisplay::slotRMB(QTreeWidgetItem* item, const QPoint& point, int)
{
    // The item only serves to keep the menu away from empty space. The menu's actions work on the
    // current item of leftView, and popup returns before one is chosen.
    if (item && leftMenu)
        leftMenu->popup(point);
}

void ReportDisplay::itemChanged(QTreeWidgetItem* item, int column)
{
    // Only the user's edit of a tolerance value counts: the panes are made
    // before this is connected, and the colours change nothing the views
    // report.
    if (column != 1 || !item || !(item->flags() & Qt::ItemIsEditable))
        return;
    slotToleranceChanged(item, column, item->text(1));
}

void ReportDisplay::refuseTolerance(const std::string& said)
{
    QMessageBox::warning(this, QStringLiteral("Tolerance change"),
                         QStringLiteral("Invalid tolerance value: ") + QString::fromStdString(said));
}

void ReportDisplay::slotToleranceChanged(QTreeWidgetItem* item, int, const QString& text)
{
    // Read as its guard reads it (a number the editor took comes written
    // plainly): a full-width 5 is 5, never 0, and 2.5.1 is no number, never
    // 2.5. A text refused is said, and the value in force shown again.
    NumberGuardSettings settings = currentNumberGuardSettings();
    // Changed in this local copy only; the program's own settings stay as they are.
    settings.shownSeparator = '.';
    double values[2] = { 0, 0 };
    // Only the rule of the cell matters here, so its starting text is empty. An empty answer means
    // that the text was accepted and values[0] holds the tolerance.
    const std::string said = readNumberCellText(text, toleranceCell(QString()), settings, values);
    if (!said.empty()) {
        refuseTolerance(said);
        if (item) {
            // The cell already holds the refused text. Putting the old one back would emit
            // itemChanged and lead into this slot again, so the view's signals are held until the
            // end of the block.
            const QSignalBlocker quiet(item->treeWidget());
            item->setText(1, item->data(1, Qt::UserRole).toString());
        }
        return;
    }
    if (item) {
        const QSignalBlocker quiet(item->treeWidget());
        // From now on this text is the one a later refusal puts back. Setting it counts as an item
        // change too, hence the blocker.
        item->setData(1, Qt::UserRole, text);
    }
    recolour(values[0]);
    for (ReportView* view : { leftView, rightView }) {
        view->hide();
        view->show();
    }
}

void ReportDisplay::recolour(double t)
{
    for (ReportView* view : { leftView, rightView }) {
        // markUpwards never clears a flag, so the old ones have to go first; otherwise a node once
        // beyond the tolerance would stay red after a larger one is typed.
        forEachItem(view, [](ReportItem* r) {
            r->beyondTolerance = r->nearTolerance = r->withinTolerance = r->partlyMatched = false;
        });
        forEachItem(view, [&](ReportItem* r) {
            if (r->isValue) {
                // The new t is judged with the report's own scaleWithRange, which an edit does not
                // change.
                const int verdict = judge(r->displacement, r->range, t, scaleWithRange);
                markUpwards(r,
                    verdict == 0
                        ? &ReportNodeState::withinTolerance
                        : (verdict == 1 ? &ReportNodeState::nearTolerance : &ReportNodeState::beyondTolerance));
            }
            // These verdicts do not depend on t, but the pass above has wiped their flags too, so
            // they are marked again.
            if (r->imageVerdict == 1)
                markUpwards(r, &ReportNodeState::beyondTolerance);
            else if (r->imageVerdict == 2)
                markUpwards(r, &ReportNodeState::partlyMatched);
        });
        // The flags are plain fields and changing them tells the view nothing, so the repaint has
        // to be asked for.
        view->viewport()->update();
    }
}

// ---- ReportWindow ----

ReportWindow::ReportWindow(QWidget* parent)
    : QDialog(parent)
{
}

void ReportWindow::setContent(QWidget* widget)
{
    content = widget;
    if (content) {
        // The window becomes the owner of the widget. A change of parent hides a widget, so it is
        // shown again below.
        content->setParent(this);
        content->resize(size());
        setWindowTitle(content->windowTitle());
        content->show();
    }
}

void ReportWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // There is no layout in this window, so the content is made to follow its size by hand. The
    // pointer is null before setContent and after the content is deleted.
    if (content)
        content->resize(event->size());
}

// ---- the program's viewer ----

void showRegistrationReport(const std::string& path)
{
    // These two stand when the current 3D view has no model document; they reach the display as
    // its default tolerance and scaleWithRange.
    double threshold = 0.003;
    bool angular = false;
    if (const ModelDocument* model = modelDocumentOf(currentThreeDraw))
        threshold = model->registrationThreshold(angular);
    QPointer<ReportWindow>& window = viewerWindow();
    // Deletes the previous window together with its display; on the first call the pointer is null
    // and delete does nothing.
    delete window.data();
    window = new ReportWindow(getMainWindow());
    // The constructor may ask for a file or report a problem, which happens before the window is
    // shown.
    auto* display = new ReportDisplay(Qt::Horizontal, window.data(), "", path, threshold, angular);
    // Has to come before setContent, which fits the content to the window: the display's 800 by
    // 600 is kept this way, not the window's initial size.
    window->resize(display->size());
    window->setContent(display);
    window->show();
}

ReportWindow* registrationReportWindow() { return viewerWindow().data(); }

void closeRegistrationReport()
{
    // Does nothing when no viewer is open, so this can be called at shut-down in either case.
    delete viewerWindow().data();
    viewerWindow() = nullptr;
}
