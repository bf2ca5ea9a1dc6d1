#pragma once
// A registration target: a named point found in a scan's intensity image (or
// read from a survey), with its pixel position, viewing angles, 3D position
// and, for targets with a face, an orientation. Targets live by value in a
// TargetMap keyed by name, and each is also a components-browser entry.
//
// Scan files and ".tgt" files store targets in a fixed 164-byte record (see
// the stream operators below).

#include <QtGlobal>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "math/Vector3.h"
#include "targets/BrowserEntryBase.h"

class QDataStream;
class TargetMap;
struct UnreadMarkup;

// Browser row type codes of targets that other code tests for. The codes a
// record gets from its target type are in Target::entityTypeForTargetType.
enum TargetEntityType : qint32 {
    TargetEntityLoose = 126, // its distances are trusted less (wider tolerance)
    TargetEntityBubble = 128, // identified in a bubble view
    TargetEntitySurvey = 150, // read from a survey file
    TargetEntitySurvey2 = 151 // another survey point
};

class Target : public BrowserEntryBase {
public:
    // The stream record.
    static constexpr int RecordSize = 164;
    static constexpr int NameFieldSize = 128; // holds at most 127 characters and a zero
    // A scan file keeps a block of this many record slots.
    static constexpr int BlockSlots = 512;
    static constexpr int BlockSize = BlockSlots * RecordSize; // 83,968 bytes
    // Pixel positions read from a record are clamped to this value.
    static constexpr float MaxPixel = 1000000.0f;

    // Name "unnamed_<n>" from the running counter, which then advances.
    Target();
    // A named target; the counter is untouched. hasOrientation is set.
    Target(const std::string& name, const Vector3d& position, const Vector3d& orientation, bool fromSurvey);
    // Copies every member but mark, which starts false; the copy has no
    // browser row of its own.
    Target(const Target& other);
    // Assigns every member including mark; the browser row is let go. A
    // target that is an entry of a map keeps that map as ownerMap.
    Target& operator=(const Target& other);
    ~Target() override;

    bool mark = false;
    qint32 flags = 0; // only bit 0 (located) survives a record
    float pixelX = 0.0f; // column of the centre in the intensity image
    float pixelY = 0.0f; // row of the centre
    float elevation = 0.0f;
    float azimuth = 0.0f;
    Vector3f position { 0.0f, 0.0f, 0.0f };
    bool fromSurvey = false;
    bool hasOrientation = false;
    Vector3f orientation { 0.0f, 0.0f, 0.0f };
    TargetMap* ownerMap = nullptr;
    qint32 entityType = 0;
    qint32 targetType = 0; // 0 to 5; only the low byte is stored
    std::string name;
    bool useForRegistration = true;
    qint32 trafficLight1 = -1; // -1 none, 0, 1 or 2
    qint32 trafficLight2 = -1;
    // What the target's element in the model report held that the program
    // does not read (model/entities/UnreadMarkup.h); null for none. Every copy
    // of the target shares it and a rename keeps it, so that it is written
    // back with this target whatever it is called then. No record of a
    // scan file holds it.
    std::shared_ptr<UnreadMarkup> kept;
    // The target's own number among the serials of the model's objects
    // (model/entities/UnreadElement.h), shared as kept is: what the scan
    // node's element keeps beside the target lies after or before it. 0
    // for a target no report held.
    quint64 anchor = 0;

    // Clearing the flag also clears both light states.
    void setUseForRegistration(bool use);
    // Length of position, in extended precision.
    double distanceFromOrigin() const;
    // True when this object is one of the entries of ownerMap.
    bool isEntryOfOwnerMap() const;
    // Clears mark on every target of ownerMap.
    void clearMarksInSet();
    // Moves the first entry of ownerMap whose key differs from its target's
    // name under its new key and gives it a browser row. True when an entry
    // was moved. May destroy this object when it is that entry.
    bool rekeyRenamedTarget();

    // The entity type a record of the given target type gets; types outside
    // the table keep `current`.
    static qint32 entityTypeForTargetType(int targetType, qint32 current);

    // Browser entry operations.
    const char* getName() const override;
    // Refused (false) while a rename is being forwarded to a scan, and when
    // another target of ownerMap holds the name (unless force is set). The
    // map entry keeps its old key until rekeyRenamedTarget.
    bool setName(const char* newName, bool force) override;
    // Erases the entry of ownerMap keyed by this target's name. May destroy
    // this object when it is that entry.
    void removeFromOwner() override;
    int getEntryType() const override;
    bool isUsedForRegistration() const override;
    // Menu: 0 do not use, 1 use, 2 delete, 3 rename, 4 image not loaded.
    // Sets the flags of greyed entries to 1 and leaves the others.
    void setPopUpMenuFlags(int* disableFlags) override;
    int executeMenuItem(int table, int index, int unused) override;
    int getMenuTableId() const override;

    // One text line: name, pixelX, pixelY, azimuth, elevation (fixed, 8
    // decimals), targetType, position "x,y,z"; then the orientation without a
    // line end when there is one.
    void print(std::ostream& out) const;
    // The same line on standard output.
    void print() const;
    // A readable dump on standard output.
    void dump() const;
};

// The 164-byte record, in the stream's byte order. The floats always take
// 4 bytes, whatever the stream's floating-point precision. A name longer than
// 127 bytes is cut to 127.
QDataStream& operator<<(QDataStream& stream, const Target& target);
// Reads one record into an existing target (mark, fromSurvey, orientation,
// ownerMap and the light states are kept). A record whose name field does not
// hold exactly 128 bytes ending in a zero marks the stream ReadCorruptData and
// leaves the target unchanged; a short stream marks it ReadPastEnd.
QDataStream& operator>>(QDataStream& stream, Target& target);

// The ".tgt" layout: an int32 count, then that many records, in name order.
void writeTargetList(QDataStream& stream, const TargetMap& targets);
// Reads the ".tgt" layout. The count is checked against the bytes left on the
// stream's device before anything is allocated; a negative count, one the
// data cannot hold, or a bad record gives false with the stream status set
// (ReadCorruptData or ReadPastEnd) and `out` empty.
bool readTargetList(QDataStream& stream, std::vector<Target>& out);

// The block of BlockSlots record slots of a scan file: the first
// min(size, BlockSlots) targets in name order, the rest default targets.
// Answers the number of targets written.
int writeTargetBlock(QDataStream& stream, const TargetMap& targets);

// Pointer forms used by the browser's icon code.
bool setTargetUseForRegistration(Target* target, bool use);
double targetDistanceFromOrigin(const Target* target);
// 1 gives trafficLight1, 2 gives trafficLight2, anything else (or no target) -1.
int targetTrafficLight(const Target* target, int which);

// The part of a path behind its last '/' or '\' (a pointer into the path).
// A path made of separators only gives its last separator.
const char* stripPath(const char* path);
// A value in [0, 1] from the program's 0..32767 generator.
double randomUnit();
// floor(x + 0.5).
double roundHalfUp(double x);
