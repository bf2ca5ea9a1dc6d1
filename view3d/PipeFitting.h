#pragma once
// The pipe modelling commands that are not operations of one view: a pipe
// fitted through the points of the last area selection, the pipe fitted to
// a standard size inside a pipe run, and the standards a new model view
// starts from.
//
// GUI thread only.

#include <map>
#include <string>

class ThreeDEntity;
class threeDrawClass_c;

// "No standard set": the name of a category without a chosen standard.
extern const std::string noStandardSet;

// The default standard per object category code (2 dished end, 5 flange,
// 7 pipe, ... 43 spacer).
std::map<int, std::string> buildDefaultStandards();
// Every category of the view starts with the default standard when it is
// among the category's candidates (the standards the tables of the
// standards folder name for it), else the first candidate, else
// noStandardSet.
void initModelStandards(threeDrawClass_c* view);

// A pipe through lastSelectedPoints in the current view's model root;
// nothing when the fit fails or there is no current view.
void fitObjectPipe();
// Re-fits a picked pipe to the active pipe run's standard, asking to create
// or activate a run first when none is active.
void fitStandardPipeInRun();

// What constrained re-fitting does with a picked object: mode 0 keeps the
// object's orientation, mode 1 fits it to its standard. Answers 1 done,
// 0 failed (the view reports it), -1 failed and reported. Installed by the
// fitting commands; without one re-fitting says it is not available.
using ConstrainedFitter = int (*)(ThreeDEntity* object, int mode);
void setConstrainedFitter(ConstrainedFitter fitter);
ConstrainedFitter constrainedFitter();
