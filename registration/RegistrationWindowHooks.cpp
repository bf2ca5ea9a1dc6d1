/*
 * Passes requests about viewpoint registration on to the one shared table, and closes the report
 * viewer together with it.
 */
#include "registration/RegistrationWindowHooks.h"

#include "registration/RegistrationTable.h"
#include "registration/ReportDisplay.h"

int showViewpointRegistration(RotVkNode& viewpoint, const std::string& modelName, int borderColour)
{
    RegistrationTable& table = ensureRegistrationTable();
    if (!table.getPopup())
        return -1;
    table.openFor(viewpoint, modelName, borderColour);
    return 0;
}

void forgetViewpointRegistrationNode(const RotVkNode* node)
{
    // Asks for the table without making one; null means there is nothing to forget.
    if (RegistrationTable* table = registrationTable())
        table->forgetNode(node);
}

void closeRegistrationWindows()
{
    closeRegistrationReport();
    deleteRegistrationTable();
}
