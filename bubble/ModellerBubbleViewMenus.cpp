// The bubble view's two context menus: the tables built once for the
// program, the entries hidden in the view's present state, the dispatch of
// a choice and the commands of the main menu.

#include "bubble/ModellerBubbleView.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleViewer.h"
#include "math/Strings.h"
#include "model/entities/GenericContextMenu.h"
#include "scanfiles/ScannerScan.h"
#include "services/ActiveDiscipline.h"
#include "services/CursorStack.h"
#include "services/Messages.h"
#include "view3d/ThreeDrawClass.h"
#include "services/SaveFile.h"

#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>

#include <iostream>

// Builds the entry tables once and runs a menu from the press to the command. Opening a menu first
// records which one it is and works out the positions to hide; moving over an entry stores its
// index in a variable shared by the views, and the choice sends that index to the view, which runs
// the command. An index is a position in the full table, with hidden entries counted, so tables,
// filter and dispatch must agree on the order. Most commands change a flag or call the owning
// viewer and then paint again, while saving draws the overlays onto a copy of the picture.
std::list<PopFunction> bubbleMenuTable;
std::list<PopFunction> bubbleLabelMenuTable;
bool bubbleMenusBuilt = false;
// Holds -1 until an entry has been highlighted, and the dispatch takes -1 as nothing chosen.
int highlightedBubbleMenuIndex = -1;
// Read by every view when it picks its target cursor, so a change here concerns them all.
int bubbleTargetType = 1;

void buildBubbleMenus()
{
    bubbleMenusBuilt = true;
    // Emptied first, so that a second call rebuilds the tables instead of doubling their entries.
    bubbleMenuTable.clear();
    bubbleLabelMenuTable.clear();
    // The order must match the BubbleMenu positions, since hiding and dispatch address the entries
    // by number. An entry put in the middle moves all those after it. In the label menu Move Label
    // is 0 and Text Colour 4, as the switch in linkCallBubbleWindow expects.
    appendMenuEntries(bubbleMenuTable,
        { "Select &Partial", "Create &Child Window", "&Reset Partials", "", "Optimise Contrast", "",
            "Print &Local Coordinates", "Print &World Coordinates", "", "Identify &Targets", "&Find Targets",
            "Save Current View as PNG", "", "Rotate", "Switch to Flat View", "Switch to Bubble View",
            "Show Modelled Objects", "Hide Modelled Objects", "", "Clear Active Measurement", "Show All Annotations",
            "Hide All Annotations", "Show Targets", "Hide Targets" });
    appendMenuEntries(
        bubbleLabelMenuTable, { "Move Label", "Larger Text", "Smaller Text", "Format Font", "Text Colour" });
}

namespace {

// Decides whether the two target entries are offered at all.
bool registrationIsActive() { return getActiveDisciplineName() == registrationDisciplineName; }

void bubbleMenuHighlighted(QObject* owner, int, int fullIndex)
{
    // Only remembered here; the choice handler gets no index and reads this variable. It must be
    // the position in the full table, not the one among the visible entries.
    highlightedBubbleMenuIndex = fullIndex;
    // The sphere view's redrawing is never suspended: the flat view draws
    // its marks in its own paint, so nothing waits for the highlight.
    (void)owner;
}

// qobject_cast gives null for an owner that is not a bubble view, and the function called handles
// null.
void bubbleMenuChosen(QObject* owner) { linkCallBubbleWindow(qobject_cast<ModellerBubbleView*>(owner)); }

} // namespace

void installBubbleViewMenuHandlers(bool on)
{
    // With on false the handlers go out as they are by default, which replaces those installed
    // before.
    ContextMenuHandlers handlers;
    if (on) {
        handlers.hiLite = bubbleMenuHighlighted;
        handlers.rootChosen = bubbleMenuChosen;
    }
    setBubbleViewMenuHandlers(handlers);
}

// Returns 0 for a missing view and otherwise the view's own result, which is 1 on each of its
// paths, also when nothing was run.
int linkCallBubbleWindow(ModellerBubbleView* view)
{
    if (!view) {
        std::cout << "linkCallBubbleWindow ==> imge is NULL !!" << std::endl;
        return 0;
    }
    return view->linkCallBubbleWindow(highlightedBubbleMenuIndex, -1);
}

// ---- the menus of a view ----

GenericContextMenu* ModellerBubbleView::getContextMenu(int kind) const
{
    return kind >= 0 && kind < static_cast<int>(contextMenus.size()) ? contextMenus[static_cast<size_t>(kind)]
                                                                     : nullptr;
}

void ModellerBubbleView::hideMenuEntries(unsigned char* hide, int kind)
{
    // Recorded before the early return because linkCallBubbleWindow uses it to tell whose entry an
    // index is: 1 is Create Child Window in the main menu and Larger Text in the label menu.
    activeMenu = kind;
    if (kind != 0)
        return;
    using namespace BubbleMenu;
    BubbleViewer* owner = getViewer();
    const bool childWindow = !isInsetView && owner && owner->isChildViewer();
    const bool flat = viewMode == 1;
    // A child window is cut out of a flat main view, so the entry goes in the bubble view and in a
    // window that is already a child. The inset view does not count as a child window here.
    if (!flat || childWindow)
        hide[CreateChildWindow] = 1;
    if (partials.count == 0)
        hide[ResetPartials] = 1;
    if (childWindow)
        hide[OptimiseContrast] = hide[ContrastSeparator] = 1;
    threeDrawClass_c* view3d = getScanView();
    // World coordinates need the scanner's pose. It is asked for just in a single scan's view,
    // where a scan without a pose loses the entry.
    if (view3d && view3d->isSingleScanView()) {
        ScannerScan* own = view3d->getOwnScannerScan();
        if (!own || !own->hasScannerPose())
            hide[PrintWorld] = 1;
    }
    hide[IdentifyTargets] = hide[FindTargets] = 1;
    // Of two entries that switch a state, the one naming the present state is hidden. In the flat
    // view Switch to Flat View goes and Switch to Bubble View stays, unless the scan is a narrow
    // half, which is not offered the bubble view.
    hide[flat ? SwitchToFlat : SwitchToBubble] = 1;
    if (scan && scan->isNarrowHalf())
        hide[SwitchToBubble] = 1;
    if (!flat) {
        hide[Rotate] = 1;
        hide[sphereMode ? ShowModelled : HideModelled] = 1;
    } else {
        hide[ShowModelled] = hide[HideModelled] = 1;
    }
    hide[annotationsShown ? ShowAnnotations : HideAnnotations] = 1;
    // Outside the registration discipline both target entries go; inside it, the one that would
    // change nothing.
    if (!registrationIsActive())
        hide[ShowTargets] = hide[HideTargets] = 1;
    else
        hide[targetsShown ? ShowTargets : HideTargets] = 1;
    hide[ShowModelled] = hide[HideModelled] = 1;
}

std::vector<int> ModellerBubbleView::buildMenuFilter(int kind)
{
    // The filter lists the entries to hide, not those to show, in ascending order. The tables must
    // have been built before, because hideMenuEntries writes at fixed positions and the array is
    // just as long as the table.
    const size_t count = kind == 0 ? bubbleMenuTable.size() : bubbleLabelMenuTable.size();
    std::vector<unsigned char> hide(count, 0);
    hideMenuEntries(hide.data(), kind);
    std::vector<int> positions;
    for (size_t i = 0; i < count; ++i)
        if (hide[i])
            positions.push_back(static_cast<int>(i));
    return positions;
}

void ModellerBubbleView::openContextMenu(int kind)
{
    GenericContextMenu* menu = getContextMenu(kind);
    if (!menu)
        return;
    // Worked out anew at each opening, as the view's state may have changed since the last one.
    // The menu opens where the button was pressed, and the label commands later look for their
    // label at that same position.
    const std::vector<int> filter = buildMenuFilter(kind);
    menu->setFilter(static_cast<int>(filter.size()), filter.data());
    menu->popUpMenu(mapToGlobal(pressPosition));
    setFocus();
}

int ModellerBubbleView::linkCallBubbleWindow(int index, int)
{
    // The press that opened the menu ends here, before the index is looked at, so it ends as well
    // when nothing was chosen.
    buttonDown = 0;
    buttonPressed = false;
    if (index == -1)
        return 1;
    if (activeMenu == 0) {
        // The value -1 has already returned, so this catches other negative values and positions
        // past the table, which are reported and not run.
        if (index < 0 || index >= BubbleMenu::Count) {
            std::cout << "ModellerBubbleView::linkCallBubbleWindow ==> ERROR! menuIndex = " << index << std::endl;
            return 1;
        }
        runMainMenuEntry(index);
        return 1;
    }
    if (activeMenu != 1)
        return 1;
    switch (index) {
    case 0:
        moveLabel();
        break;
    case 1:
        changeLabelSize(2);
        break;
    case 2:
        changeLabelSize(-2);
        break;
    case 3:
        formatLabelFont();
        break;
    case 4:
        setLabelColour();
        break;
    default:
        break;
    }
    return 1;
}

void ModellerBubbleView::runMainMenuEntry(int index)
{
    using namespace BubbleMenu;
    // Null in an inset view, which makes the entries that work through the owner do nothing there.
    // Clear Active Measurement asks getViewer itself and so works from the inset view too.
    BubbleViewer* owner = isInsetView ? nullptr : getViewer();
    switch (index) {
    case SelectPartial:
        startBoxSelection(false);
        break;
    case CreateChildWindow:
        startBoxSelection(true);
        break;
    case ResetPartials:
        if (owner)
            owner->resetAllBoxes();
        break;
    case OptimiseContrast:
        optimiseContrast();
        break;
    case PrintLocal:
    case PrintWorld:
        if (owner)
            owner->startPickReadoutAll(index == PrintWorld);
        break;
    case IdentifyTargets:
        if (!isInsetView)
            startTargetNavigation();
        break;
    case FindTargets:
        if (owner && viewMode == 1) {
            // The search starts from the parent viewer when there is one, so a child window starts
            // it for the whole family.
            BubbleViewer* top = owner->getParentViewer() ? owner->getParentViewer() : owner;
            top->findTargetsAll();
        }
        break;
    case SaveViewAsPng:
        saveViewAsPng();
        break;
    case Rotate:
        rotate();
        break;
    case SwitchToFlat:
    case SwitchToBubble:
        setViewModeFromMenu(index == SwitchToBubble);
        break;
    case ShowModelled:
    case HideModelled:
        switchToSphereView(index == HideModelled);
        break;
    case ClearMeasurement:
        if (BubbleViewer* measuring = getViewer())
            measuring->clearMeasurement();
        drawingArea->repaint();
        break;
    case ShowAnnotations:
    case HideAnnotations:
        annotationsShown = index == ShowAnnotations;
        drawingArea->repaint();
        break;
    case ShowTargets:
    case HideTargets:
        targetsShown = index == ShowTargets;
        drawingArea->repaint();
        break;
    default:
        break; // a separator
    }
}

// ---- the commands ----

void ModellerBubbleView::startBoxSelection(bool makeChildWindow)
{
    // With shift held the earlier boxes stay and the new one joins them. An inset view leaves its
    // viewer's boxes alone.
    if (!shiftDown && !isInsetView)
        if (BubbleViewer* owner = getViewer())
            owner->resetAllBoxes();
    boxMakesChildWindow = makeChildWindow;
    boxSelecting = true;
    // Corners of -1 mean that no corner has been set yet, so a box of an earlier selection does
    // not appear again.
    boxStart = boxEnd = Vector3i(-1, -1, -1);
    if (CursorStack* stack = cursorStack())
        stack->pushCrossCursor();
}

void ModellerBubbleView::redrawScanView()
{
    if (threeDrawClass_c* view3d = getScanView())
        view3d->redraw();
}

void ModellerBubbleView::optimiseContrast()
{
    // The viewer's bubble is refreshed before the picture is rendered, so that the rendering uses
    // the new state. An inset view renders just its own picture.
    if (!isInsetView)
        if (BubbleViewer* owner = getViewer())
            owner->refreshBubble();
    renderImage();
    drawingArea->repaint();
    redrawScanView();
}

bool ModellerBubbleView::writeViewPicture(const std::string& fileName, std::string* error)
{
    // The overlays go onto a copy, so the view's own image stays free of marks.
    QPixmap picture = QPixmap::fromImage(image);
    if (picture.isNull()) {
        if (error)
            *error = "there is no picture to save";
        return false;
    }
    {
        QPainter p(&picture);
        // Some marks draw with the member painter instead of the parameter, the inset frame among
        // them. It is cleared before the local painter ends, so that it never points to a painter
        // that is gone; the function must not run inside a paint, whose member painter it would
        // clear.
        painter = &p;
        drawOverlays(&p);
        painter = nullptr;
    }
    // Written beside the chosen name and renamed over it only once complete,
    // so a failed write never leaves a broken picture where one was.
    QSaveFile file(QString::fromStdString(fileName));
    // The three steps run in order and stop at the first failure, so a picture that was not fully
    // written is never committed under the chosen name.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG", -1) || !commitSaveFile(file)) {
        if (error)
            *error = file.errorString().toStdString();
        return false;
    }
    return true;
}

void ModellerBubbleView::saveViewAsPng()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("Save View"));
    dialog.setWindowTitle(QStringLiteral("Choose a filename to save as"));
    dialog.setNameFilter(QStringLiteral("*.png"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A cancelled dialog or an empty selection ends the command without a message; a failure to
    // write is shown to the user with its reason.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string chosen = dialog.selectedFiles().first().toStdString();
    if (chosen.empty())
        return;
    const std::string fileName = changeExtension(chosen, ".png");
    std::string error;
    if (!writeViewPicture(fileName, &error))
        showMessage(("The view was not saved in " + fileName + ":\n" + error).c_str(), MessageError);
}

bool ModellerBubbleView::hideInsetView()
{
    // Works from either side: called on the main view it hides the inset and takes the focus
    // itself, called on the inset it hides itself and gives the focus to the viewer.
    if (insetShown) {
        if (insetView) {
            insetView->hide();
            setFocus();
        }
        if (isInsetView) {
            hide();
            if (viewer)
                viewer->setFocus();
        }
        insetShown = false;
    }
    return insetShown;
}

void registerViewWithCursorStack(BubbleViewer* owner)
{
    ModellerBubbleView* view = owner ? owner->getView() : nullptr;
    CursorStack* stack = view ? view->cursorStack() : nullptr;
    if (!stack)
        return;
    // The widget joins the stack before the top cursor is applied again, so that the new view gets
    // the cursor now in force. Without an owner, a view or a stack nothing happens.
    stack->addWidget(view);
    stack->reapplyTop();
}
