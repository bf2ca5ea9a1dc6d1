#pragma once
// The dialog "Standard Objects Tables" in which the user chooses a standard
// component: three combo boxes narrow the offer by discipline, standard and
// object category, and a tab widget shows a page per table that fits the
// current requirements. The dialog holds every table of the run in lists per
// object category, decides which of them to show, selects closest rows for
// requested sizes and hands the parameters of the chosen row back. There is
// one, made and driven by the prompt functions (StandardsPromptBox.h).

#include "model/standards/StandardsTableData.h"

#include <QDialog>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class StandardsTable;

// Tables ordered by object name; equal names keep their order of insertion.
using StandardsTableList = std::vector<StandardsTable*>;

class StandardsTablesPopUp : public QDialog {
    Q_OBJECT
public:
    StandardsTablesPopUp(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
        Qt::WindowFlags flags = Qt::WindowFlags());
    ~StandardsTablesPopUp() override;

    void setWidgetTexts();

    // ---- tables ----
    // Takes the data (deleted here whatever the outcome): 0 added, -1 null,
    // -2 its file cannot be read, -3 no memory for the widget, -4 it cannot
    // be shown (no rows or no columns).
    int addTable(StandardsTableData* data);
    // Every table of the standards folder, then the discipline combo.
    void addTraversedTables();
    // The files as tables of the category: 0, -1 a table could not be made,
    // -2 one could not be added.
    int addTablesOfCategory(const QStringList& files, int category);
    QStringList popupFileBrowser(const QString& directory, const QString& filter, const QString& caption);
    bool findTableOfCategory(const StandardsTableList& list, QWidget* page, int& index);
    void showTablesOfCategory(const StandardsTableList& list, unsigned requiredIndex);
    void hideTablesOfCategory(const StandardsTableList& list);
    void refreshTables();

    // ---- requirements and combos ----
    int getCurrentCategory() const;
    void setCurrentCategory(int category);
    int setRequiredCategories(const std::vector<int>& codes);
    void addRequiredCategory(int code);
    void clearRequirements();
    void clearConstraints();
    void selectWorkingDiscipline(const int& category);
    void selectWorkingStandard(const int& category);
    void fillDisciplineCombo();
    void fillStandardCombo(const std::string& discipline);
    void fillCategoryCombo(const std::string& standard);
    void adjustComboWidths();
    void setCategoryComboEnabled(bool enabled);

    // ---- sizes and parameters ----
    bool setClosestData(int category, const double values[2]);
    int setClosestPipe(float diameter);
    int setClosestSphere(float diameter);
    int setClosestStructure(const std::vector<int>& codes, double first, double second);
    int getPipeParameters(float& diameter, std::string& component);
    int getStructureParameters(
        int category, float& h, float& w, float& wb, float& fg, float& slope, std::string& component);
    int getSphereParameters(float& diameter, void* unused);
    void showLastTableOfCategory(const std::vector<int>& codes);
    std::string getSingleCandidate();

    // ---- state the prompt functions and the tests read ----
    StandardsTable* getCurrentTable() const { return currentTable; }
    const StandardsTableList& getAllTables() const { return allTables; }
    // The list of a category; null for a code without one.
    const StandardsTableList* categoryList(int code) const;
    const std::string& getWorkingDiscipline() const { return workingDiscipline; }
    const std::string& getWorkingStandard() const { return workingStandard; }
    int getRequiredCategory() const { return requiredCategory; }
    const std::vector<std::string>& getRequiredCategoryNames() const { return requiredCategoryNames; }
    const std::string& getConstraintLabel() const { return constraintLabel; }
    const std::string& getConstraintValue() const { return constraintValue; }
    void setComponentFilter(const std::string& name) { componentFilter = name; }
    void enableOkButton(bool on);
    // OK and Cancel (a request) or Close alone (browsing).
    void showRequestButtons(bool request);
    void enableCombos(bool discipline, bool standard, bool category);

    QTabWidget* tabWidget() const { return tablesTabWidget; }
    QComboBox* disciplineBox() const { return disciplineCombo; }
    QComboBox* standardBox() const { return standardCombo; }
    QComboBox* categoryBox() const { return categoryComboBox; }
    QPushButton* okButton() const { return okPushButton; }
    QPushButton* cancelButton() const { return cancelPushButton; }
    QPushButton* closeButton() const { return closePushButton; }

public slots:
    virtual void deleteTableButton();
    virtual void newTableButton();
    virtual void disciplineCategoryChanged(int index);
    virtual void standardCategoryChanged(int index);
    virtual void objectCategoryChanged(int index);
    virtual void tableChanged(QWidget* page);
    void accept() override;

private:
    // The list of a code: allTables for 0, 1 and codes without one.
    const StandardsTableList& listOrAll(int code) const;
    bool pageShown(const StandardsTable* table) const;
    void removePage(StandardsTable* table);

    std::map<int, StandardsTableList> categoryLists;
    StandardsTableList allTables;
    StandardsTable* currentTable = nullptr;
    int requiredCategory = -1;
    std::string workingDiscipline;
    std::string workingStandard;
    std::string constraintValue;
    std::string constraintLabel;
    std::vector<std::string> requiredCategoryNames;
    std::string pipingName;
    std::string structuralName;
    std::string equipmentName;
    StandardsParameters parameterConstraints;
    std::map<int, std::pair<int, int>> connectionConstraints;
    std::string componentFilter;
    // The data of every table shown; the widgets go with their pages.
    std::vector<std::unique_ptr<StandardsTableData>> tableData;

    QGroupBox* tablesGroupBox = nullptr;
    QLabel* disciplineLabel = nullptr;
    QLabel* standardLabel = nullptr;
    QLabel* categoryLabel = nullptr;
    QComboBox* disciplineCombo = nullptr;
    QComboBox* standardCombo = nullptr;
    QComboBox* categoryComboBox = nullptr;
    QTabWidget* tablesTabWidget = nullptr;
    QPushButton* okPushButton = nullptr;
    QPushButton* cancelPushButton = nullptr;
    QPushButton* closePushButton = nullptr;
};

// Set while refreshTables runs: page changes then leave currentTable alone.
extern bool standardsRefreshing;
// Set when a showing or a request found no table to offer.
extern bool noCompatibleComponents;
// Discipline -> standard -> the categories it offers; filled from the
// tables the dialog is given.
extern StandardsCatalogue standardsCatalogue;

// Where the standards folder walk traces each table it adds: while *flag is
// set, a log line per table; the flag is cleared when the walk ends. Null:
// no trace.
void setStandardsTablesTraceFlag(bool* flag);
