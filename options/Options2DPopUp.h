#pragma once
// The tool window in which the user edits the Options2D record of one 2D
// image window or bubble view: range and intensity clipping, the scan's
// masks shown on the view, and two pages that show the image description
// and the scan's header parameters. It lives in its own frame on the
// workspace beside the view and changes the record at once; the record owns
// it, and dismissing the frame only hides it.

#include "services/ParentFunctions.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

class BackingFrame;
class Options2D;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

class Options2DPopUp : public QWidget, public ParentFunctions {
    Q_OBJECT
public:
    // The pages in the order of their tabs.
    enum Page { rangePage = 0, intensityPage, imageInfoPage, headerInfoPage, masksPage };

    // Builds the widgets and the frame that shows them (on parent, the
    // workspace background), and shows the frame.
    explicit Options2DPopUp(QWidget* parent);
    // Hides the frame and detaches from it, so that the frame never calls a
    // window that is gone.
    ~Options2DPopUp() override;

    // Takes the record and fills every page from it, without telling the
    // owner; out-of-range limits are clamped with a status-line message.
    void populate(Options2D* options);

    // Shows the text on the "Image Info" page.
    virtual void setImageInfoText(const std::string& text);
    // Rebuilds the "2D Masks" list from the record's masks on view.
    virtual void rebuildMasksList();

    // --- frame ---
    void dismiss() override;
    void activate() override;
    int frameKind() override { return 0; }

    // The record edited; not owned.
    Options2D* record = nullptr;
    // The frame that shows the window.
    QPointer<BackingFrame> frame;

    int rangeStep = 1;
    int intStep = 1;
    // While set, the enable and value slots change the record without
    // telling the owner.
    bool suppressNotify = true;
    QString rangeStepText;
    QString intStepText;

    QTabWidget* tabWidget = nullptr;
    QPushButton* buttonApply = nullptr;
    QPushButton* buttonDefaults = nullptr;
    QCheckBox* ranClipCheckBox = nullptr;
    QSpinBox* ranClipSpinBoxNear = nullptr;
    QSpinBox* ranClipSpinBoxFar = nullptr;
    QLineEdit* ranClipStepBox = nullptr;
    QCheckBox* autoUpdateRanCheckBox = nullptr;
    QCheckBox* intClipCheckBox = nullptr;
    QSpinBox* intClipSpinBoxLow = nullptr;
    QSpinBox* intClipSpinBoxHigh = nullptr;
    QLineEdit* intClipStepBox = nullptr;
    QCheckBox* autoUpdateIntCheckBox = nullptr;
    QTextEdit* imageInfoText = nullptr;
    QTreeWidget* headerInfoList = nullptr;
    QTreeWidget* masksList = nullptr;

public slots:
    void apply();
    void restoreDefaults();
    void intClipEnable();
    void intClipHighChange(int value);
    void intClipLowChange(int value);
    void intClipStepSizeApply();
    void intClipStepSizeChange();
    void rangeClipEnable();
    void rangeClipFarChange(int value);
    void rangeClipNearChange(int value);
    void rangeClipStepSIzeApply();
    void rangeClipStepSizeChange();
    void masksOnViewSlotClicked(QTreeWidgetItem* item, int column);

private:
    // One clipping page: its check box, two spin boxes, step field and
    // auto-update box, with the widgets the check box enables.
    struct ClipPage {
        QCheckBox* check = nullptr;
        QSpinBox* first = nullptr;
        QSpinBox* second = nullptr;
        QLineEdit* step = nullptr;
        QCheckBox* autoUpdate = nullptr;
        QWidget* dependants[6] = {};
    };
    QWidget* buildClipPage(ClipPage& page, const char* groupTitle, const char* toolTip, const char* firstLabel,
                           const char* secondLabel, int maximum);
    void enableClipPage(const ClipPage& page, bool on);
    void applyStep(QLineEdit* field, QString& lastGood, int& step, QSpinBox* a, QSpinBox* b);
    void placeInFrame();
    void notify(int what);

    ClipPage rangeWidgets;
    ClipPage intWidgets;
    // Set while the masks list is rebuilt, so that its check items going in
    // are not taken for clicks.
    bool rebuildingMasks = false;
};

// Opens a new tool window for the record, with the frame title
// title + " [options]" and the border colour; the record keeps the window.
// 0, or promptInvalidInput without a record.
int options2DPromptBox(Options2D* record, const std::string& title, int borderColour);

// Rebuilds the masks list of an open window; nothing for null.
void refreshOptions2DMasks(Options2DPopUp* popUp);
