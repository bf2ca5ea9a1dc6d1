// A plant-sized model whose annotations are in a database, opened through the
// program's own start-up against a server of the user's own (grant tables, a
// password, Save Passwords off): the connection dialog the opening asks for
// is used as a user uses it, with clicks and keys that reach it only through
// its window, while the opening's progress box waits. Connected, the model
// opens with its annotations; given up, it opens without them and says so,
// and no database is made; a database made for the model by an opening that
// is then cancelled goes with it.
#include "PlantReport.h"
#include "ProgramFixture.h"

#include "annotations/AnnotationDatabase.h"
#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/DatabaseConnectionsEditor.h"
#include "annotations/ModelDatabase.h"
#include "annotations/SqlErrors.h"
#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "services/GlobalVariables.h"
#include "services/Progress.h"
#include "support/PrivateMariaDb.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AnnotationDatabaseDialogGlTest {

constexpr int pipes = 30000;
const std::string databaseName = "ORV_pipes30k";

// The annotation databases of the model's name on the server.
std::vector<std::string> databasesOfTheModel()
{
    std::vector<std::string> names;
    SqlConnection admin = openSqlConnection("dialog_admin", PrivateMariaDb::withLogin().userLogin());
    {
        QSqlQuery query(admin.database());
        query.exec(QStringLiteral("SELECT SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA WHERE SCHEMA_NAME LIKE "
                                  "'ORV\\_pipes30k%' ORDER BY SCHEMA_NAME"));
        while (query.next())
            names.push_back(query.value(0).toString().toStdString());
    }
    removeSqlConnection(admin.name());
    return names;
}

void dropDatabasesOfTheModel()
{
    for (const std::string& name : databasesOfTheModel()) {
        SqlConnection admin = openSqlConnection("dialog_admin", PrivateMariaDb::withLogin().userLogin());
        {
            QSqlQuery drop(admin.database());
            drop.exec(QString::fromStdString("DROP DATABASE " + name));
        }
        removeSqlConnection(admin.name());
    }
}

// A click as the window system delivers it: to the widget's window, which a
// modal window in the way keeps from it.
void clickAsUser(QWidget* widget)
{
    QWindow* window = widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, widget->mapTo(widget->window(), widget->rect().center()));
}

// Keys typed as the window system delivers them, to the focused field of
// the widget's window.
void typeAsUser(QWidget* widget, const std::string& text)
{
    QWindow* window = widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    for (char c : text)
        QTest::keyClick(window, c);
}

// What the user saw of the connection dialog.
struct DialogSeen {
    bool shown = false;
    // The opening's progress box was up when the dialog came, and out of
    // the way while it was.
    bool progressBoxUp = false;
    bool progressBoxAside = false;
    QString title;
};

// A dialog that did not take what the user did is closed by the test after
// this long, so that the opening waiting for it ends and the test fails
// instead of waiting for ever.
constexpr int dialogDeadlineMs = 30000;

// Fails the test and closes the dialog when it is still up at the deadline.
void closeTheDialogWhenStuck(QElapsedTimer since)
{
    QTimer::singleShot(50, qApp, [since] {
        DatabaseConnectionsEditor* dialog = databaseConnectionsEditor();
        if (!dialog->isVisible())
            return;
        if (since.elapsed() < dialogDeadlineMs) {
            closeTheDialogWhenStuck(since);
            return;
        }
        ADD_FAILURE() << "the connection dialog took no click or key";
        dialog->reject();
    });
}

// Acts in the connection dialog once the opening shows it: act gets the
// dialog; what the user saw is noted in seen.
void whenTheDialogShows(DialogSeen* seen, std::function<void(DatabaseConnectionsEditor*)> act)
{
    QTimer::singleShot(20, qApp, [seen, act] {
        DatabaseConnectionsEditor* dialog = databaseConnectionsEditor();
        if (!dialog->isVisible() || !dialog->windowHandle() || !dialog->windowHandle()->isExposed()) {
            whenTheDialogShows(seen, act);
            return;
        }
        seen->shown = true;
        seen->title = dialog->windowTitle();
        auto* box = dynamic_cast<ProgressBox*>(theProgressMeter);
        seen->progressBoxUp = box != nullptr;
        seen->progressBoxAside = box && !box->isVisible();
        act(dialog);
        QElapsedTimer since;
        since.start();
        closeTheDialogWhenStuck(since);
    });
}

// The password typed into its field, and Return.
void connectWithThePassword(DatabaseConnectionsEditor* dialog)
{
    clickAsUser(dialog->widget->editPassword);
    typeAsUser(dialog->widget->editPassword, PrivateMariaDb::userPassword);
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
}

// Presses Cancel in the progress box once it says words.
class CancelTheOpeningAt {
public:
    explicit CancelTheOpeningAt(const std::string& words)
        : words(words)
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = dynamic_cast<ProgressBox*>(theProgressMeter);
            if (pressed || !box || !box->isVisible() || box->labelText().toStdString().find(this->words) == std::string::npos)
                return;
            for (QPushButton* button : box->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Cancel")) {
                    button->click();
                    pressed = true;
                }
        });
        timer.start(0);
    }
    bool pressed = false;

private:
    std::string words;
    QTimer timer;
};

int pipesOf(threeDrawMulti_c* view)
{
    int count = 0;
    for (ListNode<ThreeDEntity>* n = view->getBaseNode()->getObjectList().head; n; n = n->next)
        if (auto* run = dynamic_cast<GenericGroupObjectL*>(n->item))
            for (ListNode<ThreeDEntity>* p = run->getChildList().head; p; p = p->next)
                count += dynamic_cast<PipeObject*>(p->item) ? 1 : 0;
    return count;
}

class LargeModelWithItsDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string problem;
        ASSERT_TRUE(PrivateMariaDb::withLogin().start(&problem)) << "the test needs a MariaDB server: " << problem;
        dropDatabasesOfTheModel();
        program = std::make_unique<RunningProgram>();
        // The user connected to the server before; the password is not kept.
        gv->annotationsInDatabase = 1;
        gv->savePasswords = 0;
        gv->lastPassword.clear();
        gv->lastDbDriver = "QMYSQL";
        gv->lastHostName = "127.0.0.1";
        gv->lastDbPort = PrivateMariaDb::withLogin().port();
        gv->lastDbUserName = PrivateMariaDb::userName;
        setDatabaseConnectionPrompt(nullptr);
        const std::string sample = program->copySampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_FALSE(sample.empty());
        report = QFileInfo(QString::fromStdString(sample)).dir().filePath("pipes30k.ovr").toStdString();
        ASSERT_TRUE(writePlantReport(sample, report, pipes));
    }
    void TearDown() override
    {
        for (ListNode<NamedDocumentEntry>* n = orvFnc ? orvFnc->models.head : nullptr; n; n = n->next)
            n->item->view->setModified(false);
        program.reset();
        dropDatabasesOfTheModel();
    }

    // The report names its annotation database.
    void nameTheDatabase()
    {
        QFile file(QString::fromStdString(report));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        ASSERT_TRUE(bytes.contains("<schema></schema>"));
        bytes.replace("<schema></schema>", QByteArray("<schema>") + databaseName.c_str() + "</schema>");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // File > Open > Model, until the opening is over.
    void openAsUser()
    {
        program->chooseFile(report);
        mainWindow->action("fileOpenModelAction")->trigger();
        ASSERT_TRUE(orvtest::waitFor([this] {
            return theProgressMeter == nullptr && !databaseConnectionsEditor()->isVisible()
                && (orvFnc->models.count == 1 || !program->boxes().empty());
        }, 120000)) << "the opening did not end";
    }

    threeDrawMulti_c* openedView() const { return orvFnc->models.count == 1 ? orvFnc->models.head->item->view : nullptr; }

    std::unique_ptr<RunningProgram> program;
    std::string report;
};

// The report names its database: the dialog asks for the password while the
// opening's box waits out of its way, and the model opens with the
// annotation the database holds; the password is not kept, and no other
// database is made.
TEST_F(LargeModelWithItsDatabase, APasswordTypedIntoTheDialogOpensTheModelWithItsAnnotations)
{
    nameTheDatabase();
    {
        SqlConnection setUp = openSqlConnection("dialog_setup", PrivateMariaDb::withLogin().userLogin());
        ASSERT_EQ(createDatabase(databaseName, setUp), 0);
        ASSERT_EQ(createAnnotationTables(setUp), 0);
        AnnotationStore store(nullptr);
        store.setName(databaseName);
        store.setConnection(setUp);
        ASSERT_TRUE(store.loadFromDatabase());
        ASSERT_EQ(store.addAnnotation("Valve 30k", Vector3d(1, 2, 1), Vector3d(0, 0, 1), 0.1), TieInAdded::Added);
    }

    DialogSeen seen;
    whenTheDialogShows(&seen, connectWithThePassword);
    openAsUser();
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.progressBoxUp) << "a model this large opens with its progress box";
    EXPECT_TRUE(seen.progressBoxAside) << "the progress box stayed over the dialog";
    EXPECT_EQ(seen.title.toStdString(), "Database: " + databaseName);
    threeDrawMulti_c* view = openedView();
    ASSERT_NE(view, nullptr) << (program->boxes().empty() ? program->log() : program->boxes().front());
    EXPECT_TRUE(program->boxes().empty()) << program->boxes().front();
    EXPECT_EQ(pipesOf(view), pipes);
    AnnotationStore* store = view->getAnnotationStore();
    ASSERT_TRUE(store->getConnection().isOpen());
    ASSERT_EQ(store->size(), 1u);
    EXPECT_EQ(store->list().front()->label, "Valve 30k");
    EXPECT_FALSE(view->isModified());
    EXPECT_EQ(databasesOfTheModel(), std::vector<std::string>({databaseName}));
    // Save Passwords is off: the password is in no option.
    EXPECT_EQ(gv->lastPassword, "");
    std::string stored;
    gv->options->readString("Miscellaneous", "LastPassword", stored);
    EXPECT_EQ(stored, "");
}

// The report names no database: Yes makes one only once the user connects.
// Cancel in the dialog opens the model without annotations of a database,
// says so, and makes none.
TEST_F(LargeModelWithItsDatabase, CancelInTheDialogOpensTheModelWithoutADatabaseAndMakesNone)
{
    program->answer("names no annotation database", QStringLiteral("&Yes"));
    DialogSeen seen;
    whenTheDialogShows(&seen, [](DatabaseConnectionsEditor* dialog) { clickAsUser(dialog->buttonClose); });
    openAsUser();
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.progressBoxAside);
    threeDrawMulti_c* view = openedView();
    ASSERT_NE(view, nullptr) << program->log();
    EXPECT_EQ(pipesOf(view), pipes);
    EXPECT_EQ(boxesContaining(program->boxes(), "The model " + report
                                                    + " is opened without an annotation database: none was made, as "
                                                      "no connection to a database server was made."),
              1u)
        << program->log();
    EXPECT_EQ(view->document().annotationDatabaseName(), "");
    EXPECT_EQ(view->getAnnotationStore()->size(), 0u);
    EXPECT_FALSE(view->isModified());
    EXPECT_TRUE(databasesOfTheModel().empty());
}

// Connected, a database is made for the model; the opening is then
// cancelled, and the database goes with it, as the user is told.
TEST_F(LargeModelWithItsDatabase, ADatabaseMadeForAnOpeningThatIsCancelledGoesWithIt)
{
    program->answer("names no annotation database", QStringLiteral("&Yes"));
    DialogSeen seen;
    whenTheDialogShows(&seen, connectWithThePassword);
    CancelTheOpeningAt cancel("Preparing the objects for drawing");
    openAsUser();
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(cancel.pressed);
    EXPECT_EQ(orvFnc->models.count, 0);
    EXPECT_EQ(boxesContaining(program->boxes(), "The model " + report
                                                    + " was not opened: its opening was cancelled.\nThe annotation "
                                                      "database \"" + databaseName
                                                    + "\" made for it was removed again: it held nothing."),
              1u)
        << program->log();
    EXPECT_TRUE(databasesOfTheModel().empty());
}

} // namespace AnnotationDatabaseDialogGlTest
