#pragma once
// Making the model of a report read (ModelReportData): its nodes, objects,
// targets, survey points and what it keeps unread, each kept thing in its
// place among what is made, with the progress of a large report, which the
// user may cancel. Only the report readers include it.

#include "model/report/ModelReport.h"
#include "model/report/ModelReportFiles.h"
#include "model/report/ModelReportNames.h"
#include "model/report/UnreadPlaces.h"
#include "model/report/UnreadReading.h"
#include "model/report/UnreadReservations.h"
#include "model/scenetree/RotVkNode.h"

#include "math/Trace.h"
#include "scanfiles/ScannerScan.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

class ImageNode;

namespace reportmaking {

// A survey point of the report, added to its node as a point object.
void addSurveyPoints(RotVkNode* node, const std::vector<ReportSurveyPoint>& points);
void makeItems(RotVkNode* node);
// A scan node of the Survey viewpoint that holds surveyed points (other than
// the Bundle) is the survey data the registration compares with.
bool isSurveyData(const std::string& viewpointName, const std::string& imageName, bool holdsPoints);
bool isSurveyData(const ReportViewpoint& viewpoint, const ReportImage& image);
// Its points become survey targets as a survey file's do, and its row says
// it is survey data.
void makeSurveyData(ImageNode* node, const std::vector<ReportSurveyPoint>& points);
void setPose(RotVkNode* node, const Vector3d& rotation, const Vector3d& translation);

// What the making of a report's model carries along: the meshes' surfaces,
// the objects left out, and the progress of a large report, which the user
// may cancel.
class ReportMaking {
public:
    ReportMaking(RotVkNode& world, ModelReportData& data, const std::string& folder)
        : world(world)
        , skipped(data.skippedObjects)
        , folder(folder)
        , data(data)
    {
    }
    ~ReportMaking() { world.endNodeProgress(); }
    ReportMaking(const ReportMaking&) = delete;
    ReportMaking& operator=(const ReportMaking&) = delete;

    // A report of more than this many items opens with a progress box.
    static constexpr long long itemsShownInProgress = 2000;

    void startProgress(long long items, const std::string& fileName)
    {
        if (items <= itemsShownInProgress)
            return;
        // The box is moved a two-hundredth of the way at a time: every move
        // lets the window system catch up, which costs more than an item.
        stride = std::max<long long>(1, items / 200);
        world.startNodeProgress(
            200, "Opening " + QFileInfo(QString::fromStdString(fileName)).fileName().toStdString(), true);
    }

    // One more item made; false once the user has cancelled.
    bool step()
    {
        if (cancelled)
            return false;
        ++made;
        if (stride > 0 && made % stride == 0) {
            world.stepNodeProgress();
            cancelled = world.nodeProgressCancelled();
        }
        return !cancelled;
    }
    void endProgress() { world.endNodeProgress(); }

    // A loaded scan clouds of the report were attached to: its images of
    // them are made once all are (makeCloudImages), one a grid over all its
    // clouds, not grown for each.
    void scanOfClouds(ScannerScan* scan)
    {
        if (std::find(scansOfClouds.begin(), scansOfClouds.end(), scan) == scansOfClouds.end())
            scansOfClouds.push_back(scan);
    }
    void makeCloudImages()
    {
        for (ScannerScan* scan : scansOfClouds)
            if (const int without = scan->makeCloudImages())
                writeTrace("RotVkNode::readModelReport",
                    std::to_string(without) + " masks of clouds have no image of their scan to be drawn from");
        scansOfClouds.clear();
    }

    // The default name of an object the report gives none, for node: one
    // that neither the model nor the report holds, read or kept unread. The
    // names are collected once, so that a report of many such objects is
    // not a walk of the model for each.
    std::string defaultName(const RotVkNode& node, int type)
    {
        if (!namesCollected) {
            namesCollected = true;
            world.collectObjectNames(takenNames);
            // What the report keeps unread, wherever it lies.
            forEachUnreadElement(data, [this](const UnreadElement& u) {
                takenNames.insert(u.names.begin(), u.names.end());
                takenNames.insert(u.mentions.begin(), u.mentions.end());
            });
            forEachUnreadMarkup(data,
                [this](const UnreadMarkup& kept) { takenNames.insert(kept.mentions.begin(), kept.mentions.end()); });
            const auto addNames = [this](const std::vector<ReportObject>& objects, auto& self) -> void {
                for (const ReportObject& o : objects) {
                    if (o.hasName)
                        takenNames.insert(o.name);
                    self(o.children, self);
                }
            };
            const auto addPoints = [this](const std::vector<ReportSurveyPoint>& points) {
                for (const ReportSurveyPoint& p : points)
                    takenNames.insert(p.name);
            };
            addNames(data.objects, addNames);
            for (const ReportViewpoint& v : data.viewpoints) {
                addNames(v.objects, addNames);
                addPoints(v.surveyPoints);
                for (const ReportImage& i : v.images) {
                    addNames(i.objects, addNames);
                    addPoints(i.surveyPoints);
                }
            }
        }
        return node.defaultObjectName(type, takenNames);
    }

    // The element of a mesh whose file cannot be read, as the report has
    // it, with the names and files of what it holds.
    UnreadElement unreadMesh(const ReportObject& o, const std::string& description) const
    {
        std::string bytes;
        if (o.sourceSize > 0 && std::size_t(o.sourceAt) + o.sourceSize <= std::size_t(data.source.size()))
            bytes.assign(data.source.constData() + o.sourceAt, o.sourceSize);
        UnreadElement kept = unreadElementOfBytes(bytes, data.sourceUtf8, description);
        kept.tag = ovr::Mesh;
        kept.name = o.name;
        kept.folder = folder;
        // It lies where the mesh was read; it counts among what was read no
        // more (MadeChildren).
        kept.place.index = o.readBefore;
        kept.place.order = o.order;
        kept.place.after = readThenUnread;
        return kept;
    }

    // Elements kept unread join what holds them, naming the folder their
    // files are named from.
    void keepUnread(std::vector<UnreadElement>& from, std::vector<UnreadElement>& into) const
    {
        for (UnreadElement& u : from) {
            u.folder = folder;
            into.push_back(std::move(u));
        }
        from.clear();
    }

    RotVkNode& world;
    std::vector<std::string>& skipped;
    ReportSurfaces surfaces;
    // The report's folder, from which its names lead.
    const std::string folder;

private:
    const ModelReportData& data;
    bool namesCollected = false;
    std::unordered_set<std::string> takenNames;
    long long made = 0;
    long long stride = 0;
    bool cancelled = false;
    std::vector<ScannerScan*> scansOfClouds;
};

// What a node holds: its survey points (as survey data, its survey targets
// too), its objects, those it holds unread and what else its element kept,
// each kept thing in its place among what was made. False once the user
// has cancelled.
// others: the children of its element made elsewhere that are no objects
// (viewpoints, scan nodes, targets, plans), each as how many children the
// program reads came before it, and its anchor.
using MadeAnchors = std::vector<std::pair<std::uint32_t, std::uint64_t>>;
bool addNodeContent(RotVkNode* node, std::vector<ReportSurveyPoint>& points,
    const std::vector<ReportPointUnread>& pointsUnread, bool surveyData, std::vector<ReportObject>& objects,
    std::vector<UnreadElement>& unread, const std::shared_ptr<UnreadMarkup>& kept, std::uint32_t readChildren,
    ReportMaking& making, const MadeAnchors& others = {});

// What the making of a report's model steps through: its nodes, objects,
// targets and points.
long long itemsToMake(const ModelReportData& data);

} // namespace reportmaking
