/*
 * Lets the user pick a saved model by name from a table of the model database. One dialog is kept
 * and reused: each request reloads the list, reports a catalogue that cannot be read, then shows
 * the dialog and waits in a nested event loop. Picking a row records the name and enables OK;
 * either button sets the result and ends the loop, after which the caller reads the name.
 * loadModelList has to run before polish, which works on the connection it found.
 */
#include "annotations/ChooseModel.h"

#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationViewHooks.h"
#include "annotations/ModelDatabase.h"
#include "annotations/SqlErrors.h"
#include "model/scenetree/SceneViewHooks.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/NestedLoop.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSqlTableModel>
#include <QTableView>

#include <iostream>

namespace {

// Owned by the main window once it has one.
QPointer<ChooseModel>& chooseModelInstance()
{
    // The QPointer turns null when the main window destroys the dialog, so the next request makes
    // a new one instead of using a dead pointer.
    static QPointer<ChooseModel> dialog;
    return dialog;
}

// The connection of the current view when it is a model view with one.
SqlConnection connectionOfCurrentModelView()
{
    // Yields an empty connection for a single-scan view, a missing store or a connection that is
    // not open; loadModelList then looks for a database elsewhere.
    threeDrawClass_c* view = currentSceneView();
    SceneViewHooks* scene = sceneViewHooks(view);
    AnnotationViewHooks* annotations = annotationViewHooks();
    if (!scene || !annotations || scene->isSingleScanView())
        return {};
    AnnotationStore* store = annotations->annotationStore(view);
    return store && store->getConnection().isOpen() ? store->getConnection() : SqlConnection();
}

} // namespace

ChooseModel::ChooseModel(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QString::fromLatin1(name ? name : "ChooseModel"));
    setModal(modal);
    chooseModelLayout = new QGridLayout(this);
    chooseModelLayout->setObjectName(QStringLiteral("ChooseModelLayout"));
    chooseModelLayout->setContentsMargins(11, 11, 11, 11);
    chooseModelLayout->setSpacing(6);

    dataTable = new QTableView(this);
    dataTable->setObjectName(QStringLiteral("dataTable"));
    dataTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    dataTable->setSelectionMode(QAbstractItemView::SingleSelection);
    dataTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dataTable->horizontalHeader()->setStretchLastSection(true);
    chooseModelLayout->addWidget(dataTable, 0, 0, 1, 2);
    placeLabel = new QLabel(this);
    placeLabel->setObjectName(QStringLiteral("placeLabel"));
    placeLabel->setWordWrap(true);
    placeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chooseModelLayout->addWidget(placeLabel, 2, 0, 1, 2);

    okButt = new QPushButton(this);
    okButt->setObjectName(QStringLiteral("okButt"));
    okButt->setEnabled(false);
    chooseModelLayout->addWidget(okButt, 1, 0);
    cancelButt = new QPushButton(this);
    cancelButt->setObjectName(QStringLiteral("cancelButt"));
    chooseModelLayout->addWidget(cancelButt, 1, 1);

    // The texts are set before the resize because minimumSizeHint depends on them.
    languageChange();
    resize(QSize(346, 275).expandedTo(minimumSizeHint()));

    connect(okButt, &QPushButton::clicked, this, &ChooseModel::accept);
    connect(cancelButt, &QPushButton::clicked, this, &ChooseModel::reject);
}

void ChooseModel::languageChange()
{
    setWindowTitle(tr("Choose Model From the Database"));
    okButt->setText(tr("OK"));
    cancelButt->setText(tr("Cancel"));
    // The constructor calls this before a list has been loaded, so there may be no header to name
    // yet.
    if (cursor)
        cursor->setHeaderData(0, Qt::Horizontal, tr("Model Name"));
}

// Puts a fresh table model into the view. The old one is deleted last, when the view no longer
// refers to it.
void ChooseModel::bindCursor()
{
    QSqlTableModel* old = cursor;
    cursor = new QSqlTableModel(this, database.database());
    cursor->setTable(QStringLiteral("db_models"));
    cursor->setEditStrategy(QSqlTableModel::OnManualSubmit);
    cursor->select();
    cursor->setHeaderData(0, Qt::Horizontal, tr("Model Name"));
    dataTable->setModel(cursor);
    // Only the name column is shown.
    for (int column = 1; column < cursor->columnCount(); ++column)
        dataTable->setColumnHidden(column, true);
    // setModel gives the view a new selection model, so this connection has to be made again after
    // each setModel, and not before it.
    connect(dataTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (cursor && current.isValid())
                    somethingChosen(cursor->record(current.row()));
            });
    delete old;
}

// Forgets the previous choice, finds a connection and fills the list. The current view's
// connection comes first; getModelDatabase is tried only when there is none.
void ChooseModel::loadModelList()
{
    okButt->setEnabled(false);
    modelChosen = false;
    chosenModelName.clear();
    // The old list lets go of its connection before a new one may be
    // registered over it.
    if (cursor) {
        // The view lets go of the model before it is deleted.
        dataTable->setModel(nullptr);
        delete cursor;
        cursor = nullptr;
    }
    database = connectionOfCurrentModelView();
    // The model's connection may have lost its server since it was made:
    // it is connected again when the server is back.
    unreached.clear();
    if (!database.isNull() && !reachSqlConnection(database, &unreached))
        database = SqlConnection();
    // A reason in unreached skips this step: when the view's own database cannot be reached, the
    // user is told so and is not offered the models of another one.
    if (database.isNull() && unreached.empty() && !getModelDatabase(&database, true))
        database = SqlConnection();
    // The status is not looked at here; polish makes the same call again and reports a failure.
    if (!database.isNull())
        useModelDatabase(database);
    if (database.isOpen())
        bindCursor();
    // Three outcomes: the place of the open database, no connection made, or the reason why the
    // server was not reached.
    placeLabel->setText(database.isOpen()
            ? tr("Models saved in %1").arg(QString::fromStdString(modelDatabasePlace(database)))
            : unreached.empty()
            ? tr("No connection to a model database was made.")
            : tr("The model database cannot be reached: %1.").arg(QString::fromStdString(unreached)));
    // A list that took the focus would make its first row current on its
    // own, which counts as no choice of the user's.
    cancelButt->setFocus();
}

// Without an open database there is nothing to add, since placeLabel already gives the reason.
void ChooseModel::polish()
{
    if (!database.isOpen())
        return;
    if (const int status = useModelDatabase(database); status != 0) {
        // Where it looked, so that a catalogue kept elsewhere can be found;
        // into the log as every box the user is shown.
        std::string text = tr("Failed to get a list of models from the database").toStdString() + "\n";
        // Status 30 is worded as an empty catalogue, not as an error. For the others, a status
        // outside 0 to 39 is shown with the text of 27.
        text += status == 30 ? "No model has been saved in " + modelDatabasePlace(database) + " yet."
                             : "The catalogue in " + modelDatabasePlace(database)
                + " cannot be read: " + sqlStatusText(status >= 0 && status < 40 ? status : 27) + ".";
        showMessageCaptioned(this, tr("Database access error").toStdString(), text, MessageError);
        return;
    }
    // Fills a list that is still missing, or runs the select again when the earlier one left no
    // active query.
    if (!cursor)
        bindCursor();
    else if (!cursor->query().isActive())
        cursor->select();
}

void ChooseModel::somethingChosen(const QSqlRecord& record)
{
    if (record.isEmpty())
        return;
    // Column 0 is the name column, the one left visible. The name is passed on as Latin-1 bytes,
    // not UTF-8.
    chosenModelName = record.value(0).toString().toLatin1().toStdString();
    modelChosen = true;
    std::cout << chosenModelName << std::endl;
    okButt->setEnabled(true);
}

void ChooseModel::accept()
{
    // The result is set before the loop is left, because waitForAnswer reads it as soon as the
    // loop returns.
    QDialog::accept();
    hide();
    leaveLoop();
}

void ChooseModel::reject()
{
    QDialog::reject();
    hide();
    leaveLoop();
}

// The flag is cleared before exitLoop, so a second answer, or one given while nobody waits, cannot
// end a nested loop that belongs to someone else.
void ChooseModel::leaveLoop()
{
    if (waiting) {
        waiting = false;
        NestedLoop::exitLoop();
    }
}

int ChooseModel::waitForAnswer()
{
    // The dialog is reused, so an Accepted from the last time must not remain: a loop that ends
    // without an answer then counts as Cancel.
    setResult(QDialog::Rejected);
    show();
    raise();
    waiting = true;
    NestedLoop::enterLoop();
    // Cleared here too, in case the loop was ended by something other than leaveLoop.
    waiting = false;
    return result();
}

// Returns false on Cancel and leaves name as it was. True means OK was pressed, and name is
// written only when a row had been chosen.
bool chooseModelFromDatabase(std::string& name)
{
    QPointer<ChooseModel>& dialog = chooseModelInstance();
    if (!dialog)
        dialog = new ChooseModel(getMainWindow(), "ChooseModel", false);
    dialog->loadModelList();
    dialog->polish();
    if (dialog->waitForAnswer() != QDialog::Accepted)
        return false;
    if (dialog->isModelChosen())
        name = dialog->getChosenModelName();
    return true;
}

bool chooseModelPromptBox(std::string& name) { return chooseModelFromDatabase(name); }

ChooseModel* chooseModelDialog() { return chooseModelInstance().get(); }
