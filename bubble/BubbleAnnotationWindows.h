#pragma once
// The bubble windows' answers to what the annotation menus ask of them:
// Go To moves the bubble window of the annotation's scan and the model's 3D
// camera to the annotated point, "&Add Active Measurement" takes the
// measurement the active bubble window is placing, Show and Hide repaint
// the active windows. The composition root installs one.

#include "annotations/AnnotationWindowHooks.h"
#include "math/Vector3.h"

#include <string>

class BubbleAnnotationWindows : public AnnotationWindowHooks {
public:
    explicit BubbleAnnotationWindows(std::string title = std::string())
        : title(std::move(title))
    {
    }
    void goTo(AnnotationScan& annotation) override;
    AnnotationScan* activeMeasurement() override;
    void measurementStored(AnnotationScan& measurement) override;
    void repaintActiveWindows() override;
    std::string dialogTitle() override { return title; }
    void setTitle(const std::string& text) { title = text; }

private:
    std::string title;
};

// The camera of Go To: looking from eye at point, 4 m in front of it. With
// the point straight above or below the eye (or at it) the camera keeps a
// fixed up direction rather than one made of a zero vector.
struct GoToCamera {
    Vector3d eye;
    Vector3d direction;
    Vector3d up;
};
GoToCamera goToCamera(const Vector3d& point, const Vector3d& eye);
