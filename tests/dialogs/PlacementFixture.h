#pragma once
// What the placement window tests share: an options object, a scene whose
// world view and viewpoint both carry a pose, an object in the viewpoint,
// a stand-in view that writes positions as the 3D views do, and the
// placement windows installed as the model's window hooks.

#include "dialogs/PlacementPopUp.h"
#include "dialogs/PlacementPromptBox.h"
#include "model/SceneFixture.h"
#include "options/OptionsFixture.h"

#include <QString>

#include <memory>

class PointObject;
class QLineEdit;

// The stand-in view with the view's position text: comma-separated
// coordinates in the current length units, with the origin offset added
// for flags bit 0 when the options ask for world coordinates.
class PositionViewHooks : public FakeViewHooks {
public:
    std::string formatPosition(const Vector3d& p, const std::string& label, int flags) override;
    // The model's document, with the offset set here.
    ModelDocument* getModelDocument() override
    {
        document.setOriginOffset(originOffset);
        return &document;
    }
    int getBorderColour() const override { return 7; }
    threeDrawClass_c* getCurrentView() override { return currentView; }

    Vector3d originOffset;
    ModelDocument document;
    threeDrawClass_c* currentView = nullptr;
};

// Poses of the scene: world view, viewpoint "site1" and the object.
extern const Vector3d worldRotation, worldTranslation;
extern const Vector3d siteRotation, siteTranslation;
extern const Vector3d objectRotation, objectTranslation;

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A window made by the prompt function, deleted with its frame at the end.
    PlacementPopUp* makeWindow(bool forObject);
    // The window shown on the object or the viewpoint.
    PlacementPopUp* openOnObject();
    PlacementPopUp* openOnSite();

    static QLineEdit* input(PlacementPopUp* window, const char* name);
    // Types text into the input as the keyboard would, then presses Return.
    static void typeAndReturn(PlacementPopUp* window, const char* name, const QString& text);
    static void type(PlacementPopUp* window, const char* name, const QString& text);
    static void click(PlacementPopUp* window, const char* name);
    // A left mouse press in the input.
    static void pressInto(PlacementPopUp* window, const char* name);

    // The object's pose from its local transform.
    Vector3d objectPoseRotation() const;
    Vector3d objectPoseTranslation() const;

    OptionsFixture options;
    LogCapture log;
    PositionViewHooks viewHooks;
    PlacementWindowHooks windowHooks;
    std::unique_ptr<Scene> scene;
    RotVkNode* site = nullptr;
    PointObject* object = nullptr;
    std::vector<PlacementPopUp*> windows;
};

// The mapping of a point through a row-major 4x4 in the pose-pair
// convention, (p, 1) x m.
Vector3d throughRowMatrix(const double* m, const Vector3d& p);
