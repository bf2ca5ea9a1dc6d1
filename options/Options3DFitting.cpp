// The Fitting and Output pages of the 3D options window: the robust-fitting
// parameters of the record with the statistics of the running fit, and the
// log of fit results, which can be saved or erased.
#include "options/Options3DPopUp.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "options/Options3D.h"
#include "services/BackingFrame.h"
#include "options/PromptBox.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/numbers/NumberField.h"
#include "services/SaveFile.h"

#include <QSaveFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The same limits serve for reading a field and for showing a value, so a number that the page
// displays is also one it will accept. The slider limits are not here: they stand in percent where
// the sliders are built and as fractions in the set methods.
constexpr double fitOutlierMin = 0.0001;
constexpr double fitOutlierMax = 1000;
constexpr int fitIterationsMin = 1;
constexpr int fitIterationsMax = 1000;
constexpr double fitConvergenceMin = 0.0001;
constexpr double fitConvergenceMax = 0.9999;

QString fittingFormat(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

QSlider* fittingSlider(QWidget* parent, const char* name, int low, int high, int value)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    // The range comes before the value, because a slider forces its value into the range it has at
    // that moment, and a new one runs from 0 to 99.
    slider->setRange(low, high);
    slider->setValue(value);
    slider->setTickPosition(QSlider::TicksAbove);
    slider->setTickInterval(10);
    return slider;
}

// Makes a field that the user can read and copy from but not edit; code can still set its text.
// The narrow width suits the percentages, and the statistics fields lift it again after the call.
QLineEdit* fittingReadOnly(QWidget* parent, const char* name, const QString& text, const QString& toolTip)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    field->setToolTip(toolTip);
    // Three digits at most: the slider beside it gets the room.
    field->setMaximumWidth(44);
    return field;
}

} // namespace

// Builds three groups: the robust and the iterative parameters on the left, the cloud usage with
// the statistics on the right. The text boxes start empty and are filled by fittingPopulateFields.
// As on the Control page, the signals are connected last, so that setting up the widgets runs no
// slot.
QWidget* Options3DPopUp::buildFittingPage()
{
    auto* page = new QWidget;
    QFont bold = page->font();
    bold.setBold(true);

    auto* robust = new QGroupBox(tr("Robust Fitting"), page);
    robust->setFont(bold);
    auto* robustGrid = new QGridLayout(robust);
    const QString outlierTip =
        tr("The maximum threshold distance describing those data points used for fitting (0.0001 to 1000.0 m).");
    auto* outlierLabel = new QLabel(tr("Outlier Threshold"), robust);
    fitOutlierBox = new QLineEdit(robust);
    fitOutlierBox->setObjectName(QStringLiteral("fitOutlierBox"));
    fitOutlierUnits = new QLabel(QStringLiteral("m"), robust);
    for (QWidget* w : {static_cast<QWidget*>(outlierLabel), static_cast<QWidget*>(fitOutlierBox),
                       static_cast<QWidget*>(fitOutlierUnits)})
        w->setToolTip(outlierTip);
    robustGrid->addWidget(outlierLabel, 0, 0);
    // The threshold field takes the slider's and the percentage's columns,
    // so that a length with its decimals stays readable.
    robustGrid->addWidget(fitOutlierBox, 0, 1, 1, 2);
    robustGrid->addWidget(fitOutlierUnits, 0, 3);
    const QString outliersTip = tr("The maximum fraction of data points rejected as noise (1 to 50 %).");
    auto* outliersLabel = new QLabel(tr("Max. of Outliers"), robust);
    outliersLabel->setToolTip(outliersTip);
    // The slider works in whole percent while the record holds fractions: 1 to 50 here stands for
    // 0.01 to 0.5, the limits used in setFitMaxOutliers. Change both together, and the text of the
    // field beside it, which has to match the starting position.
    fitSliderOutlier = fittingSlider(robust, "fitSliderOutlier", 1, 50, 30);
    fitSliderOutlier->setToolTip(outliersTip);
    fitOuliersTextField = fittingReadOnly(robust, "fitOuliersTextField", QStringLiteral("30"), outliersTip);
    robustGrid->addWidget(outliersLabel, 1, 0);
    robustGrid->addWidget(fitSliderOutlier, 1, 1);
    robustGrid->addWidget(fitOuliersTextField, 1, 2);
    robustGrid->addWidget(new QLabel(QStringLiteral("%"), robust), 1, 3);
    const QString inliersTip = tr("The minimum fraction of data points allowed when making a fit (30 to 100 %).");
    auto* inliersLabel = new QLabel(tr("Min. of Inliers"), robust);
    inliersLabel->setToolTip(inliersTip);
    // Here 30 to 100 percent stands for the 0.3 to 1.0 of setFitMinInliers.
    fitSliderInlier = fittingSlider(robust, "fitSliderInlier", 30, 100, 50);
    fitSliderInlier->setToolTip(inliersTip);
    fitInliersTextField = fittingReadOnly(robust, "fitInliersTextField", QStringLiteral("50"), inliersTip);
    robustGrid->addWidget(inliersLabel, 2, 0);
    robustGrid->addWidget(fitSliderInlier, 2, 1);
    robustGrid->addWidget(fitInliersTextField, 2, 2);
    robustGrid->addWidget(new QLabel(QStringLiteral("%"), robust), 2, 3);

    auto* usage = new QGroupBox(tr("Cloud Usage"), page);
    usage->setFont(bold);
    auto* usageGrid = new QGridLayout(usage);
    auto* usageLabel = new QLabel(tr("Percentage of Cloud Usage"), usage);
    fitCloudUsageSlider = fittingSlider(usage, "fitCloudUsageSlider", 1, 100, 67);
    fitCloudUsageTextField = fittingReadOnly(usage, "fitCloudUsageTextField", QStringLiteral("67"), QString());
    // A disabled slider cannot be moved by the user, but code can still set it, and fittingApply
    // still reads its position into the record.
    for (QWidget* w : {static_cast<QWidget*>(usageLabel), static_cast<QWidget*>(fitCloudUsageSlider),
                       static_cast<QWidget*>(fitCloudUsageTextField)})
        w->setEnabled(false);
    usageGrid->addWidget(usageLabel, 0, 0);
    usageGrid->addWidget(fitCloudUsageSlider, 0, 1);
    usageGrid->addWidget(fitCloudUsageTextField, 0, 2);
    usageGrid->addWidget(new QLabel(QStringLiteral("%"), usage), 0, 3);
    auto* line = new QFrame(usage);
    line->setFrameShape(QFrame::HLine);
    usageGrid->addWidget(line, 1, 0, 1, 4);
    // Each row carries the address of the member that is to point to the new field, so the loop
    // below can create the four fields and fill the four members in one go. The order of the rows
    // is the order on the page.
    const struct {
        const char* label;
        const char* name;
        const char* tip;
        QLineEdit** field;
    } statistics[4] = {
        {"Points in Cloud", "fitPointsInCloudOutputTextField", "Number of data points in the cloud (read only).",
         &fitPointsInCloudOutputTextField},
        {"No. Points Used", "fitNumPointsUsedOutputTextField", "Number of data points used for fitting (read only).",
         &fitNumPointsUsedOutputTextField},
        {"% Points Used", "fitPercetPointsUsedOutputTextField",
         "Percentage of data points used for fitting (read only).", &fitPercetPointsUsedOutputTextField},
        {"Residual Error", "fitResidualErrorOutputTextField", "Residual error of accepted points (read only).",
         &fitResidualErrorOutputTextField},
    };
    // The figures of a fit are shown whole: wide enough for a residual with
    // its six decimals and unit, or a count of millions.
    const int figureWidth = QFontMetrics(page->font()).horizontalAdvance(QStringLiteral("0000.000000 m")) + 12;
    // Rows 0 and 1 of the grid are taken by the slider and the dividing line, so the figures fill
    // rows 2 to 5. Each field spans the three columns beside its label.
    for (int i = 0; i < 4; ++i) {
        usageGrid->addWidget(new QLabel(tr(statistics[i].label), usage), 2 + i, 0);
        QLineEdit* field = fittingReadOnly(usage, statistics[i].name, QString(), tr(statistics[i].tip));
        // Takes away the limit of 44 pixels set by fittingReadOnly, so that the field can grow
        // with the window.
        field->setMaximumWidth(QWIDGETSIZE_MAX);
        field->setMinimumWidth(figureWidth);
        *statistics[i].field = field;
        usageGrid->addWidget(field, 2 + i, 1, 1, 3);
    }

    auto* iterative = new QGroupBox(tr("Iterative Fitting"), page);
    iterative->setFont(bold);
    auto* iterativeGrid = new QGridLayout(iterative);
    auto* iterationsLabel = new QLabel(tr("Max. number of Iterations"), iterative);
    fitIterationBox = new QLineEdit(iterative);
    fitIterationBox->setObjectName(QStringLiteral("fitIterationBox"));
    const QString iterationsTip = tr("Max. number of iterations that will be performed when fitting (1 to 1000).");
    iterationsLabel->setToolTip(iterationsTip);
    fitIterationBox->setToolTip(iterationsTip);
    auto* convergenceLabel = new QLabel(tr("Convergence Threshold"), iterative);
    fitConvergenceBox = new QLineEdit(iterative);
    fitConvergenceBox->setObjectName(QStringLiteral("fitConvergenceBox"));
    const QString convergenceTip = tr("Convergence threshold factor used when fitting (0.0001 to 0.9999).");
    convergenceLabel->setToolTip(convergenceTip);
    fitConvergenceBox->setToolTip(convergenceTip);
    iterativeGrid->addWidget(iterationsLabel, 0, 0);
    iterativeGrid->addWidget(fitIterationBox, 0, 1);
    iterativeGrid->addWidget(convergenceLabel, 1, 0);
    iterativeGrid->addWidget(fitConvergenceBox, 1, 1);

    // The groups are bold for their titles, and their children inherit that. This sets all of them
    // back, nested ones included, but only those that exist by now, so new widgets must be created
    // above this loop.
    for (QGroupBox* group : {robust, usage, iterative})
        for (QWidget* child : group->findChildren<QWidget*>())
            child->setFont(page->font());

    auto* left = new QVBoxLayout;
    left->addWidget(robust);
    left->addWidget(iterative);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left);
    layout->addWidget(usage);

    // The slots and the apply methods refer to the boxes by these indexes, so they are entered
    // before the signals are connected.
    textFields[outlierField] = fitOutlierBox;
    textFields[iterationsField] = fitIterationBox;
    textFields[convergenceField] = fitConvergenceBox;

    connect(fitOutlierBox, &QLineEdit::textChanged, this, &Options3DPopUp::fitOutlierThreshChange);
    applyWhenFinished(fitOutlierBox, [this] { fitOutlierThreshApply(); });
    connect(fitIterationBox, &QLineEdit::textChanged, this, &Options3DPopUp::fitIterationsNumberChange);
    applyWhenFinished(fitIterationBox, [this] { fitIterationsNumberApply(); });
    connect(fitConvergenceBox, &QLineEdit::textChanged, this, &Options3DPopUp::fitConvergenceThreshChange);
    applyWhenFinished(fitConvergenceBox, [this] { fitConvergenceThreshApply(); });
    connect(fitSliderOutlier, &QSlider::valueChanged, this, &Options3DPopUp::fitOutliersMaxSlider);
    connect(fitSliderInlier, &QSlider::valueChanged, this, &Options3DPopUp::fitInliersMinSlider);
    connect(fitCloudUsageSlider, &QSlider::valueChanged, this, &Options3DPopUp::fitCloudUsage);
    return page;
}

// The log is read only for the user; text gets in through outputPopulateFields and
// appendFitResults. The widget has no parent yet, so the caller must put it in a window that owns
// it.
QWidget* Options3DPopUp::buildOutputPage()
{
    outputPage = new QTextEdit;
    outputPage->setObjectName(QStringLiteral("outputPage"));
    outputPage->setReadOnly(true);
    outputPage->setAcceptRichText(true);
    return outputPage;
}

// ---- slots ----

void Options3DPopUp::fitOutlierThreshChange(const QString&)
{
    // The first argument picks the entry in textFields; true marks a length, where the iterations
    // and the convergence factor pass false.
    changeField(outlierField, true);
}

void Options3DPopUp::fitIterationsNumberChange(const QString&)
{
    changeField(iterationsField, false);
}

void Options3DPopUp::fitConvergenceThreshChange(const QString&)
{
    changeField(convergenceField, false);
}

// Moving a slider only renews the number beside it. The record does not change until fittingApply
// reads the position, in contrast to the text boxes, which are applied one by one when editing
// ends. The other two sliders behave alike.
void Options3DPopUp::fitOutliersMaxSlider(int value)
{
    fitOuliersTextField->setText(QString::number(value));
}

void Options3DPopUp::fitInliersMinSlider(int value)
{
    fitInliersTextField->setText(QString::number(value));
}

void Options3DPopUp::fitCloudUsage(int value)
{
    fitCloudUsageTextField->setText(QString::number(value));
}

// Exact limits on every read: the guard's slack would let a negative
// threshold, no iterations at all or a convergence factor above 1 through.
void Options3DPopUp::applyOutlierThreshold(bool recordText)
{
    // The record is not checked for null here or in the next two methods; their callers do that
    // first. The record's member is passed as the target, so an accepted threshold needs no
    // further assignment.
    applyField(outlierField, "Outlier threshold", fitOutlierMin, fitOutlierMax, record->outlierThreshold);
    const QString text = QString::fromLatin1(formatLength(record->outlierThreshold, false));
    // The single-field apply passes true and goes through showField. The Apply of the whole page
    // passes false and sets the text directly; if the text differs, QLineEdit then sends
    // textChanged and fitOutlierThreshChange runs.
    if (recordText)
        showField(outlierField, text);
    else
        fitOutlierBox->setText(text);
}

void Options3DPopUp::applyIterations()
{
    double value = 0;
    // The field is read as a double and the cast drops the decimals, so 12.7 is stored as 12.
    // Since the value is at least 1 and at most 1000 by then, the cast can neither give 0 nor
    // overflow.
    if (applyField(iterationsField, "Number of iterations", fitIterationsMin, fitIterationsMax, value))
        record->maxIterations = static_cast<int>(value);
    // Shows the stored whole number, so a typed 12.7 turns into 12 before the user's eyes, and a
    // refused text gives way to the former count.
    showField(iterationsField, QString::number(record->maxIterations));
}

void Options3DPopUp::applyConvergence()
{
    applyField(convergenceField, "Convergence threshold", fitConvergenceMin, fitConvergenceMax,
               record->convergenceThreshold);
    showField(convergenceField, fittingFormat("%.4f", record->convergenceThreshold));
}

// As with the other two single-field applies, only this one value is read, the sliders are left
// alone, and the notice is sent whether or not the text was accepted.
void Options3DPopUp::fitOutlierThreshApply()
{
    if (!record)
        return;
    applyOutlierThreshold(true);
    record->fittingContentsChanged();
}

void Options3DPopUp::fitIterationsNumberApply()
{
    if (!record)
        return;
    applyIterations();
    record->fittingContentsChanged();
}

void Options3DPopUp::fitConvergenceThreshApply()
{
    if (!record)
        return;
    applyConvergence();
    record->fittingContentsChanged();
}

// Takes over the whole page, the sliders included, and sends one notice at the end when every
// value is in place. A refused box keeps its stored value and does not stop the others.
void Options3DPopUp::fittingApply()
{
    if (!record)
        return;
    applyOutlierThreshold(false);
    // Percent to fraction: a position of 50 is stored as 0.5. The slider cannot leave its range,
    // so no check is needed here.
    record->maxOutliers = fitSliderOutlier->value() * 0.01;
    record->minInliers = fitSliderInlier->value() * 0.01;
    applyIterations();
    applyConvergence();
    record->cloudUsage = fitCloudUsageSlider->value() * 0.01;
    record->fittingContentsChanged();
}

// Copies all the defaults into the record before touching a widget, then shows them and sends one
// notice. The display does not go through the set methods, so nothing is limited or reported on
// the way.
void Options3DPopUp::fittingDefaults()
{
    if (!record)
        return;
    record->outlierThreshold = record->defaultOutlierThreshold;
    record->maxOutliers = record->defaultMaxOutliers;
    record->minInliers = record->defaultMinInliers;
    record->maxIterations = record->defaultMaxIterations;
    record->convergenceThreshold = record->defaultConvergenceThreshold;
    record->cloudUsage = record->defaultCloudUsage;
    showField(outlierField, QString::fromLatin1(formatLength(record->outlierThreshold, false)));
    // Fraction to percent, 0.5 giving 50. If the position changes, valueChanged runs the slider's
    // slot, which renews the number beside it.
    fitSliderOutlier->setValue(static_cast<int>(record->maxOutliers * 100));
    fitSliderInlier->setValue(static_cast<int>(record->minInliers * 100));
    fitCloudUsageSlider->setValue(static_cast<int>(record->cloudUsage * 100));
    showField(iterationsField, QString::number(record->maxIterations));
    showField(convergenceField, fittingFormat("%.4f", record->convergenceThreshold));
    record->fittingContentsChanged();
}

// ---- display operations ----

void Options3DPopUp::setFitOutlierThreshold(double value)
{
    // Limits only what is shown; the options keep their own value until the box is applied. The
    // iterations and the convergence factor are handled in the same way below.
    const double shown = clampAndReport(value, fitOutlierMin, fitOutlierMax, "Fitting->Outlier Threshold");
    showField(outlierField, QString::fromLatin1(formatLength(shown, false)));
}

void Options3DPopUp::setFitMaxOutliers(double value)
{
    // The limits are those of the slider as fractions, so the position set next is always one that
    // the slider can take.
    const double shown = clampAndReport(value, 0.01, 0.5, "Fitting->Max. Outliers");
    fitSliderOutlier->setValue(static_cast<int>(shown * 100));
    // Set here as well as in the slot, because the slider sends no valueChanged when it already
    // stands at the wanted position. The text is taken from the slider, so the two cannot differ.
    fitOuliersTextField->setText(QString::number(fitSliderOutlier->value()));
}

void Options3DPopUp::setFitMinInliers(double value)
{
    const double shown = clampAndReport(value, 0.3, 1.0, "Fitting->Min. Inliers");
    fitSliderInlier->setValue(static_cast<int>(shown * 100));
    fitInliersTextField->setText(QString::number(fitSliderInlier->value()));
}

void Options3DPopUp::setFitMaxIterations(int value)
{
    const int shown = clampAndReport(value, fitIterationsMin, fitIterationsMax, "Fitting->Max. iterations");
    showField(iterationsField, QString::number(shown));
}

void Options3DPopUp::setFitConvergenceThreshold(double value)
{
    const double shown = clampAndReport(value, fitConvergenceMin, fitConvergenceMax, "Fitting->Convergence Threshold");
    showField(convergenceField, fittingFormat("%.4f", shown));
}

void Options3DPopUp::setFitCloudUsage(double value)
{
    const double shown = clampAndReport(value, 0.01, 1.0, "Fitting->Percentage cloud usage");
    fitCloudUsageSlider->setValue(static_cast<int>(shown * 100));
    fitCloudUsageTextField->setText(QString::number(fitCloudUsageSlider->value()));
}

void Options3DPopUp::clearFitStatistics(int pointsInCloud)
{
    // A count of 0 leaves the field empty rather than showing a zero, so the page does not look as
    // if it held a result.
    fitPointsInCloudOutputTextField->setText(pointsInCloud ? QString::number(pointsInCloud) : QString());
    fitNumPointsUsedOutputTextField->clear();
    fitPercetPointsUsedOutputTextField->clear();
    fitResidualErrorOutputTextField->clear();
}

int Options3DPopUp::resetFitStatistics(int pointsInCloud)
{
    clearFitStatistics(pointsInCloud);
    return 0;
}

// The percentage arrives ready to show and is not multiplied by 100: 42.5 is written as "42.5 %".
// This runs for a new fit and also when fittingPopulateFields shows the last one again.
void Options3DPopUp::showFitStatistics(int dataSize, int acceptCount, double percent, double residual)
{
    const QString percentText = fittingFormat("%.1f %%", percent);
    const QString residualText = fittingFormat("%.6f", residual);
    fitPointsInCloudOutputTextField->setText(QString::number(dataSize));
    fitNumPointsUsedOutputTextField->setText(QString::number(acceptCount));
    fitPercetPointsUsedOutputTextField->setText(percentText);
    // The fitting engine measures the residual in metres.
    fitResidualErrorOutputTextField->setText(residualText + QStringLiteral(" m"));
    // A figure that did not fit would show its tail: each starts at its
    // first digit.
    for (QLineEdit* field : {fitPointsInCloudOutputTextField, fitNumPointsUsedOutputTextField,
                             fitPercetPointsUsedOutputTextField, fitResidualErrorOutputTextField})
        field->setCursorPosition(0);
    // The call comes while a fit runs, with no event loop to paint.
    for (QLineEdit* field : {fitPointsInCloudOutputTextField, fitNumPointsUsedOutputTextField,
                             fitPercetPointsUsedOutputTextField, fitResidualErrorOutputTextField})
        field->repaint();
    // Built from the same texts as the fields, so the log and the page agree to the last digit. A
    // fit of 1000 points might give "dataSize 1000 acceptCount 425 percent 42.5 % residual
    // 0.001234". It is written on each call, the refilling of the page included.
    const std::string line = "dataSize " + std::to_string(dataSize) + " acceptCount " + std::to_string(acceptCount)
                             + " percent " + percentText.toStdString() + " residual " + residualText.toStdString();
    logStream() << line << std::endl;
    std::cout << line << std::endl;
}

// Fills the page from the given options and returns 0; null changes nothing. quietUpdate is false
// afterwards whatever it was before, so this does not belong inside another quiet section.
int Options3DPopUp::fittingPopulateFields(Options3D* options)
{
    if (!options)
        return 0;
    quietUpdate = true;
    setFitOutlierThreshold(options->outlierThreshold);
    setFitMaxOutliers(options->maxOutliers);
    setFitMinInliers(options->minInliers);
    setFitMaxIterations(options->maxIterations);
    setFitConvergenceThreshold(options->convergenceThreshold);
    // The page always opens with the full cloud, whatever cloudUsage the options hold. The slider
    // then stands at 100, and the next fittingApply stores 1.0 from it.
    setFitCloudUsage(1.0);
    // The figures are taken from the options and not from the widgets, so a page opened after a
    // fit can still show its result. Without one, the four fields are emptied.
    const Options3D::FitStatistics& last = options->lastFitStatistics();
    if (last.present)
        showFitStatistics(last.dataSize, last.acceptCount, last.percent, last.residual);
    else
        clearFitStatistics(0);
    quietUpdate = false;
    updateUnitsWidgets(fitOutlierUnits);
    return 0;
}

// ---- Output ----

int Options3DPopUp::outputPopulateFields(Options3D* options)
{
    // Replaces the whole log by the stored text; lines added to the page alone are lost by it.
    // Null leaves the page as it is.
    if (options)
        outputPage->setPlainText(QString::fromStdString(options->outputText));
    return 0;
}

namespace {

// One paragraph of plain text at the end of the log: a tab stays a tab.
void outputAppendParagraph(QTextEdit* edit, const std::string& text)
{
    // A cursor of its own on the document leaves the user's cursor and selection as they are, and
    // it can write although the widget is read only.
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    // A new block is opened only after existing text, so the log does not begin with an empty
    // line.
    if (!edit->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(QString::fromLocal8Bit(text.c_str()));
}

} // namespace

// Expects comma-separated groups of three and writes one paragraph for each, with the first and
// third part joined by a tab and the middle one left out: "Radius,r,0.5" gives "Radius", a tab and
// "0.5". The paragraphs go to the page only, not to outputText. The result is 1 in all cases, null
// included.
int Options3DPopUp::appendFitResults(const char* text)
{
    if (!text)
        return 1;
    std::vector<std::string> fields;
    splitString(fields, text, ",");
    // A text that does not divide into threes, such as "a,b" or one with a comma too many, is
    // logged whole rather than cut in the wrong places.
    if (fields.size() % 3 != 0) {
        outputAppendParagraph(outputPage, text);
        return 1;
    }
    // The test adds 2 to the index rather than taking it from the size, which is unsigned and
    // would wrap round to a huge number for an empty list.
    for (std::size_t i = 0; i + 2 < fields.size(); i += 3)
        outputAppendParagraph(outputPage, fields[i] + "\t" + fields[i + 2]);
    return 1;
}

// Asks for a name until the log is saved or the user gives up. Each obstacle, be it a refused
// overwrite, a file that cannot be opened or a failed write, leads back to the file dialog, so the
// only ways out are cancelling and success.
void Options3DPopUp::saveOutputContents()
{
    std::string start;
    // Without the global settings the start folder is left empty.
    if (gv)
        start = gv->defaultAscDir;
    for (;;) {
        std::string name;
        if (!chooseFile(getMainWindow(), false, name, "*.*", "Save contents as...", start))
            return;
        const QString path = QString::fromLocal8Bit(name.c_str());
        // Only the answer 1 allows the overwrite; any other goes back to the choice of a name,
        // with the existing file untouched.
        if (QFileInfo::exists(path)
            && showMessage("A file with this name already exists.\nDo you wish to overwrite it?", MessageWarningYesNo)
                != 1)
            continue;
        // Written beside the old file and put in its place whole, so that a
        // failed write never leaves half a log where a good file was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            continue;
        QTextStream stream(&file);
        // Saved as HTML and not as plain text, so the file keeps the paragraphs as the page shows
        // them.
        stream << outputPage->toHtml();
        // The stream holds text in its own buffer. It must be emptied into the file before the
        // commit, or the end of the log would be missing from what is put in place.
        stream.flush();
        if (!commitSaveFile(file))
            continue;
        return;
    }
}
