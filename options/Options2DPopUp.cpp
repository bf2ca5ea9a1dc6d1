/*
 * Shows and edits the 2D display options of one record in a framed tool window with five tabs.
 * populate() ties the window to a record and fills the widgets; from then on the slots write
 * clipping and mask changes into the record, and notify() tells the record's owner so that it can
 * redraw. suppressNotify holds back those calls while code, not the user, sets the widgets, and
 * rebuildingMasks does the same for the mask rows. options2DPromptBox() creates the window, fills
 * it, shows it and hands it to the record, which deletes it in the end.
 */
#include "options/Options2DPopUp.h"

#include "options/Options2D.h"
#include "options/PromptBox.h"
#include "services/numbers/NumberSpinBox.h"
#include "services/BackingFrame.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"
#include "services/numbers/TypedNumbersOnClose.h"
#include "services/ToolFrame.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

// The frame is 8 wider and 28 taller than the window inside it; placeInFrame() passes both sizes,
// frame first.
constexpr int options2DFrameWidth = 482;
constexpr int options2DFrameHeight = 317;
constexpr int options2DWindowWidth = 474;
constexpr int options2DWindowHeight = 289;
// The limits a record's clipping must lie in when the window fills.
constexpr int options2DFillLow = 0;
constexpr int options2DFillHigh = 65535;

// The masks the "2D Masks" page offers, with their labels; other kinds get
// no row.
struct Options2DMaskLabel {
    int type;
    const char* label;
};
const Options2DMaskLabel options2DMaskLabels[] = {
    {3, "Deletion"},       {4, "Mixed Pixel"},        {11, "Clip Too Near"},
    {12, "Clip Too Far"},  {13, "Clip Low Intensity"}, {14, "Clip High Intensity"},
};

// Answers null for a kind not in the table, such as 5, which makes rebuildMasksList() skip the
// mask.
const char* options2DMaskLabel(int type)
{
    for (const Options2DMaskLabel& m : options2DMaskLabels)
        if (m.type == type)
            return m.label;
    return nullptr;
}

} // namespace

Options2DPopUp::Options2DPopUp(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Options2DPopUp"));
    setWindowTitle(tr("2D Image Window Options"));

    tabWidget = new QTabWidget(this);
    tabWidget->setFixedSize(450, 220);
    // The order of the addTab() calls fixes the tab indices, which apply(), restoreDefaults() and
    // populate() compare or set through rangePage, intensityPage and masksPage; a tab moved or
    // inserted here needs those values changed with it.
    tabWidget->addTab(buildClipPage(rangeWidgets, "Range Clipping",
                                    "Data points positioned outside of this range will be clipped, i.e. not shown "
                                    "(1 to 187000 counts).",
                                    "Near", "Far", 187000),
                      tr("Range"));
    tabWidget->addTab(buildClipPage(intWidgets, "Intensity Clipping",
                                    "Data points with intensities outside of this range will be clipped, i.e. not "
                                    "shown (1 to 65535 counts).",
                                    "Low", "High", 65535),
                      tr("Intensity"));
    ranClipCheckBox = rangeWidgets.check;
    ranClipSpinBoxNear = rangeWidgets.first;
    ranClipSpinBoxFar = rangeWidgets.second;
    ranClipStepBox = rangeWidgets.step;
    autoUpdateRanCheckBox = rangeWidgets.autoUpdate;
    intClipCheckBox = intWidgets.check;
    intClipSpinBoxLow = intWidgets.first;
    intClipSpinBoxHigh = intWidgets.second;
    intClipStepBox = intWidgets.step;
    autoUpdateIntCheckBox = intWidgets.autoUpdate;
    ranClipCheckBox->setObjectName(QStringLiteral("ranClipCheckBox"));
    ranClipSpinBoxNear->setObjectName(QStringLiteral("ranClipSpinBoxNear"));
    ranClipSpinBoxFar->setObjectName(QStringLiteral("ranClipSpinBoxFar"));
    ranClipStepBox->setObjectName(QStringLiteral("ranClipStepBox"));
    autoUpdateRanCheckBox->setObjectName(QStringLiteral("autoUpdateRanCheckBox"));
    intClipCheckBox->setObjectName(QStringLiteral("intClipCheckBox"));
    intClipSpinBoxLow->setObjectName(QStringLiteral("intClipSpinBoxLow"));
    intClipSpinBoxHigh->setObjectName(QStringLiteral("intClipSpinBoxHigh"));
    intClipStepBox->setObjectName(QStringLiteral("intClipStepBox"));
    autoUpdateIntCheckBox->setObjectName(QStringLiteral("autoUpdateIntCheckBox"));

    imageInfoText = new QTextEdit;
    imageInfoText->setReadOnly(true);
    tabWidget->addTab(imageInfoText, tr("Image Info"));

    headerInfoList = new QTreeWidget;
    headerInfoList->setHeaderLabels({tr("Index"), tr("Description"), tr("Value"), tr("Units")});
    headerInfoList->setSortingEnabled(false);
    headerInfoList->setRootIsDecorated(false);
    tabWidget->addTab(headerInfoList, tr("Header Info"));

    masksList = new QTreeWidget;
    masksList->setHeaderLabels({tr("Select Mask")});
    masksList->setRootIsDecorated(false);
    // Sorted by label, so a row's position says nothing about the mask's place in masksOnView; the
    // item pointer in each entry links the two.
    masksList->setSortingEnabled(true);
    masksList->sortByColumn(0, Qt::AscendingOrder);
    tabWidget->addTab(masksList, tr("2D Masks"));

    buttonApply = new QPushButton(tr("Apply"), this);
    buttonApply->setObjectName(QStringLiteral("opt2DbuttonApply"));
    buttonDefaults = new QPushButton(tr("Restore Defaults"), this);
    buttonDefaults->setObjectName(QStringLiteral("opt2DButtonDefaults"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->addWidget(tabWidget);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonApply);
    buttons->addStretch();
    buttons->addWidget(buttonDefaults);
    layout->addLayout(buttons);

    // Connected after the pages have their starting values, so building the window runs none of
    // these slots.
    connect(buttonApply, &QPushButton::clicked, this, &Options2DPopUp::apply);
    connect(buttonDefaults, &QPushButton::clicked, this, &Options2DPopUp::restoreDefaults);
    connect(intClipCheckBox, &QCheckBox::toggled, this, &Options2DPopUp::intClipEnable);
    connect(intClipSpinBoxHigh, &QSpinBox::valueChanged, this, &Options2DPopUp::intClipHighChange);
    connect(intClipSpinBoxLow, &QSpinBox::valueChanged, this, &Options2DPopUp::intClipLowChange);
    // A step field has two paths: each change of its text goes through the change guard, while a
    // typed step is taken only in applyStep(), reached through this callback.
    applyWhenFinished(intClipStepBox, [this] { intClipStepSizeApply(); });
    connect(intClipStepBox, &QLineEdit::textChanged, this, &Options2DPopUp::intClipStepSizeChange);
    connect(ranClipCheckBox, &QCheckBox::toggled, this, &Options2DPopUp::rangeClipEnable);
    connect(ranClipSpinBoxFar, &QSpinBox::valueChanged, this, &Options2DPopUp::rangeClipFarChange);
    connect(ranClipSpinBoxNear, &QSpinBox::valueChanged, this, &Options2DPopUp::rangeClipNearChange);
    applyWhenFinished(ranClipStepBox, [this] { rangeClipStepSIzeApply(); });
    connect(ranClipStepBox, &QLineEdit::textChanged, this, &Options2DPopUp::rangeClipStepSizeChange);
    connect(masksList, &QTreeWidget::itemChanged, this, &Options2DPopUp::masksOnViewSlotClicked);

    rangeStepText = ranClipStepBox->text();
    intStepText = intClipStepBox->text();
    placeInFrame();
}

Options2DPopUp::~Options2DPopUp()
{
    if (frame) {
        frame->nullParent();
        frame->hide();
    }
}

QWidget* Options2DPopUp::buildClipPage(ClipPage& page, const char* groupTitle, const char* toolTip,
                                       const char* firstLabel, const char* secondLabel, int maximum)
{
    auto* widget = new QWidget;
    auto* group = new QGroupBox(tr(groupTitle), widget);
    group->setToolTip(tr(toolTip));
    page.check = new QCheckBox(group);
    auto* grid = new QGridLayout(group);
    grid->addWidget(page.check, 0, 0);
    auto* labelA = new QLabel(tr(firstLabel), group);
    auto* labelB = new QLabel(tr(secondLabel), group);
    // Counts typed as every number is typed: 1,5 is no count and is said,
    // never 15 (nor 12.9 129, nor 1e3 13).
    page.first = new NumberSpinBox(group, groupTitle + std::string(" ") + firstLabel, "counts");
    page.second = new NumberSpinBox(group, groupTitle + std::string(" ") + secondLabel, "counts");
    for (QSpinBox* box : {page.first, page.second}) {
        // A box never goes below 1, so a 0 from a record shows as 1, and populate() writes that 1
        // back.
        box->setRange(1, maximum);
        box->setSingleStep(1);
        // A typed limit counts once it is complete: with auto update each
        // keystroke would clip the whole scan again.
        box->setKeyboardTracking(false);
    }
    page.first->setValue(400);
    page.second->setValue(25000);
    grid->addWidget(labelA, 0, 1);
    grid->addWidget(page.first, 0, 2);
    grid->addWidget(new QLabel(tr("counts"), group), 0, 3);
    grid->addWidget(labelB, 1, 1);
    grid->addWidget(page.second, 1, 2);
    grid->addWidget(new QLabel(tr("counts"), group), 1, 3);

    auto* stepGroup = new QGroupBox(tr("Step Size"), widget);
    page.step = new QLineEdit(QStringLiteral("1"), stepGroup);
    guardNumberInput(page.step, false);
    auto* stepLayout = new QHBoxLayout(stepGroup);
    stepLayout->addWidget(page.step);
    page.autoUpdate = new QCheckBox(widget);
    auto* autoLabel = new QLabel(tr("Auto update"), widget);

    auto* row = new QHBoxLayout;
    row->addWidget(stepGroup);
    row->addWidget(page.autoUpdate);
    row->addWidget(autoLabel);
    row->addStretch();
    auto* layout = new QVBoxLayout(widget);
    layout->addWidget(group);
    layout->addLayout(row);

    // The clipping check box must stay out of this list: disabled with the rest, it could not
    // switch the clipping on again. stepGroup stands for the field in it, as Qt disables children
    // with their parent.
    QWidget* dependants[6] = {page.first, page.second, labelA, labelB, stepGroup, autoLabel};
    std::copy(std::begin(dependants), std::end(dependants), page.dependants);
    enableClipPage(page, false);
    // enableClipPage() has just disabled this box with the others, so this line must follow it.
    page.autoUpdate->setEnabled(true);
    return widget;
}

// Affects only what can be used; the values in the boxes stay, so switching clipping off and on
// brings the same limits back.
void Options2DPopUp::enableClipPage(const ClipPage& page, bool on)
{
    for (QWidget* w : page.dependants)
        w->setEnabled(on);
    page.autoUpdate->setEnabled(on);
}

void Options2DPopUp::placeInFrame()
{
    frame = frameToolWindow(this, this, options2DFrameWidth, options2DFrameHeight, options2DWindowWidth,
                            options2DWindowHeight);
}

void Options2DPopUp::dismiss()
{
    // A number typed and not applied is applied, or left, as the user says;
    // Cancel keeps the window open.
    if (!mayCloseWithTypedNumbers(this, [this] { apply(); }))
        return;
    // Hidden, not destroyed: the record's popUp still points to the window, and activate() can
    // show it again.
    if (frame)
        frame->hide();
}

void Options2DPopUp::activate()
{
    if (!frame)
        return;
    frame->activateButton();
    frame->show();
}

// The one place that calls optionsChanged(). It does not look at suppressNotify: the slots do
// that, and apply() reaches the owner regardless.
void Options2DPopUp::notify(int what)
{
    if (record)
        record->optionsChanged(what);
}

// ---- filling ----

void Options2DPopUp::populate(Options2D* options)
{
    record = options;
    // Filling sets off the widget slots. They may still write to the record, but the owner gets no
    // call for a half-filled window.
    suppressNotify = true;
    if (!record)
        return;

    ranClipCheckBox->setChecked(record->rangeClipOn);
    // Called directly because toggled() is sent only when the state changes: a box already
    // unchecked would leave the page as it was.
    enableClipPage(rangeWidgets, record->rangeClipOn);
    autoUpdateRanCheckBox->setChecked(true);
    record->rangeClipNear = clampAndReport(record->rangeClipNear, options2DFillLow, options2DFillHigh,
                                           "Range Clipping->Near");
    ranClipSpinBoxNear->setValue(record->rangeClipNear);
    ranClipSpinBoxNear->setSingleStep(rangeStep);
    record->rangeClipFar = clampAndReport(record->rangeClipFar, options2DFillLow, options2DFillHigh,
                                          "Range Clipping->Far");
    ranClipSpinBoxFar->setValue(record->rangeClipFar);
    ranClipSpinBoxFar->setSingleStep(rangeStep);
    ranClipStepBox->setText(QString::number(rangeStep));

    intClipCheckBox->setChecked(record->intClipOn);
    enableClipPage(intWidgets, record->intClipOn);
    autoUpdateIntCheckBox->setChecked(true);
    record->intClipLow = clampAndReport(record->intClipLow, options2DFillLow, options2DFillHigh,
                                        "Intensity Clipping->Low");
    intClipSpinBoxLow->setValue(record->intClipLow);
    intClipSpinBoxLow->setSingleStep(intStep);
    record->intClipHigh = clampAndReport(record->intClipHigh, options2DFillLow, options2DFillHigh,
                                         "Intensity Clipping->High");
    intClipSpinBoxHigh->setValue(record->intClipHigh);
    intClipSpinBoxHigh->setSingleStep(intStep);
    intClipStepBox->setText(QString::number(intStep));

    rangeStepText = ranClipStepBox->text();
    intStepText = intClipStepBox->text();

    // The owner may report the clipping stored with its scan; one that does
    // not leaves the record's own limits, so opening the window never
    // changes what the view shows.
    int low = record->intClipLow;
    int high = record->intClipHigh;
    int nearLimit = record->rangeClipNear;
    int farLimit = record->rangeClipFar;
    record->getScanClipping(low, high, nearLimit, farLimit);
    intClipSpinBoxLow->setValue(low);
    intClipSpinBoxHigh->setValue(high);
    ranClipSpinBoxNear->setValue(nearLimit);
    ranClipSpinBoxFar->setValue(farLimit);
    // The record follows the boxes, also where a box kept its value and
    // sent no change.
    record->intClipLow = intClipSpinBoxLow->value();
    record->intClipHigh = intClipSpinBoxHigh->value();
    record->rangeClipNear = ranClipSpinBoxNear->value();
    record->rangeClipFar = ranClipSpinBoxFar->value();

    headerInfoList->clear();
    for (const auto& [key, entry] : record->headerInfo) {
        (void)key;
        // Column order, which differs from the member order of MaskMapEntry: description comes
        // second, units last.
        auto* item = new QTreeWidgetItem({QString::fromStdString(entry.index), QString::fromStdString(entry.description),
                                          QString::fromStdString(entry.value), QString::fromStdString(entry.units)});
        // Each row goes in at the top, so the list shows the ids in falling order: keys 1, 2, 3
        // read 3, 2, 1.
        headerInfoList->insertTopLevelItem(0, item);
    }

    rebuildMasksList();
    tabWidget->setCurrentIndex(intensityPage);
    suppressNotify = false;
}

void Options2DPopUp::setImageInfoText(const std::string& text)
{
    imageInfoText->setPlainText(QString::fromStdString(text));
}

void Options2DPopUp::rebuildMasksList()
{
    // Setting flags and check states sends itemChanged(), which must not be taken for a click by
    // the user.
    rebuildingMasks = true;
    masksList->clear();
    if (record) {
        for (MaskOnViewEntry& entry : record->masksOnView) {
            // Cleared before the label test, so an entry without a row never keeps a pointer to
            // one that clear() deleted.
            entry.item = nullptr;
            const char* label = options2DMaskLabel(entry.maskType);
            if (!label)
                continue;
            auto* item = new QTreeWidgetItem(masksList, {tr(label)});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, entry.shown ? Qt::Checked : Qt::Unchecked);
            entry.item = item;
        }
    }
    rebuildingMasks = false;
}

// ---- slots ----

void Options2DPopUp::apply()
{
    if (!record)
        return;
    // The page in front decides: a clipping page sends 0 while its clipping is on, the mask page
    // sends 1, and the two pages that only display data send nothing.
    switch (tabWidget->currentIndex()) {
    case rangePage:
        // With clipping off there are no limits to send; switching it off tells the owner through
        // rangeClipEnable().
        if (ranClipCheckBox->isChecked()) {
            record->rangeClipFar = ranClipSpinBoxFar->value();
            record->rangeClipNear = ranClipSpinBoxNear->value();
            notify(0);
        }
        break;
    case intensityPage:
        if (intClipCheckBox->isChecked()) {
            record->intClipHigh = intClipSpinBoxHigh->value();
            record->intClipLow = intClipSpinBoxLow->value();
            notify(0);
        }
        break;
    case masksPage:
        // The check marks are in the record already, put there by masksOnViewSlotClicked(); only
        // the call to the owner is left.
        notify(1);
        break;
    default:
        break;
    }
}

void Options2DPopUp::restoreDefaults()
{
    if (!record)
        return;
    const int page = tabWidget->currentIndex();
    if (page != rangePage && page != intensityPage)
        return;
    // The old state is kept and put back, not simply set to false, so a call made during another
    // suppressed stretch does not end it.
    const bool quiet = suppressNotify;
    // Without this, toggling the box and setting two limits could call the owner three times; the
    // single notify() at the end replaces them.
    suppressNotify = true;
    if (page == rangePage) {
        rangeStep = 1;
        record->rangeClipOn = record->defaultRangeClipOn;
        record->rangeClipNear = record->defaultRangeClipNear;
        record->rangeClipFar = record->defaultRangeClipFar;
        ranClipCheckBox->setChecked(record->defaultRangeClipOn);
        enableClipPage(rangeWidgets, record->defaultRangeClipOn);
        ranClipSpinBoxNear->setValue(record->defaultRangeClipNear);
        ranClipSpinBoxFar->setValue(record->defaultRangeClipFar);
        ranClipStepBox->setText(QStringLiteral("1"));
        ranClipSpinBoxNear->setSingleStep(1);
        ranClipSpinBoxFar->setSingleStep(1);
        rangeStepText = ranClipStepBox->text();
    } else {
        intStep = 1;
        record->intClipOn = record->defaultIntClipOn;
        record->intClipLow = record->defaultIntClipLow;
        record->intClipHigh = record->defaultIntClipHigh;
        intClipCheckBox->setChecked(record->defaultIntClipOn);
        enableClipPage(intWidgets, record->defaultIntClipOn);
        intClipSpinBoxLow->setValue(record->defaultIntClipLow);
        intClipSpinBoxHigh->setValue(record->defaultIntClipHigh);
        intClipStepBox->setText(QStringLiteral("1"));
        intClipSpinBoxLow->setSingleStep(1);
        intClipSpinBoxHigh->setSingleStep(1);
        intStepText = intClipStepBox->text();
    }
    suppressNotify = quiet;
    notify(0);
}

// Runs for clicks and for setChecked() alike. The page is adjusted even without a record;
// switching clipping reaches the owner at once, auto update or not.
void Options2DPopUp::intClipEnable()
{
    const bool on = intClipCheckBox->isChecked();
    enableClipPage(intWidgets, on);
    if (!record)
        return;
    record->intClipOn = on;
    if (!suppressNotify)
        notify(0);
}

void Options2DPopUp::intClipHighChange(int value)
{
    if (!record)
        return;
    // The record is written in any case; auto update only decides whether the owner hears of it
    // now or with Apply. A typed 250 arrives as one change, not as 2, 25 and 250, since keyboard
    // tracking is off.
    record->intClipHigh = value;
    if (autoUpdateIntCheckBox->isChecked() && !suppressNotify)
        notify(0);
}

void Options2DPopUp::intClipLowChange(int value)
{
    if (!record)
        return;
    record->intClipLow = value;
    if (autoUpdateIntCheckBox->isChecked() && !suppressNotify)
        notify(0);
}

// Works for both pages: step and lastGood are the members of the page the caller serves, and a and
// b its two boxes.
void Options2DPopUp::applyStep(QLineEdit* field, QString& lastGood, int& step, QSpinBox* a, QSpinBox* b)
{
    // A negative step would turn the arrows round: a step outside the
    // clipping range, or a fraction of a count, is refused, said, and the
    // field shows the step again.
    double value = 0;
    // Answer 0 means the text was taken. Only then is step replaced; the conversion to int loses
    // nothing, as a fraction has been refused.
    if (applyNumberField(field, { "Step size", false, 0, 65535, NumberGuardLimits::Exact, "counts", true }, &value)
        == 0)
        step = static_cast<int>(value);
    // Runs after a refusal as well: with step 5 and 2.5 typed, the field goes back to 5 and the
    // boxes keep step 5.
    field->setText(QString::number(step));
    a->setSingleStep(step);
    b->setSingleStep(step);
    lastGood = field->text();
}

void Options2DPopUp::intClipStepSizeApply()
{
    applyStep(intClipStepBox, intStepText, intStep, intClipSpinBoxLow, intClipSpinBoxHigh);
}

void Options2DPopUp::intClipStepSizeChange()
{
    numberInputChangeGuard(intClipStepBox, &intStepText, false);
}

void Options2DPopUp::rangeClipEnable()
{
    const bool on = ranClipCheckBox->isChecked();
    enableClipPage(rangeWidgets, on);
    if (!record)
        return;
    record->rangeClipOn = on;
    if (!suppressNotify)
        notify(0);
}

void Options2DPopUp::rangeClipFarChange(int value)
{
    if (!record)
        return;
    // Same rule as on the Intensity page: record first, owner only with auto update on and outside
    // a fill.
    record->rangeClipFar = value;
    if (autoUpdateRanCheckBox->isChecked() && !suppressNotify)
        notify(0);
}

void Options2DPopUp::rangeClipNearChange(int value)
{
    if (!record)
        return;
    record->rangeClipNear = value;
    if (autoUpdateRanCheckBox->isChecked() && !suppressNotify)
        notify(0);
}

void Options2DPopUp::rangeClipStepSIzeApply()
{
    applyStep(ranClipStepBox, rangeStepText, rangeStep, ranClipSpinBoxNear, ranClipSpinBoxFar);
}

void Options2DPopUp::rangeClipStepSizeChange()
{
    numberInputChangeGuard(ranClipStepBox, &rangeStepText, false);
}

void Options2DPopUp::masksOnViewSlotClicked(QTreeWidgetItem* item, int)
{
    // Rows change during a rebuild before any entry points to them, so those signals are dropped
    // here.
    if (!item || rebuildingMasks || !record)
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    for (MaskOnViewEntry& entry : record->masksOnView) {
        // Rows are matched by pointer, since sorting and skipped kinds make positions useless.
        if (entry.item != item)
            continue;
        // itemChanged() is sent for other changes of a row too; only a new check state marks the
        // list. The owner is not called here but by Apply on this page.
        if (entry.shown != checked) {
            entry.shown = checked;
            record->masksChanged = 1;
        }
    }
}

// ---- prompt ----

int options2DPromptBox(Options2D* record, const std::string& title, int borderColour)
{
    if (!record) {
        showStatusMessage((std::string("options2DPromptBox") + promptInvalidInputLine).c_str());
        return promptInvalidInput;
    }
    auto* window = new Options2DPopUp(getWorkspaceBackground());
    window->frame->setTitle((title + " [options]").c_str());
    window->frame->setBorderColour(borderColour);
    // Filled before the frame is brought up. This also points the record's mask entries at this
    // window's rows, no longer at those of an older window.
    window->populate(record);
    window->frame->activateButton();
    window->frame->showRestored();
    window->frame->moveIntoView();
    // A window the record had already is replaced, never leaked.
    if (record->popUp && record->popUp.data() != window)
        delete record->popUp.data();
    // Set after the old window is gone. From here on the record owns the new one and deletes it in
    // its destructor.
    record->popUp = window;
    // Means that the window is open, not that the user has answered: nothing waits here, and
    // changes come later through the slots.
    return promptAccepted;
}

// For an owner that has changed masksOnView; a null popUp, as when no window is open, is ignored.
void refreshOptions2DMasks(Options2DPopUp* popUp)
{
    if (popUp)
        popUp->rebuildMasksList();
}
