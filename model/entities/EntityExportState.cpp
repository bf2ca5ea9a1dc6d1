/*
 * Keeps one export state for the program, built on the first call.
 */
#include "model/entities/EntityExportState.h"

EntityExportState& entityExportState()
{
    static EntityExportState state;
    return state;
}
