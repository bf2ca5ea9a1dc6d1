#pragma once
// The panorama of a bubble window in perspective from the scanner's
// position, with the model objects of its 3D view drawn over it and hidden
// where the scan surface lies in front of them. Each paint has the flat view
// resample the panorama for the current camera (a colour and a range per
// window pixel), writes the ranges into the depth buffer and the colours
// into the colour buffer, then draws the model objects the scan can see
// with depth test and a 50 % stipple. The camera sits at the scan origin;
// only its direction and field of view change.
//
// Which model objects the scan can see is surveyed each time the view is
// switched on (surveyVisibleObjects): the model is drawn in GL selection
// mode from the scan position in 18 directions, and every object hit gets
// this view's bit in its view mask. The bit comes from the 3D view's record
// of sphere views (32 bits; 0 when all are taken, and the view then draws
// every object).

#include "bubble/BubbleGlView.h"
#include "view3d/SphereViewRecord.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class UkBubbleView;
class threeDrawClass_c;

// The centre column of the last paint of any sphere view.
extern double lastCentreColumn;

class BubbleSphereView : public BubbleGlView, public SphereViewClient {
public:
    // parent: the widget the GL widget lives in (the flat view); view3D: the
    // 3D view whose model is drawn (not null). Should that view go first,
    // the sphere view is told and draws no model from then on.
    BubbleSphereView(QWidget* parent, UkBubbleView* flatView, threeDrawClass_c* view3D);
    ~BubbleSphereView() override;

    int drawScene(int pass) override;
    void redraw(bool swap) override;
    void setUpLighting() override;
    void drawRubberLine(int oldX, int oldY, int newX, int newY) override;
    void addPickPoint(const Vector3d& p) override;
    void clearPickPoints() override;
    void projectionSetUp() override;
    void paintOverlays() override;
    void paintTexts() override;
    const std::vector<QPointF> pickedPolyline() const override;
    // The 3D view is going: the view draws the panorama alone from now on.
    void sphereViewSourceGone() override;

    // The camera looks along dir (a unit vector) with world z up. A
    // direction straight up or down keeps the camera's present up axis.
    void lookInDirection(const Vector3d& dir);
    // Text at a widget position (y down) over this paint's picture, in the
    // current GL colour.
    void drawText(int x, int y, const char* text, const QFont& font);
    // The survey; mark sets the view's bit in the objects hit, otherwise it
    // is cleared from them. False when the GL widget has no context yet: the
    // survey then runs at the widget's next paint.
    bool surveyVisibleObjects(bool mark);
    // The survey's 18 directions from the scanner: six on the horizon and
    // six each at 60 degrees up and down, at azimuths 0, 60, ..., 300
    // degrees. Each pass looks along one through a square view of 60
    // degrees from 0.01 m to 30 m.
    static const std::vector<Vector3d>& surveyDirections();
    // The diagnostic point file's name: "ttmp.asc" in the user's temporary
    // folder.
    static std::string pointFileName();

    UkBubbleView* getFlatView() const { return flatView; }
    threeDrawClass_c* getView3D() const { return view3D; }
    int getVisibilityMask() const { return visibilityMask; }
    size_t bufferCapacity() const { return capacity; }

    // ---- fields ----
    std::vector<float> rayCosines;
    int rayTableWidth = 0, rayTableHeight = 0;
    UkBubbleView* flatView = nullptr;
    int textListBase = -1;
    bool suspended = false;
    std::unique_ptr<int[]> colourBuffer;
    std::unique_ptr<float[]> depthBuffer;
    std::unique_ptr<float[]> rangeBuffer;
    threeDrawClass_c* view3D = nullptr;
    int visibilityMask = 0;

private:
    // The window geometry handed to the flat view for its lookup grid.
    void handOverGeometry(int w, int h, int originColumn, int originRow, double zenith);
    void drawPointPass(int w, int h);
    void drawModel();
    void runSurvey(bool mark);
    // The scan node's world, whose model the view draws; null without one.
    class RotVkNode* worldNode() const;

    struct PendingText {
        int x, y;
        QString text;
        QFont font;
        QColor colour;
    };
    std::vector<PendingText> pendingTexts;
    size_t capacity = 0;
    bool surveyPending = false;
    bool surveyPendingMark = true;
};
