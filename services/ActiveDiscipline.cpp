/*
 * Keeps one process-wide function pointer that is asked first; without it the name comes from gv,
 * and with gv null too the result is an empty string.
 */
#include "services/ActiveDiscipline.h"

#include "services/GlobalVariables.h"

const char* const registrationDisciplineName = "Registration";

namespace {
ActiveDisciplineSource installedSource = nullptr;
} // namespace

void setActiveDisciplineSource(ActiveDisciplineSource source) { installedSource = source; }
ActiveDisciplineSource activeDisciplineSource() { return installedSource; }

std::string getActiveDisciplineName()
{
    if (installedSource)
        return installedSource();
    return gv ? gv->lastActiveDiscipline : std::string();
}
