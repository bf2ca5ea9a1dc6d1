#pragma once
// DXFReader reads an ASCII DXF drawing, group-code/value line pair by line
// pair, into a DXFDrawing: the LTYPE and LAYER tables, every BLOCK (its
// entities compiled into a display list of its own) and the top-level
// entities of the ENTITIES section. It understands LINE, POINT, CIRCLE,
// ARC, TEXT (ATTDEF and ATTRIB read as TEXT), INSERT, POLYLINE with VERTEX
// and SEQEND, LWPOLYLINE and ELLIPSE, and the header variables $CECOLOR,
// $CELTYPE, $EXTMIN and $EXTMAX. Everything else is recognised by name at
// most and passed over without a word.
//
// Keywords (markers, sections, tables, entities, line types) match a value
// that begins with them, case-insensitively: DOT2 is DOT, CENTER is not
// CENTER2. Numbers are read in the C locale; a code line that is blank or
// not a number counts as group 0.
//
// Result codes of readFile:
//    0  read to the EOF marker or the end of the file, or no file open
//   -1  memory ran out copying an entity, a layer or a line type
//    2  memory ran out creating a block
//    7  a VERTEX outside a POLYLINE, or memory ran out for a polyline
//    8  an INSERT names a block the drawing does not have, or a block that
//       cannot be drawn: one that inserts itself (directly or through other
//       blocks), or whose nested inserts would draw more than
//       DXFReader::MaxBlockExpansion entities
//    9  an INSERT ends without ever having named a block
//   12  a colour number outside the palette (beyond -255 .. 256)
//   13  an entity names a layer the LAYER table did not define (layer "0"
//       is always there)
//   50  the stroke font is not initialised
//   51  a line longer than DXFLineSource::maxLineLength (a device, or a
//       file of no line ends)
// On a failure the drawing keeps what was added so far; the caller discards
// it.
//
// While the debug flag dxfPlan3Debug is set when the reader is made, each
// read writes four diagnostic files into the current folder:
// "DXFFileSummary.dat", "DXFEntityData.dat", "DXFBlockReferences.dat" and
// "DXFTableAttributes.dat".
//
// Reading compiles display lists, so the plan view's GL context must be
// current throughout (without one nothing is compiled and the drawing is
// still read). One read at a time, on the GUI thread.

#include "math/List.h"
#include "math/Vector3.h"
#include "plans/DXFEntity.h"
#include "plans/DXFTableEntries.h"

#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class DXFBlock;
class DXFCharsSet;
class DXFDrawing;
class DXFLineSource;
class DXFSymbols;
class DXFViewerCore;

class DXFReader {
public:
    // Nested inserts may draw at most this many entities per block.
    static constexpr double MaxBlockExpansion = 1e7;
    // The result of a read that met a line longer than a DXF line may be.
    static constexpr int readLineTooLong = 51;

    // Makes the prototypes, the stroke font and the marker symbols. The
    // first reader made becomes currentDxfReader.
    DXFReader();
    ~DXFReader();
    DXFReader(const DXFReader&) = delete;
    DXFReader& operator=(const DXFReader&) = delete;

    void setDrawing(DXFDrawing* d) { drawing = d; }
    DXFDrawing* getDrawing() const { return drawing; }
    // The viewer whose display-list numbers reads use; until one is given
    // (or after null) the reader numbers with a viewer of its own.
    void setViewer(DXFViewerCore* v);
    DXFViewerCore* getViewer() const { return viewer; }
    DXFCharsSet* getCharsSet() const { return charsSet.get(); }
    DXFSymbols* getSymbols() const { return symbols.get(); }

    // Stores the drawing and opens its file. 0 when usable (an empty name
    // opens nothing and gives 0 as well); 1 no memory; 2 the file does not
    // open; 3 the file cannot be read (a folder, say).
    int openFile(DXFDrawing* d);
    // Reads the whole file into the drawing; the result codes above. With
    // invertBlackWhite pure white and pure black swap in every colour.
    int readFile(bool invertBlackWhite);
    void closeFile();

    const List<DXFLayer>& getLayers() const { return layers; }
    const List<DXFLineType>& getLineTypes() const { return lineTypes; }
    int getLineCount() const { return lineCount; }

    // The line-type index a value begins with; 9 (DEFAULT) for any other.
    int decodeLineType(std::string_view value) const;
    // Palette entry |n| / 255 per component; red -1 when n lies outside
    // -255 .. 255.
    Vector3f decodeColourRGB(int n, bool invert) const;
    // The layer of exactly that name read in this read, or null.
    DXFLayer* findLayer(std::string_view name) const;
    // Points currentEntity at the open entity's prototype: 0 when one is
    // open, 1 (and null) otherwise.
    int selectCurrentEntity();

private:
    struct Flags {
        bool inHeader = false, cecolorPending = false, celtypePending = false, extMaxPending = false,
             extMinPending = false, inClasses = false, inTables = false, tableStart = false, inLayerEntry = false,
             inLineTypeEntry = false, inBlocksSection = false, inBlocks = false, inBlockHeader = false,
             inEntities = false, inObjects = false;
        bool line = false, point = false, circle = false, arc = false, text = false, insert = false, polyLine = false,
             vertex = false, ellipse = false, lwPolyLine = false;
    };
    struct PendingInsert {
        DXFInsert* insert;
        const DXFBlock* owner;
        int line;
    };

    void resetState();
    int readPairs();
    // Says that the line just read is too long; readLineTooLong.
    int lineTooLong();
    int endOfRead();
    int dispatch(int code, std::string_view value);
    int groupZero(std::string_view v);
    int groupTwo(std::string_view v);
    int groupSix(std::string_view v);
    int groupEight(std::string_view v);
    int groupColour(std::string_view v);
    void groupPointXY(int code, std::string_view v);
    void groupPointZ(std::string_view v);
    bool drawingContext() const { return flags.inEntities || flags.inBlocksSection || flags.inBlocks; }

    int decodeFileMarker(std::string_view v);
    void decodeSectionType(std::string_view v);
    void decodeVariable(std::string_view v);
    void decodeClassType(std::string_view v);
    void decodeTableType(std::string_view v);
    void decodeTableEntryType(std::string_view v);
    int decodeEntity(std::string_view v);
    int completeEntity(bool inBlock);
    int finishColour(DXFEntity& e, bool topLevel) const;
    DXFLayer* defaultLayer();
    int appendTableEntry();
    int startBlock();
    void finishOpenBlock();
    int finishBlocks();
    bool blocksDrawable() const;

    // Diagnostic files.
    void openDumps();
    void closeDumps();
    bool summarising() const { return summaryFile.is_open(); }
    void summary(const std::string& text);
    std::ostream* entityDump() { return dumpEnabled && entityFile.is_open() ? &entityFile : nullptr; }

    DXFDrawing* drawing = nullptr;
    DXFViewerCore* viewer = nullptr;
    std::unique_ptr<DXFViewerCore> ownViewer;
    std::unique_ptr<DXFLineSource> input;
    std::unique_ptr<DXFCharsSet> charsSet;
    std::unique_ptr<DXFSymbols> symbols;
    int lineCount = 0;
    bool endOfFile = false;
    int colourByBlock = 0; // 1 when $CECOLOR was 0
    int currentLineType = 0; // from $CELTYPE; 0 BYLAYER
    bool invert = false;
    Flags flags;
    std::string sectionName = "** NONE **";
    bool expectSectionName = false;
    DXFEntity* currentEntity = nullptr;
    bool entityColourSet = false; // the open entity has a colour of its own
    Vector3f point;
    Vector3f insertScale{1, 1, 1};
    std::string insertName; // the block named by the last INSERT
    bool haveInsertName = false;
    int insertNameLine = 0;
    Vector3f headerMin, headerMax;
    bool headerMinSeen = false, headerMaxSeen = false;

    std::unique_ptr<DXFLineType> lineTypeProto;
    List<DXFLineType> lineTypes; // owned
    std::unique_ptr<DXFLayer> layerProto;
    List<DXFLayer> layers; // the drawing owns them
    std::unordered_map<std::string, DXFLayer*> layerIndex;
    // The index's last few answers: entities of a few layers tend to follow
    // each other. Their keys live in the index; they go when it is cleared.
    static constexpr int RecentLayers = 4;
    mutable const std::string* recentLayerNames[RecentLayers] = {};
    mutable DXFLayer* recentLayers[RecentLayers] = {};
    mutable int nextRecentLayer = 0;
    void forgetRecentLayers();

    std::unique_ptr<DXFBlock> openBlock; // the block being read
    std::vector<DXFBlock*> sectionBlocks; // read, not yet compiled
    std::vector<PendingInsert> pendingInserts; // inserts in blocks, not yet tied to their block

    std::unique_ptr<DXFLine> lineProto;
    std::unique_ptr<DXFPoint> pointProto;
    std::unique_ptr<DXFCircle> circleProto;
    std::unique_ptr<DXFArc> arcProto;
    std::unique_ptr<DXFText> textProto;
    std::unique_ptr<DXFInsert> insertProto;
    std::unique_ptr<DXFPolyLine> polyLineProto;
    std::unique_ptr<DXFEllipse> ellipseProto;

    bool dumpEnabled = false;
    std::ofstream summaryFile, entityFile, referencesFile, tablesFile;
    const char* indent = ""; // one more tab for the items of a block
    std::string tableName;
};

// The reader of the process; the plan views share it, and texts are drawn
// with its font. The first DXFReader made becomes it, as does any reader
// that reads; it stops being it when destroyed.
extern DXFReader* currentDxfReader;

// Reads one plan file the way the plan views do: binds the reader and the
// drawing to the viewer, parses the stroke font, builds the marker symbols,
// opens and reads the file and compiles the drawing's display list. 0 when
// the drawing is ready; -3 the font did not parse; -1 the file did not
// open; -2 the read failed. readStatus (when given) receives the reader's
// own code of a -1 or -2.
int readDxfPlan(DXFReader& reader, DXFViewerCore& viewer, DXFDrawing& drawing, bool invertBlackWhite,
    int* readStatus = nullptr);
