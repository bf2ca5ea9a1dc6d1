/*
 * Registers one hooks object, which lives until the program ends, and routes model renames to the
 * rename dialog.
 */
#include "dialogs/ModelDialogHooks.h"

#include "options/RenameObjectPopUp.h"

namespace {
int renamePrompt(std::string& name, const char* title, const char* caption)
{
    return renameObjectPromptBox(&name, title, caption, false);
}
} // namespace

ModelDialogHooks& installModelDialogHooks()
{
    static ModelDialogHooks hooks;
    setModelWindowHooks(&hooks);
    setRenamePromptFunction(renamePrompt);
    return hooks;
}
