/*
 * Builds the registration dialog from Qt widgets, keeps it inside a BackingFrame and passes its
 * button clicks on to the RegistrationTable it was given. openRegistrationTablePopUp is the way
 * in: it reuses the table's dialog or makes one, sets the table, shows the frame and records the
 * dialog in the table. The list panes start empty and are filled through addReferenceList and
 * addUnregisteredList. The frame calls back through the ParentFunctions overrides; once it is gone
 * the frame pointer is null, so methods test it before use. Closing and dismissing both end in
 * hideDialog, which keeps the widgets alive for the next showing.
 */
#include "registration/RegistrationTablePopUp.h"

#include "model/entities/GenericListView.h"
#include "registration/RegistrationTable.h"
#include "targets/Target.h"
#include "services/BackingFrame.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <new>

namespace {

// Sizes of the dialog itself, in pixels. The frame is set larger by the two extras below: 390 by
// 260 inside gives a border of 398 by 288.
constexpr int popUpWidth = 390;
constexpr int popUpHeight = 260;
constexpr int smallestWidth = 360;
constexpr int smallestHeight = 250;
// What the frame adds around its content.
constexpr int frameExtraWidth = 8;
constexpr int frameExtraHeight = 28;

// The context name has to match the one in the translation files; with no translation loaded, the
// text itself comes back.
QString popUpText(const char* text) { return QCoreApplication::translate("RegistrationTablePopUp", text); }

QPushButton* makeButton(QWidget* parent, const char* name, const char* text, const char* toolTip)
{
    auto* button = new QPushButton(popUpText(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(popUpText(toolTip));
    return button;
}

// The layout comes back through the reference, so that the caller's member is set and addList can
// later put a list view into the frame. Zero margins and spacing let that view fill it.
QFrame* makeListFrame(QWidget* parent, const char* name, const char* layoutName, QHBoxLayout*& layout)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Plain);
    layout = new QHBoxLayout(frame);
    layout->setObjectName(QString::fromLatin1(layoutName));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return frame;
}

// The bold font passes down to child widgets that set none of their own, which is why buildWidgets
// gives the viewpoint label and field a normal one. The column made here is what group->layout()
// returns later.
QGroupBox* makeGroup(QWidget* parent, const char* name, const char* title)
{
    auto* group = new QGroupBox(popUpText(title), parent);
    group->setObjectName(QString::fromLatin1(name));
    QFont bold = group->font();
    bold.setWeight(QFont::Bold);
    group->setFont(bold);
    auto* column = new QVBoxLayout(group);
    column->setAlignment(Qt::AlignTop);
    return group;
}

} // namespace

// The widgets are built and sized before the frame is made. The frame is given the ParentFunctions
// side of this object only near the end, when the widgets exist.
RegistrationTablePopUp::RegistrationTablePopUp(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RegistrationTablePopUp"));
    setWindowTitle(popUpText("Viewpoint Registration"));
    buildWidgets();
    resize(popUpWidth, popUpHeight);

    frame = new BackingFrame(parent, 0, popUpWidth, popUpHeight);
    frame->setBorder(popUpWidth + frameExtraWidth, popUpHeight + frameExtraHeight, false, -1, -1);
    // The dialog keeps its own background in the frame.
    setAutoFillBackground(true);
    // Changing a widget's parent hides it, hence the show() below. From here on the centre area
    // owns the dialog by Qt's parent rule and deletes it when it goes.
    setParent(frame->centreArea());
    move(0, 0);
    frame->setFocusProxy(frame->centreArea());
    // The dialog is both a QWidget and a ParentFunctions; the cast hands over the side that
    // receives the frame's calls, not the widget side.
    frame->setParent(static_cast<ParentFunctions*>(this));
    show();
    frame->show();
}

RegistrationTablePopUp::~RegistrationTablePopUp()
{
    // A table that has been given another dialog in the meantime is left alone, since its hidden
    // state then concerns that one.
    if (regTable && regTable->getPopup() == this)
        regTable->setPopupHidden(true);
    // Null after baseDestroyed, when the frame is itself on its way out and must not be called any
    // more.
    if (frame) {
        frame->nullParent();
        frame->hide();
    }
}

void RegistrationTablePopUp::baseDestroyed() { frame = nullptr; }

// Runs once, from the constructor, and leaves both list frames empty. The parents and layouts
// given here own the widgets, so nothing is deleted by hand.
void RegistrationTablePopUp::buildWidgets()
{
    mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("RegistrationTablePopUpLayout"));
    mainLayout->setContentsMargins(11, 11, 11, 11);
    mainLayout->setSpacing(6);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));

    referenceGroupBox = makeGroup(splitter, "referenceGroupBox", "Reference Objects");
    referenceListViewFrame = makeListFrame(
        referenceGroupBox, "referenceListViewFrame", "referenceListViewFrameLayout", referenceListViewFrameLayout);
    referenceGroupBox->layout()->addWidget(referenceListViewFrame);

    unregisteredGroupBox = makeGroup(splitter, "unregisteredGroupBox", "Unregistered Viewpoint");
    unregisteredListViewFrame = makeListFrame(unregisteredGroupBox, "unregisteredListViewFrame",
        "unregisteredListViewFrameLayout", unregisteredListViewFrameLayout);
    unregisteredGroupBox->layout()->addWidget(unregisteredListViewFrame);

    auto* viewpointColumn = new QVBoxLayout;
    viewpointColumn->setObjectName(QStringLiteral("viewpointVertLayout"));
    viewpointColumn->setContentsMargins(0, 0, 0, 0);
    viewpointColumn->setSpacing(6);
    // Taken from the dialog's own font, not from the group's, which makeGroup has made bold.
    QFont normal = font();
    normal.setWeight(QFont::Normal);
    const QString tip = popUpText("The viewpoint being registered. ");
    viewpointTextLabel = new QLabel(popUpText("Viewpoint being registered"), unregisteredGroupBox);
    viewpointTextLabel->setObjectName(QStringLiteral("viewpointTextLabel"));
    viewpointTextLabel->setFont(normal);
    viewpointTextLabel->setMaximumSize(150, 32767);
    viewpointTextLabel->setToolTip(tip);
    viewpointLineEdit = new QLineEdit(unregisteredGroupBox);
    viewpointLineEdit->setObjectName(QStringLiteral("viewpointLineEdit"));
    viewpointLineEdit->setReadOnly(true);
    viewpointLineEdit->setFont(normal);
    viewpointLineEdit->setMaximumSize(150, 32767);
    viewpointLineEdit->setToolTip(tip);
    viewpointColumn->addWidget(viewpointTextLabel);
    viewpointColumn->addWidget(viewpointLineEdit);
    // QLayout has no addLayout, so the cast is needed. It holds only as long as makeGroup gives
    // its groups a QVBoxLayout.
    static_cast<QVBoxLayout*>(unregisteredGroupBox->layout())->addLayout(viewpointColumn);

    // The groups are already children of the splitter; adding them in this order settles the
    // reference pane at the left and the unregistered one at the right.
    splitter->addWidget(referenceGroupBox);
    splitter->addWidget(unregisteredGroupBox);
    // Equal weights, not widths in pixels: the splitter scales them to the room it has, so both
    // panes start alike.
    splitter->setSizes({ 1, 1 });
    mainLayout->addWidget(splitter);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("buttonsLayout"));
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    registerBttn = makeButton(
        this, "registerBttn", "Register", "Register the objects in the right pane against those in the left pane.");
    unregisterBttn = makeButton(this, "unregisterBttn", "Unregister", "Unregister the objects in the right pane.");
    addMatchBttn = makeButton(this, "addMatchBttn", "Add",
        "Add matching objects to the lists by selecting pairs within the 3D Modelling Window.");
    checkMatchBttn
        = makeButton(this, "checkMatchBttn", "Verify", "Verify that corresponding object types match up correctly.");
    closeBttn = makeButton(this, "closeBttn", "Close", "Quit the dialogue.");
    for (QPushButton* b : { registerBttn, unregisterBttn, addMatchBttn, checkMatchBttn, closeBttn })
        buttons->addWidget(b);
    mainLayout->addLayout(buttons);

    connect(addMatchBttn, &QPushButton::clicked, this, &RegistrationTablePopUp::addMatchings);
    connect(checkMatchBttn, &QPushButton::clicked, this, &RegistrationTablePopUp::checkMatchings);
    // close() sends a close event, so this button ends in closeEvent and hides the dialog instead
    // of destroying it.
    connect(closeBttn, &QPushButton::clicked, this, &QWidget::close);
    connect(registerBttn, &QPushButton::clicked, this, &RegistrationTablePopUp::registerObjects);
    connect(unregisterBttn, &QPushButton::clicked, this, &RegistrationTablePopUp::unregisterObjects);
}

// Serves both panes. When memory runs out the user is told and null is returned, which the calling
// method then stores as its list. Each call adds one more view to the layout and takes none out.
GenericListView* RegistrationTablePopUp::addList(
    RegistrationListView* list, QFrame* listFrame, QHBoxLayout* layout, const char* column, const char* toolTip)
{
    GenericListView* view = nullptr;
    try {
        view = new GenericListView(ListOwner(static_cast<RegistrationListOwner*>(list)), listFrame, RegistrationList);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return nullptr;
    }
    view->setHeaderLabels({ popUpText(column) });
    view->setToolTip(popUpText(toolTip));
    layout->addWidget(view);
    view->show();
    return view;
}

GenericListView* RegistrationTablePopUp::addReferenceList(RegistrationListView* list)
{
    referenceList = addList(list, referenceListViewFrame, referenceListViewFrameLayout, "Reference",
        "Objects being used for referencing. They can belong to any viewpoints.");
    return referenceList;
}

GenericListView* RegistrationTablePopUp::addUnregisteredList(RegistrationListView* list)
{
    unregisteredList = addList(list, unregisteredListViewFrame, unregisteredListViewFrameLayout, "Unregistered",
        "The objects being registered. They must belong to the same viewpoint.");
    return unregisteredList;
}

void RegistrationTablePopUp::setCaption(const std::string& modelName)
{
    // Any length: the title is a text, not a fixed buffer.
    const std::string title = std::string(stripPath(modelName.c_str())) + " [registration]";
    // The dialog is a child inside the frame and has no title bar of its own, so the frame needs
    // the title as well.
    setWindowTitle(QString::fromStdString(title));
    if (frame)
        frame->setTitle(title.c_str());
}

void RegistrationTablePopUp::setBorderColour(int colour)
{
    if (frame)
        frame->setBorderColour(colour);
}

void RegistrationTablePopUp::setViewpointName(const std::string& name)
{
    viewpointLineEdit->setText(QString::fromStdString(name));
}

void RegistrationTablePopUp::showInFrame()
{
    // Shows the dialog inside the frame; the frame has its own visibility, and that is the one
    // hideDialog takes away.
    show();
    if (!frame)
        return;
    frame->showRestored();
    frame->moveIntoView();
    frame->raise();
}

// ---- buttons ----

void RegistrationTablePopUp::addMatchings()
{
    if (regTable)
        regTable->addMatchings();
}

void RegistrationTablePopUp::checkMatchings()
{
    // Only success is announced here; when checkMatchings returns false this method stays silent.
    if (regTable && regTable->checkMatchings())
        showMessage("All the objects match up correctly.", MessageInformation);
}

void RegistrationTablePopUp::registerObjects()
{
    if (regTable)
        regTable->registerObjects();
}

void RegistrationTablePopUp::unregisterObjects()
{
    if (regTable)
        regTable->unregisterObjects();
}

void RegistrationTablePopUp::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the dialog serves the next viewpoint too.
    event->ignore();
    // An ignored close event leaves the dialog itself shown inside the frame, so it is the frame
    // that has to be hidden.
    hideDialog();
}

// ---- frame ----

void RegistrationTablePopUp::hideDialog()
{
    if (frame)
        frame->hide();
    // Told even when the frame is already gone, so that the table's hidden state agrees with what
    // is on screen.
    if (regTable)
        regTable->setPopupHidden(true);
}

void RegistrationTablePopUp::dismiss() { hideDialog(); }

void RegistrationTablePopUp::activate()
{
    if (!frame)
        return;
    frame->activateButton();
    frame->show();
}

// Sizes below the minimum are raised, and only then is the frame's border set again to fit. For
// 300 by 400 the width becomes 360, the frame is set to 368 by 428 and the dialog to 360 by 400;
// for 500 by 400 only the dialog is resized.
void RegistrationTablePopUp::resizeFrame(int width, int height)
{
    bool raised = false;
    if (width < smallestWidth) {
        width = smallestWidth;
        raised = true;
    }
    if (height < smallestHeight) {
        height = smallestHeight;
        raised = true;
    }
    if (raised && frame)
        frame->setBorder(width + frameExtraWidth, height + frameExtraHeight, false, -1, -1);
    resize(width, height);
}

// A dialog the table already has is used again. On -2 neither setPopup nor setPopupHidden has been
// called, so the table is as it was.
int openRegistrationTablePopUp(RegistrationTable* table)
{
    RegistrationTablePopUp* dialog = table ? table->getPopup() : nullptr;
    if (!dialog) {
        try {
            dialog = new RegistrationTablePopUp(getWorkspaceBackground());
        } catch (const std::bad_alloc&) {
            reportOutOfMemory();
            return -2;
        }
    }
    // Set before the dialog is shown, because the buttons do nothing without a table.
    dialog->setTable(table);
    dialog->showInFrame();
    if (table) {
        table->setPopup(dialog);
        // Takes back the hidden mark that hideDialog leaves when a dialog is closed.
        table->setPopupHidden(false);
    }
    return 0;
}
