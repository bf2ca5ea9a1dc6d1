// The Meshing and Miscellaneous pages of the 3D options window: the meshing
// parameters of the record (the page is built and filled, but shown only
// while meshingFeatureEnabled), and the registration threshold with the
// view's system translation.
#include "options/Options3DPopUp.h"

#include "math/Strings.h"
#include "options/Options3D.h"
#include "services/numbers/NumberSpinBox.h"
#include "services/BackingFrame.h"
#include "options/PromptBox.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// These limits hold for text typed in and for values shown from the record. The tooltip repeats
// them in words, so a change here has to be made there too.
constexpr double meshGrainMin = 0.0001;
constexpr double meshGrainMax = 1000;
// The arrows stop at these limits, and meshingApply gives them to the guard that checks the text.
constexpr double meshNoiseMin = 0.5;
constexpr double meshNoiseMax = 2.0;
// Shared by setRegistrationThreshold and miscellaneousApply, so showing and applying a threshold
// go by the same range.
constexpr double regThreshMin = 0;
constexpr double regThreshMax = 1;

// The format goes straight to snprintf, so it must hold one conversion for a double, such as %.1f,
// which turns 1.234 into 1.2. Text beyond 63 characters is cut off.
QString meshingFormat(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

// Draws its own triangle and fixes the button at 18 by 11, low enough for two of them, stacked
// without spacing, to sit beside one text field.
QToolButton* meshingArrow(QWidget* parent, const char* name, bool up)
{
    QPixmap picture(11, 7);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const QPoint upward[3] = {QPoint(0, 6), QPoint(10, 6), QPoint(5, 1)};
    const QPoint downward[3] = {QPoint(0, 1), QPoint(10, 1), QPoint(5, 6)};
    painter.drawPolygon(up ? upward : downward, 3);
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(picture));
    button->setFixedSize(18, 11);
    return button;
}

} // namespace

// Sets the starting values before the connections at the end, so building the page runs no slot
// and leaves the record alone. meshingPopulateFields puts the record's values in their place.
QWidget* Options3DPopUp::buildMeshingPage()
{
    auto* page = new QWidget;
    QFont bold = page->font();
    bold.setBold(true);

    auto* general = new QGroupBox(tr("General Parameters"), page);
    general->setFont(bold);
    auto* generalGrid = new QGridLayout(general);
    const QString grainTip = tr("Grain size (0.0001 to 1000.0 m).");
    meshGrainSizeLabel = new QLabel(tr("Grain Size"), general);
    meshGrainSizeTextField = new QLineEdit(general);
    meshGrainSizeTextField->setObjectName(QStringLiteral("meshGrainSizeTextField"));
    meshGrainSizeUnits = new QLabel(QStringLiteral("m"), general);
    for (QWidget* w : {static_cast<QWidget*>(meshGrainSizeLabel), static_cast<QWidget*>(meshGrainSizeTextField),
                       static_cast<QWidget*>(meshGrainSizeUnits)})
        w->setToolTip(grainTip);
    const QString noiseTip = tr("Noise factor aka Neighbourhood Count (0.5 to 2.0).");
    auto* noiseLabel = new QLabel(tr("Noise Factor"), general);
    noiseLabel->setToolTip(noiseTip);
    meshNoiseFactorTextField = new QLineEdit(QStringLiteral("1.2"), general);
    meshNoiseFactorTextField->setObjectName(QStringLiteral("meshNoiseFactorTextField"));
    // Read-only, so the text comes from code alone and meshNoiseFactorSpin finds a number there to
    // step from.
    meshNoiseFactorTextField->setReadOnly(true);
    meshNoiseFactorTextField->setToolTip(noiseTip);
    meshNoiseFactorUpArrow = meshingArrow(general, "meshNoiseFactorUpArrow", true);
    meshNoiseFactorDownArrow = meshingArrow(general, "meshNoiseFactorDownArrow", false);
    meshGrainSizeAutoCheckBox = new QCheckBox(tr("Automatic"), general);
    meshGrainSizeAutoCheckBox->setObjectName(QStringLiteral("meshGrainSizeAutoCheckBox"));
    meshGrainSizeAutoCheckBox->setToolTip(tr("Enable this for automatic determination of grain size."));
    generalGrid->addWidget(meshGrainSizeLabel, 0, 0);
    generalGrid->addWidget(meshGrainSizeTextField, 0, 1);
    generalGrid->addWidget(meshGrainSizeUnits, 0, 2);
    generalGrid->addWidget(meshGrainSizeAutoCheckBox, 0, 3);
    generalGrid->addWidget(noiseLabel, 1, 0);
    generalGrid->addWidget(meshNoiseFactorTextField, 1, 1);
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(meshNoiseFactorUpArrow);
    arrows->addWidget(meshNoiseFactorDownArrow);
    generalGrid->addLayout(arrows, 1, 2);

    meshDecimationGroup = new QGroupBox(tr("Decimation"), page);
    meshDecimationGroup->setFont(bold);
    meshDecimationGroup->setToolTip(tr("The percentage reduction when decimating (1 to 50 %)."));
    meshReductionSlider = new QSlider(Qt::Horizontal, meshDecimationGroup);
    meshReductionSlider->setObjectName(QStringLiteral("meshReductionSlider"));
    // setMeshDecimation passes the same 1 to 50 to its check. The two have to be kept alike, as
    // the slider silently limits a value outside its own range.
    meshReductionSlider->setRange(1, 50);
    meshReductionSlider->setValue(30);
    meshReductionSlider->setTickPosition(QSlider::TicksAbove);
    meshReductionSlider->setTickInterval(10);
    meshRedutionTextField = new QLineEdit(QStringLiteral("30"), meshDecimationGroup);
    meshRedutionTextField->setObjectName(QStringLiteral("meshRedutionTextField"));
    meshRedutionTextField->setReadOnly(true);
    auto* decimationLayout = new QHBoxLayout(meshDecimationGroup);
    decimationLayout->addWidget(new QLabel(tr("Reduction"), meshDecimationGroup));
    decimationLayout->addWidget(meshReductionSlider);
    decimationLayout->addWidget(meshRedutionTextField);
    decimationLayout->addWidget(new QLabel(QStringLiteral("%"), meshDecimationGroup));

    auto* optimisation = new QGroupBox(tr("Optimisation"), page);
    optimisation->setFont(bold);
    meshCheckBoxOptimisation = new QCheckBox(optimisation);
    meshCheckBoxOptimisation->setObjectName(QStringLiteral("meshCheckBoxOptimisation"));
    meshAccuracyLabel = new QLabel(tr("Accuracy"), optimisation);
    meshAccuracySpinBox = new NumberSpinBox(optimisation, "Accuracy");
    meshAccuracySpinBox->setObjectName(QStringLiteral("meshAccuracySpinBox"));
    // The same 0 to 10 stands in setMeshOptimisationAccuracy, and the 1 to 4 of the iterations in
    // setMeshOptimisationIterations; each pair has to change together.
    meshAccuracySpinBox->setRange(0, 10);
    meshAccuracySpinBox->setValue(8);
    const QString accuracyTip = tr("Increasing the accuracy value results in a higher fidelity mesh (0 to 10). NB. "
                                   "greater accuracy may slow the drawing.");
    meshAccuracyLabel->setToolTip(accuracyTip);
    meshAccuracySpinBox->setToolTip(accuracyTip);
    meshIterationsLabel = new QLabel(tr("No. Iterations"), optimisation);
    meshNumIterationsSpinBox = new NumberSpinBox(optimisation, "No. Iterations");
    meshNumIterationsSpinBox->setObjectName(QStringLiteral("meshNumIterationsSpinBox"));
    meshNumIterationsSpinBox->setRange(1, 4);
    meshNumIterationsSpinBox->setValue(2);
    const QString iterationsTip =
        tr("The number of times each mesh is optimised (1 to 4). NB. more iterations may slow the drawing.");
    meshIterationsLabel->setToolTip(iterationsTip);
    meshNumIterationsSpinBox->setToolTip(iterationsTip);
    auto* optimisationGrid = new QGridLayout(optimisation);
    optimisationGrid->addWidget(meshCheckBoxOptimisation, 0, 0);
    optimisationGrid->addWidget(meshAccuracyLabel, 0, 1);
    optimisationGrid->addWidget(meshAccuracySpinBox, 0, 2);
    optimisationGrid->addWidget(meshIterationsLabel, 1, 1);
    optimisationGrid->addWidget(meshNumIterationsSpinBox, 1, 2);
    // Matches the optimisation box, which starts unticked. Its toggled signal comes only with a
    // change, so enableOptimisation would not run to set this first state.
    for (QWidget* w : {static_cast<QWidget*>(meshAccuracyLabel), static_cast<QWidget*>(meshAccuracySpinBox),
                       static_cast<QWidget*>(meshIterationsLabel), static_cast<QWidget*>(meshNumIterationsSpinBox)})
        w->setEnabled(false);

    // Takes the bold of the group titles off their children. It runs after the last child is made,
    // because findChildren returns just those present now; one added later would stay bold.
    for (QGroupBox* group : {general, meshDecimationGroup, optimisation})
        for (QWidget* child : group->findChildren<QWidget*>())
            child->setFont(page->font());

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(general);
    layout->addWidget(meshDecimationGroup);
    layout->addWidget(optimisation);

    // Files the line edit under grainField, the key that changeField, applyField and showField are
    // given for it. This is done before the connections, so no signal can arrive ahead of it.
    textFields[grainField] = meshGrainSizeTextField;

    connect(meshGrainSizeTextField, &QLineEdit::textChanged, this, &Options3DPopUp::meshGrainSizeChanged);
    // This takes the grain size alone, while the page's Apply goes through meshingApply and takes
    // the other controls as well.
    applyWhenFinished(meshGrainSizeTextField, [this] { meshGrainSizeApply(); });
    connect(meshGrainSizeAutoCheckBox, &QCheckBox::toggled, this, &Options3DPopUp::meshGrainSizeAutomatic);
    connect(meshNoiseFactorUpArrow, &QToolButton::clicked, this, &Options3DPopUp::meshNoiseFactorUp);
    connect(meshNoiseFactorDownArrow, &QToolButton::clicked, this, &Options3DPopUp::meshNoiseFactorDown);
    connect(meshReductionSlider, &QSlider::valueChanged, this, &Options3DPopUp::meshDecimation);
    connect(meshAccuracySpinBox, &QSpinBox::valueChanged, this, &Options3DPopUp::meshOptimisationAccuracy);
    connect(meshNumIterationsSpinBox, &QSpinBox::valueChanged, this, &Options3DPopUp::meshOptimisationNumIterations);
    connect(meshCheckBoxOptimisation, &QCheckBox::toggled, this, &Options3DPopUp::enableOptimisation);
    return page;
}

QWidget* Options3DPopUp::buildMiscellaneousPage()
{
    auto* page = new QWidget;
    QFont bold = page->font();
    bold.setBold(true);
    auto* group = new QGroupBox(tr("Other Parameters"), page);
    group->setFont(bold);
    // A starting text, replaced by the record's threshold when miscellaneousPopulateFields runs.
    regThreshField = new QLineEdit(QStringLiteral("0.003"), group);
    regThreshField->setObjectName(QStringLiteral("regThreshField"));
    regThreshUnits = new QLabel(QStringLiteral("m"), group);
    // No slot is connected to this box here; miscellaneousApply reads the tick together with the
    // number it belongs to.
    regThreshAngular = new QCheckBox(tr("Angular"), group);
    regThreshAngular->setObjectName(QStringLiteral("regThreshAngular"));
    sysTransField = new QLineEdit(QStringLiteral("999999"), group);
    sysTransField->setObjectName(QStringLiteral("sysTransField"));
    // It shows the view's system translation; nothing reads it back, so
    // nothing typed there could ever be applied.
    sysTransField->setReadOnly(true);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(tr("Registration Threshold"), group), 0, 0);
    grid->addWidget(regThreshField, 0, 1);
    grid->addWidget(regThreshUnits, 0, 2);
    grid->addWidget(regThreshAngular, 0, 3);
    grid->addWidget(new QLabel(tr("System Translation"), group), 1, 0);
    grid->addWidget(sysTransField, 1, 1, 1, 3);
    for (QWidget* child : group->findChildren<QWidget*>())
        child->setFont(page->font());
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch();

    textFields[regThreshTextField] = regThreshField;
    // Connected after the starting text was set, so that text does not count as a change.
    connect(regThreshField, &QLineEdit::textChanged, this, &Options3DPopUp::regThreshChanged);
    // A threshold typed is applied when the field is left, as the page's
    // Apply applies it, or refused saying why.
    applyWhenFinished(regThreshField, [this] { miscellaneousApply(); });
    return page;
}

// ---- Meshing ----

void Options3DPopUp::enableOptimisation(bool on)
{
    // Optimisation and decimation exclude each other on the page: ticking the box frees the
    // accuracy and iteration controls and greys the decimation group. Greyed controls keep their
    // values, and meshingApply stores those too. It also stores the tick, which this slot does
    // not.
    for (QWidget* w : {static_cast<QWidget*>(meshAccuracyLabel), static_cast<QWidget*>(meshAccuracySpinBox),
                       static_cast<QWidget*>(meshIterationsLabel), static_cast<QWidget*>(meshNumIterationsSpinBox)})
        w->setEnabled(on);
    meshDecimationGroup->setEnabled(!on);
}

void Options3DPopUp::meshGrainSizeChanged(const QString&)
{
    // textChanged makes no difference between typing and text set by code, so either can lead
    // here.
    changeField(grainField, true);
}

void Options3DPopUp::applyGrainSize()
{
    // Exact limits: the guard's slack would admit a negative grain.
    applyField(grainField, "Grain size", meshGrainMin, meshGrainMax, record->grainSize);
    // Writes the field from the record after the attempt, so it shows what is stored and not what
    // was typed. record is used without a test, so callers have to make sure of it first.
    showField(grainField, QString::fromLatin1(formatLength(record->grainSize, false)));
}

void Options3DPopUp::meshGrainSizeApply()
{
    if (!record)
        return;
    applyGrainSize();
    record->meshingContentsChanged();
}

void Options3DPopUp::meshGrainSizeAutomatic(bool on)
{
    // The widgets follow the tick even when there is no record. The size in the field is kept, so
    // unticking the box brings the same number back into use.
    for (QWidget* w : {static_cast<QWidget*>(meshGrainSizeLabel), static_cast<QWidget*>(meshGrainSizeTextField),
                       static_cast<QWidget*>(meshGrainSizeUnits)})
        w->setEnabled(!on);
    if (!record)
        return;
    // Stored at once and not on Apply. While the page is being filled, quietUpdate stops the
    // announcement below but not this write.
    record->grainSizeAutomatic = on;
    if (!quietUpdate)
        record->meshingContentsChanged();
}

void Options3DPopUp::meshNoiseFactorSpin(bool up)
{
    double value = 0;
    // The text field itself holds the factor between clicks; the record waits for Apply. The
    // limits of 1e100 either way are wide enough for whatever factor the field shows, as the next
    // line does the real limiting.
    numberInputApplyGuard(meshNoiseFactorTextField, false, &value, -1e100, 1e100);
    // From 1.2 a step up gives 1.3, while 2.0 stays at 2.0, and 0.5 stays at 0.5 on a step down.
    // Each direction tests only the limit it moves towards.
    value = up ? std::min(value + 0.1, meshNoiseMax) : std::max(value - 0.1, meshNoiseMin);
    // Rounding to one decimal on each click keeps the binary error of adding 0.1 from building up,
    // because the next click starts from this text.
    meshNoiseFactorTextField->setText(meshingFormat("%.1f", value));
}

void Options3DPopUp::meshNoiseFactorUp()
{
    meshNoiseFactorSpin(true);
}

void Options3DPopUp::meshNoiseFactorDown()
{
    meshNoiseFactorSpin(false);
}

void Options3DPopUp::meshDecimation(int value)
{
    // The record's reduction is left to meshingApply, unlike the accuracy and the iterations,
    // which their slots store at once.
    meshRedutionTextField->setText(QString::number(value));
}

void Options3DPopUp::meshOptimisationAccuracy(int value)
{
    // Runs also when code changes the spin box, so a number put there reaches the record without
    // Apply. Nothing is announced here; meshingApply does that.
    if (record)
        record->optimisationAccuracy = value;
}

void Options3DPopUp::meshOptimisationNumIterations(int value)
{
    // Without a record the number simply waits in the spin box, where meshingApply reads it.
    if (record)
        record->optimisationIterations = value;
}

// Copies the page to the record and announces it once, at the end. A refused noise factor does not
// stop the settings after it from being stored.
void Options3DPopUp::meshingApply()
{
    if (!record)
        return;
    applyGrainSize();
    record->grainSizeAutomatic = meshGrainSizeAutoCheckBox->isChecked();
    double noise = 0;
    // The guard's 0 means the text was accepted. It reads into a local variable, so on a refusal
    // the record keeps its old factor.
    if (numberInputApplyGuard(meshNoiseFactorTextField, false, &noise, meshNoiseMin, meshNoiseMax,
                                 NumberGuardLimits::Exact)
        == 0)
        record->noiseFactor = noise;
    // Shows the record's factor, whether new or kept. With one decimal 1.27 reads 1.3, and the
    // next Apply then takes 1.3 from the text.
    meshNoiseFactorTextField->setText(meshingFormat("%.1f", record->noiseFactor));
    record->reduction = meshReductionSlider->value();
    record->optimise = meshCheckBoxOptimisation->isChecked();
    record->optimisationAccuracy = meshAccuracySpinBox->value();
    record->optimisationIterations = meshNumIterationsSpinBox->value();
    record->meshingContentsChanged();
}

void Options3DPopUp::meshingDefaults()
{
    if (!record)
        return;
    // The record gets its defaults before a widget moves, so the slots set off below write back
    // values that are already there, as long as the defaults lie within the widgets' ranges.
    record->grainSize = record->defaultGrainSize;
    record->grainSizeAutomatic = record->defaultGrainSizeAutomatic;
    record->noiseFactor = record->defaultNoiseFactor;
    record->reduction = record->defaultReduction;
    record->optimise = record->defaultOptimise;
    record->optimisationAccuracy = record->defaultOptimisationAccuracy;
    record->optimisationIterations = record->defaultOptimisationIterations;
    // Silences meshGrainSizeAutomatic while its box is set, leaving the single announcement on the
    // last line. The flag is put back as found, so a caller that was already quiet stays so.
    const bool quiet = quietUpdate;
    quietUpdate = true;
    showField(grainField, QString::fromLatin1(formatLength(record->grainSize, false)));
    meshGrainSizeAutoCheckBox->setChecked(record->grainSizeAutomatic);
    meshNoiseFactorTextField->setText(meshingFormat("%.1f", record->noiseFactor));
    meshReductionSlider->setValue(record->reduction);
    // The slider emits nothing when it already stands at this value, so the text is set here as
    // well. It is read back from the slider in case the range limited the number.
    meshRedutionTextField->setText(QString::number(meshReductionSlider->value()));
    // If the tick changes, enableOptimisation runs and greys the groups to match.
    meshCheckBoxOptimisation->setChecked(record->optimise);
    meshAccuracySpinBox->setValue(record->optimisationAccuracy);
    meshNumIterationsSpinBox->setValue(record->optimisationIterations);
    quietUpdate = quiet;
    record->meshingContentsChanged();
}

void Options3DPopUp::setMeshGrainSize(double value)
{
    // The check affects only what is shown; the record's grain size stays as it is until the field
    // is applied.
    const double shown = clampAndReport(value, meshGrainMin, meshGrainMax, "Meshing->Grain size");
    showField(grainField, QString::fromLatin1(formatLength(shown, false)));
}

void Options3DPopUp::setMeshNoiseFactor(double value)
{
    // Checked against the limits first, then rounded to the one decimal the arrows step in.
    const double shown = clampAndReport(value, meshNoiseMin, meshNoiseMax, "Meshing->Noise factor");
    meshNoiseFactorTextField->setText(meshingFormat("%.1f", shown));
}

void Options3DPopUp::setMeshDecimation(int value)
{
    const int shown = clampAndReport(value, 1, 50, "Meshing->Decimation");
    meshReductionSlider->setValue(shown);
    // Written in its own right, since the slider's slot would not run for an unchanged value.
    meshRedutionTextField->setText(QString::number(shown));
}

void Options3DPopUp::setMeshOptimisationAccuracy(int value)
{
    // If this changes the number, meshOptimisationAccuracy writes it to the record at once, even
    // while quietUpdate is set.
    meshAccuracySpinBox->setValue(clampAndReport(value, 0, 10, "Meshing->Optimisation accuracy"));
}

void Options3DPopUp::setMeshOptimisationIterations(int value)
{
    meshNumIterationsSpinBox->setValue(clampAndReport(value, 1, 4, "Meshing->No.iterations"));
}

int Options3DPopUp::meshingPopulateFields(Options3D* options)
{
    // Without options the page keeps what it shows. The result is 0 here as on success, so a
    // caller cannot tell the two apart.
    if (!options)
        return 0;
    // Setting the automatic box below can run meshGrainSizeAutomatic, which would otherwise
    // announce a change when the page is merely being filled.
    quietUpdate = true;
    setMeshGrainSize(options->grainSize);
    meshGrainSizeAutoCheckBox->setChecked(options->grainSizeAutomatic);
    setMeshNoiseFactor(options->noiseFactor);
    setMeshDecimation(options->reduction);
    meshCheckBoxOptimisation->setChecked(options->optimise);
    setMeshOptimisationAccuracy(options->optimisationAccuracy);
    setMeshOptimisationIterations(options->optimisationIterations);
    quietUpdate = false;
    updateUnitsWidgets(meshGrainSizeUnits);
    return 0;
}

// ---- Miscellaneous ----

void Options3DPopUp::regThreshChanged(const QString&)
{
    changeField(regThreshTextField, true);
}

void Options3DPopUp::setRegistrationThreshold(double threshold, bool angular)
{
    // Only the number shown goes through the check; the stored threshold is not altered here.
    const double shown = clampAndReport(threshold, regThreshMin, regThreshMax, "Meshing->RegThresh size");
    showField(regThreshTextField, QString::fromLatin1(formatLength(shown, false)));
    setCheckedQuietly(regThreshAngular, angular);
}

void Options3DPopUp::showSystemTranslation()
{
    // Reads record, without a test, and not the options that miscellaneousPopulateFields is given,
    // so record has to be set before the page is filled.
    const Vector3d t = record->getSystemTranslation();
    char text[128];
    // A translation of 1, 2.5 and -3 reads 1.00, 2.50, -3.00. Text beyond 127 characters is cut
    // off.
    std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", t.x, t.y, t.z);
    sysTransField->setText(QString::fromLatin1(text));
}

int Options3DPopUp::miscellaneousPopulateFields(Options3D* options)
{
    if (!options)
        return 0;
    quietUpdate = true;
    setRegistrationThreshold(options->registrationThreshold, options->registrationThresholdAngular);
    showSystemTranslation();
    quietUpdate = false;
    return 0;
}

void Options3DPopUp::miscellaneousApply()
{
    if (!record)
        return;
    // Exact limits: the guard's slack would admit a negative threshold,
    // with which no registration could ever pass.
    double value = record->registrationThreshold;
    // value is a local copy that starts as the stored threshold, so a refusal leaves the record as
    // it was. A result of 0 means the text was accepted.
    if (applyNumberField(regThreshField,
                         {"Registration threshold", true, regThreshMin, regThreshMax, NumberGuardLimits::Exact, ""},
                         &value)
        == 0) {
        // The number and its angular tick are stored as a pair. If the number is refused, the old
        // tick stays with the old number, which would mean something else as the other kind.
        record->registrationThreshold = value;
        record->registrationThresholdAngular = regThreshAngular->isChecked();
    }
    // Puts the stored threshold on show, whether it was just accepted or kept after a refusal.
    showField(regThreshTextField, QString::fromLatin1(formatLength(record->registrationThreshold, false)));
    // Stands outside the test above, so it is called after a refusal as well.
    record->lightsThresholdChanged();
    // Fetched last, so the field shows the translation the record gives once the call above has
    // returned.
    showSystemTranslation();
}
