/*
 * Builds the plan pane and keeps the combo box, the check boxes, the plans' flags and the host in
 * step. The pane stores no plans: it asks the host for the list when needed and takes item i of
 * the combo box as plan i of that list, so both must keep the same order. A new plan must be in
 * the host's list before addDXF is called, because changePlan looks it up there to show it. A
 * change of a check box, by a click or from code, passes through afterToggle to every plan, and
 * the current plan's flags then go to the host.
 */
#include "plans/DXFHookedMultiWid.h"

#include "math/Strings.h"

#include "math/Trace.h"
#include "plans/DXFHooked.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Names the class as translation context by hand, since boxRow is a free function and has no tr()
// of its own.
QString translated(const char* text) { return QCoreApplication::translate("DXFHookedMultiWid", text); }

// A check box and its label in a row of their own.
QHBoxLayout* boxRow(const char* name, QCheckBox*& box, const char* boxName, QLabel*& label, const char* labelName,
    const char* text, const char* tip, QWidget* parent)
{
    // Made without a parent: the caller's addLayout hands the row to the toolbar. The box and
    // label belong to the pane from the start, and their pointers go back through the reference
    // parameters into its members.
    auto* row = new QHBoxLayout;
    row->setObjectName(name);
    row->setSpacing(2);
    box = new QCheckBox(parent);
    box->setObjectName(boxName);
    box->setFixedSize(20, 20);
    box->setToolTip(translated(tip));
    label = new QLabel(translated(text), parent);
    label->setObjectName(labelName);
    label->setToolTip(translated(tip));
    row->addWidget(box);
    row->addWidget(label);
    return row;
}

} // namespace

DXFHookedMultiWid::DXFHookedMultiWid(DXFPlanHost* h, QWidget* parent)
    : QFrame(parent)
    , host(h)
{
    setObjectName("DXFHookedMultiWid");
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("DXFHookedMultiWidLayout");
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    toolbar->setObjectName("toolbarLayout");
    toolbar->setSpacing(6);
    planComboBox = new QComboBox(this);
    planComboBox->setObjectName("planComboBox");
    planComboBox->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
    planComboBox->setMinimumSize(150, 20);
    planComboBox->setMaximumHeight(20);
    planComboBox->setToolTip(translated("Change the Plan currently on view."));
    toolbar->addWidget(planComboBox);
    planCoordsTextLabel = new QLabel(this);
    planCoordsTextLabel->setObjectName("planCoordsTextLabel");
    planCoordsTextLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    planCoordsTextLabel->setMaximumHeight(20);
    planCoordsTextLabel->setToolTip(translated("Position of the cursor within the Plan (DXF file units)."));
    toolbar->addWidget(planCoordsTextLabel);
    toolbar->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    toolbar->addLayout(boxRow("photosLayout", photosCheckBox, "photosCheckBox", photosLabel, "photosLabel", "Photos",
        "Enable toggle to show photo positions within the Plan.", this));
    toolbar->addLayout(boxRow("scansLayout", scanSitesCheckBox, "scanSitesCheckBox", scanSitesLabel,
        "scanSitesLabel", "Scans", "Enable toggle to show scan site positions within the Plan.", this));
    toolbar->addLayout(boxRow("scanNamesLayout", scanNamesCheckBox, "scanNamesCheckBox", scanNamesLabel,
        "scanNamesLabel", "Names", "Enable toggle to show scan site names within the Plan.", this));
    minMaxButton = new QPushButton(this);
    minMaxButton->setObjectName("minMaxButton");
    minMaxButton->setFixedSize(20, 20);
    minMaxButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarShadeButton));
    toolbar->addWidget(minMaxButton);
    layout->addLayout(toolbar);

    planFrame = new QFrame(this);
    planFrame->setObjectName("planFrame");
    planFrame->setFrameShape(QFrame::StyledPanel);
    planFrame->setFrameShadow(QFrame::Raised);
    // No minimum, so the frame can shrink to nothing when the pane collapses.
    planFrame->setMinimumSize(0, 0);
    // Needed for the palette's Window colour below to be painted behind the plans.
    planFrame->setAutoFillBackground(true);
    QPalette palette = planFrame->palette();
    palette.setColor(QPalette::Window, QColor(1, 0, 0));
    planFrame->setPalette(palette);
    layout->addWidget(planFrame, 1);

    setTabOrder(planComboBox, photosCheckBox);
    setTabOrder(photosCheckBox, scanSitesCheckBox);
    setTabOrder(scanSitesCheckBox, scanNamesCheckBox);
    setTabOrder(scanNamesCheckBox, minMaxButton);

    // activated comes only from a choice by the user, so code that sets the index must call
    // changePlan itself, as addDXF does. The toggled signals below also come from setChecked, but
    // only when the state really changes.
    connect(planComboBox, QOverload<int>::of(&QComboBox::activated), this, &DXFHookedMultiWid::changePlan);
    connect(scanSitesCheckBox, &QCheckBox::toggled, this, &DXFHookedMultiWid::toggleScanSites);
    connect(scanNamesCheckBox, &QCheckBox::toggled, this, &DXFHookedMultiWid::toggleScanNames);
    connect(photosCheckBox, &QCheckBox::toggled, this, &DXFHookedMultiWid::togglePhotos);
    connect(minMaxButton, &QPushButton::clicked, this, &DXFHookedMultiWid::minMaxPlan);

    // The host is called while the pane is still being constructed, so it can't yet use a pointer
    // it is about to store from this new pane.
    minimised = true;
    if (host)
        host->planPaneMinimised(true);
}

// Worked out from the pane and the combo box, not from planFrame, so it doesn't depend on the
// layout having run. A pane of 400 by 300 with the combo box 20 high gives 400 by 280; one lower
// than the combo box gives height 0, not a negative one.
QSize DXFHookedMultiWid::planAreaSize() const
{
    return QSize(width(), std::max(0, height() - planComboBox->height()));
}

void DXFHookedMultiWid::addDXF(DXFHooked* plan, const char* fileName)
{
    // Opened before the area is measured, as a collapsed pane may have no height left for the
    // plan.
    if (minimised)
        minMaxPlan();
    const QSize area = planAreaSize();
    if (dxfPlanDebug && plan && plan->getView())
        logStream() << "Putting plan of size (" << plan->getView()->width() << ", " << plan->getView()->height()
                    << ") into window area of size (" << area.width() << ", " << area.height() << ") ..."
                    << std::endl;
    if (plan)
        plan->resizeView(area.width(), area.height());
    const std::string name = fileName ? fileName : "";
    if (!name.empty()) {
        // The placeholder is known by its text alone, so this literal and the one added below must
        // stay the same. It goes when the first named plan arrives, which then takes item 0.
        if (planComboBox->count() > 0 && planComboBox->itemText(0) == "Empty Plan")
            planComboBox->removeItem(0);
        planComboBox->addItem(QString::fromStdString(::getFileName(name)));
    } else {
        planComboBox->addItem("Empty Plan");
    }
    // The index is set first because changePlan may toggle boxes, and afterToggle reads the combo
    // box to find which plan to redraw and record.
    planComboBox->setCurrentIndex(planComboBox->count() - 1);
    changePlan(planComboBox->count() - 1);
}

DXFHooked* DXFHookedMultiWid::findDxfHooked(const char* fileName)
{
    if (!host)
        return nullptr;
    // Folders are ignored: two files of the same name in different folders count as the same plan.
    // A null name is searched for as an empty one.
    const std::string wanted = ::getFileName(fileName ? fileName : "");
    for (DXFHooked* plan : host->planList())
        if (plan->getPlanFileName() == wanted) {
            if (dxfPlanDebug)
                logStream() << "DXFHookedMultiWid::findDxfHooked: " << wanted << " ALREADY EXISTS IN THREEDRAWMULTI!!"
                            << std::endl;
            return plan;
        }
    return nullptr;
}

void DXFHookedMultiWid::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (!host)
        return;
    const QSize area = planAreaSize();
    // Hidden plans are resized too, since changePlan shows a plan without fitting it to the area.
    for (DXFHooked* plan : host->planList())
        plan->resizeView(area.width(), area.height());
}

void DXFHookedMultiWid::changePlan(int index)
{
    if (!host)
        return;
    // With no plan chosen the host gets 0, its value for none, and clearing a checked box also
    // clears that flag on every plan still listed.
    if (index < 0) {
        host->planSetCurrentIndex(0);
        scanSitesCheckBox->setChecked(false);
        scanNamesCheckBox->setChecked(false);
        photosCheckBox->setChecked(false);
        return;
    }
    const std::vector<DXFHooked*> plans = host->planList();
    for (DXFHooked* plan : plans)
        plan->hideView();
    // By now every plan is hidden; an index past the host's list shows none and leaves the host's
    // current index as it was.
    if (index >= static_cast<int>(plans.size()))
        return;
    DXFHooked* plan = plans[static_cast<std::size_t>(index)];
    plan->showView();
    // The host counts from 1: item 0 is passed as 1, item 2 as 3.
    host->planSetCurrentIndex(index + 1);
    // Read before a box changes, because setChecked can run afterToggle, which sets the flag on
    // all plans. The chosen plan's flags thus spread to the others: going from a plan with scans
    // on to one with scans off turns them off on both.
    const bool sites = plan->getShowScanSites(), names = plan->getShowScanNames(), photos = plan->getShowPhotos();
    scanSitesCheckBox->setChecked(sites);
    scanNamesCheckBox->setChecked(names);
    photosCheckBox->setChecked(photos);
    // Done here as well as in toggleScanSites, which doesn't run when the box already had the
    // right state; the same goes for recording the flags below.
    scanNamesCheckBox->setEnabled(sites);
    host->planRecordFlags(sites, names, photos);
}

// Only flips the state and reports it; the change of size is left to the host.
void DXFHookedMultiWid::minMaxPlan()
{
    minimised = !minimised;
    if (host)
        host->planPaneMinimised(minimised);
}

// The setter comes as a member pointer so that the three toggles share one path. Every plan gets
// the flag, but only the one on view is redrawn, and its flags are what the host records. With no
// current item the flags are still set.
void DXFHookedMultiWid::afterToggle(void (DXFHooked::*set)(bool), bool on)
{
    if (!host)
        return;
    const std::vector<DXFHooked*> plans = host->planList();
    for (DXFHooked* plan : plans)
        (plan->*set)(on);
    const int current = planComboBox->currentIndex();
    if (current >= 0 && current < static_cast<int>(plans.size())) {
        DXFHooked* plan = plans[static_cast<std::size_t>(current)];
        plan->requestRedraw();
        host->planRecordFlags(plan->getShowScanSites(), plan->getShowScanNames(), plan->getShowPhotos());
    }
}

void DXFHookedMultiWid::toggleScanSites(bool on)
{
    afterToggle(&DXFHooked::setShowScanSites, on);
    // Names can be switched only while scan sites are shown. Disabling the box keeps its tick, so
    // the choice is still there when sites come back.
    scanNamesCheckBox->setEnabled(on);
}

void DXFHookedMultiWid::toggleScanNames(bool on) { afterToggle(&DXFHooked::setShowScanNames, on); }
void DXFHookedMultiWid::togglePhotos(bool on) { afterToggle(&DXFHooked::setShowPhotos, on); }
// Goes through the box, so that its signal sets the plans; when it is already ticked nothing
// happens.
void DXFHookedMultiWid::switchPhotosOn() { photosCheckBox->setChecked(true); }
