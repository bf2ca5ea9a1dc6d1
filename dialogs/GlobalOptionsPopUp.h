#pragma once
// The window in which the user edits the program's global options: the
// file search path and file types, the masks shown on views, the undo
// history and back-up settings, and the defaults of new 3D model windows
// and 2D scan windows. Every change goes at once into the options object
// and its in-memory options document; "Save to Disk" writes the options
// file. The caption tells whether the document holds unsaved changes.
//
// One window exists at most: a non-modal dialog child of the main window,
// made by the first globalVariablesPromptBox and kept until the program
// ends.

#include <QDialog>
#include <QString>

class GlobalOptionsMaskTab;
class GlobalOptionsPathTab;
class GlobalOptionsUi;
class GlobalVariables;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class GlobalOptionsPopUp : public QDialog {
    Q_OBJECT
public:
    // The pages in the order of their tabs.
    enum Page { pathsPage = 0, masksPage, historyPage, miscellaneousPage };

    explicit GlobalOptionsPopUp(QWidget* parent);

    void setGlobalVariables(GlobalVariables* options);
    // Fills every tab from the options object.
    void populate(GlobalVariables* options);
    void populateHistory();
    void populateMiscellaneous();
    // "Global Options", with " - Unsaved Changes" while the options document
    // holds changes; "Save to Disk" is enabled exactly then, and only when
    // HOME was set at start-up.
    void refreshCaption();
    void refreshSearchPathColours();
    void restoreHistoryDefaults();
    void restoreMiscellaneousDefaults();

    GlobalVariables* globalVariables() const { return options; }

    QTabWidget* tabWidget = nullptr;
    GlobalOptionsPathTab* pathTab = nullptr;
    GlobalOptionsMaskTab* maskTab = nullptr;
    QPushButton* saveButtn = nullptr;
    QPushButton* defaultsButtn = nullptr;
    QPushButton* closeButtn = nullptr;
    QComboBox* hisStoreSizeComboBox = nullptr;
    QComboBox* hisBackUpComboBox = nullptr;
    QPushButton* hisBackUpBrowseButtn = nullptr;
    QLineEdit* hisBackUpDirectory = nullptr;
    QLineEdit* misc3DFlySensTextField = nullptr;
    QLineEdit* misc3DClipNearTextField = nullptr;
    QLineEdit* misc3DClipFarTextField = nullptr;
    QLineEdit* misc2DRanClipNearTextField = nullptr;
    QLineEdit* misc2DRanClipFarTextField = nullptr;
    QLineEdit* misc2DIntClipLowTextField = nullptr;
    QLineEdit* misc2DIntClipHighTextField = nullptr;
    QLabel* misc3DClippingPlanesNearUnits = nullptr;
    QLabel* misc3DClippingPlanesFarUnits = nullptr;

public slots:
    void changedTabPage(int index);
    void defaultsButton();
    void hisBackUpBrowseButton();
    void hisBackUpChange(int index);
    void hisBackUpDirectoryApply();
    void hisStoreSizeChange(int index);
    void misc2DIntClipHighApply();
    void misc2DIntClipHighChange(const QString& text);
    void misc2DIntClipLowApply();
    void misc2DIntClipLowChange(const QString& text);
    void misc2DRanClipFarApply();
    void misc2DRanClipFarChange(const QString& text);
    void misc2DRanClipNearApply();
    void misc2DRanClipNearChange(const QString& text);
    void misc3DClipFarApply();
    void misc3DClipFarChange(const QString& text);
    void misc3DClipNearApply();
    void misc3DClipNearChange(const QString& text);
    void misc3DFlyingApply();
    void misc3DFlyingChange(const QString& text);
    void saveButton();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // One numeric field of the Miscellaneous tab.
    enum MiscField { rangeNear = 0, rangeFar, intensityLow, intensityHigh, clipNear, clipFar, flying, miscCount };
    QWidget* buildHistoryTab();
    QWidget* buildMiscellaneousTab();
    QLineEdit* miscEdit(MiscField field) const;
    // The field's text from the option value, as shown after an apply or a
    // restore (no clamping).
    QString miscText(MiscField field) const;
    void showMiscField(MiscField field, bool clamp);
    void applyMiscField(MiscField field);
    void changeMiscField(MiscField field);
    void updateUnitLabels();

    GlobalVariables* options = nullptr;
    QLineEdit* miscEdits[miscCount] = {};
    QString miscLastGood[miscCount];
};

// Makes the window on the first call (with the main window as parent),
// fills it from the options, and shows it; later calls show it unchanged.
// 0.
int globalVariablesPromptBox(GlobalVariables* options);
// Hides the window when it exists.
void hideGlobalVariablesPromptBox();
// The window's caption refresh, when the window exists.
void refreshGlobalOptionsCaption();
// The window, or null before the first globalVariablesPromptBox.
GlobalOptionsPopUp* globalOptionsWindow();

// What the file locator asks of the window and its missing-file dialog.
// The composition root installs it with setGlobalOptionsUi.
GlobalOptionsUi& globalOptionsWindowUi();
