/*
 * Checks how the program's options are read at start-up, defaulted, changed, saved and read again
 * by a later start. Each test sets up a TempHome before it creates a GlobalVariables, because the
 * options file is looked for under HOME. Tests of persistence let one object go out of scope and
 * start a second, so that only the file can carry a value across. The stamp in the savedBy key
 * decides, together with a version kept for a key, whether a stored value is taken or the default.
 * The globals programVersionNumber and gv are shared with other tests, so a test that changes one
 * puts it back at its end.
 */
#include "services/GlobalVariables.h"
#include "services/FileLocator.h"
#include "services/ProgramInfo.h"
#include "math/Trace.h"

#include "services/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Captures the log stream for the life of the object.
struct StartUpLog {
    std::ostringstream text;
    StartUpLog() { setLogStream(&text); }
    // The destructor's body runs before text is destroyed, so the log never points at a dead
    // stream. It sets null and not the stream that was there before, so two of these must not be
    // nested.
    ~StartUpLog() { setLogStream(nullptr); }
};

// A file that cannot be opened reads as empty, the same as a file with nothing in it.
std::string readAll(const std::string& name)
{
    QFile f(QString::fromStdString(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

void writeAll(const std::string& name, const std::string& text)
{
    QFile f(QString::fromStdString(name));
    // A failure ends this helper only, not the test that called it. Truncating matters where a
    // shorter text replaces the file a start has already written.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

// An options file with the given stamp and Miscellaneous keys.
std::string optionsText(const std::string& stamp, const std::string& misc, const std::string& more = "")
{
    std::string text = "<!DOCTYPE orvOptions>\n<orvOptions stdsetdef=\"1\" version=\"1.0\" >\n"
                       " <tab name=\"Miscellaneous\" >\n";
    // An empty stamp leaves the savedBy key out altogether. The text in more follows the closed
    // Miscellaneous tab, so it must consist of whole tabs.
    if (!stamp.empty())
        text += "  <savedBy>" + stamp + "</savedBy>\n";
    text += misc + " </tab>\n" + more + "</orvOptions>\n";
    return text;
}

// Stands for one start of the program. Loading can also write: by the time this returns, defaults
// may have been added to the options and the file saved.
std::unique_ptr<GlobalVariables> startUp()
{
    auto g = std::make_unique<GlobalVariables>();
    g->loadOptions();
    return g;
}

std::string stored(GlobalVariables& g, const std::string& section, const std::string& key)
{
    // An absent key leaves the variable as it was, so the marker tells a missing key from one
    // stored as an empty string. The options object is asked, not the member of g, because the two
    // can differ.
    std::string value = "<absent>";
    g.options->readString(section, key, value);
    return value;
}

} // namespace

TEST(GlobalVariables, OptionsFileLivesInHome)
{
    // The home must exist before the object below, whose constructor already settles the file name
    // from HOME; no load is needed for that.
    TempHome home;
    GlobalVariables g;
    EXPECT_TRUE(homeFromEnvironment);
    EXPECT_EQ(g.options->getFileName(), home.optionsFile());
    std::string dir;
    getOptionsDirectory(dir);
    EXPECT_EQ(dir, home.path() + "/");

    // Eight bytes hold seven characters and the terminating zero. A longer directory is cut to its
    // first seven characters, still terminated, and the false result reports the cut.
    char small[8];
    EXPECT_FALSE(copyOptionsDirectory(small, sizeof small));
    EXPECT_EQ(std::string(small), dir.substr(0, 7));
}

TEST(GlobalVariables, WithoutHomeTheUsersHomeFolderIsUsed)
{
    TempHome home; // restores HOME afterwards
    // Removing the variable forces the fallback; homeFromEnvironment then tells which of the two
    // sources gave the directory.
    qunsetenv("HOME");
    std::string dir;
    getHomeDirectory(dir);
    EXPECT_FALSE(homeFromEnvironment);
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/'); // never relative to the working folder
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(dir.find(".."), std::string::npos);
}

TEST(GlobalVariables, NewFileGetsStampDefaultsAndFileKinds)
{
    TempHome home;
    programVersionNumber = 4000000;
    {
        auto g = startUp();
        // A new file is given the assumed stamp 3500000, not the program's own 4000000. The number
        // is written with six significant digits, hence the exponent form.
        EXPECT_EQ(stored(*g, "Miscellaneous", "savedBy"), "3.5e+06");
        EXPECT_EQ(stored(*g, "Miscellaneous", "defaultClippingPlanesFar"), "1000");
        // Not every default is written back: this key stays absent although 20 is in force below,
        // while DefaultTargetType, just as new to the file, is stored as 0.
        EXPECT_EQ(stored(*g, "Miscellaneous", "defaultIntensityClippingLow"), "<absent>");
        EXPECT_EQ(stored(*g, "Miscellaneous", "DefaultTargetType"), "0");
        EXPECT_EQ(stored(*g, "Miscellaneous", "LastActiveDiscipline"), "Pipework");
        EXPECT_EQ(stored(*g, "History", "defaultHistorySize"), "<absent>");
        EXPECT_EQ(g->defaultIntensityClippingLow, 20);
        EXPECT_EQ(g->backupDirectory, "./");
        EXPECT_EQ(g->helpManual, defaultHelpManualDirectory);
        EXPECT_EQ(g->fileTypeNames, (std::vector<std::string>{"Scan", "ASCII", "Model", "Survey", "Standard",
                                                               "Picture", "Plan", "IGRIP", "STL", "VRML"}));
        EXPECT_EQ(g->defaultScanDir, "./");
        EXPECT_EQ(g->lastScanDir, "./");
        EXPECT_EQ(g->defaultScanExt, "qjs qjc XYZim");
        EXPECT_EQ(g->defaultSurveyDir, ""); // its row is newer than the assumed stamp
        EXPECT_EQ(g->defaultSurveyExt, "crd K idx");
        std::string path;
        std::vector<std::string> ext;
        // The extension list held as one string, "crd K idx", comes back from here split at its
        // spaces.
        EXPECT_TRUE(g->getFileType("Survey", path, ext));
        EXPECT_EQ(ext, (std::vector<std::string>{"crd", "K", "idx"}));
        EXPECT_FALSE(g->hasUnsavedChanges()); // the load saved
    }
    // Read after the object is gone, so the file itself is checked and not the options in memory.
    EXPECT_NE(readAll(home.optionsFile()).find("<fileType name=\"VRML\""), std::string::npos);
    programVersionNumber = 0;
}

TEST(GlobalVariables, KeyVersionsDecideBetweenStoredValueAndDefault)
{
    TempHome home;
    // Stamped 3920000: DefaultClippingFar (3950000) is newer than the file,
    // UsefulRange (3500000) older, DefaultTargetType and
    // defaultIntensityClippingLow missing.
    writeAll(home.optionsFile(),
             optionsText("3920000",
                         "  <defaultClippingPlanesFar>500</defaultClippingPlanesFar>\n"
                         "  <defaultRangeClippingFar>12000</defaultRangeClippingFar>\n"
                         "  <UsefulRange>40</UsefulRange>\n"
                         "  <defaultIOUnits>5</defaultIOUnits>\n"
                         "  <NameUnnamedTargets>1</NameUnnamedTargets>\n"
                         "  <ReadAutotargetCodes>0</ReadAutotargetCodes>\n"
                         "  <LightIntensity3>0.9</LightIntensity3>\n",
                         " <tab name=\"Files\" >\n"
                         "  <fileType name=\"Survey\" extEditable=\"0\" ><path>/survey</path><ext>txt</ext></fileType>\n"
                         " </tab>\n"));
    // Loading leaves the stamp at 3920000, so the second start must decide by the same comparison
    // and reach the same values as the first.
    for (int start = 0; start < 2; ++start) { // the rule holds at every start until a stamped save
        auto g = startUp();
        // The file holds 500, but the key's version 3950000 is above the stamp 3920000, so 1000 is
        // used and also replaces the 500 in the options.
        EXPECT_EQ(g->defaultClippingPlanesFar, 1000.0) << start;
        EXPECT_EQ(stored(*g, "Miscellaneous", "defaultClippingPlanesFar"), "1000");
        EXPECT_EQ(g->defaultRangeClippingFar, 12000);
        // Here the key's version 3500000 is below the stamp, so the stored 40 wins over the
        // default 25.
        EXPECT_EQ(g->usefulRange, 40.0);
        EXPECT_FLOAT_EQ(g->lights[3].intensity, 0.9f);
        EXPECT_EQ(g->defaultTargetType, 0);
        EXPECT_EQ(stored(*g, "Miscellaneous", "DefaultTargetType"), "0");
        // Both this key and DefaultTargetType are missing from the file and get their defaults,
        // but only DefaultTargetType is added to the options.
        EXPECT_EQ(g->defaultIntensityClippingLow, 20);
        EXPECT_EQ(stored(*g, "Miscellaneous", "defaultIntensityClippingLow"), "<absent>");
        // The stored 5 is not taken. The same goes for the next two keys, whose stored 1 and 0
        // give way to 0 and 1.
        EXPECT_EQ(g->defaultIOUnits, 0);
        EXPECT_EQ(g->nameUnnamedTargets, 0);
        EXPECT_EQ(g->readAutotargetCodes, 1);
        // The value passed over stays in the options: 1 is still stored while 0 is in force. This
        // differs from defaultClippingPlanesFar, whose stored value is overwritten.
        EXPECT_EQ(stored(*g, "Miscellaneous", "NameUnnamedTargets"), "1");
        EXPECT_EQ(g->defaultSurveyDir, "/survey");
        EXPECT_EQ(g->defaultSurveyExt, "txt"); // the Survey row is not newer than 3920000
        EXPECT_EQ(stored(*g, "Miscellaneous", "savedBy"), "3920000");
    }
}

TEST(GlobalVariables, UnreadableStampMakesEveryKeyTakeItsDefault)
{
    TempHome home;
    // "abc" is no number, so no key counts as known to the file's writer. UsefulRange, which kept
    // its 40 under the stamp 3920000, now falls back to 25.
    writeAll(home.optionsFile(), optionsText("abc", "  <UsefulRange>40</UsefulRange>\n"
                                                    "  <defaultRangeClippingNear>7</defaultRangeClippingNear>\n"));
    auto g = startUp();
    EXPECT_EQ(g->usefulRange, 25.0);
    EXPECT_EQ(g->defaultRangeClippingNear, 400);
    // The stored 7 is replaced in the options as well, so the old value does not return at a later
    // start.
    EXPECT_EQ(stored(*g, "Miscellaneous", "defaultRangeClippingNear"), "400");
}

TEST(GlobalVariables, NotANumberKeepsTheDefaultAndIsNamed)
{
    TempHome home;
    // The stamp is new enough for UsefulRange to be read, so the default has to come from refusing
    // the text and not from the comparison of versions.
    writeAll(home.optionsFile(), optionsText("3950000", "  <UsefulRange>abc</UsefulRange>\n"));
    // The log is caught before the start, because the refusal is reported while the file is being
    // loaded.
    StartUpLog log;
    auto g = startUp();
    EXPECT_EQ(g->usefulRange, 25.0);
    EXPECT_NE(log.text.str().find("In the options file, Useful Range was not taken: \"abc\" cannot be read as a "
                                  "number. The default, 25.0, is used."),
              std::string::npos)
        << log.text.str();
}

// A value the Global Options window would refuse, saved by an older version
// (the writer takes whatever the options hold) or written by hand, is not
// taken when the file is read: the option keeps its default, the run log
// names it, and the rest of the file is read as it stands. A value the
// window takes comes back as it was.
TEST(GlobalVariables, AStoredValueItsFieldWouldRefuseKeepsTheDefault)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row puts a value straight into the member, past the checks of the window, and reads it
    // back as a double so that whole and real options share one column. Rows at a limit show that
    // the limit itself is taken: 16 decimal places and a near range of 0 come back unchanged,
    // while -5 places gives the default 4.
    const struct {
        const char* key;
        std::function<void(GlobalVariables&)> set;
        std::function<double(const GlobalVariables&)> read;
        double expected;
        const char* said; // "" when the value is taken
    } cases[] = {
        {"SphereTargetSize", [nan](GlobalVariables& g) { g.sphereTargetSize = nan; },
         [](const GlobalVariables& g) { return g.sphereTargetSize; }, 0.15,
         "Sphere Target Diameter was not taken: \"nan\" cannot be read as a number. The default, 0.15, is used."},
        {"FlatTargetSize", [](GlobalVariables& g) { g.flatTargetSize = -5; },
         [](const GlobalVariables& g) { return g.flatTargetSize; }, 0.17,
         "Flat Target Size must be above 0 m: -5 was not taken. The default, 0.17, is used."},
        {"SizeOfScanSitesInPlan", [](GlobalVariables& g) { g.sizeOfScanSitesInPlan = 0; },
         [](const GlobalVariables& g) { return g.sizeOfScanSitesInPlan; }, 2.0,
         "Size of Scan Sites in Plan must be above 0 m: 0 was not taken."},
        {"UsefulRange", [inf](GlobalVariables& g) { g.usefulRange = inf; },
         [](const GlobalVariables& g) { return g.usefulRange; }, 25.0, "Useful Range was not taken"},
        {"DecimalPlaces", [](GlobalVariables& g) { g.decimalPlaces = -5; },
         [](const GlobalVariables& g) { return g.decimalPlaces; }, 4,
         "Decimal Places must be from 0 to 16: -5 was not taken."},
        {"GlobalPointSize", [](GlobalVariables& g) { g.globalPointSize = 9; },
         [](const GlobalVariables& g) { return g.globalPointSize; }, 2, "3D Point Size must be from 1 to 5 pixels"},
        {"Default2DWindowSizeX", [](GlobalVariables& g) { g.default2DWindowSizeX = 0; },
         [](const GlobalVariables& g) { return g.default2DWindowSizeX; }, 630,
         "Default 2D Window Size (width x height) must be from 1 to 32767 pixels"},
        {"defaultClippingPlanesNear", [](GlobalVariables& g) { g.defaultClippingPlanesNear = -1; },
         [](const GlobalVariables& g) { return g.defaultClippingPlanesNear; }, 0.1,
         "Miscellaneous->3-D Model->Clipping Planes->Near must be at least 0.0001 m: -1 was not taken."},
        {"defaultRangeClippingFar", [](GlobalVariables& g) { g.defaultRangeClippingFar = 70000; },
         [](const GlobalVariables& g) { return g.defaultRangeClippingFar; }, 25000,
         "Miscellaneous->2-D Scan->Range Clipping->Far must be from 0 to 65535: 70000 was not taken."},
        {"defaultFlyingSensitivity", [nan](GlobalVariables& g) { g.defaultFlyingSensitivity = nan; },
         [](const GlobalVariables& g) { return g.defaultFlyingSensitivity; }, 0.02, "Flying Sensitivity was not taken"},
        // Values the window takes.
        {"SphereTargetSize", [](GlobalVariables& g) { g.sphereTargetSize = 0.2; },
         [](const GlobalVariables& g) { return g.sphereTargetSize; }, 0.2, ""},
        {"DecimalPlaces", [](GlobalVariables& g) { g.decimalPlaces = 16; },
         [](const GlobalVariables& g) { return g.decimalPlaces; }, 16, ""},
        {"defaultRangeClippingNear", [](GlobalVariables& g) { g.defaultRangeClippingNear = 0; },
         [](const GlobalVariables& g) { return g.defaultRangeClippingNear; }, 0, ""},
    };
    programVersionNumber = 3950000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A new home for each row keeps a value saved by one row out of the next, which matters as
        // some keys appear twice.
        TempHome home;
        {
            auto g = startUp();
            // The value goes in after the load and is written by writeAllOptions. The object then
            // goes out of scope, so the second start can know it only from the file.
            c.set(*g);
            g->flightMode = 1; // a neighbour, read as it stands
            g->writeAllOptions();
        }
        // Opened only now, so the log holds what the second start says and nothing from the first.
        StartUpLog log;
        auto g = startUp();
        EXPECT_EQ(c.read(*g), c.expected);
        EXPECT_EQ(g->flightMode, 1);
        if (*c.said) {
            EXPECT_NE(log.text.str().find(std::string("In the options file, ")), std::string::npos) << log.text.str();
            EXPECT_NE(log.text.str().find(c.said), std::string::npos) << log.text.str();
            // The file is mended with the default.
            double stored = -99;
            // The variable starts at -99, which no row expects, so a key missing from the options
            // would fail the comparison below.
            g->options->readReal("Miscellaneous", c.key, stored);
            EXPECT_EQ(stored, c.expected);
        } else {
            // The common opening of the messages is looked for, so a refusal of any other key in
            // the file would fail here as well.
            EXPECT_EQ(log.text.str().find("In the options file"), std::string::npos) << log.text.str();
        }
    }
    programVersionNumber = 0;
}

// A fraction written by hand where a whole number is kept (a font size) is
// refused with its rule's word, never read as the whole number before its
// point; what was refused is kept for start-up to say again.
TEST(GlobalVariables, AFractionWhereAWholeNumberIsKeptIsRefusedNotCut)
{
    TempHome home;
    programVersionNumber = 3950000;
    {
        auto g = startUp();
        // 14 gives the saved file a known text to find and replace further down.
        g->annotationFontSize = 14;
        g->writeAllOptions();
    }
    const std::string file = home.optionsFile();
    std::string text = readAll(file);
    const std::string size = ">14</AnnotationFontSize>";
    // The closing tag is part of the searched text, so a 14 stored under another key cannot match.
    // Without this check the replace below would throw when nothing is found.
    ASSERT_NE(text.find(size), std::string::npos) << text;
    for (const char* typed : {"12.5", "1,5", "1e3"}) {
        SCOPED_TRACE(typed);
        // Every round edits the text saved at first, not the file on disk, because a start may
        // have rewritten that file with the default.
        std::string edited = text;
        edited.replace(edited.find(size), size.size(), std::string(">") + typed + "</AnnotationFontSize>");
        QFile out(QString::fromStdString(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(edited.data(), static_cast<qint64>(edited.size()));
        // Closing flushes the text to the disk; the start below opens the file by its name and
        // must see all of it.
        out.close();
        StartUpLog log;
        auto g = startUp();
        // An object that has loaded nothing holds the built-in defaults, so the expected size need
        // not be repeated here.
        const GlobalVariables defaults;
        EXPECT_EQ(g->annotationFontSize, defaults.annotationFontSize);
        EXPECT_NE(log.text.str().find("In the options file, Annotation Font Size"), std::string::npos)
            << log.text.str();
        const std::vector<std::string> refused = g->takeRefusedOnLoad();
        // Exactly one entry shows that only the edited key was refused and the rest of the file
        // was accepted.
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused.front().find(typed), std::string::npos) << refused.front();
        // Taking the list empties it, so a second caller would not repeat the same refusals to the
        // user.
        EXPECT_TRUE(g->takeRefusedOnLoad().empty()) << "taken once";
    }
    programVersionNumber = 0;
}

TEST(GlobalVariables, EveryKeyTypeSurvivesSaveAndLoad)
{
    TempHome home;
    programVersionNumber = 3950000;
    {
        auto g = startUp();
        g->defaultIntensityClippingLow = 33;          // int, rule 1
        // Fractions such as 0.25 and 12.5 are exact in binary, so the plain comparison after
        // loading does not depend on rounding.
        g->defaultClippingPlanesNear = 0.25;          // real, rule 1
        g->usefulRange = 12.5;                        // real, rule 2
        g->decimalPlaces = 3;                         // int, rule 2
        g->drawObjectConnectors = false;              // bool, rule 2
        // The ampersand has to be escaped in the XML and turned back on loading; a raw one would
        // make the file malformed.
        g->annotationFontFamily = "Helvetica & Co";   // string, rule 2
        g->defaultDebugLevel = 7;                     // unsigned, history
        g->defaultHistorySize = 30;
        g->backupDirectory = "/backup";
        g->defaultIOUnits = 2;
        g->helpManual = "/usr/share/doc/orv/";
        g->defaultModDir = "/models";
        g->defaultModExt = "sat dgn";
        g->lightingProps[4] = 0.125f;                 // float
        g->lights[0].on = true;
        g->lightingShaded = true;
        g->writeAllOptions();
        // Lighting is saved by a call of its own after the other options, and only when both are
        // done are the unsaved changes checked.
        g->saveLighting();
        EXPECT_FALSE(g->hasUnsavedChanges());
    }
    auto g = startUp();
    EXPECT_EQ(g->defaultIntensityClippingLow, 33);
    EXPECT_EQ(g->defaultClippingPlanesNear, 0.25);
    EXPECT_EQ(g->usefulRange, 12.5);
    EXPECT_EQ(g->decimalPlaces, 3);
    EXPECT_FALSE(g->drawObjectConnectors);
    EXPECT_EQ(g->annotationFontFamily, "Helvetica & Co");
    EXPECT_EQ(g->defaultDebugLevel, 7);
    EXPECT_EQ(g->defaultHistorySize, 30);
    EXPECT_EQ(g->backupDirectory, "/backup");
    EXPECT_EQ(g->defaultIOUnits, 2);
    EXPECT_EQ(g->helpManual, "/usr/share/doc/orv/");
    EXPECT_EQ(g->defaultModDir, "/models");
    // Only defaultModDir was set before saving; at a start the last used folder begins as the
    // default one.
    EXPECT_EQ(g->lastModDir, "/models");
    // The Model entry's extensions are not editable, so the stored ones stay.
    EXPECT_EQ(g->defaultModExt, "sat");
    EXPECT_FLOAT_EQ(g->lightingProps[4], 0.125f);
    EXPECT_TRUE(g->lights[0].on);
    EXPECT_TRUE(g->lightingShaded);
    // The save replaced the stamp, so a later start compares the keys with 3950000 and no longer
    // with the assumed 3500000.
    EXPECT_EQ(stored(*g, "Miscellaneous", "savedBy"), "3.95e+06");
    programVersionNumber = 0;
}

TEST(GlobalVariables, WhatThisProgramSavesIsReadBackWhateverItsOwnVersion)
{
    // The program's own version number lies below the first versions of the
    // keys; a file it saved must not be taken for one whose writer did not
    // know them.
    TempHome home;
    // 10000 lies far below the version of a key such as defaultClippingPlanesFar, 3950000, so
    // stamping the file with it would make the next start throw the saved values away.
    programVersionNumber = 10000;
    {
        auto g = startUp();
        g->flightMode = 1;
        g->default2DWindowSizeX = 800;
        g->defaultClippingPlanesFar = 250.0; // a key of the newest version
        g->writeAllOptions();
        // The stamp is raised to the newest key version instead of the program's 10000. Otherwise
        // the 250 set above would come back as the default 1000.
        EXPECT_EQ(stored(*g, "Miscellaneous", "savedBy"), "3.95e+06");
    }
    auto g = startUp();
    EXPECT_EQ(g->flightMode, 1);
    EXPECT_EQ(g->default2DWindowSizeX, 800);
    EXPECT_EQ(g->defaultClippingPlanesFar, 250.0);
    programVersionNumber = 0;
}

TEST(GlobalVariables, PasswordIsStoredOnlyWhenAskedFor)
{
    TempHome home;
    programVersionNumber = 3950000;
    {
        auto g = startUp();
        // With saving off, both ways into the file are tried: the member, written by
        // writeAllOptions, and the key set directly. The key ends up empty and the file on disk
        // must not hold the word either.
        g->savePasswords = 0;
        g->lastPassword = "secret";
        g->setOptionString("Miscellaneous", "LastPassword", "secret");
        EXPECT_EQ(stored(*g, "Miscellaneous", "LastPassword"), "");
        g->writeAllOptions();
    }
    EXPECT_EQ(readAll(home.optionsFile()).find("secret"), std::string::npos);
    {
        auto g = startUp();
        g->savePasswords = 1;
        g->lastPassword = "kept";
        // The choice is set both in the member and as a stored key, because the next start has
        // only the file to learn it from.
        g->setOptionInt("Miscellaneous", "SavePasswords", 1);
        g->writeAllOptions();
    }
    {
        auto g = startUp();
        EXPECT_EQ(g->lastPassword, "kept");
        // Turning the option off removes the stored password.
        g->savePasswords = 0;
        // Setting the key to 0 and saving is enough to drop the password from the file, without
        // touching LastPassword itself.
        g->setOptionInt("Miscellaneous", "SavePasswords", 0);
        g->saveOptions(false);
    }
    EXPECT_EQ(readAll(home.optionsFile()).find("kept"), std::string::npos);
    // A password left in a file without the option is forgotten at start-up.
    writeAll(home.optionsFile(), optionsText("3950000", "  <LastPassword>old</LastPassword>\n"
                                                        "  <SavePasswords>0</SavePasswords>\n"));
    auto g = startUp();
    EXPECT_EQ(g->lastPassword, "");
    // Nothing is saved explicitly after this start, so the load itself must have rewritten the
    // file without the old password.
    EXPECT_EQ(readAll(home.optionsFile()).find("old"), std::string::npos);
    programVersionNumber = 0;
}

TEST(GlobalVariables, MalformedFileStartsWithDefaultsAndIsKept)
{
    TempHome home;
    // The closing tag is cut short, so the file is not well-formed XML, although its stamp and the
    // value 40 could still be made out by eye.
    const std::string broken = optionsText("3950000", "  <UsefulRange>40</Useful");
    writeAll(home.optionsFile(), broken);
    auto g = startUp();
    // Nothing is salvaged from a file that cannot be parsed: the 40 is ignored and the default 25
    // is used.
    EXPECT_EQ(g->usefulRange, 25.0);
    EXPECT_FALSE(g->optionsFileProblem().empty());
    // The copy must equal the broken text byte for byte, so that the user can still recover
    // settings from it after the fresh file has taken its place.
    EXPECT_EQ(readAll(home.optionsFile() + ".unreadable"), broken);
    EXPECT_NE(readAll(home.optionsFile()).find("<savedBy>"), std::string::npos); // a fresh file beside it
}

TEST(GlobalVariables, FileTypesAndSearchPathPersist)
{
    TempHome home;
    // Of the two search folders added below only this one is created, so the existence flags have
    // one case of each kind.
    QDir(QString::fromStdString(home.path())).mkpath("data/scans");
    {
        auto g = startUp();
        std::string path;
        std::vector<std::string> ext;
        // A new name is written but known only after a restart.
        EXPECT_FALSE(g->setFileType("Cloud", "/clouds", {"pts", "xyz"}));
        // False from setFileType means that the name is not known in this run; the entry shows up
        // only after the next load.
        EXPECT_FALSE(g->getFileType("Cloud", path, ext));
        // A known name with an empty list keeps its extensions.
        EXPECT_TRUE(g->setFileType("Model", "/m", {}));
        EXPECT_EQ(g->defaultModDir, "/m");
        EXPECT_EQ(g->lastModDir, "/m");
        g->setFileTypeStartPath("Scan", "/last/used");
        // Backslashes are turned into slashes when a folder is added, so the list read back holds
        // C:/old/share.
        EXPECT_TRUE(g->addSearchPath("C:\\old\\share"));
        EXPECT_TRUE(g->addSearchPath(home.file("data/scans")));
        g->saveOptions(false);
    }
    auto g = startUp();
    std::string path;
    std::vector<std::string> ext;
    EXPECT_TRUE(g->getFileType("Cloud", path, ext));
    EXPECT_EQ(path, "/clouds");
    EXPECT_EQ(ext, (std::vector<std::string>{"pts", "xyz"}));
    // Emptied between the calls so that what is compared for Model cannot contain the extensions
    // read for Cloud.
    ext.clear();
    EXPECT_TRUE(g->getFileType("Model", path, ext));
    EXPECT_EQ(path, "/m");
    EXPECT_EQ(ext, (std::vector<std::string>{"sat"}));
    EXPECT_EQ(g->getFileTypeStartPath("Model"), "/m");
    EXPECT_EQ(g->getFileTypeStartPath("Unknown"), "");
    std::vector<bool> exists;
    EXPECT_EQ(g->getSearchPath(exists), (std::vector<std::string>{"C:/old/share", home.file("data/scans")}));
    // The flags run parallel to the paths. A folder that does not exist stays in the list and is
    // marked false, so a drive that is away for now is not forgotten.
    EXPECT_EQ(exists, (std::vector<bool>{false, true}));

    // The folder is removed by the spelling the list gives, with slashes, not by the one it was
    // added with.
    EXPECT_TRUE(g->removeSearchPath("C:/old/share"));
    exists.clear();
    EXPECT_EQ(g->getSearchPath(exists).size(), 1u);
    EXPECT_TRUE(g->clearSearchPath());
    exists.clear();
    EXPECT_TRUE(g->getSearchPath(exists).empty());

    // The reset goes back to the built-in entries: the folder set for Model is emptied, and the
    // manual's folder becomes the home folder.
    g->resetFileTypes();
    EXPECT_EQ(g->defaultModDir, "");
    EXPECT_EQ(g->defaultScanExt, "qjs qjc XYZim");
    EXPECT_EQ(g->helpManual, home.path() + "/");
}

TEST(GlobalVariables, NonAsciiHomeAndSearchFolderWorkEndToEnd)
{
    TempHome root; // restores HOME afterwards
    // The accented letters are spelled as their UTF-8 bytes, so the names do not depend on the
    // encoding the compiler assumes for the source.
    const std::string home = root.file("h\xc3\xb6me");
    const std::string search = root.file("d\xc3\xadr");
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(home.c_str())));
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName((search + "/site1").c_str())));
    writeAll(QFile::decodeName((search + "/site1/s01.qjc").c_str()).toStdString(), "scan");
    // HOME must change before startUp, since the options file's name is settled when the object is
    // created.
    qputenv("HOME", QByteArray::fromStdString(home));
    {
        auto g = startUp();
        EXPECT_EQ(g->options->getFileName(), home + "/.orvXmlOptions");
        g->defaultIOUnits = 2;
        g->writeAllOptions();
        EXPECT_TRUE(g->addSearchPath(search));
    }
    ASSERT_TRUE(QFile::exists(QFile::decodeName((home + "/.orvXmlOptions").c_str())));
    auto g = startUp();
    EXPECT_EQ(g->defaultIOUnits, 2); // the settings came back
    std::vector<bool> exists;
    const std::vector<std::string> dirs = g->getSearchPath(exists);
    ASSERT_EQ(dirs, std::vector<std::string>{search});
    EXPECT_EQ(exists, std::vector<bool>{true});

    // The folder is searched: a scan recorded on another machine is found in
    // it by its folder and file name.
    GlobalVariables* saved = gv;
    // The global is pointed at this test's object for the look-up and put back before g is
    // destroyed, or later tests would be left with a dangling pointer.
    gv = g.get();
    // Listings made by earlier tests would otherwise still be in the locator's caches.
    clearFileLocatorCaches();
    // The drive and the outer folder are dropped and "site1/s01.qjc" is looked for under the
    // search folder, whose accented name must survive into the result.
    EXPECT_EQ(findFileInSearchPath(dirs, "X:\\old\\site1\\s01.qjc", false), search + "/site1/s01.qjc");
    gv = saved;
}

// A folder added to the search path answers the very next look-up, one
// removed or cleared no longer does, though the locator listed the search
// path before.
TEST(GlobalVariables, ASearchPathChangeIsUsedAtOnce)
{
    TempHome home;
    const std::string first = home.file("first");
    const std::string added = home.file("added");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(first + "/site1")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(added + "/site1")));
    writeAll(first + "/site1/s01.qjc", "scan");
    writeAll(added + "/site1/s02.qjc", "scan");
    // This one lies directly in the folder and in capitals, for the look-up by bare name that
    // ignores case.
    writeAll(added + "/S03.QJC", "scan");
    auto g = startUp();
    GlobalVariables* saved = gv;
    gv = g.get();
    // The only clearing by hand. From here on, the changes to the search path must themselves make
    // the locator forget its listings.
    clearFileLocatorCaches();
    // The list is fetched anew at each call, so a look-up gets the search path as it stands after
    // the latest change.
    const auto path = [&g] {
        std::vector<bool> exists;
        return g->getSearchPath(exists);
    };
    ASSERT_TRUE(g->addSearchPath(first));
    // Both stages of the locator list the first folder.
    EXPECT_EQ(findFileInSearchPath(path(), "X:\\old\\site1\\s01.qjc", false), first + "/site1/s01.qjc");
    EXPECT_EQ(findDocumentFile("", path(), "s03.qjc", false), "");
    // The misses are as needed as the hit: they leave the locator with listings in which s02 and
    // s03 are absent, which must not answer once the second folder is added.
    EXPECT_EQ(findFileInSearchPath(path(), "X:\\old\\site1\\s02.qjc", false), "");

    ASSERT_TRUE(g->addSearchPath(added));
    EXPECT_EQ(findFileInSearchPath(path(), "X:\\old\\site1\\s02.qjc", false), added + "/site1/s02.qjc");
    // The result has the spelling found on the disk, not the "s03.qjc" that was asked for.
    EXPECT_EQ(findDocumentFile("", path(), "s03.qjc", false), added + "/S03.QJC");

    ASSERT_TRUE(g->removeSearchPath(added));
    // The file still exists, so an empty answer shows that the folder's old listing is no longer
    // used.
    EXPECT_EQ(findFileInSearchPath(path(), "X:\\old\\site1\\s02.qjc", false), "");
    EXPECT_EQ(findDocumentFile("", path(), "s03.qjc", false), "");
    ASSERT_TRUE(g->clearSearchPath());
    EXPECT_EQ(findFileInSearchPath(path(), "X:\\old\\site1\\s01.qjc", false), "");
    gv = saved;
}

TEST(GlobalVariables, MaskChoicesHoldAcrossStartUps)
{
    TempHome home;
    {
        auto g = startUp();
        EXPECT_TRUE(g->isMaskOnViewWhenCreated(4));
        EXPECT_FALSE(g->isMaskOnViewWhenDisplayed(4)); // MixedPixelMask
        EXPECT_FALSE(g->isMaskOnViewWhenDisplayed(7)); // ClipMask
        EXPECT_TRUE(g->isMaskOnViewWhenCreated(13));   // no entry: shown
        g->setMaskOnViewWhenCreated(13, false);
        // Setting a mask that has no entry changes nothing and adds no entry; it goes on being
        // shown.
        EXPECT_TRUE(g->isMaskOnViewWhenCreated(13));
        g->setMaskOnViewWhenCreated(2, false);
        g->setMaskOnViewWhenDisplayed(4, true);
        // Unlike mask 13, this one has an entry, so hiding it works for the running program, but
        // the choice does not last beyond the next load.
        g->setMaskOnViewWhenDisplayed(9, false);
        EXPECT_FALSE(g->isMaskOnViewWhenDisplayed(9)); // until the next start
        g->saveOptions(false);
    }
    auto g = startUp();
    EXPECT_FALSE(g->isMaskOnViewWhenCreated(2));
    EXPECT_TRUE(g->isMaskOnViewWhenDisplayed(4));
    EXPECT_TRUE(g->isMaskOnViewWhenDisplayed(9)); // the partial mask is always shown
    // The load also puts the stored key back to 1, so the saved choice to hide the mask is gone
    // from the options, not merely overruled.
    EXPECT_EQ(stored(*g, "MasksOnViewWhenDisplayed", "PartialMask"), "1");
    g->resetMaskOptions();
    // The reset is seen at once, with no new start: the choice for mask 2 that came back from the
    // file is undone.
    EXPECT_TRUE(g->isMaskOnViewWhenCreated(2));
    EXPECT_EQ(stored(*g, "MasksOnViewWhenCreated", "DrawMask"), "1");
}

TEST(GlobalVariables, DefaultsAndUnsavedChanges)
{
    TempHome home;
    auto g = startUp();
    g->usefulRange = 99;
    g->statusAreaFontSize = 14;
    g->coordinateSystem = 1;
    // Members are put back in place without reading the file. Of the three changed above, the
    // coordinate system keeps its 1.
    g->applyDefaults();
    EXPECT_EQ(g->usefulRange, 25.0);
    EXPECT_EQ(g->statusAreaFontSize, 10);
    EXPECT_EQ(g->coordinateSystem, 1); // not among the defaults applied

    g->lightingProps[0] = 0;
    g->resetLightingDefaults();
    EXPECT_FLOAT_EQ(g->lightingProps[0], 0.8f);
    // Writing to members does not count as an unsaved change; a change made through setOptionReal,
    // as below, does.
    EXPECT_FALSE(g->hasUnsavedChanges());

    double value = 4.5;
    // True does not mean that the key was found: for an absent key the variable keeps the 4.5 it
    // came with, so a caller can pass its default in.
    EXPECT_TRUE(g->getOptionReal("Miscellaneous", "NoSuchKey", value));
    EXPECT_EQ(value, 4.5);
    g->setOptionReal("Miscellaneous", "SizeOfScanSitesInPlan", 3.0);
    EXPECT_TRUE(g->hasUnsavedChanges());
    // Saving clears the mark that the option set above left behind.
    g->saveOptions(false);
    EXPECT_FALSE(g->hasUnsavedChanges());
}
