#pragma once
// Small text files of points that the 3D views' batch commands read: named
// points ("name,x,y,z"), plain point lists ("x,y,z,...") and tunnel profile
// lists (a point on the tunnel's axis and the axis direction per line). A
// line ends at '\n'; a carriage return before it is dropped. Numbers are read
// as the C library's atof reads them, independent of the user's locale.

#include "math/Vector3.h"

#include <map>
#include <string>
#include <vector>

// Every line of exactly four comma-separated fields (empty fields count) is
// a point; other lines are skipped. The first point of a name is kept. The
// number of four-field lines read, duplicates included; 0 when the file
// cannot be opened.
int readNamedPoints(const std::string& path, std::map<std::string, Vector3d>& points);

// The first three fields of every line of at least three comma-separated
// fields; false when the file cannot be opened.
bool readPointsList(const std::string& path, std::vector<Vector3d>& points);

// One profile record: P a point on the axis, D the direction (as read, not
// normalised).
struct TunnelProfileRecord {
    Vector3d point;
    Vector3d direction;
};
// Tokens are the runs between any of '"', tab, ',', ';', '(' and ')'; a line
// of at least six tokens is a record. False when the file cannot be opened.
bool readTunnelProfiles(const std::string& path, std::vector<TunnelProfileRecord>& records);
