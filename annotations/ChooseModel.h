#pragma once
// The dialog that picks one model from the catalogue of the model database
// (db_models of "ORV_MODELS"), for opening a model from the database. It is
// made once and hidden after each use; every use starts with loadModelList,
// which forgets the previous choice and reads the list again.

#include "annotations/SqlConnection.h"

#include <QDialog>
#include <QSqlRecord>

#include <string>

class QGridLayout;
class QLabel;
class QPushButton;
class QSqlTableModel;
class QTableView;

class ChooseModel : public QDialog {
    Q_OBJECT

public:
    explicit ChooseModel(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                         Qt::WindowFlags flags = {});

    // Prepares one use: OK disabled, no choice, the list read through the
    // current model view's connection, else a connection the user is asked
    // for.
    void loadModelList();
    bool isModelChosen() const { return modelChosen; }
    const std::string& getChosenModelName() const { return chosenModelName; }
    const SqlConnection& getConnection() const { return database; }
    // Shows the dialog and waits in a nested loop until it is accepted,
    // rejected or closed; the dialog's result.
    int waitForAnswer();

    QTableView* dataTable = nullptr;
    QPushButton* okButt = nullptr;
    QPushButton* cancelButt = nullptr;
    // Where the list was looked for: the folder of the model database files
    // or the server; says so when no connection was made.
    QLabel* placeLabel = nullptr;

public slots:
    virtual void polish();
    void accept() override;
    void reject() override;
    virtual void somethingChosen(const QSqlRecord& record);
    virtual void languageChange();

private:
    // A new list model on db_models of the connection, given to the table.
    void bindCursor();
    void leaveLoop();

    QGridLayout* chooseModelLayout = nullptr;
    QSqlTableModel* cursor = nullptr;
    SqlConnection database;
    // Why the model's own connection did not answer ("" when it did, or
    // there was none).
    std::string unreached;
    bool modelChosen = false;
    std::string chosenModelName;
    bool waiting = false;
};

// Shows the dialog (made on first use, parented by the main window) and waits
// for it: true when it was accepted, and then name holds the chosen model
// (unchanged when no row was chosen).
bool chooseModelFromDatabase(std::string& name);
// The command surface's name for the same.
bool chooseModelPromptBox(std::string& name);
// The dialog once it has been made, else null.
ChooseModel* chooseModelDialog();
