#pragma once
// The prompt functions through which the rest of the program reaches the
// standards dialog. The dialog is made once, by the first
// createStandardsTablesPromptBox, and kept for the run; a request then
// sets closest rows, shows or prepares the dialog and reads the chosen
// row's parameters back.
//
// A request names the acceptable object categories as a list of codes (the
// first is the one that decides discipline, standard and buttons; 0 browses
// every table), optionally two structure dimensions (-1 each when absent)
// and two requested values that rows must match (0 and 0: none).
//
// While a 3D operation holds the input, each function suspends its event
// filter for as long as it runs, and the filter is back on every way out.

#include "services/Messages.h"

#include <QPointer>

#include <string>
#include <vector>

class StandardsTablesPopUp;

extern QPointer<StandardsTablesPopUp> standardsTablesBox;
// While set, showStandardsTablesPromptBox runs its closest-row pass; a
// caller clears it to skip the pass once, and the next show sets it again.
extern bool standardsClosestPass;

// 0, also when the dialog exists already; -5 when it cannot be made.
int createStandardsTablesPromptBox();
// 0 accepted (OK, a double click or a single candidate), -1 otherwise.
int showStandardsTablesPromptBox(const std::vector<int>& codes, double first, double second,
    const std::string& componentName, const double values[2]);
int showStandardsTablesPromptBox(const std::vector<int>& codes, double first, double second, const double values[2]);
// Prepares the dialog for the request without running it: 1, or 0.
int polishStandardsTablesPromptBox(const std::vector<int>& codes, const double values[2]);

// The dialog's closest-row selections; -1 (false) without the dialog.
int setClosestPipeData(float diameter);
bool setClosestPipeData(int category, const double values[2]);
int setClosestStructureData(const std::vector<int>& codes, double first, double second);
int setClosestSphereData(float diameter);

// The parameters of the chosen row; -1 without the dialog.
// getStandardPipeData hides the dialog after reading.
int getStandardPipeData(float& diameter, std::string& component);
int getStandardStructureData(
    int category, float& h, float& w, float& wb, float& fg, float& slope, std::string& component);
int getStandardSphereData(float& diameter, void* unused);

// The message function the dialog shows its information through; unset,
// the program's message box.
void setStandardsMessageFunction(MessageFunction function);
int standardsMessage(const char* text, int kind);

// Deletes the dialog (shut-down).
void deleteStandardsTablesPromptBox();
