/*
 * Builds a scene in which the world, a site and an object on that site have known poses, then
 * opens placement windows on the object or the site and works their fields and buttons by object
 * name. SetUp must have run before a window is opened, because the openers use the site and object
 * it creates. Every window made here is recorded in a list that TearDown empties before it drops
 * the scene and, last, the hooks. The remaining helpers read the object's current pose back and
 * carry a point through a matrix, so that tests can compare numbers.
 */
#include "dialogs/PlacementFixture.h"

#include "model/entities/EntityTransforms.h"
#include "model/entities/PointObject.h"
#include "services/BackingFrame.h"
#include "services/LengthUnits.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

const Vector3d worldRotation(0.2, -0.1, 0.4);
const Vector3d worldTranslation(10.0, -20.0, 3.0);
const Vector3d siteRotation(0.0, 0.3, -0.5);
const Vector3d siteTranslation(4.25, 1.5, -0.75);
const Vector3d objectRotation(0.1, -0.2, 0.3);
const Vector3d objectTranslation(1.23456789, -2.5, 0.000123);

// Joins the three lengths with commas and no spaces. The origin offset is added only when bit 1 of
// flags is set and gv asks for world coordinates; the string argument is ignored.
std::string PositionViewHooks::formatPosition(const Vector3d& position, const std::string&, int flags)
{
    Vector3d p = position;
    if ((flags & 1) && gv && gv->objectInfoInWorldCoords == 1)
        p += originOffset;
    std::string text;
    for (double v : { p.x, p.y, p.z }) {
        if (!text.empty())
            text += ",";
        // The sign is split off and the magnitude formatted alone, so -2.5 becomes "-" followed by
        // the text for 2.5.
        text += (v < 0 ? "-" : "") + formatLengthString(std::fabs(v), false);
    }
    return text;
}

void PlacementTest::SetUp()
{
    setSceneViewLayer(&viewHooks);
    setModelWindowHooks(&windowHooks);
    scene = makeMultiModelScene();
    viewHooks.currentView = asView(scene->view);
    scene->world->setRT(worldRotation.x, worldRotation.y, worldRotation.z, worldTranslation.x, worldTranslation.y,
        worldTranslation.z);
    scene->world->rebuildMatrices();
    site = scene->addViewpoint("site1");
    site->setRT(siteRotation.x, siteRotation.y, siteRotation.z, siteTranslation.x, siteTranslation.y,
        siteTranslation.z);
    site->rebuildMatrices();
    object = new PointObject(Vector3d(0.5, 0.25, -1.0));
    object->setName("flange 12");
    site->addObject(object);
    site->getObjectList().addTail(object);
    double transform[16];
    // The pose becomes a 16-element matrix, the form the object stores; objectPoseRotation and
    // objectPoseTranslation make the reverse conversion.
    poseToEntityTransform(objectRotation, objectTranslation, transform);
    object->setLocalTransform(transform);
}

void PlacementTest::TearDown()
{
    // The windows go first: a target that dies while a window holds it
    // would have its window closed, and a changed placement asks first.
    for (PlacementPopUp* window : windows) {
        // The frame has to be fetched while the window still exists; it is deleted separately
        // afterwards.
        BackingFrame* frame = window->getFrame();
        delete window;
        delete frame;
    }
    windows.clear();
    deletePlacementWindows();
    scene.reset();
    setModelWindowHooks(nullptr);
    setSceneViewLayer(nullptr);
}

PlacementPopUp* PlacementTest::makeWindow(bool forObject)
{
    // TearDown deletes what is listed here, so a test must not delete the returned window itself.
    PlacementPopUp* window = createPlacementPromptBox(forObject);
    windows.push_back(window);
    return window;
}

PlacementPopUp* PlacementTest::openOnObject()
{
    PlacementPopUp* window = makeWindow(true);
    EXPECT_EQ(populatePlacementPromptBox(object, window, object->getName(), 3), 0);
    EXPECT_EQ(showPlacementPromptBox(window), 0);
    return window;
}

PlacementPopUp* PlacementTest::openOnSite()
{
    PlacementPopUp* window = makeWindow(false);
    EXPECT_EQ(populatePlacementPromptBox(site, window, site->getName(), 3), 0);
    EXPECT_EQ(showPlacementPromptBox(window), 0);
    return window;
}

QLineEdit* PlacementTest::input(PlacementPopUp* window, const char* name)
{
    QLineEdit* edit = window->findChild<QLineEdit*>(QString::fromLatin1(name));
    // EXPECT rather than ASSERT, because the fatal form cannot be used in a function that returns
    // a value.
    EXPECT_NE(edit, nullptr) << name;
    return edit;
}

void PlacementTest::type(PlacementPopUp* window, const char* name, const QString& text)
{
    QLineEdit* edit = input(window, name);
    // Inserting one character at a time takes the field through each partial text: "1.5" passes
    // through "1" and "1.". No key events are sent.
    edit->clear();
    for (QChar c : text)
        edit->insert(QString(c));
}

void PlacementTest::typeAndReturn(PlacementPopUp* window, const char* name, const QString& text)
{
    type(window, name, text);
    // Emitting the signal directly skips QLineEdit's own Return handling, which would hold it back
    // while a validator finds the text unacceptable.
    emit input(window, name)->returnPressed();
}

void PlacementTest::click(PlacementPopUp* window, const char* name)
{
    // Looking for the base class finds push buttons and tool buttons alike. click() does nothing
    // on a disabled button.
    QAbstractButton* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

void PlacementTest::pressInto(PlacementPopUp* window, const char* name)
{
    QLineEdit* edit = input(window, name);
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, edit->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(edit, &press);
}

Vector3d PlacementTest::objectPoseRotation() const
{
    Vector3d r, t;
    entityTransformToPose(object->getLocalTransform(), r, t);
    return r;
}

Vector3d PlacementTest::objectPoseTranslation() const
{
    Vector3d r, t;
    entityTransformToPose(object->getLocalTransform(), r, t);
    return t;
}

// Treats p as a row vector with w = 1, so the translation sits in m[12] to m[14]. With an identity
// matrix whose m[12] is 10, (1, 2, 3) gives (11, 2, 3). The fourth column is not read and nothing
// is divided by w.
Vector3d throughRowMatrix(const double* m, const Vector3d& p)
{
    const double row[4] = { p.x, p.y, p.z, 1.0 };
    double out[3] = {};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k)
            out[c] += row[k] * m[4 * k + c];
    return Vector3d(out[0], out[1], out[2]);
}
