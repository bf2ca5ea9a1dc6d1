/*
 * Implements a single target: its place in a TargetMap, its row and menu in the components
 * browser, its printed form and its fixed-size binary record. A target's name and its map key are
 * separate, so setName on a held target leaves the entry under its old key until
 * rekeyRenamedTarget moves it. A use choice from the menu changes the target first and then goes
 * outward through the browser hooks, the scan node hooks and notifyTargetEdited. Target lists and
 * blocks are built on the stream operators, which report failure through the stream's status. The
 * name counter and the rename guard are shared by all targets without a lock, so creating and
 * renaming targets belong on one thread.
 */
#include "targets/Target.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>

#include "math/Random.h"
#include "platform/Paths.h"
#include "targets/BrowserEntryHooks.h"
#include "targets/TargetMap.h"

namespace {

// Advanced once per default-constructed target; gives "unnamed_<n>".
int defaultNameCounter = 0;

// Set while a rename is being passed on to a loaded scan: the scan renames its
// own copy, and that must not bounce back into another forward.
bool renameBeingForwarded = false;

// Bits of the word at byte 132 of a record; bits 8 to 15 between them hold the target type. A
// located target of type 2 that is not for registration and has an orientation gives 0x1 + 0x2 +
// 0x200 + 0x10000 = 0x10203.
constexpr quint32 FlagLocated = 0x1;
constexpr quint32 FlagNotForRegistration = 0x2;
constexpr quint32 FlagHasOrientation = 0x10000;
// The writer sets only bit 16, but the reader takes a set bit anywhere in 16 to 23 as having an
// orientation.
constexpr quint32 OrientationBits = 0xff0000;

// The menu of a target, by index.
enum TargetMenuItem { MenuDoNotUse = 0, MenuUse = 1, MenuDelete = 2, MenuRename = 3, MenuNotLoaded = 4 };

// Stores four bytes at any address, aligned or not. The order is passed in because raw stream
// writes do not apply the stream's byte order themselves.
void putWord(uchar* at, quint32 value, QDataStream::ByteOrder order)
{
    if (order == QDataStream::BigEndian)
        qToBigEndian(value, at);
    else
        qToLittleEndian(value, at);
}

quint32 getWord(const uchar* at, QDataStream::ByteOrder order)
{
    return order == QDataStream::BigEndian ? qFromBigEndian<quint32>(at) : qFromLittleEndian<quint32>(at);
}

void putFloat(uchar* at, float value, QDataStream::ByteOrder order)
{
    quint32 bits;
    // Copying the bytes keeps the exact bit pattern, including that of a NaN, and avoids reading a
    // float through an integer pointer, which the language does not allow.
    std::memcpy(&bits, &value, sizeof bits);
    putWord(at, bits, order);
}

float getFloat(const uchar* at, QDataStream::ByteOrder order)
{
    const quint32 bits = getWord(at, order);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Fixed notation with 8 decimals for the duration of a print; the caller's
// stream settings come back afterwards.
class FixedFormat {
public:
    explicit FixedFormat(std::ostream& out)
        : out_(out)
        , flags_(out.flags())
        , precision_(out.precision())
    {
        out_ << std::fixed << std::setprecision(8);
    }
    ~FixedFormat()
    {
        out_.flags(flags_);
        out_.precision(precision_);
    }
    // A copy would restore the stream settings a second time, possibly after the caller had
    // changed them again.
    FixedFormat(const FixedFormat&) = delete;
    FixedFormat& operator=(const FixedFormat&) = delete;

private:
    std::ostream& out_;
    std::ios_base::fmtflags flags_;
    std::streamsize precision_;
};

void writeVector(std::ostream& out, const Vector3f& v) { out << v.x << "," << v.y << "," << v.z; }

} // namespace

// ---------------------------------------------------------------- construction

Target::Target()
    : name("unnamed_" + std::to_string(defaultNameCounter++))
{
}

// Narrows the double coordinates to the float fields, so digits beyond float precision are lost
// here. An orientation counts as given even when it is all zeros. The target starts without an
// owner map.
Target::Target(const std::string& targetName, const Vector3d& pos, const Vector3d& orient, bool survey)
    : position(float(pos.x), float(pos.y), float(pos.z))
    , fromSurvey(survey)
    , hasOrientation(true)
    , orientation(float(orient.x), float(orient.y), float(orient.z))
    , name(targetName)
{
}

// The copy starts unmarked and without a browser row, but it keeps the owner map pointer although
// the map does not hold it. isEntryOfOwnerMap is what tells such a copy from a real entry.
Target::Target(const Target& other)
    : BrowserEntryBase(other)
    , mark(false)
    , flags(other.flags)
    , pixelX(other.pixelX)
    , pixelY(other.pixelY)
    , elevation(other.elevation)
    , azimuth(other.azimuth)
    , position(other.position)
    , fromSurvey(other.fromSurvey)
    , hasOrientation(other.hasOrientation)
    , orientation(other.orientation)
    , ownerMap(other.ownerMap)
    , entityType(other.entityType)
    , targetType(other.targetType)
    , name(other.name)
    , useForRegistration(other.useForRegistration)
    , trafficLight1(other.trafficLight1)
    , trafficLight2(other.trafficLight2)
    , kept(other.kept)
    , anchor(other.anchor)
{
}

Target& Target::operator=(const Target& other)
{
    if (this != &other) {
        // A target that is an entry of its map stays that map's: taking the
        // other's map would point it at a map that does not hold it (and may
        // not outlive it).
        const bool heldByMap = isEntryOfOwnerMap();
        mark = other.mark;
        flags = other.flags;
        pixelX = other.pixelX;
        pixelY = other.pixelY;
        elevation = other.elevation;
        azimuth = other.azimuth;
        position = other.position;
        fromSurvey = other.fromSurvey;
        hasOrientation = other.hasOrientation;
        orientation = other.orientation;
        entityType = other.entityType;
        targetType = other.targetType;
        // When this target is an entry of a map, its key stays as it was, so the name may now
        // differ from it until rekeyRenamedTarget runs.
        name = other.name;
        useForRegistration = other.useForRegistration;
        trafficLight1 = other.trafficLight1;
        trafficLight2 = other.trafficLight2;
        kept = other.kept;
        anchor = other.anchor;
        if (!heldByMap)
            ownerMap = other.ownerMap;
    }
    // Takes over the other's parent and lets this target's row go. It stands outside the
    // self-assignment check, so assigning a target to itself drops the row pointer too.
    BrowserEntryBase::operator=(other);
    return *this;
}

// The base destructor tells the browser, so that a command running over
// several selected entries forgets this one.
Target::~Target() = default;

// ------------------------------------------------------------ small operations

bool Target::isEntryOfOwnerMap() const
{
    if (!ownerMap)
        return false;
    // Compares addresses, not names: a copy finds the original under its name and must not be
    // taken for the entry itself.
    if (ownerMap->findTarget(name) == this)
        return true;
    // Renamed and not yet re-keyed: its key is no longer its name.
    for (const auto& entry : *ownerMap)
        if (&entry.second == this)
            return true;
    return false;
}

// Switching the use off also resets both traffic lights to -1, the value targetTrafficLight gives
// when it has none to report. Switching it on leaves them alone. Nothing is repainted or announced
// here; executeMenuItem does that for a choice from the menu.
void Target::setUseForRegistration(bool use)
{
    useForRegistration = use;
    if (!use) {
        trafficLight1 = -1;
        trafficLight2 = -1;
    }
}

double Target::distanceFromOrigin() const
{
    // Widened before squaring, because the square of a large float, such as 1e20, would overflow
    // in float arithmetic.
    const long double x = position.x, y = position.y, z = position.z;
    return double(std::sqrt(x * x + y * y + z * z));
}

void Target::clearMarksInSet()
{
    // Cleared separately because this target may be a copy that the map does not hold, or have no
    // map at all.
    mark = false;
    if (!ownerMap)
        return;
    for (auto& entry : *ownerMap)
        entry.second.mark = false;
}

// Moves the first entry whose key differs from its name and answers whether there was one. It
// searches the whole owner map, so the entry moved need not be this target. One call moves one
// entry; after several renames it has to be called until it answers false.
bool Target::rekeyRenamedTarget()
{
    // This object may be the entry that is moved, so only locals are used
    // once the walk starts.
    TargetMap* map = ownerMap;
    if (!map)
        return false;
    for (auto it = map->begin(); it != map->end(); ++it) {
        if (it->first == it->second.name)
            continue;
        // The copy must be taken before the erase, which destroys the entry along with its row. It
        // keeps the parent but has no row.
        const Target moved(it->second);
        map->erase(it);
        auto inserted = map->insert(moved);
        // The inserted entry has no row yet, since copies never carry one, so a new one is made
        // under the same parent.
        inserted.first->second.idItem();
        // Returning at once also keeps the loop from stepping an iterator whose entry has been
        // erased.
        return true;
    }
    return false;
}

// Types 3 and 5 share the entity type 120, so the target type cannot be recovered from the result.
// A type outside 0 to 5 leaves the current entity type in place.
qint32 Target::entityTypeForTargetType(int type, qint32 current)
{
    switch (type) {
    case 0:
        return 115;
    case 1:
        return 114;
    case 2:
        return 116;
    case 3:
        return 120;
    case 4:
        return 126;
    case 5:
        return 120;
    default:
        return current;
    }
}

// -------------------------------------------------------- browser entry

const char* Target::getName() const { return name.c_str(); }

// Answers true when the name was taken. Without an owner map, or with force, the name is set
// straight away, with no check for duplicates and no word to the scan node. Otherwise a name that
// another entry of the map uses as its key is refused, while the target's own key is accepted.
bool Target::setName(const char* newName, bool force)
{
    // While a forward is running, setName is refused on all targets, not just this one, because
    // the guard is shared.
    if (renameBeingForwarded || !newName)
        return false;
    if (!ownerMap || force) {
        name = newName;
        return true;
    }
    const auto it = ownerMap->find(newName);
    if (it != ownerMap->end() && &it->second != this)
        return false;
    if (attachMode() == AttachToListView && parentNode() && scanNodeHooks()) {
        renameBeingForwarded = true;
        // Must come before the name is changed below, since the old name is passed along to find
        // the scan's own copy.
        scanNodeHooks()->renameScanTarget(parentNode(), name, newName);
        renameBeingForwarded = false;
    }
    name = newName;
    return true;
}

void Target::removeFromOwner()
{
    // Erasing may destroy this object: keep what is needed in locals.
    TargetMap* map = ownerMap;
    if (!map)
        return;
    const std::string key = name;
    map->erase(key);
}

int Target::getEntryType() const { return entityType; }

bool Target::isUsedForRegistration() const { return useForRegistration; }

// Writes 1 for each item to grey out and never writes 0, so the caller must clear the array first
// and give it room for five items. For a used target in a loaded scan, items 4 and 1 are disabled,
// which leaves "do not use", delete and rename.
void Target::setPopUpMenuFlags(int* disable)
{
    if (!disable)
        return;
    if (attachMode() == AttachToListView) {
        if (entityType == TargetEntitySurvey || entityType == TargetEntitySurvey2) {
            // Disables the choice already in force, so only the change to the opposite one is
            // offered.
            disable[useForRegistration ? MenuUse : MenuDoNotUse] = 1;
            disable[MenuDelete] = 1;
            disable[MenuRename] = 1;
            return;
        }
        ScanNodeHooks* node = scanNodeHooks();
        if (node && node->hasLoadedScan(parentNode())) {
            // With the scan loaded, the flow goes on to the last line, which greys out the current
            // use choice. Without it, the function returns here with the "not loaded" item as the
            // one left enabled.
            disable[MenuNotLoaded] = 1;
        } else {
            disable[MenuDoNotUse] = 1;
            disable[MenuUse] = 1;
            disable[MenuDelete] = 1;
            disable[MenuRename] = 1;
            return;
        }
    }
    disable[useForRegistration ? MenuUse : MenuDoNotUse] = 1;
}

// Answers 1 in every case, also for a foreign table or an unknown index, so the result does not
// tell whether anything was done.
int Target::executeMenuItem(int table, int index, int)
{
    if (table != 3 && table != 8)
        return 1;
    switch (index) {
    case MenuDoNotUse:
    case MenuUse: {
        const bool use = index == MenuUse;
        if (use)
            useForRegistration = true;
        else
            setUseForRegistration(false);
        // The icon state follows the new choice: 1 for used, 0 for not used. The field is already
        // set at this point, so hooks that read the target back see the new value.
        repaintRowIcon(use ? 1 : 0);
        refreshEntry();
        // Only a target directly under a scan node or list view passes its choice on to the node;
        // one below a parent entry does not.
        if (attachMode() == AttachToListView && scanNodeHooks())
            scanNodeHooks()->setTargetUse(parentNode(), name, use);
        notifyTargetEdited(*this);
        break;
    }
    case MenuDelete:
        deleteEntry(); // may destroy this object
        break;
    case MenuRename:
        rename();
        break;
    default:
        break;
    }
    // No member may be touched from here on, because after a delete this object may no longer
    // exist.
    return 1;
}

int Target::getMenuTableId() const { return 1; }

// ------------------------------------------------------------------ text forms

void Target::print(std::ostream& out) const
{
    // A stream that has already failed is left alone, with its format settings untouched.
    if (out.fail())
        return;
    // Has to stay a named object: its destructor puts the caller's format back when the function
    // returns.
    FixedFormat fixed(out);
    out << name << " " << pixelX << " " << pixelY << " " << azimuth << " " << elevation << " " << int(targetType)
        << " ";
    writeVector(out, position);
    out << std::endl;
    if (hasOrientation) {
        out << " ";
        writeVector(out, orientation);
    }
}

void Target::print() const { print(std::cout); }

void Target::dump() const
{
    std::ostream& out = std::cout;
    out << "   Name: " << name << " Use for Registration: " << (useForRegistration ? 1 : 0) << std::endl;
    FixedFormat fixed(out);
    out << " X: " << pixelX << " Y: " << pixelY << " Azi " << azimuth << " Ele " << elevation << " Orientation "
        << int(targetType) << "   Position: ";
    writeVector(out, position);
    out << std::endl;
    if (hasOrientation) {
        out << "   Orientation: ";
        writeVector(out, orientation);
        out << std::endl;
    }
}

// -------------------------------------------------------------- stream record

QDataStream& operator<<(QDataStream& stream, const Target& target)
{
    const QDataStream::ByteOrder order = stream.byteOrder();
    // Zeroed first, so the unused rest of the name field is written as zeros and not as whatever
    // was on the stack.
    uchar record[Target::RecordSize] = {};
    // The record opens with the size of the name field, not the length of the name. The reader
    // compares it with the same constant, which also rejects a record read in the wrong byte
    // order.
    putWord(record, quint32(Target::NameFieldSize), order);
    // The field always ends in a zero, so a longer name is cut to 127 bytes.
    const size_t nameLength = std::min(target.name.size(), size_t(Target::NameFieldSize - 1));
    std::memcpy(record + 4, target.name.data(), nameLength);

    quint32 word = quint32(target.flags) & 0xffu;
    if (!target.useForRegistration)
        word |= FlagNotForRegistration;
    word |= (quint32(target.targetType) & 0xffu) << 8;
    if (target.hasOrientation)
        word |= FlagHasOrientation;
    putWord(record + 132, word, order);

    // The reader takes these seven floats from the same offsets, 136 to 160 in steps of 4, so
    // their order is part of the format. The orientation vector is not among them; the record
    // keeps only the flag that there is one.
    const float values[7] = { target.pixelX, target.pixelY, target.elevation, target.azimuth, target.position.x,
        target.position.y, target.position.z };
    for (int i = 0; i < 7; ++i)
        putFloat(record + 136 + 4 * i, values[i], order);

    // Written raw, so the stream adds no length of its own and its floating-point precision
    // setting has no effect on the record's size.
    stream.writeRawData(reinterpret_cast<const char*>(record), Target::RecordSize);
    return stream;
}

// The target is changed only after all checks have passed; on a short or rejected record it keeps
// its old contents and the stream's status says why. Fields that the record does not hold, such as
// the orientation vector and the traffic lights, are left as they were.
QDataStream& operator>>(QDataStream& stream, Target& target)
{
    // The whole record is read before anything in it is trusted: the length
    // word and the name only decide whether the record is accepted.
    uchar record[Target::RecordSize];
    const int got = stream.readRawData(reinterpret_cast<char*>(record), Target::RecordSize);
    if (got != Target::RecordSize) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return stream;
    }
    const QDataStream::ByteOrder order = stream.byteOrder();
    if (getWord(record, order) != quint32(Target::NameFieldSize)) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    const char* nameField = reinterpret_cast<const char*>(record + 4);
    // The search stops at the end of the field, so a name without a closing zero is rejected and
    // not read on into the words behind it.
    const void* end = std::memchr(nameField, 0, Target::NameFieldSize);
    if (!end) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }

    const quint32 word = getWord(record + 132, order);
    float pixelX = getFloat(record + 136, order);
    float pixelY = getFloat(record + 140, order);
    // The cap is applied on reading alone; the writer stores the pixel values as they are.
    if (pixelX > Target::MaxPixel)
        pixelX = Target::MaxPixel;
    if (pixelY > Target::MaxPixel)
        pixelY = Target::MaxPixel;

    target.name.assign(nameField, static_cast<const char*>(end) - nameField);
    target.pixelX = pixelX;
    target.pixelY = pixelY;
    target.elevation = getFloat(record + 144, order);
    target.azimuth = getFloat(record + 148, order);
    target.position
        = Vector3f(getFloat(record + 152, order), getFloat(record + 156, order), getFloat(record + 160, order));
    target.targetType = qint32((word >> 8) & 0xffu);
    // Derived from the type just read, as the record does not store the entity type.
    target.entityType = Target::entityTypeForTargetType(target.targetType, target.entityType);
    target.hasOrientation = (word & OrientationBits) != 0;
    target.useForRegistration = (word & FlagNotForRegistration) == 0;
    // Of the stored flags only the located bit comes back; the use for registration and the
    // orientation have fields of their own.
    target.flags = qint32(word & FlagLocated);
    return stream;
}

// Writes the count and then the records in the map's order. The keys are not stored, only the name
// within each record.
void writeTargetList(QDataStream& stream, const TargetMap& targets)
{
    stream << qint32(targets.size());
    for (const auto& entry : targets)
        stream << entry.second;
}

// Answers true only when the whole list was read. On failure out is left empty, never partly
// filled, because the records are collected in a local vector and swapped in at the end.
bool readTargetList(QDataStream& stream, std::vector<Target>& out)
{
    out.clear();
    qint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return false;
    if (count < 0) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    QIODevice* device = stream.device();
    // Refuses a count that the rest of the device cannot hold before memory is set aside for it.
    // The product is taken in 64 bits: 20 million records of 164 bytes come to 3,280,000,000, more
    // than a signed 32-bit number holds. A sequential device cannot tell how much is still to
    // come, so the check is skipped there.
    if (device && !device->isSequential() && qint64(count) * Target::RecordSize > device->bytesAvailable()) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    std::vector<Target> read;
    // Reserving also avoids regrowth, which would copy and destroy targets, and each destruction
    // is reported to the installed browser hooks. With a sequential device the count is unchecked,
    // so the vector grows as records arrive.
    if (device && !device->isSequential())
        read.reserve(size_t(count));
    // One scratch target takes every record in turn; what the record does
    // not hold keeps its default.
    Target scratch;
    for (qint32 i = 0; i < count; ++i) {
        stream >> scratch;
        if (stream.status() != QDataStream::Ok)
            return false;
        read.push_back(scratch);
    }
    out.swap(read);
    return true;
}

// Fills exactly BlockSlots records whatever the size of the map, so the block has a fixed length.
// Targets beyond the last slot are not written. The result counts the real targets, without the
// fillers.
int writeTargetBlock(QDataStream& stream, const TargetMap& targets)
{
    int written = 0;
    for (const auto& entry : targets) {
        if (written == Target::BlockSlots)
            break;
        // A failed write does not stop the loop or alter the result, so the caller has to look at
        // the stream's status.
        stream << entry.second;
        ++written;
    }
    // One default record for every filler slot: each default target takes
    // the next "unnamed_" number, and hundreds of fillers a save would run
    // the numbers of the whole program on.
    if (written < Target::BlockSlots) {
        const Target filler;
        for (int slot = written; slot < Target::BlockSlots; ++slot)
            stream << filler;
    }
    return written;
}

// --------------------------------------------------------- pointer forms

bool setTargetUseForRegistration(Target* target, bool use)
{
    if (!target)
        return false;
    target->setUseForRegistration(use);
    return true;
}

// A null target gives 0.0, the same as a target lying at the origin.
double targetDistanceFromOrigin(const Target* target) { return target ? target->distanceFromOrigin() : 0.0; }

int targetTrafficLight(const Target* target, int which)
{
    if (!target)
        return -1;
    if (which == 1)
        return target->trafficLight1;
    // Lights are numbered from 1. Any other number gives -1, as a null target does, and so does a
    // target whose use was switched off.
    if (which == 2)
        return target->trafficLight2;
    return -1;
}

// ------------------------------------------------------------ free utilities

const char* stripPath(const char* path)
{
    // The result is never null. Apart from this empty string it points into the caller's own text,
    // so it is valid only as long as that text is.
    if (!path)
        return "";
    const char* last = nullptr;
    for (const char* p = path; *p; ++p)
        if (orv::platform::isSeparator(*p))
            last = p;
    if (!last)
        return path;
    const char* tail = last + 1;
    // Reached with nothing after the last separator. With / as a separator, "/a/" gives an empty
    // string, because a part other than separators is found, while "//" consists of separators
    // alone and gives its last "/".
    if (*tail == '\0' && orv::platform::isSeparator(path[0])) {
        for (const char* p = path; *p; ++p)
            if (!orv::platform::isSeparator(*p))
                return tail;
        return last;
    }
    return tail;
}

// Dividing by 32767 and not 32768 means that a draw of 32767 gives 1.0 itself, so callers must not
// count on a result below 1.
double randomUnit() { return orvRand() * (1.0 / 32767.0); }

// Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2, whereas std::round would
// give -3 for the latter.
double roundHalfUp(double x) { return std::floor(x + 0.5); }
