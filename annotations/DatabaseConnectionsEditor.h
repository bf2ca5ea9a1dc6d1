#pragma once
// The database connection dialog: the fields of a server login
// (DatabaseConnectionWidget) in a frame with Connect and Cancel
// (DatabaseConnectionBase), and the editor that makes the connection
// (DatabaseConnectionsEditor). One editor serves the whole program; each
// request names the connection it makes and forgets the previous one.

#include "annotations/SqlConnection.h"

#include <QDialog>
#include <QWidget>

#include <string>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class DatabaseConnectionWidget : public QWidget {
    Q_OBJECT
public:
    explicit DatabaseConnectionWidget(QWidget* parent = nullptr, const char* name = nullptr,
                                      Qt::WindowFlags flags = Qt::WindowFlags());

    QLabel* labelDriver;
    QComboBox* comboDriver;
    QGroupBox* useWinAuthGroup;
    QLabel* labelUser;
    QLineEdit* editUsername;
    QLineEdit* editPassword;
    QLabel* labelPass;
    QLabel* labelHost;
    QLineEdit* editHostname;
    // The SQLite file: a field of its own, shown in place of the host for
    // that driver, so that neither is taken for the other.
    QLabel* labelFile;
    QLineEdit* editFile;
    QLabel* labelPort;
    QSpinBox* editPort;
    QCheckBox* checkUseWinAuth;

public slots:
    virtual void languageChange();
    virtual void init() { }
    virtual void destroy() { }
    void changeDriver(const QString& driver);
    void useWinAuth(bool on);
};

class DatabaseConnectionBase : public QDialog {
    Q_OBJECT
public:
    explicit DatabaseConnectionBase(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                    Qt::WindowFlags flags = Qt::WindowFlags());

    QPushButton* buttonConnect;
    QGroupBox* grp;
    QPushButton* buttonClose;

public slots:
    virtual void languageChange();
    void accept() override;
    void reject() override;
    virtual void init() { }
    virtual void destroy() { }
    virtual void doConnect();

protected:
    QGridLayout* grpLayout;
};

class DatabaseConnectionsEditor : public DatabaseConnectionBase {
    Q_OBJECT
public:
    explicit DatabaseConnectionsEditor(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                       Qt::WindowFlags flags = Qt::WindowFlags());

    // Prepares the editor for one request: the connection is registered
    // under the base name of name.
    void setConnectionName(const std::string& name);
    // Registers and opens the connection from the fields; on success the
    // fields are remembered in the options (the password only while
    // "SavePasswords" is set).
    bool openConnection();
    const SqlConnection& getConnection() const { return connection; }

    DatabaseConnectionWidget* widget;
    std::string connectionName;
    SqlConnection connection;

public slots:
    void doConnect() override;
};

// promptDatabaseConnection (SqlConnection.h), the server branch of
// openDatabaseConnection: pre-fills the editor from the options, connects
// with Windows NT authentication without asking when the options say so,
// and otherwise shows the editor until the user connects or gives up (a
// null connection).
// The program's one editor, made on first use.
DatabaseConnectionsEditor* databaseConnectionsEditor();
