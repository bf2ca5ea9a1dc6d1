/*
 * Runs the one standards dialog on behalf of the rest of the program. Creation fills it with the
 * traversed tables and registers its widgets with the running operation's event filter; later
 * requests check the working standard, select the closest rows, then run the dialog or merely
 * prepare it, and the getters read the chosen row. The functions share the dialog pointer, the
 * flag for the closest-row pass and a flag for requests that nothing fits, so the dialog must be
 * created before the others can do anything.
 */
#include "dialogs/StandardsPromptBox.h"

#include "dialogs/StandardsTablesPopUp.h"
#include "dialogs/StandardsViewHooks.h"
#include "math/Trace.h"
#include "model/standards/StandardsTableData.h"
#include "options/PromptBox.h"
#include "services/GuiUtilities.h"
#include "services/MessageKind.h"
#include "services/ModalCapture.h"

#include <QComboBox>
#include <QPushButton>

#include <new>

// A QPointer becomes null by itself when the dialog is destroyed, for instance by its parent
// window, so testing it is enough to know whether the dialog still exists.
QPointer<StandardsTablesPopUp> standardsTablesBox;
bool standardsClosestPass = true;

namespace {

MessageFunction messageFunction = nullptr;

// True means the caller has to give up; the log line then names the function that was called too
// early.
bool dialogMissing(const char* function)
{
    if (standardsTablesBox)
        return false;
    logStream() << function << " ==> standardsTablesBox does not exist!" << std::endl;
    return true;
}

// Lets the running operation's filter pass every event to the dialog.
void allowDialogWidgets()
{
    OperationEventFilter* filter = OperationEventFilter::current();
    if (!filter || !standardsTablesBox)
        return;
    filter->addAllowedWidget(standardsTablesBox);
    // findChildren searches recursively, so widgets nested inside the pages are covered, but only
    // those that exist at the time of the call.
    for (QObject* child : standardsTablesBox->findChildren<QObject*>())
        filter->addAllowedWidget(child);
}

// False (after the message and the 3D options on their standards tab) when
// the current view has no working standard for the category; true without
// a current view.
bool workingStandardSet(int category)
{
    // Category 0 browses every table and so needs no working standard.
    StandardsViewHooks* hooks = standardsViewHooks();
    if (category <= 0 || !hooks || !hooks->hasCurrentView())
        return true;
    std::string name;
    if (hooks->workingStandard(category, name))
        return true;
    // The dialog would stand modal over the options the user is sent to.
    if (standardsTablesBox)
        standardsTablesBox->hide();
    hooks->showStandardsOptions();
    const std::string message = "No working standard set for " + StandardsTableData::getCategoryName(category)
        + ".\n" + "Please choose a standard from:\n" + "3D Options -> Standards";
    standardsMessage(message.c_str(), MessageInformation);
    return false;
}

} // namespace

void setStandardsMessageFunction(MessageFunction function) { messageFunction = function; }
MessageFunction standardsMessageFunction() { return messageFunction; }

// A function set by setStandardsMessageFunction takes the place of the message box, and its return
// value is passed on.
int standardsMessage(const char* text, int kind)
{
    return messageFunction ? messageFunction(text, kind) : showMessage(text, kind);
}

int createStandardsTablesPromptBox()
{
    if (standardsTablesBox)
        return 0;
    OperationFilterSuspension suspension;
    try {
        // The pointer is assigned only if construction succeeds, so after a failed allocation it
        // stays null and a later call can try again.
        standardsTablesBox = new StandardsTablesPopUp(getMainWindow(), "quill", true);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return promptNoMemory;
    }
    standardsTablesBox->addTraversedTables();
    // The pages made for the tables are children too.
    allowDialogWidgets();
    standardsTablesBox->show();
    return 0;
}

int showStandardsTablesPromptBox(const std::vector<int>& codes, double first, double second,
    const std::string& componentName, const double values[2])
{
    if (dialogMissing("showStandardsTablesPromptBox"))
        return -1;
    StandardsTablesPopUp* box = standardsTablesBox;
    bool enableCombos = true;
    // Back in force on every way out, the early ones included.
    OperationFilterSuspension suspension;
    // The first code alone decides the working standard and the buttons; an empty list counts as
    // 0, browsing.
    const int c = codes.empty() ? 0 : codes.front();
    if (c > 0) {
        // A request for a particular category locks the combo boxes, so the user cannot wander off
        // to tables of another kind.
        enableCombos = false;
        if (!workingStandardSet(c))
            return -1;
    }
    if (standardsClosestPass) {
        box->setComponentFilter(componentName);
        box->setRequiredCategories(codes.empty() ? std::vector<int> { 0 } : codes);
        std::size_t failures = 0;
        // One failing category is not fatal. With codes {3, 5}, a match for 5 alone gives one
        // failure out of two and the dialog goes on; two failures out of two reject the request.
        for (int code : codes)
            if (!box->setClosestData(code, values))
                ++failures;
        // The component filter belongs to this pass only; left set, it would still be in force for
        // later requests.
        box->setComponentFilter(std::string());
        if (!codes.empty() && failures == codes.size()) {
            const std::string message = (box->getConstraintValue().empty()
                                                ? std::string("No compatible components found.\n")
                                                : "No compatible components found for\n\n " + box->getConstraintLabel()
                                                    + ": " + box->getConstraintValue() + "\n\n")
                + "Please check your component constraints.\n";
            // Hidden first, so that the modal dialog does not stand in the way of the message.
            box->hide();
            standardsMessage(message.c_str(), MessageInformation);
            noCompatibleComponents = true;
        }
    } else {
        // The skip is used up here, so the next request runs the pass again.
        standardsClosestPass = true;
    }
    if (c == 0 || c == 1)
        box->refreshTables();
    box->ensurePolished();
    // -1 for both dimensions means none were given; a single real dimension is enough to ask for
    // the closest structure.
    if (first != -1.0 || second != -1.0)
        box->setClosestStructure(codes, first, second);
    else
        box->showLastTableOfCategory(codes);
    box->showRequestButtons(c != 0);
    box->setCategoryComboEnabled(false);
    box->enableOkButton(false);
    // The flag is cleared as it is read, otherwise the next request would fail as well. The
    // category combo, locked just above, has to be released on this way out too.
    if (noCompatibleComponents) {
        noCompatibleComponents = false;
        box->setCategoryComboEnabled(true);
        return -1;
    }
    // The dialog is reused, so the result of an earlier request must not be taken for the answer
    // to this one.
    box->setResult(QDialog::Rejected);
    // A single candidate leaves nothing to choose, so it is accepted without running the dialog.
    if (box->getSingleCandidate().empty()) {
        box->enableCombos(enableCombos, enableCombos, enableCombos);
        box->exec();
    } else {
        box->accept();
    }
    // exec runs an event loop in which the dialog may be destroyed. The QPointer shows that, while
    // box would be left dangling, so this test must come before box is used again.
    if (!standardsTablesBox)
        return -1;
    box->setCategoryComboEnabled(true);
    return box->result() == QDialog::Accepted ? 0 : -1;
}

int showStandardsTablesPromptBox(const std::vector<int>& codes, double first, double second, const double values[2])
{
    return showStandardsTablesPromptBox(codes, first, second, std::string(), values);
}

int polishStandardsTablesPromptBox(const std::vector<int>& codes, const double values[2])
{
    if (dialogMissing("polishStandardsTablesPromptBox"))
        return 0;
    StandardsTablesPopUp* box = standardsTablesBox;
    OperationFilterSuspension suspension;
    const int c = codes.empty() ? 0 : codes.front();
    if (c > 0 && !workingStandardSet(c))
        return 0;
    box->setRequiredCategories(codes.empty() ? std::vector<int> { 0 } : codes);
    // The outcome is not looked at: 1 says that the dialog was prepared, not that a matching row
    // was found.
    box->setClosestData(c, values);
    box->adjustComboWidths();
    box->showRequestButtons(c != 0);
    box->enableOkButton(false);
    return 1;
}

int setClosestPipeData(float diameter)
{
    if (dialogMissing("setClosestPipeData"))
        return -1;
    return standardsTablesBox->setClosestPipe(diameter);
}

bool setClosestPipeData(int category, const double values[2])
{
    if (dialogMissing("setClosestPipeData"))
        return false;
    return standardsTablesBox->setClosestData(category, values);
}

int setClosestStructureData(const std::vector<int>& codes, double first, double second)
{
    if (dialogMissing("setClosestStructureData"))
        return -1;
    return standardsTablesBox->setClosestStructure(codes, first, second);
}

int setClosestSphereData(float diameter)
{
    if (dialogMissing("setClosestSphereData"))
        return -1;
    return standardsTablesBox->setClosestSphere(diameter);
}

int getStandardPipeData(float& diameter, std::string& component)
{
    if (dialogMissing("getStandardPipeData"))
        return -1;
    const int result = standardsTablesBox->getPipeParameters(diameter, component);
    standardsTablesBox->hide();
    return result;
}

int getStandardStructureData(
    int category, float& h, float& w, float& wb, float& fg, float& slope, std::string& component)
{
    if (dialogMissing("getStandardStructureData"))
        return -1;
    return standardsTablesBox->getStructureParameters(category, h, w, wb, fg, slope, component);
}

int getStandardSphereData(float& diameter, void* unused)
{
    if (dialogMissing("getStandardSphereData"))
        return -1;
    return standardsTablesBox->getSphereParameters(diameter, unused);
}

void deleteStandardsTablesPromptBox()
{
    // Deleting a null pointer does nothing, so this may be called when no dialog was made or twice
    // in a row.
    delete standardsTablesBox.data();
    standardsTablesBox = nullptr;
}
