#pragma once
// A plant-sized model report made from the sample's: the sample model (its
// viewpoints, scans and plan) with pipe runs (of unspecified nominal size)
// of 200 pipes each added at the level of its world, the groups and pipes written as the report writer
// writes them. For the tests and the benchmark of large models.

#include <string>

// Writes the report at out from the report at sampleReport (which it keeps
// beside the sample's files: out should lie in the same folder) with pipes
// pipes and, when meshColumns is above 1, a mesh of a gentle wave over a grid
// of meshColumns x (meshColumns - 1) vertices, two triangles a cell (1001
// gives 2,000,000 triangles), its surface an SMF file beside the report;
// false, with a test failure, when it cannot.
bool writePlantReport(const std::string& sampleReport, const std::string& out, int pipes, int meshColumns = 0);

// How many pipes are in a run of the plant report.
constexpr int plantPipesPerRun = 200;
