/*
 * Turns made-up scenes into scan files and ties those files together in a model report. Two flat
 * scans, at one and two metres, are first written and read back, so that each pixel's beam comes
 * from the reader's own point model. A sweep then casts these beams into the scene from its
 * station and writes what they return under the same header. The report places each scan by a
 * station's rotation and position. Beams::probe has to succeed before the beams are used, and
 * pixel arrays run column by column: column times rows plus row.
 */
#include "samples/SceneScans.h"

#include "math/MatFunctions.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/PointObject.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "scanfiles/ScanFile.h"
#include "scanimage/ScanParameter.h"
#include "services/FileLocator.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace scenescans {

namespace {

// The counts of a whole turn of azimuth and of half a turn of the mirror.
constexpr int azimuthCounts = 36000;
constexpr int elevationHalfTurnCounts = 10000;

// The scan of a single-revolution sweep of the grid.
class SweepScan : public ScanFile {
public:
    // Lays out the columns, parameters and mask for the grid. The divisions are exact only for
    // grids that Beams::probe accepts: 3600 columns give 10 counts each, so column 5 starts at 50.
    void buildHeader(const SweepGrid& grid, const std::string& title)
    {
        const int countsPerColumn = azimuthCounts / grid.columns;
        width = grid.columns;
        height = grid.rows;
        ScanFile::rowSubsample = elevationHalfTurnCounts / grid.rows;
        singleRevolution = 1.0f;
        hasRangeFlag = 1;
        hasIntensityFlag = 1;
        rangeOffsetApplied = 1;
        titleString = title;
        lineInfo.assign(std::size_t(grid.columns), LineInfo());
        for (int c = 0; c < grid.columns; ++c) {
            lineInfo[static_cast<size_t>(c)].value[0] = grid.rows;
            lineInfo[static_cast<size_t>(c)].value[2] = elevationCountsPerTurn / 2 - ScanFile::rowSubsample;
            lineInfo[static_cast<size_t>(c)].value[3] = c * countsPerColumn;
        }
        // An empty parameter block with room for the few parameters set.
        std::vector<unsigned char> block(8 + 16 * 33, 0);
        block[8] = 0xff;
        block[9] = 0xff;
        parameterBlock = new unsigned char[block.size()];
        std::copy(block.begin(), block.end(), parameterBlock);
        parameterBlockSize = static_cast<std::int32_t>(block.size());
        parameterEndIndex = walkParameterBlock(parameterBlock, parameterBlockSize, parameters);
        setParamInt(1, 14); // scanner type: millimetre ranges, mirror model
        setParamInt(4, grid.columns / 2); // columns of half a turn
        setParamInt(73, elevationCountsPerTurn);
        setParamInt(74, azimuthCountsPerTurn);
        combinedMask.create("sample", DrawMask, grid.columns, grid.rows);
    }

    // Both vectors need columns times rows values, since each column is handed over as a pointer
    // to its first pixel. With 2500 rows, column 2 starts at index 5000.
    void setLayers(
        const SweepGrid& grid, const std::vector<std::uint16_t>& rangeMm, const std::vector<std::uint16_t>& intensities)
    {
        range.createRaw(grid.columns, grid.rows, 0);
        intensity.createRaw(grid.columns, grid.rows, 0);
        for (int c = 0; c < grid.columns; ++c) {
            range.setLine(c, &rangeMm[static_cast<size_t>(c) * std::size_t(grid.rows)]);
            intensity.setLine(c, &intensities[static_cast<size_t>(c) * std::size_t(grid.rows)]);
        }
        range.compressAll();
        intensity.compressAll();
    }
};

// The flush is part of the result: QFile buffers its writes, so a full disk may only show when the
// last bytes are pushed out.
bool writeScan(ScanFile& scan, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream stream(&file);
    return scan.writeQJC(stream, {}, 2) && file.flush();
}

// Every pixel's point at range r through the reader's point model.
bool probePoints(const QString& path, const SweepGrid& grid, std::uint16_t rangeMm, std::vector<Vector3d>& points)
{
    SweepScan probe;
    probe.buildHeader(grid, "sample plant room");
    const std::vector<std::uint16_t> ranges(static_cast<size_t>(grid.columns) * std::size_t(grid.rows), rangeMm);
    const std::vector<std::uint16_t> grey(ranges.size(), 1000);
    probe.setLayers(grid, ranges, grey);
    if (!writeScan(probe, path))
        return false;
    ScanFile read;
    const int status = read.openWhole(path.toStdString(), false, 24.0);
    if (status != ScanFileReadOk && status != ScanOperationOk)
        return false;
    points.assign(ranges.size(), Vector3d());
    // The points are stored in the same order as the pixels, so that one index serves the beams,
    // the ranges and the intensities.
    for (int c = 0; c < grid.columns; ++c)
        for (int r = 0; r < grid.rows; ++r) {
            Vector3d p;
            read.getPoint(c, r, p);
            points[static_cast<size_t>(c) * std::size_t(grid.rows) + std::size_t(r)] = p;
        }
    return true;
}

// The browser as far as the report writer asks it: the survey node's item
// type, which makes the writer store its points.
class ItemTypes : public ModelWindowHooks {
public:
    int getItemType(const EntityListViewItem* item) override
    {
        const auto it = types.find(item);
        return it == types.end() ? 0 : it->second;
    }
    void give(RotVkNode& node, int type)
    {
        // The item is only a key for the map, a number made into a pointer (1, then 2, and so on),
        // and getItemType looks it up without following it. It starts at 1 to keep clear of null.
        auto* item = reinterpret_cast<EntityListViewItem*>(std::uintptr_t(types.size() + 1));
        types[item] = type;
        node.setTreeObject(item);
    }

private:
    std::map<const EntityListViewItem*, int> types;
};

} // namespace

Vector3d rotateBy(const double* r, const Vector3d& v)
{
    return Vector3d(r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
        r[6] * v.x + r[7] * v.y + r[8] * v.z);
}

bool Beams::probe(const QString& folder, const SweepGrid& grid)
{
    steps = grid;
    // The counts must divide evenly among columns and rows: 3600 columns pass, 7000 leave a
    // remainder and are refused. The test for zero or less comes first, as it guards the
    // remainders.
    if (grid.columns <= 0 || grid.rows <= 0 || azimuthCounts % grid.columns != 0
        || elevationHalfTurnCounts % grid.rows != 0)
        return false;
    return probePoints(folder + "/near.qjc", grid, 1000, near) && probePoints(folder + "/far.qjc", grid, 2000, far);
}

bool Beams::beam(std::size_t pixel, Vector3d& origin, Vector3d& direction, double& metre) const
{
    // The pixel's points at one and two metres give its line. For near (1.1, 0, 0) and far (2.1,
    // 0, 0) the direction is (1, 0, 0), and stepping back once from near puts the origin at (0.1,
    // 0, 0), where the range is zero.
    direction = far[pixel] - near[pixel]; // one metre of beam
    origin = near[pixel] - direction;
    metre = ::length(direction);
    // Drops pixels whose two points don't lie about a metre apart. Written as a negated test, it
    // also refuses NaN, and it keeps the division below away from zero. The outputs are already
    // overwritten when this returns false.
    if (!(metre > 0.5 && metre < 1.5))
        return false;
    direction = direction / metre;
    return true;
}

double shadedIntensity(const Hit& hit, const Vector3d& direction)
{
    const double incidence = std::fabs(dot(hit.normal, direction));
    // Albedo 0.5 met head-on at 10 metres gives 1500 + 12000 / 1.2 = 11500; at a grazing angle
    // only 0.35 of the second part is left, giving 5000. The absolute cosine makes it indifferent
    // to which side the normal points.
    return 1500.0 + hit.albedo * 24000.0 * (0.35 + 0.65 * incidence) / (1.0 + 0.02 * hit.t);
}

bool writeSweep(const Beams& beams, const Station& station, const Sweep& sweep, const QString& output, int& hits,
    std::string& error, int* mixed)
{
    double rotation[9];
    rotationVectorToMatrix(station.rotation, rotation);
    Noise noise(station.seed);
    if (mixed)
        *mixed = 0;
    // Zero stays in every pixel that is skipped below, and marks it as without a return; a hit is
    // clamped to at least 1 in both layers, so the two can't be confused.
    std::vector<std::uint16_t> rangeMm(beams.size(), 0), intensities(beams.size(), 0);
    hits = 0;
    for (size_t i = 0; i < beams.size(); ++i) {
        Vector3d origin, direction;
        double length = 0.0;
        if (!beams.beam(i, origin, direction, length))
            continue;
        // The beam in the scene.
        const Vector3d sceneOrigin = rotateBy(rotation, origin) + station.position;
        const Vector3d sceneDirection = rotateBy(rotation, direction);
        Hit hit;
        double metres = 0.0;
        // Both ways share the one noise sequence, and measure may draw more numbers per beam than
        // the plain way. Turning on an artefact can therefore change the noise of all later pixels
        // too.
        if (sweep.artefacts.any()) {
            // The angle between neighbouring beams: a column's.
            const double step = 2.0 * M_PI / beams.grid().columns;
            const Measured measured
                = measure(sweep.cast, sceneOrigin, sceneDirection, step, sweep.rangeNoise, sweep.artefacts, noise);
            hit = measured.hit;
            // Negated so that an infinite range, which is no return, is dropped along with those
            // of 60 metres and more.
            if (!(measured.range < 60.0))
                continue;
            // Turns scene metres into the scan's own: where a stored metre spans 1.002 metres of
            // beam, a range of 5.01 is stored as 5000 millimetres. The noise is already in the
            // measured range.
            metres = measured.range / length;
            if (mixed && measured.mixed)
                ++*mixed;
        } else {
            hit = sweep.cast(sceneOrigin, sceneDirection);
            if (!(hit.t < 60.0))
                continue;
            metres = hit.t / length + noise.next() * sweep.rangeNoise;
        }
        // The clamp keeps the value within 16 bits: 59 metres at a length of 0.9 would be 65556
        // millimetres and is stored as 65535.
        rangeMm[i] = static_cast<std::uint16_t>(std::lround(std::clamp(metres * 1000.0, 1.0, 65535.0)));
        double value = sweep.intensity ? sweep.intensity(i, sceneOrigin, sceneDirection, hit)
                                       : shadedIntensity(hit, sceneDirection);
        value += noise.next() * 300.0;
        intensities[i] = static_cast<std::uint16_t>(std::lround(std::clamp(value, 1.0, 32000.0)));
        ++hits;
    }

    SweepScan scan;
    scan.buildHeader(beams.grid(), sweep.title);
    scan.setLayers(beams.grid(), rangeMm, intensities);
    for (const Target& target : sweep.targets)
        scan.addTarget(target, false);
    if (!writeScan(scan, output)) {
        error = "cannot write " + output.toStdString();
        return false;
    }
    return true;
}

bool writeModelReport(const std::vector<QString>& scans, const std::vector<Station>& stations,
    const std::vector<SurveyPoint>& survey, const QString& plan, const QString& output, std::string& error)
{
    setModelReportProgramTexts("orvNT", "sample");
    ItemTypes items;
    // The hooks point at a local object, so they must be taken out again before this function
    // returns; any early return added below has to do the same.
    setModelWindowHooks(&items);
    RotVkNode world(nullptr, nullptr, "baseNode");
    // The report names its files from its own folder, so that it opens
    // wherever the files are copied.
    const std::string folder = QFileInfo(output).absolutePath().toStdString();
    world.setModelFolder(folder);
    for (const char* fixed : { "CloudBasket", "Clipboard" }) {
        auto* node = new RotVkNode(nullptr, &world, fixed);
        node->setName(fixed);
        node->setSkipTraversal(1);
    }
    if (!survey.empty()) {
        auto* viewpoint = new RotVkNode(nullptr, &world, "ViewNode");
        viewpoint->setName("Survey");
        auto* surveyed = new ImageNode(nullptr, viewpoint, "ImageNode");
        surveyed->setName("survey");
        // The type has to be given before buildModelReport runs, as the writer asks for it through
        // the hooks while it builds the text.
        items.give(*surveyed, SurveyDataItem);
        for (const SurveyPoint& point : survey) {
            auto* object = new PointObject(point.position);
            object->setName(point.name.c_str());
            surveyed->addObject(object);
            surveyed->getObjectList().addTail(object);
        }
    }
    // Stops at the shorter of the two lists, pairing scans and stations by index: three scans with
    // two stations give two images.
    for (size_t i = 0; i < scans.size() && i < stations.size(); ++i) {
        const Station& station = stations[i];
        auto* viewpoint = new RotVkNode(nullptr, &world, "ViewNode");
        viewpoint->setName(station.viewpoint.c_str());
        viewpoint->setRT(station.rotation.x, station.rotation.y, station.rotation.z, station.position.x,
            station.position.y, station.position.z);
        viewpoint->rebuildMatrices();
        auto* image = new ImageNode(nullptr, viewpoint, "ImageNode");
        image->setName(documentFileName(folder, QFileInfo(scans[i]).absoluteFilePath().toStdString()).c_str());
    }
    std::string text = buildModelReport(world);
    if (!plan.isEmpty()) {
        ReportPlanRecord floor;
        floor.fileName = documentFileName(folder, QFileInfo(plan).absoluteFilePath().toStdString());
        floor.scale = 1.0f;
        std::string planElement;
        writePlanElement(planElement, floor);
        // The plan goes in just before the last closing tag, so it becomes the last child of the
        // outermost element. The text must contain such a tag, as insert throws when the search
        // finds none.
        text.insert(text.rfind("</"), planElement);
    }
    const bool saved = writeModelReportFile(output.toStdString(), text, &error);
    // The tree is cleared while the hooks are still in place, and only then are they removed. This
    // runs whether or not the file was saved.
    world.clearNode();
    setModelWindowHooks(nullptr);
    return saved;
}

} // namespace scenescans
