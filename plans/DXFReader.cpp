// The DXF reader: construction, files, the loop over line pairs and the
// group codes other than 0.
#include "plans/DXFReader.h"

#include "math/Trace.h"
#include "plans/DXFBlock.h"
#include "plans/DXFCharsSet.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFKeywords.h"
#include "plans/DXFLineSource.h"
#include "plans/DXFMessages.h"
#include "plans/DXFNumber.h"
#include "plans/DXFPalette.h"
#include "plans/DXFSymbols.h"
#include "plans/DXFViewerCore.h"
#include "services/NamedFile.h"

#include <array>
#include <cstdio>
#include <new>

// The reader whose font dxfTextFont answers. A new reader takes the place only if it is empty,
// readFile moves it to the reader that runs, and the destructor of the reader held here empties
// it.
DXFReader* currentDxfReader = nullptr;

namespace {

// Layer names are short: compared here without a call.
bool readerSameLayerName(const std::string& a, std::string_view b)
{
    // With equal sizes one index serves both texts and the loop needs no second bound.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The palette as colour components, each entry divided once.
const std::array<Vector3f, 256>& readerPaletteColours()
{
    // Built on the first call and kept. Channel values 0 and 255 come out as exactly 0 and 1,
    // which the equality tests in decodeColourRGB rely on.
    static const std::array<Vector3f, 256> colours = [] {
        std::array<Vector3f, 256> c;
        for (int n = 0; n < 256; ++n) {
            const DXFRgb p = dxfPaletteEntry(n);
            c[static_cast<std::size_t>(n)] = Vector3f(p.r / 255.0f, p.g / 255.0f, p.b / 255.0f);
        }
        return c;
    }();
    return colours;
}

} // namespace

// Null when no reader is current or the current one could not allocate its font.
const DXFCharsSet* dxfTextFont() { return currentDxfReader ? currentDxfReader->getCharsSet() : nullptr; }

// The parts come from a new that does not throw, so a failed allocation leaves a null member and
// one message. Such a reader still exists: openFile answers 1 without a line source, and readFile
// answers 50 without a font.
DXFReader::DXFReader()
    : ownViewer(new (std::nothrow) DXFViewerCore())
    , input(new (std::nothrow) DXFLineSource())
    , charsSet(new (std::nothrow) DXFCharsSet(this))
    , symbols(new (std::nothrow) DXFSymbols(this))
    , lineTypeProto(new (std::nothrow) DXFLineType())
    , layerProto(new (std::nothrow) DXFLayer())
    , lineProto(new (std::nothrow) DXFLine())
    , pointProto(new (std::nothrow) DXFPoint())
    , circleProto(new (std::nothrow) DXFCircle())
    , arcProto(new (std::nothrow) DXFArc())
    , textProto(new (std::nothrow) DXFText())
    , insertProto(new (std::nothrow) DXFInsert())
    , polyLineProto(new (std::nothrow) DXFPolyLine())
    , ellipseProto(new (std::nothrow) DXFEllipse())
{
    viewer = ownViewer.get();
    if (!ownViewer || !input || !charsSet || !symbols || !lineTypeProto || !layerProto || !lineProto || !pointProto
        || !circleProto || !arcProto || !textProto || !insertProto || !polyLineProto || !ellipseProto)
        dxfReaderMessage("DXFReader::DXFReader() ==> Insufficient memory!!");
    dumpEnabled = dxfPlan3Debug;
    if (!currentDxfReader)
        currentDxfReader = this;
    resetState();
}

DXFReader::~DXFReader()
{
    if (currentDxfReader == this)
        currentDxfReader = nullptr;
    lineTypes.deleteAll(true);
    layers.clear();
}

// Null selects the reader's own viewer again.
void DXFReader::setViewer(DXFViewerCore* v) { viewer = v ? v : ownViewer.get(); }

// Answers 0 on success, 1 without a line source, 2 when the file cannot be opened and 3 when it
// opens but is bad. A null drawing or an empty file name also gives 0, with no file opened.
int DXFReader::openFile(DXFDrawing* d)
{
    drawing = d;
    // An earlier file is closed before any test, so a failure below cannot leave it open for the
    // next readFile.
    closeFile();
    if (!input) {
        char text[300];
        std::snprintf(text, sizeof text, "Failure to read Dxf Plan (no memory):\n%s",
            d ? d->getFileName().c_str() : "");
        dxfReaderMessage(text);
        return 1;
    }
    if (!d || d->getFileName().empty())
        return 0;
    const std::string& name = d->getFileName();
    std::string whyNot;
    if (!input->open(name, &whyNot)) {
        dxfReaderMessage(std::string("Failure to read Dxf Plan (cannot open):\n") + name
            + (whyNot.empty() ? std::string() : "\nThe file " + whyNot + "."));
        return 2;
    }
    if (input->isBad()) {
        dxfReaderMessage(std::string("Failure to read Dxf Plan (bad file):\n") + name);
        input->close();
        return 3;
    }
    return 0;
}

void DXFReader::closeFile()
{
    if (input)
        input->close();
}

// Puts back everything one read leaves behind. The constructor and each readFile call it; drawing,
// viewer and invert are set from outside and stay as they are.
void DXFReader::resetState()
{
    flags = Flags();
    lineTypes.deleteAll(true);
    layers.clear(); // the layers of earlier reads belong to their drawings
    layerIndex.clear();
    // The recent names point at keys inside the index, which has just been emptied.
    forgetRecentLayers();
    sectionName = "** NONE **";
    expectSectionName = false;
    lineCount = 0;
    endOfFile = false;
    colourByBlock = 0;
    currentLineType = 0;
    currentEntity = nullptr;
    entityColourSet = false;
    point = Vector3f();
    insertName.clear();
    haveInsertName = false;
    insertNameLine = 0;
    // Starts at 1 on each axis because an insert need not carry groups 41 to 43.
    insertScale = Vector3f(1, 1, 1);
    headerMin = headerMax = Vector3f();
    headerMinSeen = headerMaxSeen = false;
    openBlock.reset();
    sectionBlocks.clear();
    pendingInserts.clear();
    indent = "";
    tableName.clear();
    // The prototypes are tested because the constructor calls this method even after a failed
    // allocation.
    if (layerProto)
        layerProto->reset();
    if (lineTypeProto)
        lineTypeProto->name.clear();
    for (DXFEntity* e : std::initializer_list<DXFEntity*>{lineProto.get(), pointProto.get(), circleProto.get(),
             arcProto.get(), textProto.get(), insertProto.get(), polyLineProto.get(), ellipseProto.get()})
        if (e)
            e->reset(0);
}

// Runs one read: font check, reset, all pairs, then endOfRead, which is skipped when a pair
// failed. Answers 0 or the first other code met. openFile has to come before it, as nothing is
// opened here.
int DXFReader::readFile(bool invertBlackWhite)
{
    if (!charsSet || !charsSet->isInitialised()) {
        logStream() << "DXFReader::readFile ==> character set not properly initialised!" << std::endl;
        return 50;
    }
    // Texts are drawn with the font of the reader that read them.
    currentDxfReader = this;
    openDumps();
    resetState();
    invert = invertBlackWhite;
    // No open file or no drawing counts as an empty read, not as a failure.
    if (!input || !input->isOpen() || !drawing)
        return 0;
    int result = readPairs();
    if (result == 0)
        result = endOfRead();
    // When a pair failed, endOfRead did not run and a block may still be open; it must not outlive
    // the read.
    openBlock.reset();
    // The index points into the drawing, which may go before the next read;
    // the layers list forgets a layer that is destroyed, the index would not.
    layerIndex.clear();
    forgetRecentLayers();
    return result;
}

// Hands dispatch one pair of code and value at a time until endOfFile is set, the input runs out
// or dispatch answers something other than 0. Running out of lines is a normal end and gives 0.
int DXFReader::readPairs()
{
    std::string_view line;
    DXFLineSource& in = *input;
    while (!endOfFile) {
        std::string_view codeLine;
        int code;
        // The quick way yields both lines at once. When it refuses, the pair is read line by line
        // below, with lineCount raised after each line so that lineTooLong can name the right one.
        if (in.readTwoIndexed(codeLine, line)) {
            lineCount += 2;
            code = dxfGroupCode(codeLine);
        } else {
            // Line by line: the code is read before the value's line, which
            // may move the buffer the code's line lies in.
            DXFLineSource::Status s = in.readLine(line);
            if (s == DXFLineSource::NoLine)
                break;
            ++lineCount;
            if (s == DXFLineSource::TooLong)
                return lineTooLong();
            if (s == DXFLineSource::Unterminated)
                break; // a pair whose line has no line end is the file's last, and incomplete
            code = dxfGroupCode(line);
            s = in.readLine(line);
            if (s == DXFLineSource::NoLine)
                break;
            ++lineCount;
            if (s == DXFLineSource::TooLong)
                return lineTooLong();
            if (s == DXFLineSource::Unterminated)
                break;
        }
        const int result = dispatch(code, line);
        if (result != 0)
            return result;
    }
    return 0;
}

int DXFReader::lineTooLong()
{
    // lineCount already includes the long line, so the number shown is that line's own, counted
    // from 1.
    dxfReaderMessage("Failure to read Dxf Plan (line " + std::to_string(lineCount) + " is longer than "
        + byteCountText(static_cast<long long>(DXFLineSource::maxLineLength)) + ", the longest a DXF line may be):\n"
        + (drawing ? drawing->getFileName() : std::string()));
    return readLineTooLong;
}

// Closing work after the last pair, in a fixed order: the blocks are finished first, then the
// header's extents are handed over, then finishExtents runs, and the dump prints the corners that
// result. A failure in finishBlocks ends it early with that code.
int DXFReader::endOfRead()
{
    // A block the file never ended is dropped with its inserts; blocks the
    // file ended but whose section never closed are finished now.
    if (openBlock) {
        const DXFBlock* unfinished = openBlock.get();
        // The inserts are sorted out by comparing their owner with the open block's address, so
        // this happens before the block is destroyed.
        std::vector<PendingInsert> kept;
        for (const PendingInsert& p : pendingInserts)
            if (p.owner != unfinished)
                kept.push_back(p);
        pendingInserts.swap(kept);
        openBlock.reset();
    }
    if (!sectionBlocks.empty() || !pendingInserts.empty()) {
        const int result = finishBlocks();
        if (result != 0)
            return result;
    }
    // One corner alone makes no box, so the header's extents count only when both were read.
    if (headerMinSeen && headerMaxSeen)
        drawing->setHeaderExtents(headerMin, headerMax);
    drawing->finishExtents();
    if (std::ostream* dump = entityDump())
        *dump << "FULL DRAWING: Min edge(x,y,z) = " << drawing->getMinEdgeCorner()
              << "; Max edge(x,y,z) = " << drawing->getMaxEdgeCorner() << "\n";
    closeDumps();
    return 0;
}

// Finds the prototype being filled from the entity flags; the first flag set in this order wins.
// Answers 0, or 1 with currentEntity null when no entity is open or its prototype could not be
// allocated. Both kinds of polyline share one prototype.
int DXFReader::selectCurrentEntity()
{
    if (flags.line)
        currentEntity = lineProto.get();
    else if (flags.point)
        currentEntity = pointProto.get();
    else if (flags.circle)
        currentEntity = circleProto.get();
    else if (flags.arc)
        currentEntity = arcProto.get();
    else if (flags.text)
        currentEntity = textProto.get();
    else if (flags.insert)
        currentEntity = insertProto.get();
    else if (flags.polyLine || flags.lwPolyLine)
        currentEntity = polyLineProto.get();
    else if (flags.ellipse)
        currentEntity = ellipseProto.get();
    else
        currentEntity = nullptr;
    return currentEntity ? 0 : 1;
}

// The first of the eight keys that the value begins with decides, so text after the key does not
// matter. A name that matches none gives DXFLineDefault.
int DXFReader::decodeLineType(std::string_view value) const
{
    for (int i = 0; i < 8; ++i)
        if (dxf::beginsWith(value, dxf::lineTypeKeys[i]))
            return i;
    return DXFLineDefault;
}

// A negative number uses the entry of its absolute value: -7 gives entry 7, which is white, or
// black with invertColour. Beyond 255 either way the answer is (-1, -1, -1). Callers need to test
// only x, since real components lie between 0 and 1.
Vector3f DXFReader::decodeColourRGB(int n, bool invertColour) const
{
    if (n < -255 || n > 255)
        return Vector3f(-1, -1, -1);
    Vector3f c = readerPaletteColours()[static_cast<std::size_t>(n < 0 ? -n : n)];
    if (invertColour) {
        // The swap goes by the colour and not by the number, so entry 255, also (255, 255, 255),
        // turns black as entry 7 does.
        if (c.x == 1 && c.y == 1 && c.z == 1)
            c = Vector3f(0, 0, 0);
        else if (c.x == 0 && c.y == 0 && c.z == 0)
            c = Vector3f(1, 1, 1);
    }
    return c;
}

// Looks among the recent finds, then in the index; the list is walked only while the index is
// empty. Names must match exactly, including case. A miss answers null and is not remembered, so a
// layer added later is found.
DXFLayer* DXFReader::findLayer(std::string_view name) const
{
    if (!layerIndex.empty()) {
        for (int i = 0; i < RecentLayers; ++i)
            if (recentLayerNames[i] && readerSameLayerName(*recentLayerNames[i], name))
                return recentLayers[i];
        const auto it = layerIndex.find(std::string(name));
        if (it == layerIndex.end())
            return nullptr;
        recentLayerNames[nextRecentLayer] = &it->first;
        recentLayers[nextRecentLayer] = it->second;
        // The slots are used in turn, so the next find replaces the oldest one.
        nextRecentLayer = (nextRecentLayer + 1) % RecentLayers;
        return it->second;
    }
    // readFile empties the index when it ends; from then on names are looked up here.
    const ListNode<DXFLayer>* n = layers.head;
    for (int i = 0; i < layers.count; ++i, n = n->next)
        if (n->item->name == name)
            return n->item;
    return nullptr;
}

void DXFReader::forgetRecentLayers()
{
    for (int i = 0; i < RecentLayers; ++i) {
        recentLayerNames[i] = nullptr;
        recentLayers[i] = nullptr;
    }
    nextRecentLayer = 0;
}

// Sends each pair on by its group code and by the flags that tell what is open, since one code has
// several meanings: 40 is a circle's radius but a text's height. Coordinates gather in point and
// are handed over by the Z code (30, 31 or 230). Codes without a case are skipped with answer 0;
// any other answer ends the read.
int DXFReader::dispatch(int code, std::string_view v)
{
    switch (code) {
    case 0:
        return groupZero(v);
    case 1:
        if (flags.inClasses)
            decodeClassType(v);
        else if (flags.text)
            textProto->setValue(std::string(v), charsSet.get());
        return 0;
    case 2:
        return groupTwo(v);
    case 6:
        return groupSix(v);
    case 8:
        return groupEight(v);
    case 9:
        if (flags.inHeader)
            decodeVariable(v);
        return 0;
    case 10:
    case 20:
        groupPointXY(code, v);
        return 0;
    case 30:
        groupPointZ(v);
        return 0;
    case 11:
    case 21:
        if (flags.line || flags.ellipse)
            (code == 11 ? point.x : point.y) = dxfRealValueOfLine(v);
        return 0;
    case 31:
        point.z = dxfRealValueOfLine(v);
        if (flags.line)
            lineProto->end = point;
        else if (flags.ellipse)
            ellipseProto->majorEnd = point;
        // Cleared even when no entity took the point, so that this Z does not leak into the next
        // one.
        point = Vector3f();
        return 0;
    case 39:
        if (selectCurrentEntity() == 0)
            currentEntity->thickness = dxfRealValueOfLine(v);
        return 0;
    case 40:
        if (flags.circle)
            circleProto->radius = dxfRealValueOfLine(v);
        else if (flags.arc)
            arcProto->radius = dxfRealValueOfLine(v);
        else if (flags.text)
            textProto->height = dxfRealValueOfLine(v);
        if (flags.ellipse)
            ellipseProto->ratio = dxfRealValueOfLine(v);
        return 0;
    case 41:
        if (flags.text)
            textProto->xScale = dxfRealValueOfLine(v);
        else if (flags.insert)
            insertScale.x = dxfRealValueOfLine(v);
        return 0;
    case 42:
    case 43:
        if (flags.insert)
            (code == 42 ? insertScale.y : insertScale.z) = dxfRealValueOfLine(v);
        return 0;
    case 50:
        // Arc angles are turned from degrees into radians, 90 becoming about 1.5708; text and
        // insert angles are stored as the file gives them.
        if (flags.arc)
            arcProto->startAngle = dxfRealValueOfLine(v) * 0.0174533f;
        else if (flags.text)
            textProto->angle = dxfRealValueOfLine(v);
        else if (flags.insert)
            insertProto->angle = dxfRealValueOfLine(v);
        return 0;
    case 51:
        if (flags.arc)
            arcProto->endAngle = dxfRealValueOfLine(v) * 0.0174533f;
        return 0;
    case 62:
        return groupColour(v);
    case 70:
        // Only the polyline's own flags say whether it is closed; a VERTEX's
        // group 70 holds flags of the vertex.
        if ((flags.polyLine && !flags.vertex) || flags.lwPolyLine)
            polyLineProto->closed = (dxfIntValue(v) & 1) != 0;
        return 0;
    case 210:
    case 220:
        if (flags.circle || flags.arc || flags.ellipse)
            (code == 210 ? point.x : point.y) = dxfRealValueOfLine(v);
        return 0;
    case 230:
        point.z = dxfRealValueOfLine(v);
        if (flags.circle)
            circleProto->extrusion = point;
        else if (flags.arc)
            arcProto->extrusion = point;
        else if (flags.ellipse)
            ellipseProto->extrusion = point;
        // The same member serves ordinary points, so an extrusion direction must not stay in it.
        point = Vector3f();
        return 0;
    default:
        return 0;
    }
}

// Collects X and Y of the main point; groupPointZ completes it for everything but an LWPOLYLINE.
void DXFReader::groupPointXY(int code, std::string_view v)
{
    // One test instead of a branch per flag.
    const bool wanted = flags.extMaxPending | flags.extMinPending | flags.inBlockHeader | flags.line | flags.point
        | flags.circle | flags.arc | flags.text | flags.insert | flags.vertex | flags.lwPolyLine | flags.ellipse;
    // Coordinates nobody asked for are not stored, so they cannot turn up in a later point.
    if (!wanted)
        return;
    if (code == 10) {
        point.x = dxfRealValueOfLine(v);
        return;
    }
    point.y = dxfRealValueOfLine(v);
    // These vertices have no Z, so group 20 completes one: 10 with 3 and 20 with 4 add (3, 4, 0),
    // and X and Y go back to 0.
    if (flags.lwPolyLine) {
        polyLineProto->addVertex(Vector3f(point.x, point.y, 0));
        point.x = point.y = 0;
    }
}

// Group 30 completes a point and gives it to the first taker in this chain. The header corners and
// the block header come before the entities.
void DXFReader::groupPointZ(std::string_view v)
{
    point.z = dxfRealValueOfLine(v);
    if (flags.extMaxPending) {
        headerMax = point;
        headerMaxSeen = true;
        // Dropped after one use, or a later group 30 would overwrite the corner.
        flags.extMaxPending = false;
    } else if (flags.extMinPending) {
        headerMin = point;
        headerMinSeen = true;
        flags.extMinPending = false;
    } else if (flags.inBlockHeader) {
        if (openBlock)
            openBlock->basePoint = point;
    } else if (flags.line) {
        lineProto->start = point;
    } else if (flags.point) {
        pointProto->position = point;
    } else if (flags.circle) {
        circleProto->centre = point;
    } else if (flags.arc) {
        arcProto->centre = point;
    } else if (flags.ellipse) {
        ellipseProto->centre = point;
    } else if (flags.text) {
        textProto->insertion = point;
    } else if (flags.insert) {
        insertProto->insertion = point;
    } else if (flags.vertex) {
        // flags.polyLine has no branch of its own, so a point read while no vertex is open is not
        // added to the polyline.
        polyLineProto->addVertex(point);
    }
    point = Vector3f();
}

// A name goes to whatever is waiting for it, in the order tested here. The answer is 0, except for
// an insert outside the blocks section whose block is unknown, which gives 8.
int DXFReader::groupTwo(std::string_view v)
{
    if (expectSectionName) {
        decodeSectionType(v);
        // Serves one name only; further group 2 values must reach the branches below.
        expectSectionName = false;
    } else if (flags.tableStart) {
        decodeTableType(v);
    } else if (flags.inLineTypeEntry) {
        lineTypeProto->name = std::string(v);
    } else if (flags.inLayerEntry) {
        layerProto->name = std::string(v);
    } else if (flags.inBlockHeader) {
        if (openBlock)
            openBlock->name = std::string(v);
    } else if (flags.insert && drawingContext()) {
        insertName = std::string(v);
        haveInsertName = true;
        insertNameLine = lineCount - 4;
        // Inside a block the named block may come later in the section; it
        // is looked up when the section ends.
        if (!flags.inBlocks) {
            const DXFBlock* b = drawing->findBlockNamed(insertName);
            if (referencesFile.is_open())
                referencesFile << "Insert Entity (@ approx. " << insertNameLine << ") references: " << insertName
                               << " [" << (b ? b->index : -1) << "].\n";
            // Outside the blocks section nothing looks the name up again later, so a missing block
            // ends the read at once.
            if (!b)
                return 8;
        }
    }
    return 0;
}

// A line type goes to one place only: the default in currentLineType, the open layer entry or the
// open entity. With none of them waiting it is dropped.
int DXFReader::groupSix(std::string_view v)
{
    const int index = decodeLineType(v);
    if (flags.celtypePending) {
        // Any index but 0 here stops groupEight from giving entities their layer's line type.
        currentLineType = index;
        flags.celtypePending = false;
    } else if (flags.inLayerEntry) {
        layerProto->lineType = index;
    } else if (drawingContext() && selectCurrentEntity() == 0) {
        currentEntity->lineType = index;
    }
    return 0;
}

// Ties the open entity to its layer and copies what it takes from it: visibility, line type and
// colour. Answers 13 for an unknown layer and 12 for a layer colour outside the palette.
int DXFReader::groupEight(std::string_view v)
{
    if (!drawingContext() || flags.inBlockHeader)
        return 0;
    DXFLayer* layer = findLayer(v);
    if (!layer && v == "0")
        layer = defaultLayer();
    // Tested before the entity is looked for, so an unknown layer ends the read even when no
    // entity with a prototype is open.
    if (!layer)
        return 13;
    if (selectCurrentEntity() != 0)
        return 0;
    DXFEntity& e = *currentEntity;
    e.layer = layer;
    e.hidden = layer->isOff();
    // A group 6 that follows in the same entity replaces this type.
    if (currentLineType == 0)
        e.lineType = layer->lineType;
    // The layer's colour is used when neither a BYBLOCK default nor a colour of the entity's own
    // stands against it, or when a group 62 of 256 came first and is still waiting for the layer.
    if ((colourByBlock == 0 && !entityColourSet) || e.colourByLayerPending) {
        const Vector3f c = decodeColourRGB(layer->colour, invert);
        if (c.x == -1)
            return 12;
        e.colour = c;
        e.colourByLayerPending = false;
    }
    return 0;
}

DXFLayer* DXFReader::defaultLayer()
{
    // Layer "0" exists in every drawing, whether or not the file's LAYER
    // table (or any table at all) lists it.
    DXFLayer* layer = new (std::nothrow) DXFLayer();
    if (!layer)
        return nullptr;
    layer->name = "0";
    // Entry 7 is white, which becomes black in an inverted read.
    layer->colour = 7;
    layer->lineType = DXFLineContinuous;
    drawing->addLayer(layer);
    layers.addTail(layer);
    // The index needs the layer as well as the list: once the index holds anything, findLayer no
    // longer walks the list, and the next entity on this layer would get a second one.
    layerIndex.emplace(layer->name, layer);
    return layer;
}

// Group 62 serves the default colour, the open layer entry or the open entity, in that order. For
// an entity, 256 and 0 have meanings of their own, -3 gives green as 3 does, and 300 answers 12.
int DXFReader::groupColour(std::string_view v)
{
    const int n = dxfIntValue(v);
    if (flags.cecolorPending) {
        // Only whether the default is BYBLOCK is kept, not the number. When it is, groupEight
        // leaves entities without a colour of their own uncoloured by the layer.
        colourByBlock = n == 0 ? 1 : 0;
        flags.cecolorPending = false;
        return 0;
    }
    if (flags.inLayerEntry) {
        // Stored with its sign, as DXF marks a layer that is off by a negative colour. The range
        // is checked only when an entity takes the colour.
        layerProto->colour = n;
        return 0;
    }
    if (selectCurrentEntity() != 0)
        return 0;
    DXFEntity& e = *currentEntity;
    if (n == 256) { // BYLAYER: the layer's colour, once the layer is known
        entityColourSet = false;
        e.colourByBlock = false;
        e.colourByLayerPending = true;
        // With group 8 before group 62 the layer is known and its colour applies now; in the other
        // order the pending flag stays up and groupEight finishes the work.
        if (e.layer) {
            const Vector3f c = decodeColourRGB(e.layer->colour, invert);
            if (c.x == -1)
                return 12;
            e.colour = c;
            e.colourByLayerPending = false;
        }
        return 0;
    }
    // Keeps a group 8 that comes later from replacing this colour with the layer's.
    entityColourSet = true;
    e.colourByLayerPending = false;
    if (n == 0) { // BYBLOCK: the colour of the insert that draws it
        e.colourByBlock = true;
        return 0;
    }
    const Vector3f c = decodeColourRGB(n, invert);
    if (c.x == -1)
        return 12;
    e.colour = c;
    e.colourByBlock = false;
    return 0;
}

// Loads a plan from font to display list. Answers 0, -3 when the font is missing or does not
// parse, -1 when the file does not open and -2 when reading fails. With -1 and -2, readStatus
// receives the detailed code if it is not null; otherwise it is left untouched, also on success.
int readDxfPlan(DXFReader& reader, DXFViewerCore& viewer, DXFDrawing& drawing, bool invertBlackWhite, int* readStatus)
{
    reader.setViewer(&viewer);
    reader.setDrawing(&drawing);
    drawing.setViewer(&viewer);
    // The font comes first because readFile refuses to run without an initialised one.
    if (!reader.getCharsSet() || reader.getCharsSet()->parseCharsSet() != 0)
        return -3;
    if (reader.getSymbols())
        reader.getSymbols()->build();
    int status = reader.openFile(&drawing);
    if (status != 0) {
        if (readStatus)
            *readStatus = status;
        return -1;
    }
    status = reader.readFile(invertBlackWhite);
    // Closed before the status is looked at, so a failed read does not keep the file open.
    reader.closeFile();
    if (status != 0) {
        if (readStatus)
            *readStatus = status;
        return -2;
    }
    // Reached only after a complete read, so a failed one takes no list number here.
    drawing.makeGLList(viewer.allocateListId());
    return 0;
}
