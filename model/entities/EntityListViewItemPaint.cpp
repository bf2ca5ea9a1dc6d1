// The colours and extra drawing of list items.
#include "model/entities/EntityListViewItem.h"

#include "model/entities/GenericListView.h"
#include "model/entities/ItemIcons.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "targets/Target.h"

#include <QPainter>
#include <QStyleOptionViewItem>

namespace {
const QColor black(0, 0, 0);
const QColor white(255, 255, 255);
const QColor blue(0, 0, 255);
const QColor orange(255, 153, 0);
const QColor yellow(255, 255, 0);
const QColor pink(255, 130, 171);
const QColor darkRed(139, 0, 0);
const QColor darkGreen(0, 100, 0);
const QColor green(0, 255, 0);
const QColor darkBlue(0, 0, 139);
const QColor navy(0, 0, 128);
const QColor gridGrey(143, 143, 143);

void setTextColour(QPalette& palette, const QColor& colour)
{
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::WindowText, colour);
}

bool isPicked(const ThreeDEntity* entity)
{
    if (!entity)
        return false;
    threeDrawClass_c* view = entity->getParentNodeView();
    SceneViewHooks* hooks = sceneViewHooks(view);
    return view && hooks && hooks->isPickedEntity(entity);
}

// Covers fewer types than isCheckableNode: 140 to 142 get a state box but never count as
// registration references here.
bool isRegistrationReferenceNode(int type, const RotVkNode* node)
{
    return node && (type == 102 || type == 103 || (type >= 121 && type <= 125)) && node->isRegistrationReference();
}

bool isCheckableNode(int type)
{
    return type == 102 || type == 103 || (type >= 121 && type <= 125) || (type >= 140 && type <= 142);
}

// The two flags show independently: loaded picks the fill and outline colours, on adds the tick.
// The tick follows the box, so an 11 by 11 box at 0,0 gets lines from 2,5 through 5,8 to 8,2.
void drawStateBox(QPainter* painter, const QRect& box, bool loaded, bool on)
{
    painter->setPen(QPen(loaded ? QColor(0, 128, 0) : black, 1));
    painter->setBrush(loaded ? QColor(0, 200, 0) : white);
    // With a 1 pixel pen drawRect covers one pixel more than the rectangle's width and height, so
    // shrinking it by one keeps the outline inside box.
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    if (on) {
        painter->setPen(QPen(black, 2));
        painter->drawLine(box.left() + 2, box.center().y(), box.center().x(), box.bottom() - 2);
        painter->drawLine(box.center().x(), box.bottom() - 2, box.right() - 2, box.top() + 2);
    }
}

void drawLight(QPainter* painter, int set, int state, int x, int y)
{
    if (const QPixmap* light = ItemIcons::trafficLight(set, state))
        painter->drawPixmap(x, y, *light);
}
} // namespace

// Works in two separate parts: the three modelling lists return at the end of theirs, and
// BrowserPageList items go through the rest. Items of other lists keep the option as it came in.
void EntityListViewItem::adjustCellOption(QStyleOptionViewItem& option, int column) const
{
    const int kind = list ? list->getViewKind() : -1;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    QPalette& palette = option.palette;
    if (kind == ModellingWorldList || kind == ModellingViewpointList || kind == ModellingScanNodeList) {
        const ThreeDEntity* e = entity();
        const bool picked = isPicked(e);
        if (selected) {
            setTextColour(palette, blue);
            palette.setColor(QPalette::Highlight, picked ? orange : yellow);
            palette.setColor(QPalette::HighlightedText, black);
            return;
        }
        // Set before base is worked out, because a valid base replaces this green and its black
        // text further down. The green therefore remains only on an entity that is neither picked,
        // connected nor a reference object.
        if (statusBit3Of(e)) {
            option.backgroundBrush = QColor(50, 255, 50);
            setTextColour(palette, black);
        }
        // Stays invalid when no case applies, which the isValid tests below take as "no base
        // colour". The first match wins: an entity both picked and connected turns orange.
        QColor base;
        if (picked)
            base = orange;
        else if (isConnectedOf(e))
            base = QColor(51, 204, 255);
        else if (isReferenceObjectOf(e))
            base = QColor(204, 255, 255);
        if (base.isValid()) {
            setTextColour(palette, blue);
            option.backgroundBrush = base;
        }
        if (base.isValid() || statusBit3Of(e))
            palette.setColor(QPalette::HighlightedText, black);
        return;
    }
    if (kind != BrowserPageList)
        return;

    // This test outranks marked, so a marked registration reference node is pink and not green.
    if (isRegistrationReferenceNode(itemType, node())) {
        if (selected) {
            palette.setColor(QPalette::Text, black);
            palette.setColor(QPalette::WindowText, darkRed);
            palette.setColor(QPalette::Highlight, pink);
            palette.setColor(QPalette::HighlightedText, white);
        } else {
            setTextColour(palette, black);
            option.backgroundBrush = pink;
        }
    } else if (marked) {
        setTextColour(palette, darkGreen);
        palette.setColor(QPalette::Highlight, green);
        palette.setColor(QPalette::HighlightedText, black);
    } else {
        setTextColour(palette, black);
        palette.setColor(QPalette::Highlight, darkBlue);
        palette.setColor(QPalette::HighlightedText, white);
    }
    // Runs after the general colours so that it can replace them. Types 130 and 131 fall to the
    // default and keep what was set above. The highlight colours are left alone, so selected cells
    // still follow the choice made earlier.
    if (column > 0 && ((itemType >= 130 && itemType <= 134) || itemType == 136)) {
        switch (itemType) {
        case 132:
            setTextColour(palette, QColor(255, 0, 0));
            break;
        case 133:
            setTextColour(palette, darkGreen);
            break;
        case 134:
            setTextColour(palette, blue);
            break;
        case 136:
            option.backgroundBrush = QColor(102, 204, 255);
            setTextColour(palette, blue);
            break;
        default:
            break;
        }
    }
}

void EntityListViewItem::paintCellExtras(QPainter* painter, const QStyleOptionViewItem& option, int column) const
{
    if (!list || list->getViewKind() != BrowserPageList)
        return;
    const QRect cell = option.rect;
    const int h = cell.height();
    const bool selected = (option.state & QStyle::State_Selected) != 0;

    // The box hangs left of the cell: for a cell 20 high starting at x 40 it begins at x 19 and,
    // being 11 wide, ends at x 29.
    if (column == 0 && isCheckableNode(itemType)) {
        // In the indentation left of the cell: whether the scan is loaded
        // (green) and whether the node is shown (tick).
        drawStateBox(painter, QRect(cell.left() - (h + 1), cell.top() + 1, 11, 11), loaded != 0, onFlag != 0);
        return;
    }
    // Covers the start of the cell first, then draws the item's text further right to make room
    // for the lights. Offsets count in cell heights: with height 20, depth 1 puts one light at 20
    // and the text at 40, while depth 2 or 3 puts lights at 20 and 40 and the text at 60.
    if (column == 0 && isTargetOrSurveyType(itemType)) {
        painter->fillRect(QRect(cell.left() + h - 4, cell.top(), 10 * h, h), selected ? navy : white);
        const int d = depth();
        const Target* t = target();
        int textLeft = 0;
        if (d == 1) {
            drawLight(painter, 1, t ? t->trafficLight1 : -1, cell.left() + h, cell.top());
            textLeft = 2 * h;
        } else if (d == 2 || d == 3) {
            drawLight(painter, 1, t ? t->trafficLight1 : -1, cell.left() + h, cell.top());
            drawLight(painter, 2, t ? t->trafficLight2 : -1, cell.left() + 2 * h, cell.top());
            textLeft = 3 * h;
        }
        if (textLeft > 0) {
            painter->setPen(selected ? white : black);
            painter->setFont(option.font);
            painter->drawText(QRect(cell.left() + textLeft, cell.top() + 1, 10 * h, h - 1),
                Qt::AlignLeft | Qt::AlignVCenter, text(0));
        }
        return;
    }
    // Each cell draws just its bottom and right edges, so neighbouring cells don't draw a shared
    // border twice.
    if ((itemType >= 130 && itemType <= 134) || itemType == 136) {
        painter->setPen(QPen(gridGrey, 1));
        painter->drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
        painter->drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
    }
}
