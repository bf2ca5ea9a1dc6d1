/*
 * Checks the objects that hold a fit's result: their type numbers, copying, ownership and the
 * texts that describe them. The message callbacks, the number formatter, the unit suffix and the
 * locale are settings outside the objects, so a test that changes one puts the usual one back
 * before it ends. The expected texts in the other tests rely on that. The texts come back as
 * arrays the caller must free, which is why they pass through one helper.
 */
#include "fitting/FitCore.h"
#include "fitting/CylinderCore.h"
#include "fitting/PlaneCore.h"
#include "fitting/SphereCore.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::pair<std::string, int>> messages;
// A null text is stored as an empty string, because building a std::string from null is undefined.
int capture(const char* text, int value)
{
    messages.emplace_back(text ? text : "", value);
    return 1;
}

// Owns a text returned by describe.
std::string take(char* text)
{
    // The copy must come before the delete. A null text gives an empty string, so a test that
    // cares about null has to look at the pointer itself.
    std::string s = text ? text : "";
    delete[] text;
    return s;
}

} // namespace

TEST(FitCore, FitTypes)
{
    const double cyl[6] = { 0, 0, 0.1, 0, 0, 0 };
    const double sph[4] = { 0.5, 1, 2, 3 };
    std::vector<std::unique_ptr<FitCore>> results;
    results.emplace_back(new FitCore);
    results.emplace_back(new PlaneCore);
    results.emplace_back(new CylinderCore(cyl));
    results.emplace_back(new SphereCore(sph));
    // The position in the vector is the expected type number: 0 for the base class, 1 plane, 2
    // cylinder, 3 sphere.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(results[i]->getFitType(), i);
    // Compared as a raw pointer, since take would turn null into an empty string and hide the
    // difference.
    EXPECT_EQ(results[0]->describe(true), nullptr);
}

TEST(FitCore, PlaneFlipAndCopy)
{
    PlaneCore plane(Vector3d(0, 0.6, 0.8), 2.5);
    // Negating both the normal and the distance describes the same plane seen from its other side.
    // Negation is exact in floating point, so two flips must give back exactly 0.8 and 2.5.
    plane.flip();
    EXPECT_EQ(plane.normal.y, -0.6);
    EXPECT_EQ(plane.distance, -2.5);
    plane.flip();
    EXPECT_EQ(plane.normal.z, 0.8);
    EXPECT_EQ(plane.distance, 2.5);

    PlaneCore copy;
    copy.centroid = Vector3d(9, 9, 9);
    copy.copyPlane(plane);
    EXPECT_EQ(copy.getNormal().y, 0.6);
    EXPECT_EQ(copy.distance, 2.5);
    EXPECT_EQ(copy.centroid.x, 9.0); // only normal and distance are copied
    copy.setPlane(1, 0, 0, -4);
    EXPECT_EQ(copy.normal.x, 1.0);
    EXPECT_EQ(copy.distance, -4.0);
}

TEST(FitCore, PlaneOwnsItsItems)
{
    // Items in the plane's list are deleted with the plane; a second list
    // that held one of them is left without it, not with a dangling node.
    List<MyNode> other;
    {
        PlaneCore plane;
        // The item has to come from new and must not be deleted here, because the plane's
        // destructor does it at the end of this block.
        MyNode* item = new MyNode;
        plane.items.addTail(item);
        other.addTail(item);
        EXPECT_EQ(other.count, 1);
    }
    EXPECT_EQ(other.count, 0);
}

TEST(FitCore, CylinderFromParameters)
{
    // theta = pi/2, phi = 0: the axis runs along +x.
    const double p[6] = { M_PI / 2.0, 0.0, 0.25, 1.0, 2.0, 3.0 };
    // The parameters are the two angles, the radius and the start point. The end lies one unit
    // along the direction from the start, so x goes from 1 to 2.
    CylinderCore c(p);
    EXPECT_EQ(c.getRadius(), 0.25);
    EXPECT_EQ(c.getAxisStart().y, 2.0);
    EXPECT_NEAR(c.getAxisEnd().x, 2.0, 1e-15);
    EXPECT_NEAR(length(c.getAxisEnd() - c.getAxisStart()), 1.0, 1e-15);
    EXPECT_NEAR(c.direction.x, 1.0, 1e-15);

    CylinderCore d;
    EXPECT_EQ(d.getRadius(), 0.0);
    // Deliberately not the +z of the axis set next, so a direction recomputed from the two end
    // points would show.
    d.direction = Vector3d(0, 1, 0);
    d.setCylinder(0.5, Vector3d(0, 0, 0), Vector3d(0, 0, 3));
    EXPECT_EQ(d.direction.y, 1.0); // left as it was
    Vector3d s, e;
    d.getAxis(s, e);
    EXPECT_EQ(e.z, 3.0);

    c.extraInt = 4;
    c.extraValue = 0.5;
    // Unlike setCylinder, this takes the direction along: it turns from +y to the +x of c.
    d.copyCylinder(c);
    EXPECT_EQ(d.radius, 0.25);
    EXPECT_EQ(d.extraInt, 4);
    EXPECT_EQ(d.extraValue, 0.5);
    EXPECT_NEAR(d.direction.x, 1.0, 1e-15);
}

TEST(FitCore, Descriptions)
{
    setPlaneCoreMessageCallback(capture);
    setSphereCoreMessageCallback(capture);
    setCylinderCoreMessageCallback(capture);
    // The list is shared by the whole file, so it is emptied before messages are counted.
    messages.clear();

    PlaneCore plane(Vector3d(0, 0.6, 0.8), 0.12345);
    // Lengths are written with four decimals, so 0.12345 becomes 0.1235. With false the text is
    // only returned and no message is sent.
    EXPECT_EQ(take(plane.describe(false)),
        "<b>Name:</b> [Class PlaneCore]<br><b>Type of fit:</b> PLANE<br><b>Normal:</b> [0.0000, 0.6000, "
        "0.8000]<br><b>Distance:</b> 0.1235 m<br><b>Thickness:</b> 0.0000 m");
    EXPECT_TRUE(messages.empty());

    const double cyl[6] = { 0.0, 0.0, 0.05, 1.0, -2.0, 0.5 };
    // The text gives the diameter, twice the radius of 0.05, and an end one unit above the start:
    // z 0.5 becomes 1.5.
    CylinderCore cylinder(cyl);
    // The direction's y is -sin(phi): a negative zero, written as such.
    const std::string text = take(cylinder.describe(true));
    EXPECT_EQ(text,
        "<b>Name:</b> [Class CylinderCore]<br><b>Type of fit</b>: CYLINDER<br><b>Diameter:</b> 0.1000 m<br>"
        "<b>Length:</b> 1.0000 m<br><b>Direction:</b> [0.0000, -0.0000, 1.0000]<br><b>Start:</b> [1.0000, "
        "-2.0000, 0.5000] m<br><b>End:</b> [1.0000, -2.0000, 1.5000] m");
    // An assertion rather than an expectation, because the next lines read messages[0].
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, text);
    EXPECT_EQ(messages[0].second, 1);

    const double sph[4] = { 0.1, 4.0, 5.0, -6.0 };
    SphereCore sphere(sph);
    EXPECT_EQ(take(sphere.describe(false)),
        "<b>Name:</b> [Class SphereCore]<br><b>Type of fit:</b> SPHERE<br><b>Radius:</b> 0.1000 m<br>"
        "<b>Centre:</b> [4.0000, 5.0000, -6.0000] m");

    setPlaneCoreMessageCallback(fitCorePrintToConsole);
    setSphereCoreMessageCallback(fitCorePrintToConsole);
    setCylinderCoreMessageCallback(fitCorePrintToConsole);
}

TEST(FitCore, DescriptionsIgnoreTheLocale)
{
    // A locale with a decimal comma must not leak into the texts.
    const char* wanted[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" };
    // Copied at once, since later setlocale calls may overwrite the string it returns.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = false;
    // Locale names differ between systems. A name that is not installed makes setlocale return
    // null and leaves the locale unchanged, so the next one can be tried.
    for (const char* name : wanted)
        if (std::setlocale(LC_NUMERIC, name)) {
            switched = true;
            break;
        }
    PlaneCore plane(Vector3d(1, 0, 0), 1.5);
    const std::string text = take(plane.describe(false));
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(text.find("[1.0000, 0.0000, 0.0000]"), std::string::npos);
    EXPECT_NE(text.find("1.5000 m"), std::string::npos);
    // The checks above run either way, but without such a locale they say nothing about the comma,
    // so the test is reported as skipped.
    if (!switched)
        GTEST_SKIP() << "no decimal-comma locale installed";
}

TEST(FitCore, InstalledFormatterAndUnit)
{
    FitCore first; // installs the defaults
    ASSERT_EQ(fitCoreFormatNumber, fitCoreDefaultFormatNumber);
    // Captures nothing, so it converts to a plain function pointer. The string is static to
    // outlive the call, and each call overwrites the text of the one before. The values used here
    // times 100 are whole numbers, so the cast drops nothing.
    auto feet = [](double v, int) -> const char* {
        static std::string s;
        s = std::to_string(static_cast<int>(v * 100)) + " cm";
        return s.c_str();
    };
    setFitCoreNumberFormatter(feet);
    setFitCoreUnitSuffix([]() { return " cm"; });
    const double sph[4] = { 0.25, 1.0, 2.0, 3.0 };
    SphereCore sphere(sph);
    // The formatter puts the unit on every number, yet the centre must show it once, after the
    // bracket.
    EXPECT_EQ(take(sphere.describe(false)),
        "<b>Name:</b> [Class SphereCore]<br><b>Type of fit:</b> SPHERE<br><b>Radius:</b> 25 cm<br>"
        "<b>Centre:</b> [100, 200, 300] cm");
    setFitCoreNumberFormatter(fitCoreDefaultFormatNumber);
    setFitCoreUnitSuffix(fitCoreDefaultUnitSuffix);
}

TEST(FitCore, TemplateTable)
{
    EXPECT_EQ(fitDescriptionTemplates[0].code, 1);
    // Codes start at 1 and indices at 0, so index 11 holds code 12. The enumerators used below are
    // indices into the table, not codes.
    EXPECT_EQ(fitDescriptionTemplates[11].code, 12);
    EXPECT_EQ(fitDescriptionTemplates[12].code, 0);
    EXPECT_STREQ(fitDescriptionTemplates[FitCore::EnoughPoints].text, "Enough points.");
    // Strings and numbers are passed in separate lists. Numbers are filled in with six decimals,
    // so 0.001 reads 0.001000.
    const std::string errors
        = take(fitCoreFillTemplate(fitDescriptionTemplates[FitCore::FitErrors].text, {}, { 0.5, 1.25, 0.001 }));
    EXPECT_EQ(errors,
        "The minimum fit error is 0.500000;<br>the maximum fit error is 1.250000;<br>the fit error is "
        "0.001000.");
    // A doubled percent sign becomes a single one and uses up no argument.
    EXPECT_EQ(take(fitCoreFillTemplate("100%% %s", { "done" }, {})), "100% done");
}
