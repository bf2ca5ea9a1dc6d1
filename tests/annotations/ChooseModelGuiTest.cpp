// The choose-model dialog on a real SQLite catalogue, driven as a user would:
// OK waits for a row, a clicked row is the answer, and a second use starts
// afresh and asks for a connection again.

#include "annotations/ChooseModel.h"
#include "annotations/ModelDatabase.h"
#include "math/Trace.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

// Each test calls chooseModelFromDatabase, which does not return until the dialog is answered, so
// the user's actions are queued as timers first and the results are checked after the call. The
// fixture puts its own functions in place of the connection prompt. They receive only a connection
// name, so the catalogue path and the count of requests live in these file-level variables.
QString chooseModelCatalogueFile;
int chooseModelConnectionsAsked = 0;

SqlConnection chooseModelCatalogueConnection(const std::string& name)
{
    ++chooseModelConnectionsAsked;
    return openSqliteConnection(name, chooseModelCatalogueFile.toStdString());
}

// A connection made with the dialog's file field left empty.
SqlConnection chooseModelConnectionWithoutFile(const std::string& name)
{
    ++chooseModelConnectionsAsked;
    return openSqliteConnection(name, std::string());
}

// Acts on the dialog once it shows, from inside its wait.
void whenChooseModelShows(std::function<void(ChooseModel*)> act)
{
    // The callable is copied into the timer's lambda and so outlives this call, but locals it
    // captures by reference must still exist when the dialog shows. While there is no visible
    // dialog, another 30 ms timer is queued.
    QTimer::singleShot(30, qApp, [act] {
        ChooseModel* dialog = chooseModelDialog();
        // Visibility has to be tested too: the dialog object remains after a use, as the tests
        // read its title once the call has returned.
        if (dialog && dialog->isVisible())
            act(dialog);
        else
            whenChooseModelShows(act);
    });
}

class ChooseModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chooseModelCatalogueFile = folder.filePath("ORV_MODELS.sqlite");
        const SqlConnection c = openSqliteConnection("orv_choose_setup", chooseModelCatalogueFile.toStdString());
        ASSERT_TRUE(c.isOpen());
        for (const char* model : {"alpha", "Bühl 'B'"}) {
            // registerModelName writes the database name into its argument, so it gets a
            // modifiable copy.
            std::string name = model;
            registerModelName(c, name);
        }
        removeSqlConnection(c.name());
        setDatabaseConnectionPrompt(chooseModelCatalogueConnection);
        // Counting starts at zero for each test, so the expected 1 and 2 do not depend on the
        // order the tests run in.
        chooseModelConnectionsAsked = 0;
    }
    void TearDown() override
    {
        // The prompt and the remembered model database are shared by the whole program; left in
        // place, they would carry this test's catalogue into the next one.
        setDatabaseConnectionPrompt(nullptr);
        forgetModelDatabase();
        removeSqlConnection(QStringLiteral("mysql"));
    }
    QTemporaryDir folder;
};

TEST_F(ChooseModelTest, OkWaitsForARowAndGivesTheChosenName)
{
    // Starts as true so that the check for false also fails if the callback never ran.
    bool okAtFirst = true;
    int rows = 0;
    whenChooseModelShows([&](ChooseModel* dialog) {
        okAtFirst = dialog->okButt->isEnabled();
        rows = dialog->dataTable->model() ? dialog->dataTable->model()->rowCount() : 0;
        dialog->dataTable->setCurrentIndex(dialog->dataTable->model()->index(1, 0));
        // Qt ignores click() on a disabled button, so the next step ends the dialog only if
        // selecting the row has enabled OK.
        EXPECT_TRUE(dialog->okButt->isEnabled());
        dialog->okButt->click();
    });
    std::string name = "unchanged";
    EXPECT_TRUE(chooseModelFromDatabase(name));
    EXPECT_FALSE(okAtFirst);
    EXPECT_EQ(rows, 2);
    // Row 1 is the second name registered. Its ü is two bytes in UTF-8 but the single byte 0xFC
    // here; the escape ends at the h, which is no hex digit.
    EXPECT_EQ(name, "B\xfchl 'B'") << "the name comes back as Latin-1 text";
    EXPECT_EQ(chooseModelConnectionsAsked, 1);
    EXPECT_EQ(chooseModelDialog()->windowTitle(), QStringLiteral("Choose Model From the Database"));
    EXPECT_EQ(chooseModelDialog()->dataTable->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("Model Name"));

    // A second use forgets the choice and asks for a connection again;
    // Cancel leaves the name alone.
    bool chosenAtStart = true;
    whenChooseModelShows([&](ChooseModel* dialog) {
        chosenAtStart = dialog->isModelChosen() || dialog->okButt->isEnabled();
        dialog->cancelButt->click();
    });
    name = "unchanged";
    EXPECT_FALSE(chooseModelFromDatabase(name));
    EXPECT_FALSE(chosenAtStart);
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(chooseModelConnectionsAsked, 2);
}

TEST_F(ChooseModelTest, ClosingTheWindowRejects)
{
    whenChooseModelShows([](ChooseModel* dialog) { dialog->close(); });
    std::string name = "unchanged";
    EXPECT_FALSE(chooseModelFromDatabase(name));
    EXPECT_EQ(name, "unchanged");
}

TEST_F(ChooseModelTest, WithNoCatalogueWhereItLooksItSaysWhereInABoxAndTheLog)
{
    // No catalogue in the user's data folder yet.
    QTemporaryDir data;
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    // qgetenv gives an empty value both for an unset and for an empty variable, so this flag
    // decides between restoring and unsetting at the end.
    const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    setDatabaseConnectionPrompt(chooseModelConnectionWithoutFile);
    std::ostringstream log;
    setLogStream(&log);

    QString boxText;
    QString boxTitle;
    // A named std::function lets the lambda queue itself again. While another widget, such as the
    // dialog, is the active modal one, the cast gives null and it retries after 20 ms.
    std::function<void()> closeBox = [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->text();
            boxTitle = box->windowTitle();
            box->accept();
        } else {
            QTimer::singleShot(20, qApp, closeBox);
        }
    };
    QTimer::singleShot(20, qApp, closeBox);
    QString place;
    whenChooseModelShows([&](ChooseModel* dialog) {
        place = dialog->placeLabel->text();
        dialog->cancelButt->click();
    });
    std::string name = "unchanged";
    EXPECT_FALSE(chooseModelFromDatabase(name));
    // The log must let go of the local stream before that is destroyed.
    setLogStream(nullptr);

    // Read while XDG_DATA_HOME still points at the temporary folder, so it gives the same place
    // the dialog looked in.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    EXPECT_TRUE(folder.startsWith(data.path())) << folder.toStdString();
    EXPECT_EQ(boxTitle, QStringLiteral("Database access error"));
    EXPECT_EQ(boxText,
        "Failed to get a list of models from the database\nNo model has been saved in the folder " + folder + " yet.");
    EXPECT_NE(
        log.str().find("No model has been saved in the folder " + folder.toStdString() + " yet."), std::string::npos)
        << log.str();
    EXPECT_EQ(place, "Models saved in the folder " + folder);

    if (hadData)
        qputenv("XDG_DATA_HOME", savedData);
    else
        qunsetenv("XDG_DATA_HOME");
}

} // namespace
