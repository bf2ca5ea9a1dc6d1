// The 3D options window on a single-scan view of the sample scan: each
// page fills from the view, applies to it and restores its defaults; the
// limits hold exactly; eye banks stay with their view; the Output log and
// its saving; the registration threshold reaches the view's answers.
#include "tests/view3d/SingleViewFixture.h"
#include "support/ShownFileDialog.h"

#include "math/Random.h"
#include "options/Options3DPopUp.h"
#include "scanfiles/ScannerScan.h"
#include "services/BackingFrame.h"
#include "services/BoxAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include "services/LengthUnits.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawSceneHooks.h"
#include "model/scenetree/SceneViewHooks.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/ImageNode.h"
#include "targets/TargetMap.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace {

const char* const sampleScan = ORV_TEST_DATA_DIR "/../../samples/pipe-room.qjc";

// Types text into a field as the user would and presses Return.
void typeAndReturn(QLineEdit* field, const QString& text)
{
    field->selectAll();
    field->del();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// A single-scan view of the sample scan with its options window open.
class OptionsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        gv = new GlobalVariables;
        gv->loadOptions();
        gv->saveOptions(false);
        view = openView(scan);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(options3DPromptBox(view, sampleScan, 2), 0);
        window = view->popUp.data();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        delete view;
        delete second;
        flushDeferredDeletes();
        scan.reset();
        secondScan.reset();
        delete gv;
        gv = nullptr;
    }

    threeDrawSingle_c* openView(std::unique_ptr<ScannerScan>& holder)
    {
        holder = std::make_unique<ScannerScan>();
        if (holder->openScan(sampleScan, {}, false, 24.0f) != 27)
            return nullptr;
        auto* made = new threeDrawSingle_c(nullptr);
        made->setModelFileName(sampleScan);
        made->setTitle(nullptr);
        if (!waitForGl(*made))
            return nullptr;
        made->attachScannerScan(holder.get());
        made->redraw();
        return made;
    }

    // The views answer the scene tree (their registration threshold among
    // it) as the program's start-up has them answer.
    ViewAnswersInstalled viewAnswers;
    TempHome home;
    std::unique_ptr<ScannerScan> scan;
    std::unique_ptr<ScannerScan> secondScan;
    threeDrawSingle_c* view = nullptr;
    threeDrawSingle_c* second = nullptr;
    Options3DPopUp* window = nullptr;
};

QString metres(double value)
{
    return QString::fromLatin1(formatLength(value, false));
}

} // namespace

TEST_F(OptionsWindow, OpensInItsFrameOnTheControlPage)
{
    ASSERT_NE(window->getFrame(), nullptr);
    EXPECT_TRUE(window->getFrame()->isVisible());
    EXPECT_EQ(window->tabWidget->count(), 7); // no Meshing tab
    EXPECT_EQ(window->tabWidget->indexOf(window->meshingPage), -1);
    EXPECT_EQ(window->tabWidget->currentIndex(), Options3DPopUp::controlTab);
    EXPECT_EQ(window->buttonApply->text(), "Apply");

    // The Points page has no Apply; Output saves and erases.
    window->setCurrentTab(Options3DPopUp::pointsTab);
    EXPECT_TRUE(window->buttonApply->isHidden());
    window->setCurrentTab(Options3DPopUp::outputTab);
    EXPECT_EQ(window->buttonApply->text(), "Save contents");
    EXPECT_EQ(window->buttonDefaults->text(), "Erase Contents");
    window->setCurrentTab(42);
    EXPECT_EQ(window->tabWidget->currentIndex(), Options3DPopUp::outputTab);

    // Dismissed and raised again, the window is the same, as it was.
    window->conFlySensTextField->setText("1.5");
    window->dismiss();
    EXPECT_FALSE(window->getFrame()->isVisible());
    view->closePopUp();
    EXPECT_TRUE(window->getFrame()->isVisible());
    EXPECT_EQ(window->conFlySensTextField->text(), "1.5");
}

TEST_F(OptionsWindow, ControlPageFillsAppliesAndRestores)
{
    // Filled from the view.
    EXPECT_EQ(window->conClipNearTextField->text(), metres(view->getOglClassNearr()));
    EXPECT_EQ(window->conClipFarTextField->text(), metres(view->getOglClassFarr()));
    EXPECT_EQ(window->conStepSizeTextField->text(), metres(view->clippingStep));
    EXPECT_FALSE(window->coordinateAxesGroup->isEnabled()); // a single-scan view

    const struct {
        QLineEdit* Options3DPopUp::*field;
        const char* typed;
        std::function<double(threeDrawClass_c*)> value;
        double expected;
    } cases[] = {
        {&Options3DPopUp::conClipNearTextField, "0.5", [](threeDrawClass_c* v) { return v->getOglClassNearr(); }, 0.5},
        {&Options3DPopUp::conClipFarTextField, "80", [](threeDrawClass_c* v) { return v->getOglClassFarr(); }, 80},
        {&Options3DPopUp::conStepSizeTextField, "0.25", [](threeDrawClass_c* v) { return v->clippingStep; }, 0.25},
        {&Options3DPopUp::conFlySensTextField, "0.5", [](threeDrawClass_c* v) { return v->getOglClassDeltaInc(); },
         0.5},
        // Refused: outside the exact limits, the view keeps its value.
        {&Options3DPopUp::conClipNearTextField, "-0.5", [](threeDrawClass_c* v) { return v->getOglClassNearr(); },
         0.5},
        {&Options3DPopUp::conStepSizeTextField, "1000.5", [](threeDrawClass_c* v) { return v->clippingStep; }, 0.25},
        {&Options3DPopUp::conFlySensTextField, "-0.2", [](threeDrawClass_c* v) { return v->getOglClassDeltaInc(); },
         0.5},
    };
    for (const auto& c : cases) {
        typeAndReturn(window->*c.field, c.typed);
        EXPECT_DOUBLE_EQ(c.value(view), c.expected) << c.typed;
    }
    EXPECT_EQ(window->conClipNearTextField->text(), metres(0.5));

    // A near plane beyond the far one is moved by the view; the field shows
    // where it went.
    typeAndReturn(window->conClipNearTextField, "90");
    EXPECT_DOUBLE_EQ(view->getOglClassNearr(), 80 - 0.002);
    EXPECT_EQ(window->conClipNearTextField->text(), metres(80 - 0.002));

    // The polygon choice and the rear faces reach the record.
    window->conPolygonRenderHigh->setChecked(true);
    EXPECT_FALSE(view->fastDrawing);
    window->conPolygonRenderLow->setChecked(true);
    EXPECT_TRUE(view->fastDrawing);
    window->conRedRearFacesCheckBox->setChecked(true);
    EXPECT_TRUE(view->redRearFaces);

    window->controlDefaults();
    EXPECT_DOUBLE_EQ(view->getOglClassNearr(), view->defaultNear);
    EXPECT_DOUBLE_EQ(view->getOglClassFarr(), view->defaultFar);
    EXPECT_DOUBLE_EQ(view->clippingStep, view->defaultClippingStep);
    EXPECT_FALSE(view->redRearFaces);
    EXPECT_FALSE(window->conRedRearFacesCheckBox->isChecked());
    EXPECT_EQ(window->conFlySensTextField->text(), "0.0200");
}

TEST_F(OptionsWindow, NearArrowsStopAtTheLeastDistance)
{
    typeAndReturn(window->conStepSizeTextField, "0.02");
    typeAndReturn(window->conClipNearTextField, "0.1");
    for (int i = 0; i < 10; ++i)
        window->conNearSpinBoxDownArrow->click();
    EXPECT_EQ(window->conClipNearTextField->text(), metres(0.001));
    // Without auto update the view is not moved by the arrows.
    EXPECT_DOUBLE_EQ(view->getOglClassNearr(), 0.1);
    window->conAutoUpdateCheckBox->setChecked(true); // applies what the fields show
    EXPECT_DOUBLE_EQ(view->getOglClassNearr(), 0.001);
    window->conNearSpinBoxUpArrow->click();
    EXPECT_NEAR(view->getOglClassNearr(), 0.021, 1e-12);
}

TEST_F(OptionsWindow, LightingPageCollectsUntilApplyAndRestoresOpaqueColours)
{
    // Clicking a bulb selects it without switching it.
    QToolButton* bulb3 = window->bulbButtons[3];
    const bool was = view->lights[3].on;
    bulb3->click();
    EXPECT_EQ(window->selectedBulb, 3);
    EXPECT_EQ(bulb3->size(), QSize(27, 27));
    EXPECT_EQ(bulb3->isChecked(), was);
    window->ligSwitchToggleButton->setChecked(!was);
    window->ligBrightnessDial->setValue(45);
    EXPECT_EQ(view->lights[3].on, was); // nothing before Apply

    window->ligPredefinedCheckBox(3); // "Grey"
    EXPECT_EQ(window->ligRedSlider->value(), static_cast<int>(view->presetColours[3][0] * 100));
    window->ligShininessCheckBox->setChecked(false);
    window->lightingApply();
    EXPECT_EQ(view->lights[3].on, !was);
    EXPECT_EQ(view->lightOn[3], !was);
    EXPECT_FLOAT_EQ(view->lights[3].diffuse[0], 0.45f);
    EXPECT_FLOAT_EQ(view->materialDiffuse[0], window->ligRedSlider->value() * 0.01f);
    EXPECT_FLOAT_EQ(view->materialSpecular[0], 0.0f); // shininess off
    EXPECT_EQ(window->selectedBulb, 0);
    // Apply made it the lighting of views opened later.
    EXPECT_EQ(gv->lights[3].on, !was);

    // Restore Defaults: the green preset, opaque, and lights 1, 2 and 5.
    view->materialDiffuse[3] = 0.2f;
    view->materialSpecular[3] = 0.2f;
    window->lightingDefaults();
    EXPECT_EQ(window->ligPredefinedComboBox->currentIndex(), 1);
    EXPECT_FLOAT_EQ(view->materialDiffuse[1], view->presetColours[1][1]);
    EXPECT_FLOAT_EQ(view->materialDiffuse[3], 1.0f);
    EXPECT_FLOAT_EQ(view->materialSpecular[3], 1.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(view->lights[i].on, i == 1 || i == 2 || i == 5) << i;
}

TEST_F(OptionsWindow, ShadingEndsWhenTheGeneratorGivesZero)
{
    // A seed whose first draw is 0: before, the scaling of a 0 never ended.
    unsigned seed = 0;
    for (;; ++seed) {
        orvSrand(seed);
        if (orvRand() == 0)
            break;
    }
    orvSrand(seed);
    window->ligShadingCheckBox->setChecked(false);
    orvSrand(seed);
    window->ligShadingCheckBox->setChecked(true);
    EXPECT_TRUE(view->shading);
    for (float step : view->shadeSteps) {
        EXPECT_GE(step, 0.01f);
        EXPECT_LT(step, 0.1f);
    }
}

TEST_F(OptionsWindow, PointsPageShowsAndChangesTheViewsRealFactor)
{
    // The factor shown is the view's own.
    const int factor = view->getOglClassSubDraw();
    const int shownItem = window->poinComboBoxFactor->currentIndex();
    const int shownFactor = window->poinComboBoxFactor->itemText(shownItem).toInt();
    EXPECT_EQ(shownFactor, factor == 1 ? view->getOglClassSubDrawStore() : factor);
    EXPECT_EQ(window->pointSubDrawCheckBox->isChecked(), view->subDrawEnabled);

    window->setCurrentTab(Options3DPopUp::pointsTab);
    // A factor chosen while sub-draw is off changes nothing.
    window->pointSubDrawCheckBox->setChecked(false);
    EXPECT_EQ(view->getOglClassSubDraw(), 1);
    window->pointSubDrawFactor(3);
    EXPECT_EQ(view->getOglClassSubDraw(), 1);
    window->pointSubDrawCheckBox->setChecked(true);
    window->poinComboBoxFactor->setCurrentIndex(3);
    window->pointSubDrawFactor(3);
    EXPECT_EQ(view->getOglClassSubDraw(), 16);
    EXPECT_TRUE(view->subDrawEnabled);
    window->pointSubDrawCheckBox->setChecked(false);
    EXPECT_EQ(view->getOglClassSubDrawStore(), 16);
    EXPECT_EQ(view->getOglClassSubDraw(), 1);

    const struct {
        int item;
        int colour[3];
    } colours[] = {{2, {255, 0, 0}}, {7, {0, 255, 255}}, {0, {-1, -1, -1}}, {9, {255, 0, 255}}};
    for (const auto& c : colours) {
        window->pointColour(c.item);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(view->pointColour[k], c.colour[k]) << c.item;
    }
    window->pointPointSize(3);
    EXPECT_EQ(view->Options3D::pointSize, 4);
    EXPECT_EQ(view->getPointSize(), 4); // drawn at it
    window->pointDisplayMode(1);
    EXPECT_FALSE(view->scatterMode);
    window->pointDisplayMode(2); // "Mesh" keeps the mode
    EXPECT_FALSE(view->scatterMode);

    window->pointsDefaults();
    EXPECT_TRUE(view->scatterMode);
    EXPECT_EQ(view->Options3D::pointSize, gv->globalPointSize);
    EXPECT_EQ(window->pointSizeComboBox->currentIndex(), gv->globalPointSize - 1);
    EXPECT_EQ(window->poinComboBoxFactor->currentText(), "4");
    EXPECT_EQ(view->pointColour[0], -1); // the sample scan has intensities
}

TEST_F(OptionsWindow, EyeBanksBelongToTheirView)
{
    second = openView(secondScan);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(options3DPromptBox(second, "other", 0), 0);
    Options3DPopUp* other = second->popUp.data();

    // Bank A stored in the first view, at a typed position.
    window->eyePosXTextField->setText("1.5");
    window->eyePosYTextField->setText("-2");
    window->eyePosZTextField->setText("0.5");
    window->eyeBankACheckBox(0);
    EXPECT_EQ(window->eyeBankComboBoxes[0]->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(view->eyeBankPosition[1][0], 1.5);
    double x = 0, y = 0, z = 0;
    view->getOglClassGlobalEyePosn(x, y, z);
    EXPECT_DOUBLE_EQ(y, -2);

    // Recall of bank A in the other view: nothing stored there.
    double before[3];
    second->getOglClassGlobalEyePosn(before[0], before[1], before[2]);
    other->eyeBankACheckBox(1);
    EXPECT_EQ(other->eyeBankComboBoxes[0]->currentIndex(), 0);
    double after[3];
    second->getOglClassGlobalEyePosn(after[0], after[1], after[2]);
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(after[k], before[k]);

    // The first view recalls its bank after moving.
    view->setOglClassGlobalEyePosn(9, 9, 9);
    window->eyeBankACheckBox(1);
    view->getOglClassGlobalEyePosn(x, y, z);
    EXPECT_DOUBLE_EQ(x, 1.5);
    EXPECT_EQ(window->eyePosXTextField->text(), metres(1.5));
}

TEST_F(OptionsWindow, FittingAndMiscellaneousHoldTheirExactLimits)
{
    const struct {
        QLineEdit* Options3DPopUp::*field;
        const char* typed;
        std::function<double(threeDrawClass_c*)> value;
        double expected;
    } cases[] = {
        {&Options3DPopUp::fitOutlierBox, "0.01", [](threeDrawClass_c* v) { return v->outlierThreshold; }, 0.01},
        {&Options3DPopUp::fitOutlierBox, "-0.5", [](threeDrawClass_c* v) { return v->outlierThreshold; }, 0.01},
        {&Options3DPopUp::fitOutlierBox, "0.00005", [](threeDrawClass_c* v) { return v->outlierThreshold; }, 0.01},
        // A count of iterations takes no fraction: 12.7 is refused, not cut
        // to 12, and the default 10 stays.
        {&Options3DPopUp::fitIterationBox, "12.7", [](threeDrawClass_c* v) { return double(v->maxIterations); }, 10},
        {&Options3DPopUp::fitIterationBox, "12", [](threeDrawClass_c* v) { return double(v->maxIterations); }, 12},
        {&Options3DPopUp::fitIterationBox, "0", [](threeDrawClass_c* v) { return double(v->maxIterations); }, 12},
        {&Options3DPopUp::fitConvergenceBox, "0.5", [](threeDrawClass_c* v) { return v->convergenceThreshold; }, 0.5},
        {&Options3DPopUp::fitConvergenceBox, "1.5", [](threeDrawClass_c* v) { return v->convergenceThreshold; },
         0.5},
    };
    for (const auto& c : cases) {
        typeAndReturn(window->*c.field, c.typed);
        EXPECT_DOUBLE_EQ(c.value(view), c.expected) << c.typed;
    }
    EXPECT_EQ(window->fitIterationBox->text(), "12");

    // Registration threshold: only Apply of its page stores it, within 0 to 1.
    window->setCurrentTab(Options3DPopUp::miscTab);
    const struct {
        const char* typed;
        bool angular;
        double threshold;
        bool storedAngular;
    } thresholds[] = {{"0.01", true, 0.01, true}, {"-1", false, 0.01, true}, {"", false, 0.01, true},
                      {"1.5", false, 0.01, true}, {"0.02", false, 0.02, false}};
    for (const auto& t : thresholds) {
        window->regThreshField->setText(t.typed);
        window->regThreshAngular->setChecked(t.angular);
        window->apply();
        EXPECT_DOUBLE_EQ(view->registrationThreshold, t.threshold) << t.typed;
        EXPECT_EQ(view->registrationThresholdAngular, t.storedAngular) << t.typed;
        // The model's document answers the scene tree with the user's
        // threshold.
        bool angular = !t.storedAngular;
        EXPECT_DOUBLE_EQ(modelDocumentOf(view)->registrationThreshold(angular), t.threshold);
        EXPECT_EQ(angular, t.storedAngular);
    }

    // The meshing page is filled though never shown; its limits hold too.
    EXPECT_EQ(window->meshGrainSizeTextField->text(), metres(view->grainSize));
    typeAndReturn(window->meshGrainSizeTextField, "-0.5");
    EXPECT_DOUBLE_EQ(view->grainSize, 0.02);
    for (int i = 0; i < 20; ++i)
        window->meshNoiseFactorDown();
    EXPECT_EQ(window->meshNoiseFactorTextField->text(), "0.5");
}

TEST_F(OptionsWindow, FitFiguresAreShownWholeWithTheirUnits)
{
    window->setCurrentTab(Options3DPopUp::fittingTab);
    QApplication::processEvents();
    const struct {
        int points;
        int used;
        double percent;
        double residual;
        const char* percentShown;
        const char* residualShown;
    } fits[] = {
        { 114, 58, 50.877, 0.001273, "50.9 %", "0.001273 m" },
        { 55, 34, 61.6, 0.0009, "61.6 %", "0.000900 m" },
        { 2500000, 2500000, 100.0, 0.123456, "100.0 %", "0.123456 m" },
    };
    for (const auto& f : fits) {
        SCOPED_TRACE(f.percentShown);
        window->showFitStatistics(f.points, f.used, f.percent, f.residual);
        QApplication::processEvents();
        EXPECT_EQ(window->fitPercetPointsUsedOutputTextField->text(), f.percentShown);
        EXPECT_EQ(window->fitResidualErrorOutputTextField->text(), f.residualShown);
        EXPECT_EQ(window->fitPointsInCloudOutputTextField->text(), QString::number(f.points));
        // Each field is wide enough for its whole text, and shows its start.
        for (QLineEdit* field : { window->fitPointsInCloudOutputTextField, window->fitNumPointsUsedOutputTextField,
                 window->fitPercetPointsUsedOutputTextField, window->fitResidualErrorOutputTextField }) {
            const int needed = field->fontMetrics().horizontalAdvance(field->text());
            EXPECT_LT(needed, field->contentsRect().width() - 4) << field->objectName().toStdString();
            EXPECT_EQ(field->cursorPosition(), 0) << field->objectName().toStdString();
        }
    }
}

// The Registration discipline is the one in which targets get their lights.
class RegistrationDisciplineWindows : public ModelWindowHooks {
public:
    std::string activeDisciplineName() override { return "Registration"; }
};

Target surveyedTarget(const std::string& name, double x, double y)
{
    Target t;
    t.name = name;
    t.position = Vector3f(float(x), float(y), 0.0f);
    t.fromSurvey = true;
    return t;
}

TEST_F(OptionsWindow, ARaisedRegistrationThresholdTurnsARedLightGreen)
{
    RegistrationDisciplineWindows windows;
    setModelWindowHooks(&windows);
    // Four surveyed targets on a circle of 10 m; the scan sees D 4 cm
    // further out, a mean mismatch of 3.2 cm.
    const std::pair<const char*, Vector3d> circle[] = {
        {"A", {10, 0, 0}}, {"B", {0, 10, 0}}, {"C", {-10, 0, 0}}, {"D", {0, -10, 0}}};
    TargetMap survey;
    ASSERT_NE(view->getOwnScanNode(), nullptr);
    RotVkNode* viewpoint = view->getOwnScanNode()->getParentNode();
    ASSERT_NE(viewpoint, nullptr);
    auto* node = new ImageNode(view, viewpoint, "ImageNode");
    for (const auto& t : circle) {
        survey.insert(surveyedTarget(t.first, t.second.x, t.second.y));
        Target seen = surveyedTarget(t.first, t.second.x, t.second.y - (t.first[0] == 'D' ? 0.04 : 0.0));
        seen.fromSurvey = false;
        node->getTargetMap().insert(seen);
    }
    node->setTargetsGathered(true);
    auto lightOfD = [&] {
        node->computeTargetLights(survey, TargetMap());
        return node->getTargetMap().findTarget("D")->trafficLight1;
    };
    EXPECT_EQ(lightOfD(), 2); // red against the view's 3 mm

    window->setCurrentTab(Options3DPopUp::miscTab);
    typeAndReturn(window->regThreshField, "0.05");
    window->regThreshAngular->setChecked(false);
    window->apply();
    EXPECT_DOUBLE_EQ(view->registrationThreshold, 0.05);
    EXPECT_EQ(lightOfD(), 0); // green against the user's 5 cm
    setModelWindowHooks(nullptr);
}

TEST_F(OptionsWindow, OutputShowsFitResultsAndSavesOverAFileOnlyWhenAsked)
{
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"a,b,c,d,e,f", {"a\tc", "d\tf"}},
        {"a,b", {"a,b"}},
        {"Cylinder,r,0.1500", {"Cylinder\t0.1500"}},
    };
    for (const auto& c : cases) {
        window->outputPage->clear();
        view->reportFitResult(c.text);
        EXPECT_EQ(window->outputPage->toPlainText().split('\n'), c.lines) << c.text;
    }

    // Saving over an existing file asks once, in the program's words; No
    // shows the dialog again and leaves the file alone.
    const QString path = QString::fromStdString(home.file("log.txt"));
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    int dialogs = 0;
    int questions = 0;
    int otherQuestions = 0;
    QByteArray contentWhenAskedAgain;
    QTimer answering;
    QPointer<QFileDialog> current;
    QObject::connect(&answering, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (!box->isVisible())
                return;
            const bool ours = box->text().contains("Do you wish to overwrite it?");
            ++(ours ? questions : otherQuestions);
            if (QAbstractButton* button = box->button(ours && questions == 1 ? QMessageBox::No : QMessageBox::Yes))
                button->click();
            return;
        }
        // A dialog is answered once its event loop runs (the timer fires
        // inside it), each new dialog once; one still shown after its answer
        // was answered before its loop began and is answered again.
        QFileDialog* dialog = shownFileDialog();
        if (!dialog || QApplication::activeModalWidget() != dialog)
            return;
        if (dialog != current) {
            current = dialog;
            if (++dialogs == 2) {
                QFile old(path);
                if (old.open(QIODevice::ReadOnly))
                    contentWhenAskedAgain = old.readAll();
            }
            typeIntoFileDialog(dialog, path);
        }
        static_cast<QDialog*>(dialog)->accept();
    });
    answering.start(20);
    window->setCurrentTab(Options3DPopUp::outputTab);
    window->apply();
    answering.stop();
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(otherQuestions, 0); // the file dialog does not ask as well
    EXPECT_EQ(contentWhenAskedAgain, QByteArray("old"));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(existing.readAll());
    EXPECT_TRUE(saved.contains("Cylinder")) << saved.toStdString();
    existing.close();

    // "Erase Contents".
    window->restoreDefaults();
    EXPECT_TRUE(window->outputPage->toPlainText().isEmpty());
}

TEST(OptionsWindowWrappers, NullWindowsAreLeftAlone)
{
    reportFitStatistics(nullptr, 10, 5, 50.0, 0.001);
    popUpSetConNearClipping(nullptr, 1);
    popUpRaise(nullptr);
    EXPECT_EQ(options3DPromptBox(nullptr, "x", 0), -2);
}
