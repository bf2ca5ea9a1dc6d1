// The database connection dialog, driven as a user would: the driver list,
// the field states, a failed and a successful Connect, Cancel, and the
// automatic Windows NT authentication with its two-second box.

#include "annotations/DatabaseConnectionsEditor.h"
#include "dialogs/TimedCancel.h"
#include "math/Trace.h"
#include "services/GlobalVariables.h"
#include "support/PrivateMariaDb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

namespace {

// Runs the steps one after the other from the event loop, each once the
// previous one has run, so that they act inside the dialog's own loop.
void later(std::function<void()> step, int ms = 50) { QTimer::singleShot(ms, qApp, std::move(step)); }

// Closes the warning box that a failed Connect shows, and notes its text.
void closeWarningThen(QString* text, std::function<void()> next)
{
    later([text, next] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *text = box->text();
            box->accept();
            later(next);
        } else {
            closeWarningThen(text, next);
        }
    });
}

class DatabaseConnectionsEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        gv = new GlobalVariables;
    }
    static void TearDownTestSuite()
    {
        delete gv;
        gv = nullptr;
        home.reset();
    }
    void SetUp() override
    {
        gv->lastDbDriver.clear();
        gv->lastDbUserName.clear();
        gv->lastHostName.clear();
        gv->lastDbFile.clear();
        gv->lastDbPort = -1;
        gv->lastPassword.clear();
        gv->savePasswords = 0;
        editor = databaseConnectionsEditor();
        editor->widget->checkUseWinAuth->setChecked(false);
    }
    static std::unique_ptr<QTemporaryDir> home;
    DatabaseConnectionsEditor* editor = nullptr;
};

std::unique_ptr<QTemporaryDir> DatabaseConnectionsEditorTest::home;

TEST_F(DatabaseConnectionsEditorTest, FieldsDriversAndLabelsFollowTheUser)
{
    DatabaseConnectionWidget* w = editor->widget;
    QStringList drivers;
    for (int i = 0; i < w->comboDriver->count(); ++i)
        drivers << w->comboDriver->itemText(i);
    EXPECT_EQ(drivers.size(), QSqlDatabase::drivers().size());
    // SQLite needs no server: it is preselected, not the first driver Qt
    // lists.
    if (QSqlDatabase::drivers().contains("QSQLITE")) {
        EXPECT_EQ(w->comboDriver->currentText(), "QSQLITE");
    }
    EXPECT_TRUE(w->comboDriver->isEditable());
    EXPECT_EQ(w->editPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w->editPort->value(), -1);
    EXPECT_EQ(w->editPort->text(), "Default");
    EXPECT_EQ(editor->buttonConnect->text(), "Connec&t");

    w->changeDriver("QMYSQL");
    EXPECT_EQ(w->labelHost->text(), "&Hostname");
    w->changeDriver("QODBC");
    EXPECT_EQ(w->labelHost->text(), "&DSN Name");
    EXPECT_TRUE(w->editPort->isEnabled());
    // An SQLite database is a file, with no login, server or port: its
    // field stands where the host's stands, and neither takes the other's
    // text.
    w->editHostname->setText("db.example");
    w->changeDriver("QSQLITE");
    EXPECT_EQ(w->labelFile->text(), "&Database file");
    EXPECT_TRUE(w->editFile->isVisibleTo(w));
    EXPECT_FALSE(w->editHostname->isVisibleTo(w));
    EXPECT_FALSE(w->editPassword->isEnabled());
    EXPECT_FALSE(w->editPort->isEnabled());
    EXPECT_FALSE(w->checkUseWinAuth->isEnabled());
    w->editFile->setText("anno.db");
    w->changeDriver("QMYSQL");
    EXPECT_EQ(w->labelHost->text(), "&Hostname");
    EXPECT_TRUE(w->editHostname->isVisibleTo(w));
    EXPECT_FALSE(w->editFile->isVisibleTo(w));
    EXPECT_EQ(w->editHostname->text(), "db.example");
    EXPECT_EQ(w->editFile->text(), "anno.db");
    EXPECT_TRUE(w->editPassword->isEnabled());
    EXPECT_TRUE(w->editPort->isEnabled());

    // Windows NT authentication is offered for SQL Server's ODBC only: a
    // MySQL or MariaDB login always names its user.
    EXPECT_FALSE(w->checkUseWinAuth->isVisibleTo(w));
    w->changeDriver("QODBC");
    EXPECT_TRUE(w->checkUseWinAuth->isVisibleTo(w));
    w->editUsername->setText("kept");
    w->checkUseWinAuth->setChecked(true);
    EXPECT_FALSE(w->editUsername->isEnabled());
    EXPECT_FALSE(w->labelPass->isEnabled());
    EXPECT_EQ(w->editUsername->text(), "kept");
    w->checkUseWinAuth->setChecked(false);
    EXPECT_TRUE(w->editPassword->isEnabled());
    // Ticked for ODBC, then MariaDB chosen: the box goes, and the login's
    // fields are there to fill in.
    w->checkUseWinAuth->setChecked(true);
    w->changeDriver("QMARIADB");
    EXPECT_FALSE(w->checkUseWinAuth->isVisibleTo(w));
    EXPECT_FALSE(w->checkUseWinAuth->isChecked());
    EXPECT_TRUE(w->editUsername->isEnabled());
    EXPECT_TRUE(w->editPassword->isEnabled());

    editor->setConnectionName("D:\\models\\plant-a.ovr");
    EXPECT_EQ(editor->connectionName, "plant-a");
    EXPECT_EQ(editor->windowTitle(), "Database: plant-a");
    // The model database's connection is named for the registry only.
    editor->setConnectionName("mysql");
    EXPECT_EQ(editor->windowTitle(), "Database: Model Database");
}

TEST_F(DatabaseConnectionsEditorTest, AFailedConnectWarnsAndTheNextOneIsRemembered)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("annotations.sqlite");
    gv->lastPassword = "old secret";
    QString warning;
    DatabaseConnectionWidget* w = editor->widget;
    later([&] {
        // Nobody listens on port 1 of the loopback address.
        w->comboDriver->setEditText("QMYSQL3");
        w->editHostname->setText("127.0.0.1");
        w->editPort->setValue(1);
        w->editUsername->setText("first");
        w->editPassword->setText("typed secret");
        closeWarningThen(&warning, [&] {
            w->comboDriver->setEditText("QSQLITE3");
            w->changeDriver("QSQLITE3");
            w->editFile->setText(file);
            w->editUsername->setText("second");
            editor->buttonConnect->click();
        });
        editor->buttonConnect->click();
    });
    SqlDialect dialect = 99;
    std::ostringstream log;
    setLogStream(&log);
    const SqlConnection c = openDatabaseConnection("plant.ovr", &dialect, std::string());
    setLogStream(nullptr);
    // It names the server and the port it tried.
    EXPECT_TRUE(warning.startsWith("Could not connect to the database server \"127.0.0.1\" (port 1).\n"))
        << warning.toStdString();
    EXPECT_TRUE(warning.endsWith(" ]"));
    // The warning reaches the run log as every box the user is shown does.
    EXPECT_NE(log.str().find("Connection: Could not connect to the database server"), std::string::npos) << log.str();
    ASSERT_TRUE(c.isOpen());
    EXPECT_EQ(dialect, DialectSqlite);
    EXPECT_EQ(c.name(), "plant");
    EXPECT_TRUE(c.database().databaseName().endsWith("annotations.sqlite"));
    EXPECT_EQ(gv->lastDbUserName, "second");
    EXPECT_EQ(gv->lastDbFile, file.toStdString());
    EXPECT_EQ(gv->lastHostName, "");
    // Without SavePasswords the password is neither kept nor written.
    EXPECT_EQ(gv->lastPassword, "old secret");
    std::string stored;
    gv->options->readString("Miscellaneous", "LastPassword", stored);
    EXPECT_EQ(stored, "");
    removeSqlConnection(c.name());
}

// An SQLite file typed without its folder goes where the database files go
// (the options' model folder when it is a full path, else the user's data
// folder), never into the folder the program was started in; the name is
// remembered as it was typed.
TEST_F(DatabaseConnectionsEditorTest, ARelativeSqliteFileGoesWhereTheDatabasesGoNeverTheStartFolder)
{
    QTemporaryDir start;
    QTemporaryDir models;
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(start.path()));
    const std::string savedModelFolder = gv->defaultModDir;
    for (const bool withModelFolder : {true, false}) {
        SCOPED_TRACE(withModelFolder ? "model folder" : "\"./\" as a fresh options file has it");
        gv->defaultModDir = withModelFolder ? models.path().toStdString() : std::string("./");
        const QString expected = withModelFolder
            ? models.path()
            : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        ASSERT_TRUE(expected.startsWith(withModelFolder ? models.path() : data.path())) << expected.toStdString();
        DatabaseConnectionWidget* w = editor->widget;
        later([&] {
            w->comboDriver->setEditText("QSQLITE");
            w->changeDriver("QSQLITE");
            w->editFile->setText("plant annotations.sqlite");
            editor->buttonConnect->click();
        });
        SqlDialect dialect = 99;
        const SqlConnection c = openDatabaseConnection("plant.ovr", &dialect, std::string());
        ASSERT_TRUE(c.isOpen());
        EXPECT_EQ(c.database().databaseName(), expected + "/plant annotations.sqlite");
        QSqlQuery make(c.database());
        EXPECT_TRUE(make.exec(QStringLiteral("CREATE TABLE t(x INT)")));
        make.finish();
        EXPECT_TRUE(QFileInfo::exists(expected + "/plant annotations.sqlite"));
        EXPECT_TRUE(QDir(start.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(start.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
        EXPECT_EQ(gv->lastDbFile, "plant annotations.sqlite");
        removeSqlConnection(c.name());
    }
    gv->defaultModDir = savedModelFolder;
    QDir::setCurrent(startedIn);
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(DatabaseConnectionsEditorTest, WithSavePasswordsThePasswordIsPrefilledAndKept)
{
    QTemporaryDir folder;
    gv->savePasswords = 1;
    gv->lastPassword = "kept secret";
    gv->lastDbDriver = "QSQLITE";
    gv->lastDbFile = folder.filePath("kept.sqlite").toStdString();
    QString prefilled;
    later([&] {
        prefilled = editor->widget->editPassword->text();
        editor->widget->editPassword->setText("new secret");
        editor->buttonConnect->click();
    });
    const SqlConnection c = openDatabaseConnection("kept.ovr", nullptr, std::string());
    ASSERT_TRUE(c.isOpen());
    EXPECT_EQ(prefilled, "kept secret");
    EXPECT_EQ(gv->lastPassword, "new secret");
    std::string stored;
    gv->options->readString("Miscellaneous", "LastPassword", stored);
    EXPECT_EQ(stored, "new secret");
    removeSqlConnection(c.name());
}

// A server connection is remembered with its port, apart from the file of
// an SQLite one: the next request offers both as they were.
TEST_F(DatabaseConnectionsEditorTest, AServersHostAndPortAreRememberedApartFromTheFile)
{
    PrivateMariaDb& server = PrivateMariaDb::instance();
    std::string problem;
    ASSERT_TRUE(server.start(&problem)) << "the test needs a MariaDB server of its own: " << problem;
    gv->lastDbFile = "annotations.sqlite";
    DatabaseConnectionWidget* w = editor->widget;
    later([&] {
        w->comboDriver->setEditText("QMYSQL");
        w->changeDriver("QMYSQL");
        w->editHostname->setText("127.0.0.1");
        w->editPort->setValue(server.port());
        w->editUsername->setText("root");
        editor->buttonConnect->click();
    });
    SqlDialect dialect = 99;
    const SqlConnection c = openDatabaseConnection("plant.ovr", &dialect, std::string());
    ASSERT_TRUE(c.isOpen());
    EXPECT_EQ(dialect, DialectMySql);
    EXPECT_EQ(gv->lastHostName, "127.0.0.1");
    EXPECT_EQ(gv->lastDbPort, server.port());
    EXPECT_EQ(gv->lastDbFile, "annotations.sqlite");
    int storedPort = 0;
    gv->options->readInt("Miscellaneous", "LastDbPort", storedPort);
    EXPECT_EQ(storedPort, server.port());
    removeSqlConnection(c.name());

    // The next request, as the next session's, starts from them.
    int offeredPort = 0;
    QString offeredFile;
    later([&] {
        offeredPort = w->editPort->value();
        offeredFile = w->editFile->text();
        editor->buttonClose->click();
    });
    EXPECT_TRUE(openDatabaseConnection("plant.ovr", nullptr, std::string()).isNull());
    EXPECT_EQ(offeredPort, server.port());
    EXPECT_EQ(offeredFile, "annotations.sqlite");
    server.stop();
}

TEST_F(DatabaseConnectionsEditorTest, CancelGivesNoConnection)
{
    later([&] { editor->buttonClose->click(); });
    SqlDialect dialect = 99;
    EXPECT_TRUE(openDatabaseConnection("plant.ovr", &dialect, std::string()).isNull());
    EXPECT_EQ(dialect, DialectNone);
}

TEST_F(DatabaseConnectionsEditorTest, CancelInTheTimedBoxShowsTheEditorWithWindowsAuthentication)
{
    gv->lastDbDriver = "QODBC3";
    gv->lastHostName = "PlantDsn";
    bool boxShown = false;
    bool winAuth = false;
    later([&] {
        TimedCancel* box = timedCancelDialog();
        boxShown = box->isVisible();
        box->cancelButton->click();
        later([&] {
            winAuth = editor->isVisible() && editor->widget->checkUseWinAuth->isChecked()
                && !editor->widget->editUsername->isEnabled();
            editor->buttonClose->click();
        });
    });
    SqlDialect dialect = 99;
    EXPECT_TRUE(openDatabaseConnection("plant.ovr", &dialect, std::string()).isNull());
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(winAuth);
    EXPECT_EQ(editor->widget->editHostname->text(), "PlantDsn");
}

} // namespace
