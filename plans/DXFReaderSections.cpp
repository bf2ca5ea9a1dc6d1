// The DXF reader's group 0 items: markers, sections, table entries,
// entities and blocks.
#include "plans/DXFReader.h"

#include "plans/DXFBlock.h"
#include "plans/DXFCharsSet.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFKeywords.h"
#include "plans/DXFMessages.h"
#include "plans/DXFViewerCore.h"

#include <cstdio>
#include <new>
#include <unordered_map>

namespace {

// Moves the reader from one group 0 value to the next. Such a value usually ends the item before
// it, so groupZero first stores the open table entry or entity and then lets the new value open
// another. Entities are gathered in prototypes; completeEntity, or the SEQEND case of
// decodeEntity, clones them into the open block or the drawing. Inserts inside blocks wait in
// pendingInserts until the BLOCKS section ends, when finishBlocks ties them to their blocks, has
// blocksDrawable check the result and compiles the new blocks.
std::string lineText(int line) { return std::to_string(line); }

} // namespace

// The order of the tests decides which decoder sees the value: tables, classes, blocks, entities
// and objects each claim it while their flag is set, and only what is left over is read as a file
// marker.
int DXFReader::groupZero(std::string_view v)
{
    if (flags.inTables) {
        // The first group 0 after TABLE has no entry before it, so there is nothing to append yet.
        if (flags.tableStart) {
            flags.tableStart = false;
        } else if (flags.inLineTypeEntry || flags.inLayerEntry) {
            // An entry is complete only when the next group 0 arrives. It has to be copied before
            // decodeTableEntryType clears the prototype for the next one.
            const int result = appendTableEntry();
            if (result != 0)
                return result;
        }
        decodeTableEntryType(v);
        return 0;
    }
    if (flags.inClasses) {
        // A class lasts until the next group 0; if that is another CLASS, decodeFileMarker sets
        // the flag again.
        flags.inClasses = false;
        return decodeFileMarker(v);
    }
    if (flags.inBlocks) {
        // The first group 0 inside a block ends the block's own header pairs; from here on pairs
        // belong to its entities.
        flags.inBlockHeader = false;
        indent = "\t";
        // The finished entity is stored before decodeEntity looks at the new value, because an
        // entity of the same kind would reset the same prototype, and ENDBLK would hand the block
        // over without its last entity.
        int result = completeEntity(true);
        if (result == 0)
            result = decodeEntity(v) ? 7 : 0;
        indent = "";
        return result;
    }
    if (flags.inEntities) {
        const int result = completeEntity(false);
        if (result != 0)
            return result;
        return decodeEntity(v) ? 7 : 0;
    }
    if (flags.inObjects) {
        // Objects are skipped whole: group 0 values up to ENDSEC are dropped here, so none of them
        // can be taken for a marker.
        if (dxf::beginsWith(v, "ENDSEC")) {
            flags.inObjects = false;
            return decodeFileMarker(v);
        }
        return 0;
    }
    return decodeFileMarker(v);
}

int DXFReader::appendTableEntry()
{
    const int at = lineCount - 4;
    if (flags.inLineTypeEntry) {
        flags.inLineTypeEntry = false;
        DXFLineType* copy = new (std::nothrow) DXFLineType(*lineTypeProto);
        if (!copy) {
            dxfReaderMessage("DXFReader::readFile() ==> Insufficient memory!!");
            return -1;
        }
        // Line types belong to this reader's list, unlike layers, which the drawing owns.
        lineTypes.addTail(copy);
        if (tablesFile.is_open())
            tablesFile << "LType " << copy->name << " (@ approx. " << at << "): \n";
        return 0;
    }
    flags.inLayerEntry = false;
    DXFLayer* copy = new (std::nothrow) DXFLayer(*layerProto);
    if (!copy) {
        dxfReaderMessage("DXFReader::readFile() ==> Insufficient memory!!");
        return -1;
    }
    // The drawing keeps its layers: its entities point at them long after
    // this reader has moved on to other files.
    drawing->addLayer(copy);
    layers.addTail(copy);
    // emplace leaves an existing key alone, so when two layers share a name the index keeps the
    // first, although both are in the drawing and in the list.
    layerIndex.emplace(copy->name, copy);
    if (tablesFile.is_open())
        tablesFile << "Layer " << copy->name << " (@ approx. " << at << "): colour = " << copy->colour
                   << "; linetype = " << dxfLineTypeName(copy->lineType) << "\n";
    return 0;
}

int DXFReader::decodeFileMarker(std::string_view v)
{
    const dxf::Keyword* k = dxf::match(dxf::markers, v);
    if (!k)
        return 0;
    const std::string key = k->key;
    if (key == "SECTION") {
        // The section's name comes in a pair of its own after this one, so no section flag can be
        // set yet.
        expectSectionName = true;
    } else if (key == "ENDSEC") {
        summary("End of " + sectionName + " Section at line " + lineText(lineCount));
        sectionName = "** NONE **";
        if (flags.inBlocksSection) {
            flags.inBlocksSection = false;
            // Only now are all blocks of the section known, so inserts naming a block defined
            // further down can be tied.
            return finishBlocks();
        }
    } else if (key == "EOF") {
        endOfFile = true;
        summary("*** End of DXF File *** at line " + lineText(lineCount));
    } else if (key == "CLASS") {
        flags.inClasses = true;
    } else if (key == "TABLE") {
        flags.inTables = true;
        flags.tableStart = true;
    } else if (key == "ENDTAB") {
        flags.inTables = false;
    } else if (key == "BLOCK") {
        return startBlock();
    }
    // A stray ENDBLK, outside any block, ends nothing.
    return 0;
}

int DXFReader::startBlock()
{
    if (openBlock)
        finishOpenBlock();
    openBlock.reset(new (std::nothrow) DXFBlock());
    if (!openBlock) {
        dxfReaderMessage("DXFReader::decodeFileMarker() ==> Insufficient memory!!");
        return 2;
    }
    // The block's entities, like the drawing's own, live in the drawing's
    // store; the drawing deletes its blocks before the store goes.
    openBlock->entities.setNodeSource(&drawing->getStore());
    // With inBlocks set, groupZero sends the following group 0 values to decodeEntity until ENDBLK
    // clears it.
    flags.inBlocks = true;
    flags.inBlockHeader = true;
    // The number is taken now although the list is compiled only in finishBlocks; the dumps name
    // the block by it in the meantime.
    openBlock->index = viewer->allocateListId();
    if (summarising())
        summary("\tStart of Block [" + std::to_string(openBlock->index) + "] at line " + lineText(lineCount - 1));
    return 0;
}

void DXFReader::finishOpenBlock()
{
    flags.inBlocks = false;
    if (!openBlock)
        return;
    if (summarising())
        summary("\tEnd of Block [" + std::to_string(openBlock->index) + "] at line " + lineText(lineCount));
    // Ownership passes to the drawing; sectionBlocks keeps a plain pointer so that finishBlocks
    // compiles just the blocks of this section.
    DXFBlock* block = openBlock.release();
    drawing->addBlock(block);
    sectionBlocks.push_back(block);
}

void DXFReader::decodeSectionType(std::string_view v)
{
    const dxf::Keyword* k = dxf::match(dxf::sections, v);
    if (!k)
        return;
    const std::string key = k->key;
    sectionName = k->display;
    summary("Start of " + sectionName + " Section at line " + lineText(lineCount - 3));
    // CLASSES and TABLES set no flag here; their state begins at each CLASS or TABLE marker
    // instead.
    if (key == "HEADER")
        flags.inHeader = true;
    else if (key == "BLOCKS")
        flags.inBlocksSection = true;
    else if (key == "ENTITIES")
        flags.inEntities = true;
    else if (key == "OBJECTS")
        flags.inObjects = true;
}

void DXFReader::decodeVariable(std::string_view v)
{
    summary(std::string(v) + " at line " + lineText(lineCount - 1));
    // A pending variable takes the next value of its kind only.
    flags.cecolorPending = flags.celtypePending = flags.extMaxPending = flags.extMinPending = false;
    // A variable that is not in the table leaves all four pending flags off, so its values are not
    // taken for those of the variable before it.
    const dxf::Keyword* k = dxf::match(dxf::variables, v);
    if (!k)
        return;
    const std::string key = k->key;
    summary(std::string("\tStart of ") + k->display + " Variable definition at line " + lineText(lineCount - 1));
    if (key == "$CECOLOR")
        flags.cecolorPending = true;
    else if (key == "$CELTYPE")
        flags.celtypePending = true;
    else if (key == "$EXTMAX")
        flags.extMaxPending = true;
    else
        flags.extMinPending = true;
}

void DXFReader::decodeClassType(std::string_view v)
{
    if (const dxf::Keyword* k = dxf::match(dxf::classes, v))
        summary(std::string("\tStart of ") + k->display + " Class at line " + lineText(lineCount - 3));
}

void DXFReader::decodeTableType(std::string_view v)
{
    const dxf::Keyword* k = dxf::match(dxf::tables, v);
    tableName = k ? k->display : std::string(v);
    if (k)
        summary("\tStart of " + tableName + " Table at line " + lineText(lineCount - 3));
}

void DXFReader::decodeTableEntryType(std::string_view v)
{
    // The last entry of the table is already stored, since groupZero appends it before it calls
    // this.
    if (dxf::beginsWith(v, "ENDTAB")) {
        flags.inTables = false;
        summary("\tEnd of Table at line " + lineText(lineCount));
        return;
    }
    const dxf::Keyword* k = dxf::match(dxf::tables, v);
    if (!k)
        return;
    summary(std::string("\t\tStart of ") + k->display + " Table Entry at line " + lineText(lineCount - 1));
    const std::string key = k->key;
    if (key == "LTYPE") {
        flags.inLineTypeEntry = true;
        lineTypeProto->name.clear();
    } else if (key == "LAYER") {
        flags.inLayerEntry = true;
        layerProto->reset();
    }
}

// Returns nonzero on failure, which groupZero turns into result 7. Opening an entity means setting
// its flag and resetting its prototype; the copy is made later, by completeEntity or at SEQEND.
int DXFReader::decodeEntity(std::string_view v)
{
    if (flags.inBlocks && dxf::beginsWith(v, "ENDBLK")) {
        finishOpenBlock();
        return 0;
    }
    if (!flags.inBlocks && dxf::beginsWith(v, "ENDSEC")) {
        // Clearing the flag gives the group 0 values that follow back to decodeFileMarker.
        flags.inEntities = false;
        summary("End of " + sectionName + " Section at line " + lineText(lineCount));
        sectionName = "** NONE **";
        return 0;
    }
    const dxf::EntityKeyword* k = dxf::matchEntity(v);
    if (!k)
        return 0;
    // The entity is reported at the line of its group code, one above the name just read.
    const int at = lineCount - 1;
    const auto start = [&]() {
        return std::string("\tStart of ") + k->key + " (" + k->display + ") Entity at line " + lineText(at);
    };
    DXFEntity* proto = nullptr;
    switch (k->kind) {
    case dxf::EntityKind::Line:
        proto = lineProto.get();
        flags.line = true;
        break;
    case dxf::EntityKind::Point:
        proto = pointProto.get();
        flags.point = true;
        break;
    case dxf::EntityKind::Circle:
        proto = circleProto.get();
        flags.circle = true;
        break;
    case dxf::EntityKind::Arc:
        proto = arcProto.get();
        flags.arc = true;
        break;
    case dxf::EntityKind::Text:
    case dxf::EntityKind::AttributeDefinition:
    case dxf::EntityKind::Attribute:
        proto = textProto.get();
        flags.text = true;
        break;
    case dxf::EntityKind::Insert:
        proto = insertProto.get();
        flags.insert = true;
        break;
    case dxf::EntityKind::Ellipse:
        proto = ellipseProto.get();
        flags.ellipse = true;
        break;
    case dxf::EntityKind::PolyLine:
        proto = polyLineProto.get();
        flags.polyLine = true;
        // Until the first VERTEX, pairs describe the polyline itself and not a point of it.
        flags.vertex = false;
        break;
    case dxf::EntityKind::LwPolyLine:
        // Shares the POLYLINE prototype but has its own flag: it has no SEQEND, so completeEntity
        // closes it at the next group 0 like a simple entity.
        proto = polyLineProto.get();
        flags.lwPolyLine = true;
        break;
    case dxf::EntityKind::Vertex:
        if (!flags.polyLine) {
            char text[120];
            std::snprintf(text, sizeof text, "DXFReader::decodeEntity() ==> Rogue VERTEX (Vertex) Entity, at line %i", at);
            dxfReaderMessage(text);
            return 1;
        }
        // Returns without reaching the reset below, which would wipe the polyline that this vertex
        // belongs to.
        flags.vertex = true;
        if (summarising())
            summary(std::string("\t\tStart of VERTEX (Vertex) Entity at line ") + lineText(at));
        return 0;
    case dxf::EntityKind::SeqEnd: {
        if (!flags.polyLine)
            return 0;
        flags.polyLine = false;
        flags.vertex = false;
        if (summarising())
            summary("\tEnd of POLYLINE (PolyLine) Entity at line " + lineText(lineCount));
        // The corners are worked out on the prototype, so the clone is made after them.
        polyLineProto->setEdgeCorners(entityDump());
        DXFEntity* copy = polyLineProto->clone(&drawing->getStore());
        if (!copy) {
            dxfReaderMessage("DXFReader::decodeEntity() ==> Insufficient memory!!");
            return 1;
        }
        if (finishColour(*copy, !flags.inBlocks) != 0) {
            // No list holds the copy yet, so it has to be deleted here.
            delete copy;
            return 1;
        }
        if (flags.inBlocks && openBlock)
            openBlock->entities.addTail(copy);
        else
            drawing->addEntity(copy);
        return 0;
    }
    case dxf::EntityKind::PassedOver:
        if (summarising())
            summary(start() + "\t*** ENTITY NOT IMPLEMENTED!! ***");
        return 0;
    }
    proto->reset(at);
    entityColourSet = false;
    const bool attribute
        = k->kind == dxf::EntityKind::AttributeDefinition || k->kind == dxf::EntityKind::Attribute;
    if (summarising())
        summary(attribute ? start() + " (ASSUMING TEXT)" : start());
    return 0;
}

// Settles colours that depend on something outside the entity. It works on the copy before it is
// added to a list, and returns 12 when the layer's colour is outside the palette: 300 fails, while
// -3 gives the same colour as 3. If even layer "0" is not found, colour 7 is used.
int DXFReader::finishColour(DXFEntity& e, bool topLevel) const
{
    if (e.colourByLayerPending) {
        // BYLAYER without a layer of its own: the entity is on layer "0".
        const DXFLayer* layer = e.layer ? e.layer : findLayer("0");
        const Vector3f c = decodeColourRGB(layer ? layer->colour : 7, invert);
        if (c.x == -1)
            return 12;
        e.colour = c;
        e.colourByLayerPending = false;
    }
    // Inside a block colourByBlock stays set, since the colour is not yet known there.
    if (topLevel && e.colourByBlock) {
        // BYBLOCK outside any block draws in colour 7.
        e.colour = decodeColourRGB(7, invert);
        e.colourByBlock = false;
    }
    return 0;
}

// Stores the entity whose flag is set, if there is one. An open POLYLINE is deliberately not
// looked for: it must outlive the group 0 of each VERTEX and is stored at SEQEND.
int DXFReader::completeEntity(bool inBlock)
{
    DXFEntity* proto = nullptr;
    bool* open = nullptr;
    if (flags.line)
        proto = lineProto.get(), open = &flags.line;
    else if (flags.point)
        proto = pointProto.get(), open = &flags.point;
    else if (flags.circle)
        proto = circleProto.get(), open = &flags.circle;
    else if (flags.arc)
        proto = arcProto.get(), open = &flags.arc;
    else if (flags.text)
        proto = textProto.get(), open = &flags.text;
    else if (flags.insert)
        proto = insertProto.get(), open = &flags.insert;
    else if (flags.ellipse)
        proto = ellipseProto.get(), open = &flags.ellipse;
    else if (flags.lwPolyLine)
        proto = polyLineProto.get(), open = &flags.lwPolyLine;
    if (!proto)
        return 0;
    inBlock = inBlock && openBlock;

    bool deferred = false;
    if (proto == insertProto.get()) {
        // An INSERT without a group 2 of its own inserts the block the last
        // one named.
        if (!haveInsertName)
            return 9;
        insertProto->blockName = insertName;
        if (inBlock) {
            // The named block may still be to come in this section, so the link stays null and
            // finishBlocks sets it by name.
            insertProto->block = nullptr;
            deferred = true;
        } else {
            insertProto->block = drawing->findBlockNamed(insertName);
            if (!insertProto->block)
                return 9;
        }
        insertProto->scale = insertScale;
        // The scale is held in the reader and not in the prototype, so it must go back to 1 here
        // or the next INSERT would inherit it.
        insertScale = Vector3f(1, 1, 1);
    }
    *open = false;
    DXFEntity* copy = proto->clone(&drawing->getStore());
    if (!copy) {
        dxfReaderMessage("DXFReader::readFile() ==> Insufficient memory!!");
        return -1;
    }
    const int result = finishColour(*copy, !inBlock);
    if (result != 0) {
        delete copy;
        return result;
    }
    // An insert that is not yet tied has no block to measure, so its corners wait for
    // finishBlocks.
    if (!deferred)
        copy->setEdgeCorners(entityDump());
    if (inBlock) {
        openBlock->entities.addTail(copy);
        // The block's list and this entry point at the same copy, so tying it later changes the
        // insert in the block.
        if (deferred)
            pendingInserts.push_back({static_cast<DXFInsert*>(copy), openBlock.get(), insertNameLine});
    } else {
        drawing->addEntity(copy);
    }
    currentEntity = nullptr;
    return 0;
}

int DXFReader::finishBlocks()
{
    // Every block of the section now exists: tie the inserts inside blocks
    // to the blocks they name.
    std::vector<PendingInsert> inserts;
    // Swapping empties the members at once, so nothing is left over for a later BLOCKS section,
    // even if this one fails part way.
    inserts.swap(pendingInserts);
    std::vector<DXFBlock*> blocks;
    blocks.swap(sectionBlocks);
    for (const PendingInsert& p : inserts) {
        DXFBlock* b = drawing->findBlockNamed(p.insert->blockName);
        if (referencesFile.is_open())
            referencesFile << "Insert Entity (@ approx. " << p.line << ") references: " << p.insert->blockName << " ["
                           << (b ? b->index : -1) << "].\n";
        if (!b)
            return 8;
        p.insert->block = b;
        p.insert->setEdgeCorners(entityDump());
    }
    // A block that inserts itself would be drawn without end.
    if (!blocksDrawable())
        return 8;
    // Compiling comes last, when each insert is tied and the whole drawing has passed the check.
    for (DXFBlock* b : blocks)
        b->compile();
    return 0;
}

bool DXFReader::blocksDrawable() const
{
    // Depth-first over the blocks and the blocks their inserts call, without
    // recursion: a block met again while it is still open closes a cycle.
    // Each block's cost is the number of entities it draws, nested inserts
    // included.
    enum { Open = 1, Done = 2 };
    // A block not met yet has no entry, and looking it up with [] gives 0, which is neither Open
    // nor Done.
    std::unordered_map<const DXFBlock*, int> state;
    // A double, because a block may insert another thousands of times: 1000 inserts of a block
    // costing 1e7 make 1e10, too much for a 32-bit int.
    std::unordered_map<const DXFBlock*, double> cost;
    struct Frame {
        const DXFBlock* block;
        const ListNode<DXFEntity>* next;
        int left;
        double sum;
    };
    std::vector<Frame> stack;
    const ListNode<DXFBlock>* n = drawing->getBlocks().head;
    for (int i = 0; i < drawing->getBlocks().count; ++i, n = n->next) {
        const DXFBlock* root = n->item;
        if (state[root] == Done)
            continue;
        state[root] = Open;
        stack.push_back({root, root->entities.head, root->entities.count, 0});
        while (!stack.empty()) {
            // The reference holds for this pass only: a push or pop on the stack may invalidate
            // it, so nothing uses it after either.
            Frame& f = stack.back();
            if (f.left == 0) {
                // The sum is copied out before the frame is popped. Example: A holds 2 lines and 3
                // inserts of B, and B holds 4 lines. B closes with 4, which is added to A's sum;
                // the other two inserts find B Done and add 4 each, so A costs 14.
                const double c = f.sum;
                state[f.block] = Done;
                cost[f.block] = c;
                stack.pop_back();
                // Exactly 1e7 still passes. If a block of 1 line is inserted 10 times by the next
                // block, and so on, the seventh level costs 1e7 and the eighth, at 1e8, is
                // refused.
                if (c > MaxBlockExpansion)
                    return false;
                if (!stack.empty())
                    stack.back().sum += c;
                continue;
            }
            const DXFEntity* e = f.next->item;
            // The frame moves on before a nested block is pushed, so that the walk resumes at the
            // entity after the insert.
            f.next = f.next->next;
            --f.left;
            const DXFInsert* insert = dynamic_cast<const DXFInsert*>(e);
            if (!insert) {
                f.sum += 1;
                continue;
            }
            const DXFBlock* target = insert->block;
            if (!target)
                continue;
            const int s = state[target];
            // Open means the target is on the stack below or is this very block, as when A inserts
            // B and B inserts A.
            if (s == Open)
                return false;
            if (s == Done) {
                // Reusing the stored cost means each block's entities are walked once, however
                // many inserts call it.
                f.sum += cost[target];
                continue;
            }
            state[target] = Open;
            stack.push_back({target, target->entities.head, target->entities.count, 0});
        }
    }
    return true;
}
