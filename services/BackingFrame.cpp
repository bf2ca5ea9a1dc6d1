/*
 * Draws and runs a window frame inside the workspace: a four pixel border, a title strip and a
 * content area. The border pieces and the title label turn mouse drags into a distance from the
 * press point, which dragMoved shows as an outline and dragReleased turns into a new geometry.
 * Size changes meet in setBorder, which applies the limits, lays out the title strip and tells the
 * attached object the content size. That object is attached with setParent, and activation,
 * dismissal and the function keys are passed on to it. Stored sizes are either content sizes or
 * full sizes, 8 pixels wider and 28 higher.
 */
#include "services/BackingFrame.h"

#include "services/GuiUtilities.h"
#include "services/ParentFunctions.h"
#include "services/ServicesTrace.h"

#include <QBitmap>
#include <QComboBox>
#include <QGridLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <sstream>

// Shared by all frames and filled by the BackingFrame constructor, so paintBorderPiece has its
// colours before the first piece is painted.
QColor frameColourTable[35];

namespace {

constexpr int borderThickness = 4;
constexpr int titleHeight = 20;
constexpr int extraWidth = 2 * borderThickness;                // 8
constexpr int extraHeight = 2 * borderThickness + titleHeight; // 28
// Also the width of the title strip while minimised, so a minimised frame is 168 pixels wide.
constexpr int minimumContentWidth = 160;
const QColor frameBackground(200, 200, 200);
const QColor inactiveTitle(128, 128, 128);

// The caller builds the string before the switch is tested here, so setBorder and the destructor
// test it themselves before they put a longer line together.
void trace(const std::string& line)
{
    if (ServicesTrace::windowingTracing())
        ServicesTrace::logLine(line);
}

void fillFrameColourTable()
{
    for (int i = 0; i < 35; ++i)
        frameColourTable[i] = colourFromIndex(i);
}

QPixmap drawnPicture(int width, int height, void (*draw)(QPainter&, int, int))
{
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::black, 2));
    draw(painter, width, height);
    return picture;
}

QPixmap minimisePicture()
{
    return drawnPicture(16, 16, [](QPainter& p, int w, int h) { p.drawLine(3, h - 4, w - 4, h - 4); });
}

QPixmap restorePicture()
{
    // The rectangle's far edges fall at 3 + 9 = 12 in a 16 pixel picture, the same line on which
    // minimisePicture draws its bar.
    return drawnPicture(16, 16, [](QPainter& p, int w, int h) { p.drawRect(3, 3, w - 7, h - 7); });
}

QPixmap crossPicture(int width, int height)
{
    return drawnPicture(width, height, [](QPainter& p, int w, int h) {
        p.drawLine(3, 3, w - 4, h - 4);
        p.drawLine(w - 4, 3, 3, h - 4);
    });
}

// Hot spot places: row, column, row span, and the cursor of each index.
struct HotSpotPlace {
    int row, column, rowSpan;
    Qt::CursorShape cursor;
};

// Grid rows are 0 top border, 1 title, 2 content, 3 bottom border. Indices 0 to 2 run along the
// top, 3 and 4 are the left and right sides spanning rows 1 and 2, and 5 to 7 run along the
// bottom. The hot spot sizes, paintBorderPiece and getNewFrameSize all depend on this numbering.
const HotSpotPlace hotSpotPlaces[8] = {
    {0, 0, 1, Qt::SizeFDiagCursor}, {0, 1, 1, Qt::SizeVerCursor}, {0, 2, 1, Qt::SizeBDiagCursor},
    {1, 0, 2, Qt::SizeHorCursor},   {1, 2, 2, Qt::SizeHorCursor}, {3, 0, 1, Qt::SizeBDiagCursor},
    {3, 1, 1, Qt::SizeVerCursor},   {3, 2, 1, Qt::SizeFDiagCursor},
};

} // namespace

// --- PopupButton -------------------------------------------------------------------

PopupButton::PopupButton(QWidget* parent, const char* name) : QPushButton(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

void PopupButton::mousePressEvent(QMouseEvent* event)
{
    // The position is global because showMenu hands it straight to QMenu::exec, which expects
    // screen coordinates.
    if (event->button() == Qt::RightButton)
        emit rightButtonPressed(event->globalPosition().toPoint());
    QPushButton::mousePressEvent(event);
}

void PopupButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    // Qt's default double click handler calls mousePressEvent again, so a right double click emits
    // rightButtonPressed a second time.
    QPushButton::mouseDoubleClickEvent(event);
}

// --- MoveButton --------------------------------------------------------------------

MoveButton::MoveButton(BackingFrame* owner, QWidget* parent) : QLabel(parent), frame(owner)
{
    setObjectName(QStringLiteral("titleLabel"));
    // A title is a name, never markup: "<" and "&" show as they are.
    setTextFormat(Qt::PlainText);
}

void MoveButton::mousePressEvent(QMouseEvent* event)
{
    // Kept in global coordinates; every later distance is measured from this point, not from the
    // previous move, so no rounding or lost event adds up.
    pressPosition = event->globalPosition().toPoint();
    dragging = true;
    frame->setFocus();
    if (event->button() == Qt::LeftButton) {
        trace("MoveButton::mousePressEvent ==> emit pressed();");
        emit pressed();
    }
}

void MoveButton::mouseMoveEvent(QMouseEvent* event)
{
    // Index -1 stands for the whole frame, as opposed to one of the eight border pieces.
    if (dragging)
        frame->dragMoved(-1, event->globalPosition().toPoint() - pressPosition);
}

void MoveButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging)
        return;
    dragging = false;
    // A plain click ends here too, with a distance of zero: setBorder then runs with the present
    // geometry and the object still gets a resizeFrame call.
    frame->dragReleased(-1, event->globalPosition().toPoint() - pressPosition);
}

void MoveButton::enterEvent(QEnterEvent* event)
{
    frame->setFocus();
    QLabel::enterEvent(event);
}

// --- BackingFrameHotSpot ---------------------------------------------------------------

BackingFrameHotSpot::BackingFrameHotSpot(BackingFrame* owner, int which, int size)
    : QFrame(owner), frame(owner), index(which), thickness(size)
{
    setFrameStyle(QFrame::NoFrame);
    setContentsMargins(0, 0, 0, 0);
    setCursor(hotSpotPlaces[index].cursor);
    // The edges fix only their thickness and let the grid stretch them along the side; the corners
    // are fixed both ways, at 4 by 4 pixels.
    switch (index) {
    case 1:
    case 6:
        setFixedHeight(thickness);
        break;
    case 3:
    case 4:
        setFixedWidth(thickness);
        break;
    default:
        setFixedSize(thickness, thickness);
        break;
    }
}

void BackingFrameHotSpot::mousePressEvent(QMouseEvent* event)
{
    trace("BackingFrameHotSpot::mousePressEvent: index=" + std::to_string(index));
    // A press on the border brings the frame forward and activates it even when it can't be
    // resized; only the drag depends on resizable.
    frame->raise();
    frame->activate();
    if (frame->resizable) {
        pressPosition = event->globalPosition().toPoint();
        dragging = true;
    }
}

void BackingFrameHotSpot::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging && frame->resizable)
        frame->dragMoved(index, event->globalPosition().toPoint() - pressPosition);
}

void BackingFrameHotSpot::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging)
        return;
    // Cleared before resizable is tested, so a drag ends even if the frame stopped being resizable
    // on the way.
    dragging = false;
    if (frame->resizable)
        frame->dragReleased(index, event->globalPosition().toPoint() - pressPosition);
}

void BackingFrameHotSpot::paintEvent(QPaintEvent*)
{
    frame->paintBorderPiece(this, index);
}

void BackingFrameHotSpot::enterEvent(QEnterEvent* event)
{
    frame->setFocus();
    QFrame::enterEvent(event);
}

// --- BackingFrame --------------------------------------------------------------------

BackingFrame::BackingFrame(QWidget* parent, int colour, int width, int height)
    : QFrame(parent), borderColour(colour)
{
    setObjectName(QStringLiteral("BackingFrame"));
    fillFrameColourTable();
    // Both must be positive, or the pair is ignored and the members keep the values they had
    // before.
    if (width > 0 && height > 0) {
        contentW = width;
        contentH = height;
    }

    setFrameStyle(QFrame::Box | QFrame::Raised);
    setLineWidth(2);
    setMidLineWidth(0);
    // The border pieces cover the frame's own line; the grid fills the frame.
    setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, frameBackground);
    setPalette(pal);

    topLayout = new QGridLayout(this);
    topLayout->setObjectName(QStringLiteral("topLayout"));
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);

    titleFrame = new QFrame(this);
    titleFrame->setObjectName(QStringLiteral("titleFrame"));
    titleFrame->setFrameStyle(QFrame::Box | QFrame::Plain);
    titleFrame->setFixedHeight(titleHeight);
    titleFrame->setMinimumWidth(60);
    topLayout->addWidget(titleFrame, 1, 1);

    centreFrame = new QFrame(this);
    centreFrame->setObjectName(QStringLiteral("centreFrame"));
    centreFrame->setFrameStyle(QFrame::Box | QFrame::Raised);
    centreFrame->setLineWidth(1);
    topLayout->addWidget(centreFrame, 2, 1);

    for (int i = 0; i < 8; ++i) {
        hotSpots[i] = new BackingFrameHotSpot(this, i, borderThickness);
        const HotSpotPlace& place = hotSpotPlaces[i];
        topLayout->addWidget(hotSpots[i], place.row, place.column, place.rowSpan, 1);
    }

    QFont smallerFont = font();
    // pointSize is -1 for a font set in pixels; the test keeps such a font as it is and never asks
    // for a size of zero.
    if (smallerFont.pointSize() > 1)
        smallerFont.setPointSize(smallerFont.pointSize() - 1);

    logoButton = new PopupButton(titleFrame, "logoButton");
    logoButton->setGeometry(0, 0, 20, 20);
    QPixmap logo;
    const QByteArray logoBytes = getEmbeddedImage("logoSmall.png");
    // If the image is missing or can't be decoded, the button simply stays without an icon.
    if (!logoBytes.isEmpty() && logo.loadFromData(logoBytes, "PNG"))
        logoButton->setIcon(QIcon(logo));

    titleButton = new PopupButton(titleFrame, "titleButton");
    titleButton->setFlat(true);
    titleButton->setGeometry(20, 0, 60, 20);

    // Sits at the same left edge as titleButton; setTopIcon shows one and hides the other.
    titleCombo = new QComboBox(titleFrame);
    titleCombo->setObjectName(QStringLiteral("titleCombo"));
    titleCombo->setEditable(false);
    titleCombo->setGeometry(20, 0, 40, 20);
    titleCombo->addItem(QStringLiteral("1"));
    titleCombo->setFont(smallerFont);
    titleCombo->hide();

    // Created before the minimise and close buttons, so they are stacked above it where
    // placeTitleChildren lets them overlap.
    titleLabel = new MoveButton(this, titleFrame);
    titleLabel->setFont(smallerFont);
    titleLabel->setAutoFillBackground(true);

    minimiseButton = new QPushButton(titleFrame);
    minimiseButton->setObjectName(QStringLiteral("minimiseButton"));
    minimiseButton->setIcon(QIcon(minimisePicture()));
    minimiseButton->setIconSize(QSize(16, 16));

    closeButton = new QPushButton(titleFrame);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setIcon(QIcon(crossPicture(16, 16)));
    closeButton->setIconSize(QSize(16, 16));

    menu = new QMenu(logoButton);
    menu->setObjectName(QStringLiteral("frameMenu"));

    placeTitleChildren();
    // A content of 300 by 200 gives a frame of 308 by 228.
    resize(contentW + extraWidth, contentH + extraHeight);
    centreFrame->resize(contentW, contentH);
    centreFrame->setMaximumSize(contentW, contentH);

    connect(logoButton, &PopupButton::rightButtonPressed, this, &BackingFrame::showMenu);
    // activated fires only for a choice made by the user, so filling the combo in setChoices or
    // selecting an item in setTopIcon doesn't run the choice callback.
    connect(titleCombo, QOverload<int>::of(&QComboBox::activated), this, &BackingFrame::comboPicked);
    connect(titleLabel, &MoveButton::pressed, this, &BackingFrame::activate);
    connect(minimiseButton, &QPushButton::clicked, this, &BackingFrame::minimiseToggle);
    connect(closeButton, &QPushButton::clicked, this, &BackingFrame::dismiss);

    // A new frame opens where the workspace puts new windows (one step on
    // from the last one). Its maker may size it before the user sees it, or
    // place it elsewhere; it counts as new until the event loop runs again.
    if (WorkspaceAccess* workspace = getWorkspace()) {
        // The constructor's parameters hide width() and height(), hence the qualified calls; they
        // give the full size set above, not the content size.
        newPlace = workspace->newWindowPosition(QFrame::width(), QFrame::height());
        move(newPlace);
        placedAsNew = true;
        // The frame is the timer's context object, so the lambda isn't run if the frame is
        // destroyed first.
        QTimer::singleShot(0, this, [this] { placedAsNew = false; });
    }
}

void BackingFrame::refitNewPlace()
{
    WorkspaceAccess* workspace = getWorkspace();
    // A position other than newPlace means someone has moved the frame on purpose, and that place
    // is kept.
    if (!placedAsNew || !workspace || pos() != newPlace)
        return;
    newPlace = workspace->refitNewWindow(newPlace, width(), height());
    move(newPlace);
}

BackingFrame::~BackingFrame()
{
    beingDestroyed = true;
    if (ServicesTrace::windowingTracing()) {
        std::ostringstream line;
        line << "BackingFrame::~BackingFrame " << static_cast<const void*>(this);
        ServicesTrace::logLine(line.str());
    }
    // The object is told to dismiss while the title widgets still exist. If it calls nullParent
    // during this, object is null below and baseDestroyed is not called.
    dismiss();
    delete closeButton;
    closeButton = nullptr;
    delete titleLabel;
    titleLabel = nullptr;
    delete minimiseButton;
    minimiseButton = nullptr;
    trace("BackingFrame::baseDestroyed");
    if (object)
        object->baseDestroyed();
}

void BackingFrame::placeTitleChildren()
{
    titleFrame->resize(contentW, titleHeight);
    minimiseButton->setGeometry(contentW - 40, 0, 20, 20);
    closeButton->setGeometry(contentW - 20, 0, 20, 20);
    // The label runs to the right end of the strip, under the two buttons. With a content width of
    // 300 it covers 60 to 300, the minimise button 260 to 280 and the close button 280 to 300.
    titleLabel->setGeometry(60, 0, contentW - 60, 20);
}

// The first object stays: null means the new one was taken, while a non-null result is the object
// already attached, and the new one was ignored. To change objects, call nullParent first.
ParentFunctions* BackingFrame::setParent(ParentFunctions* newObject)
{
    trace("BackingFrame::setParent");
    if (object)
        return object;
    // Stored before setUpMenus runs, so calls the object makes back into the frame already reach
    // it.
    object = newObject;
    if (object)
        object->setUpMenus();
    return nullptr;
}

// Cuts the link without telling the object; after this the forwarding calls do nothing and
// setParent accepts another.
void BackingFrame::nullParent()
{
    object = nullptr;
}

void BackingFrame::showMenu(const QPoint& globalPos)
{
    if (!menu->actions().isEmpty())
        menu->exec(globalPos);
}

void BackingFrame::setTitle(const char* text)
{
    // Names and paths are kept in the program's own encoding (UTF-8), as the
    // status line reads them.
    titleLabel->setText(QStringLiteral(" ") + QString::fromLocal8Bit(text ? text : ""));
}

QString BackingFrame::title() const
{
    // Drops the leading space that setTitle adds: "Pump" is kept as " Pump" and comes back as
    // "Pump". A label never given a title yields an empty string.
    return titleLabel->text().mid(1);
}

// Takes full sizes, border and title included. A negative x or y leaves the frame where it is.
// While minimised the sizes are ignored, but the move still happens.
void BackingFrame::setBorder(int fullWidth, int fullHeight, bool repaintBorder, int x, int y)
{
    // The resize below can call resizeEvent at once, which would otherwise start setBorder again
    // from inside itself.
    inSetBorder = true;
    if (!minimised) {
        contentW = fullWidth - extraWidth;
        contentH = fullHeight - extraHeight;
        if (maxFullWidth > 0 && maxFullWidth < fullWidth)
            contentW = maxFullWidth - extraWidth;
        if (maxFullHeight > 0 && maxFullHeight < fullHeight)
            contentH = maxFullHeight - extraHeight;
        // Applied after the maximum, so the minimum wins. A full width of 100 gives 92, raised to
        // 160, and the frame becomes 168 wide.
        contentW = std::max(contentW, minimumContentWidth);
        contentH = std::max(contentH, 0);
        resize(contentW + extraWidth, contentH + extraHeight);
        placeTitleChildren();
        centreFrame->setMaximumSize(contentW, contentH);
        centreFrame->resize(contentW, contentH);
        if (ServicesTrace::windowingTracing())
            ServicesTrace::logLine("BackingFrame::setBorder ==> CENTRE picture width, height = "
                                   + std::to_string(contentW) + ", " + std::to_string(contentH));
    }
    if (x >= 0 && y >= 0)
        move(x, y);
    // Comes after the move, so a caller's own position differs from newPlace and is left alone.
    refitNewPlace();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, frameBackground);
    setPalette(pal);
    if (repaintBorder)
        for (BackingFrameHotSpot* spot : hotSpots)
            spot->update();
    // Cleared before the object is told, so a resize it makes in answer goes through the limits
    // again.
    inSetBorder = false;
    if (object)
        object->resizeFrame(contentW, contentH);
}

// Takes content sizes but stores full ones, as setBorder compares them with full sizes. The
// present size doesn't change until setBorder next runs.
void BackingFrame::setMaximumSize(int width, int height)
{
    maxFullWidth = width + extraWidth;
    maxFullHeight = height + extraHeight;
}

// Only stores the number; pieces take the colour when next painted, for example after setBorder
// with repaintBorder true.
void BackingFrame::setBorderColour(int index)
{
    borderColour = index;
}

void BackingFrame::resetBorderCursors()
{
    for (BackingFrameHotSpot* spot : hotSpots)
        spot->setCursor(Qt::ArrowCursor);
}

void BackingFrame::paintBorderPiece(QWidget* piece, int index)
{
    // Brings any index into 0 to 34, negative ones included: 36 gives 1, and -1 gives -1 + 35 =
    // 34.
    const int n = ((borderColour % 35) + 35) % 35;
    QPainter painter(piece);
    painter.setPen(frameColourTable[n]);
    const int w = piece->width();
    const int h = piece->height();
    // Edges and corners all draw at this offset, so their lines meet across neighbouring pieces.
    const int m = borderThickness / 2; // the line runs two pixels into the border
    switch (index) {
    case 1:
    case 6:
        painter.drawLine(0, m, w - 1, m);
        break;
    case 3:
    case 4:
        painter.drawLine(m, 0, m, h - 1);
        break;
    case 0: // joins the top edge (to the right) and the left edge (downwards)
        painter.drawLine(m, m, w - 1, m);
        painter.drawLine(m, m, m, h - 1);
        break;
    case 2:
        painter.drawLine(0, m, m, m);
        painter.drawLine(m, m, m, h - 1);
        break;
    case 5:
        painter.drawLine(m, 0, m, m);
        painter.drawLine(m, m, w - 1, m);
        break;
    case 7:
        painter.drawLine(m, 0, m, m);
        painter.drawLine(0, m, m, m);
        break;
    default:
        break;
    }
}

void BackingFrame::minimiseToggle()
{
    if (!minimised) {
        minimiseButton->setIcon(QIcon(restorePicture()));
        titleFrame->resize(160, titleHeight);
        minimiseButton->move(120, 0);
        closeButton->move(140, 0);
        titleLabel->setGeometry(20, 0, 100, 20);
        // isVisibleTo asks whether the combo would show if titleFrame did, so the answer holds
        // even while the whole frame is hidden.
        comboWasShown = titleCombo->isVisibleTo(titleFrame);
        titleCombo->hide();
        titleButton->hide();
        // Set before the resize: setBorder, called from resizeEvent, then leaves contentW and
        // contentH alone, and they keep the size to restore.
        minimised = true;
        centreFrame->hide();
        resize(minimumContentWidth + extraWidth, extraHeight);
        if (object)
            object->hideFrame();
    } else {
        // Cleared before the resize, so that setBorder treats the restored size as a normal one
        // again.
        minimised = false;
        centreFrame->show();
        resize(contentW + extraWidth, contentH + extraHeight);
        minimiseButton->setIcon(QIcon(minimisePicture()));
        placeTitleChildren();
        if (comboWasShown)
            titleCombo->show();
        else
            titleButton->show();
        centreFrame->resize(contentW, contentH);
        centreFrame->setMaximumSize(contentW, contentH);
        if (object)
            object->showFrame();
    }
}

void BackingFrame::showRestored()
{
    if (minimised)
        minimiseToggle();
    show();
}

void BackingFrame::maximise()
{
    trace("BackingFrame::maximise");
}

void BackingFrame::moveIntoView()
{
    WorkspaceAccess* workspace = getWorkspace();
    if (!workspace)
        return;
    const QRect visible(workspace->contentsX(), workspace->contentsY(), workspace->visibleWidth(),
                        workspace->visibleHeight());
    // The whole frame must lie inside, so one that is partly visible, or larger than the visible
    // area, is centred.
    if (visible.contains(geometry()))
        return;
    // Contents coordinates: with contentsX 100, a visible width of 800 and a frame 300 wide, x is
    // 400 + 100 - 150 = 350.
    move(workspace->visibleWidth() / 2 + workspace->contentsX() - width() / 2,
         workspace->visibleHeight() / 2 + workspace->contentsY() - height() / 2);
}

QColor BackingFrame::titleColour() const
{
    // The label is given every title colour, so it serves as the record of the current one.
    return titleLabel->palette().color(QPalette::Window);
}

void BackingFrame::setTitleColour(const QColor& colour)
{
    for (QWidget* w : {static_cast<QWidget*>(titleLabel), static_cast<QWidget*>(titleCombo),
                       static_cast<QWidget*>(titleButton)}) {
        QPalette pal = w->palette();
        // The label paints this colour because the constructor turned on its background filling.
        pal.setColor(QPalette::Window, colour);
        pal.setColor(QPalette::Button, colour);
        w->setPalette(pal);
    }
    QPalette pal = titleButton->palette();
    pal.setColor(QPalette::ButtonText, colour);
    titleButton->setPalette(pal);
}

void BackingFrame::activateButton()
{
    raise();
    if (!object)
        return;
    static const QColor kinds[] = {QColor(128, 128, 128), QColor(255, 255, 0), QColor(255, 0, 0),
                                   QColor(0, 255, 0), QColor(255, 0, 255)};
    const int kind = object->frameKind();
    // A kind outside 0 to 4 gets the first colour. That grey equals inactiveTitle, so such a
    // frame, like one of kind 0, looks the same active or not.
    setTitleColour(kind >= 0 && kind <= 4 ? kinds[kind] : kinds[0]);
}

void BackingFrame::deActivateButton()
{
    setTitleColour(inactiveTitle);
}

void BackingFrame::dismiss()
{
    trace("BackingFrame::dismiss");
    if (object)
        object->dismiss();
}

void BackingFrame::activate()
{
    if (object)
        object->activate();
}

void BackingFrame::f1() { if (object) object->f1(); }
void BackingFrame::f2() { if (object) object->f2(); }
void BackingFrame::f3() { if (object) object->f3(); }
void BackingFrame::f4() { if (object) object->f4(); }
void BackingFrame::f5() { if (object) object->f5(); }
void BackingFrame::f6() { if (object) object->f6(); }

void BackingFrame::comboPicked(int)
{
    // Without a callback, picking an entry just activates the frame.
    if (!choiceCallback) {
        activate();
        return;
    }
    const QString text = titleCombo->currentText();
    // The callback gets the text, not the index, so two equal choices can't be told apart.
    if (!text.isEmpty())
        choiceCallback(choiceData, text.toStdString());
}

void BackingFrame::setChoices(const std::vector<std::string>& newChoices, ChoiceCallback callback,
                              void* data, std::string toolTip)
{
    // Kept in the same order as the combo's items, so that setTopIcon can use a position in this
    // list as a combo index.
    choices = newChoices;
    choiceCallback = callback;
    choiceData = data;
    toolTipText = toolTip;
    titleCombo->setToolTip(QString::fromStdString(toolTip));
    titleButton->setToolTip(QString::fromStdString(toolTip));
    titleCombo->clear();
    for (const std::string& choice : choices)
        titleCombo->addItem(QString::fromStdString(choice));
}

void BackingFrame::setTopIcon(std::string name)
{
    // While minimised the title label covers the place of both widgets, and both stay hidden until
    // minimiseToggle restores one.
    if (minimised)
        return;
    const auto found = std::find(choices.begin(), choices.end(), name);
    if (found == choices.end()) {
        QPixmap cross = crossPicture(17, 13);
        cross.setMask(cross.createHeuristicMask());
        titleButton->setIcon(QIcon(cross));
        titleButton->setIconSize(QSize(17, 13));
        titleButton->show();
        titleCombo->hide();
        comboWasShown = false;
    } else {
        // With duplicate names the first one is selected.
        titleCombo->setCurrentIndex(static_cast<int>(found - choices.begin()));
        titleCombo->show();
        titleButton->hide();
        // Kept in step with what is shown here, as it decides which of the two comes back after
        // minimising.
        comboWasShown = true;
    }
}

void BackingFrame::setGeometryCallback(void* data, GeometryCallback callback)
{
    geometryData = data;
    geometryCallback = callback;
}

void BackingFrame::getPosition(int* x, int* y) const
{
    if (x)
        *x = pos().x();
    if (y)
        *y = pos().y();
}

void BackingFrame::getSize(int* fullWidth, int* fullHeight) const
{
    if (fullWidth)
        *fullWidth = width();
    if (fullHeight)
        *fullHeight = height();
}

void BackingFrame::getNewFrameSize(const BackingFrame* frame, int dx, int dy, int index, int* x,
                                   int* y, int* width, int* height)
{
    // Works on the four edges, so each index moves only those it drags. A frame at 100, 50 of 308
    // by 228, with index 0 dragged by -10, 5, gets edges 90, 55, 408 and 278, hence 318 by 223.
    // Index -1 moves all four and keeps the size. The result isn't limited here; a width dragged
    // below zero is raised later in setBorder.
    int left = frame->pos().x();
    int top = frame->pos().y();
    int right = left + frame->width();
    int bottom = top + frame->height();
    switch (index) {
    case 0: left += dx; top += dy; break;
    case 1: top += dy; break;
    case 2: top += dy; right += dx; break;
    case 3: left += dx; break;
    case 4: right += dx; break;
    case 5: left += dx; bottom += dy; break;
    case 6: bottom += dy; break;
    case 7: right += dx; bottom += dy; break;
    case -1: left += dx; top += dy; right += dx; bottom += dy; break;
    default: break;
    }
    *x = left;
    *y = top;
    *width = right - left;
    *height = bottom - top;
}

void BackingFrame::dragMoved(int index, const QPoint& delta)
{
    int x, y, w, h;
    // Only the outline follows the mouse; the frame keeps its geometry until the release, so the
    // distance from the press point can be added to it each time.
    getNewFrameSize(this, delta.x(), delta.y(), index, &x, &y, &w, &h);
    if (WorkspaceAccess* workspace = getWorkspace())
        workspace->drawFrameOutline(x, y, w, h, false);
}

void BackingFrame::dragReleased(int index, const QPoint& delta)
{
    if (WorkspaceAccess* workspace = getWorkspace())
        workspace->drawFrameOutline(0, 0, 0, 0, true);
    int x, y, w, h;
    getNewFrameSize(this, delta.x(), delta.y(), index, &x, &y, &w, &h);
    // setBorder takes a negative coordinate as "don't move", so it is raised to 0 and a frame
    // dragged past the left or top edge stops there.
    setBorder(w, h, false, std::max(x, 0), std::max(y, 0));
}

void BackingFrame::moveEvent(QMoveEvent* event)
{
    QFrame::moveEvent(event);
    if (geometryCallback)
        geometryCallback(geometryData, pos().x(), pos().y(), width(), height());
}

void BackingFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A resize made by setBorder itself needs no second pass.
    if (!inSetBorder)
        setBorder(width(), height(), false, pos().x(), pos().y());
    // Shrinking to the title strip isn't reported, but restoring is, as minimiseToggle clears the
    // flag before it resizes.
    if (!minimised && geometryCallback)
        geometryCallback(geometryData, pos().x(), pos().y(), width(), height());
}

void BackingFrame::enterEvent(QEnterEvent* event)
{
    setFocus();
    QFrame::enterEvent(event);
}
