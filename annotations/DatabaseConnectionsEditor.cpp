#include "annotations/DatabaseConnectionsEditor.h"

#include "annotations/ModelDatabase.h"
#include "dialogs/TimedCancel.h"
#include "math/Strings.h"
#include "options/ProgressBoxVisibility.h"
#include "services/numbers/NumberGuard.h"
#include "services/numbers/NumberSpinBox.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"
#include "services/NestedLoop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSizeGrip>
#include <QSpacerItem>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QVBoxLayout>

#include <memory>

namespace {

// The file an SQLite database typed into the dialog is: a full name as it
// stands; a relative one in the folder the database files go in when none
// is named (the options' model folder, else the user's data folder), never
// the folder the program was started in, where it could not be found again
// from anywhere else. "" when there is no such folder.
std::string typedSqliteFile(const std::string& typed)
{
    const QString name = QString::fromStdString(typed);
    if (name.isEmpty() || name == QLatin1String(":memory:") || QFileInfo(name).isAbsolute())
        return typed;
    const std::string folder = sqliteDatabaseFolder();
    if (folder.empty())
        return std::string();
    return QDir::cleanPath(QDir(QString::fromStdString(folder)).filePath(name)).toStdString();
}

} // namespace

// ---- DatabaseConnectionWidget ----------------------------------------------

DatabaseConnectionWidget::DatabaseConnectionWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QString::fromLatin1(name ? name : "DatabaseConnectionWidget"));
    labelDriver = new QLabel(this);
    labelDriver->setObjectName("labelDriver");
    comboDriver = new QComboBox(this);
    comboDriver->setObjectName("comboDriver");
    comboDriver->setEditable(true);
    markTextInput(comboDriver->lineEdit()); // a driver's name
    useWinAuthGroup = new QGroupBox(this);
    useWinAuthGroup->setObjectName("useWinAuthGroup");
    labelUser = new QLabel(useWinAuthGroup);
    labelUser->setObjectName("labelUser");
    editUsername = new QLineEdit(useWinAuthGroup);
    markTextInput(editUsername);
    editUsername->setObjectName("editUsername");
    editPassword = new QLineEdit(useWinAuthGroup);
    markTextInput(editPassword);
    editPassword->setObjectName("editPassword");
    editPassword->setEchoMode(QLineEdit::Password);
    labelPass = new QLabel(useWinAuthGroup);
    labelPass->setObjectName("labelPass");
    labelHost = new QLabel(this);
    labelHost->setObjectName("labelHost");
    editHostname = new QLineEdit(this);
    markTextInput(editHostname);
    editHostname->setObjectName("editHostname");
    labelFile = new QLabel(this);
    labelFile->setObjectName("labelFile");
    editFile = new QLineEdit(this);
    markTextInput(editFile);
    editFile->setObjectName("editFile");
    labelPort = new QLabel(this);
    labelPort->setObjectName("labelPort");
    editPort = new NumberSpinBox(this, "Port");
    editPort->setObjectName("editPort");
    editPort->setRange(-1, 65535);
    editPort->setValue(-1);
    checkUseWinAuth = new QCheckBox(this);
    checkUseWinAuth->setObjectName("checkUseWinAuth");

    labelDriver->setBuddy(comboDriver);
    labelUser->setBuddy(editUsername);
    labelPass->setBuddy(editPassword);
    labelHost->setBuddy(editHostname);
    labelFile->setBuddy(editFile);
    labelPort->setBuddy(editPort);

    auto* layout = new QVBoxLayout(this);
    auto* driverRow = new QHBoxLayout;
    driverRow->addWidget(labelDriver);
    driverRow->addWidget(comboDriver);
    layout->addLayout(driverRow);
    layout->addWidget(checkUseWinAuth);
    auto* grid = new QGridLayout(useWinAuthGroup);
    grid->addWidget(labelUser, 0, 0);
    grid->addWidget(editUsername, 0, 1);
    grid->addWidget(labelPass, 1, 0);
    grid->addWidget(editPassword, 1, 1);
    layout->addWidget(useWinAuthGroup);
    auto* hostRow = new QHBoxLayout;
    hostRow->addWidget(labelHost);
    hostRow->addWidget(editHostname);
    hostRow->addWidget(labelFile);
    hostRow->addWidget(editFile);
    layout->addLayout(hostRow);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(labelPort);
    portRow->addWidget(editPort);
    layout->addLayout(portRow);
    setFixedSize(241, 210);

    setTabOrder(editUsername, editPassword);
    setTabOrder(editPassword, editHostname);
    setTabOrder(editHostname, editFile);
    setTabOrder(editFile, editPort);
    setTabOrder(editPort, comboDriver);

    languageChange();
    connect(comboDriver, &QComboBox::textActivated, this, &DatabaseConnectionWidget::changeDriver);
    connect(checkUseWinAuth, &QCheckBox::toggled, this, &DatabaseConnectionWidget::useWinAuth);
    init();
}

void DatabaseConnectionWidget::languageChange()
{
    setWindowTitle(tr("Edit Database Connection"));
    labelDriver->setText(tr("D&river"));
    checkUseWinAuth->setText(tr("Windows NT Authentication"));
    labelUser->setText(tr("&Username:"));
    labelPass->setText(tr("&Password:"));
    labelHost->setText(tr("&Hostname:"));
    labelFile->setText(tr("&Database file"));
    labelPort->setText(tr("P&ort"));
    editPort->setSpecialValueText(tr("Default"));
}

void DatabaseConnectionWidget::changeDriver(const QString& driver)
{
    // An SQLite database is a file: the field names it, and there is no
    // login to give.
    const bool file = driver.contains(QLatin1String("SQLITE"));
    if (driver.contains(QLatin1String("MYSQL")) || driver.contains(QLatin1String("MARIADB")))
        labelHost->setText(tr("&Hostname"));
    else if (driver.contains(QLatin1String("ODBC")))
        labelHost->setText(tr("&DSN Name"));
    else if (driver.contains(QLatin1String("OCI")))
        labelHost->setText(tr("&Database"));
    for (QWidget* w : std::initializer_list<QWidget*> { useWinAuthGroup, checkUseWinAuth, labelPort, editPort })
        w->setEnabled(!file);
    // Windows NT authentication is SQL Server's, through ODBC: no other
    // server takes a login without a user, and a box ticked for one would
    // leave the user and password fields of a MySQL login greyed out.
    const bool odbc = driver.contains(QLatin1String("ODBC"));
    if (!odbc && checkUseWinAuth->isChecked())
        checkUseWinAuth->setChecked(false);
    checkUseWinAuth->setVisible(odbc);
    // The file field stands where the host field stands; each keeps what
    // was typed into it.
    labelHost->setVisible(!file);
    editHostname->setVisible(!file);
    labelFile->setVisible(file);
    editFile->setVisible(file);
}

void DatabaseConnectionWidget::useWinAuth(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{labelUser, labelPass, editUsername, editPassword})
        w->setEnabled(!on);
}

// ---- DatabaseConnectionBase ------------------------------------------------

DatabaseConnectionBase::DatabaseConnectionBase(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QString::fromLatin1(name ? name : "DatabaseConnectionBase"));
    setModal(modal);
    setSizeGripEnabled(true);
    buttonConnect = new QPushButton(this);
    buttonConnect->setObjectName("buttonConnect");
    buttonConnect->setAutoDefault(true);
    buttonConnect->setDefault(true);
    grp = new QGroupBox(this);
    grp->setObjectName("grp");
    grp->setMinimumSize(250, 250);
    grpLayout = new QGridLayout(grp);
    grpLayout->setAlignment(Qt::AlignTop);
    grpLayout->setContentsMargins(2, 2, 2, 2);
    grpLayout->setSpacing(0);
    buttonClose = new QPushButton(this);
    buttonClose->setObjectName("buttonClose");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grp);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonConnect);
    buttons->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(buttonClose);
    layout->addLayout(buttons);
    resize(minimumSizeHint().expandedTo(QSize(257, 300)));
    setTabOrder(buttonClose, buttonConnect);

    languageChange();
    connect(buttonConnect, &QPushButton::clicked, this, &DatabaseConnectionBase::doConnect);
    connect(buttonClose, &QPushButton::clicked, this, &DatabaseConnectionBase::accept);
    init();
}

void DatabaseConnectionBase::languageChange()
{
    setWindowTitle(tr("Database Connection"));
    buttonConnect->setText(tr("Connec&t"));
    buttonConnect->setShortcut(QKeySequence(tr("Alt+T")));
    grp->setTitle(tr("Connection"));
    buttonClose->setText(tr("&Cancel"));
    buttonClose->setShortcut(QKeySequence(tr("Alt+C")));
    buttonClose->setWhatsThis(tr("Close the dialog and discard any changes."));
}

void DatabaseConnectionBase::accept()
{
    QDialog::accept();
    NestedLoop::exitLoop(0);
}

void DatabaseConnectionBase::reject()
{
    QDialog::reject();
    NestedLoop::exitLoop(0);
}

void DatabaseConnectionBase::doConnect() { qWarning("DatabaseConnectionBase::doConnect(): Not implemented yet"); }

// ---- DatabaseConnectionsEditor ---------------------------------------------

DatabaseConnectionsEditor::DatabaseConnectionsEditor(QWidget* parent, const char* name, bool modal,
                                                     Qt::WindowFlags flags)
    : DatabaseConnectionBase(parent, name, modal, flags)
{
    widget = new DatabaseConnectionWidget(grp);
    grpLayout->addWidget(widget, 0, 0);

    // SQLite, which needs no server, is preselected when there is no
    // driver of the user's last connection to offer.
    const QStringList drivers = QSqlDatabase::drivers();
    widget->comboDriver->addItems(drivers);
    const int sqlite = drivers.indexOf(QStringLiteral("QSQLITE"));
    if (sqlite >= 0)
        widget->comboDriver->setCurrentIndex(sqlite);
    widget->editUsername->setFocus();
    widget->changeDriver(widget->comboDriver->currentText());
}

void DatabaseConnectionsEditor::setConnectionName(const std::string& name)
{
    connectionName = getBaseName(name);
    // The model database's connection is registered as "mysql" whatever
    // its driver: the caption says what it is for instead.
    setWindowTitle(
        tr("Database: ") + (connectionName == "mysql" ? tr("Model Database") : QString::fromStdString(connectionName)));
    // An earlier connection stays registered until one of its name
    // replaces it; this request starts without one.
    connection = SqlConnection();
}

bool DatabaseConnectionsEditor::openConnection()
{
    const std::string driver = widget->comboDriver->currentText().toStdString();
    const bool file = dialectOfDriver(driver) == DialectSqlite;
    SqlServerLogin login;
    login.driver = driver;
    // For MySQL the host field names the server; for SQLite its own field
    // names the file; for the others the host field names the database (for
    // ODBC its data source).
    const std::string typedFile = widget->editFile->text().toStdString();
    if (file)
        login.database = typedFile;
    else if (dialectOfDriver(driver) != DialectMySql)
        login.database = widget->editHostname->text().toStdString();
    login.user = widget->editUsername->text().toStdString();
    login.password = widget->editPassword->text().toStdString();
    if (!file) {
        // A port typed is taken as Return takes it, or refused saying why.
        if (!takeTypedNumber(widget->editPort))
            return false;
        login.host = widget->editHostname->text().toStdString();
        login.port = widget->editPort->value();
    }

    std::string error;
    int number = -1;
    // A database file named relative goes where its kind of file goes,
    // before the driver makes it anywhere.
    if (file && !login.database.empty()) {
        login.database = typedSqliteFile(login.database);
        if (login.database.empty())
            error = "No folder can be made for the database file " + typedFile;
    }
    connection = error.empty() ? openSqlConnection(connectionName, login, &error, &number) : SqlConnection();
    if (connection.isNull()) {
        // Over the editor, which stays on top; and into the log, as every
        // box the user is shown. It names what was tried: the server and
        // its port, or the file.
        const QString what = file
            ? tr("the database file \"%1\"").arg(QString::fromStdString(typedFile))
            : tr("the database server \"%1\" (%2)")
                  .arg(QString::fromStdString(login.host.empty() ? std::string("localhost") : login.host),
                       login.port > 0 ? tr("port %1").arg(login.port) : tr("its usual port"));
        const QString text = tr("Could not connect to %1.\nPlease ensure that the database server is "
                                "running and that all the connection information is correct.\n[ ")
                                 .arg(what)
            + QString::number(number) + QLatin1Char(' ') + tr(error.c_str()) + tr(" ]");
        showMessageCaptioned(this, tr("Connection").toStdString(), text.toStdString(), MessageWarningOk);
        return false;
    }

    if (gv) {
        const int selected = widget->comboDriver->currentIndex();
        gv->lastDbDriver = selected >= 0 ? widget->comboDriver->itemText(selected).toStdString() : driver;
        gv->lastDbUserName = login.user;
        gv->setOptionString("Miscellaneous", "LastDbDriver", gv->lastDbDriver);
        gv->setOptionString("Miscellaneous", "LastDbUserName", gv->lastDbUserName);
        // A file is no host, and a host no file: each is remembered apart.
        if (file) {
            gv->lastDbFile = typedFile;
            gv->setOptionString("Miscellaneous", "LastDbFile", gv->lastDbFile);
        } else {
            gv->lastHostName = login.host;
            gv->lastDbPort = login.port;
            gv->setOptionString("Miscellaneous", "LastHostName", gv->lastHostName);
            gv->setOptionInt("Miscellaneous", "LastDbPort", gv->lastDbPort);
        }
        if (gv->savePasswords) {
            gv->lastPassword = login.password;
            gv->setOptionString("Miscellaneous", "LastPassword", gv->lastPassword);
        }
        gv->saveOptions(false);
    }
    return true;
}

void DatabaseConnectionsEditor::doConnect()
{
    if (openConnection())
        accept();
}

DatabaseConnectionsEditor* databaseConnectionsEditor()
{
    // Lives until the application goes, which takes its top-level windows
    // with it.
    static QPointer<DatabaseConnectionsEditor> editor;
    if (!editor)
        editor = new DatabaseConnectionsEditor(nullptr, "DatabaseConnectionsEditor", false,
                                               Qt::Dialog | Qt::WindowStaysOnTopHint);
    return editor;
}

SqlConnection promptDatabaseConnection(const std::string& connectionName)
{
    DatabaseConnectionsEditor* editor = databaseConnectionsEditor();
    editor->setConnectionName(connectionName);
    DatabaseConnectionWidget* fields = editor->widget;
    if (gv) {
        fields->editUsername->setText(QString::fromStdString(gv->lastDbUserName));
        fields->editHostname->setText(QString::fromStdString(gv->lastHostName));
        fields->editFile->setText(QString::fromStdString(gv->lastDbFile));
        fields->editPort->setValue(gv->lastDbPort);
        fields->editPassword->setText(gv->savePasswords ? QString::fromStdString(gv->lastPassword) : QString());
        if (!gv->lastDbDriver.empty()) {
            const QString last = QString::fromStdString(gv->lastDbDriver);
            const int index = fields->comboDriver->findText(last);
            if (index >= 0)
                fields->comboDriver->setCurrentIndex(index);
            else
                fields->comboDriver->setEditText(last);
        }
    }
    fields->changeDriver(fields->comboDriver->currentText());

    if (gv && fields->comboDriver->currentText().contains(QLatin1String("ODBC")) && !gv->lastHostName.empty()
        && gv->lastDbUserName.empty()) {
        if (!timedCancelPromptBox("Connecting to the database using Windows NT authentication")) {
            fields->checkUseWinAuth->setChecked(true);
        } else if (editor->openConnection()) {
            return editor->getConnection();
        }
    }

    // The operation that asks waits for the answer: the dialog is the one
    // window that takes the user's input meanwhile, and the operation's
    // modal progress box (an opening's) steps aside for it, as it does for
    // a question, so that the dialog can be used whatever the size of the
    // model being opened.
    ProgressBoxAside aside;
    editor->setWindowModality(Qt::ApplicationModal);
    editor->show();
    editor->raise();
    editor->activateWindow();
    NestedLoop::enterLoop();
    editor->setWindowModality(Qt::NonModal);
    return editor->getConnection();
}
