// Small file operations of the 3D views: the QJC save of a single-scan
// view's scan, the cumulative distance report, and the two batch commands of
// the test menu (points as tie-ins, tunnel profiles).
#include "view3d/ThreeDrawClass.h"

#include "view3d/ThreeDrawHooks.h"

#include "annotations/AnnotationStore.h"
#include "math/Strings.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ImageMask.h"
#include "scanimage/NamedPoints.h"
#include "services/GlobalVariables.h"
#include "services/MessageKind.h"

#include <cmath>
#include <cstdio>
#include <iostream>

// Commands on a 3D view that trade scans, points and profiles with disk files. Most take the view
// in currentThreeDraw and leave early unless it is of the kind they need: a single-scan view with
// a scanner scan of its own, or a multi-model view. The profile cutter takes its view as an
// argument, and a thin wrapper hands it the current one. It works record by record: scans near the
// cutting plane are loaded and the other .qjc scans unloaded, then a slab is exported and the
// clipping lifted before the next record.
int saveOwnScanAsQjc(const std::string& file)
{
    threeDrawClass_c* view = currentThreeDraw;
    ScannerScan* scan = view && view->isSingleScanView() ? view->getOwnScannerScan() : nullptr;
    if (!scan) {
        threeDrawClass_c::getThreeDrawMessageFunction()("No active 2D Image Window selected!", MessageError);
        return 1;
    }
    scan->saveScan(file, 0, 0);
    // A mask is toggled only where its shown state differs from the global setting for its type;
    // without global variables the masks stay as the save left them.
    for (int type = 0; type < 16; ++type)
        if (ImageMask* mask = scan->findImageMask(type))
            if (gv && mask->isShown() != gv->isMaskOnViewWhenDisplayed(type))
                mask->toggleShown();
    return 0;
}

void reportCumulativeDistance(int flag)
{
    threeDrawClass_c* view = currentThreeDraw;
    ScannerScan* scan = view && view->isSingleScanView() ? view->getOwnScannerScan() : nullptr;
    ScanNodeWindow* window = scan ? view->getOwnTwoDWindow() : nullptr;
    if (!window)
        return;
    const std::string text = scan->cumulativeDistanceText(flag != 0);
    std::cout << text << std::endl;
    if (ThreeDrawHooks* hooks = threeDrawHooks())
        hooks->setScanWindowInformation(window, text);
    else
        reportNotAvailable("ThreeDrawHooks::setScanWindowInformation");
}

// Null means that the current view is no multi-model view. The view itself is returned in the
// other cases, also when the file could not be read or the import stopped early.
threeDrawClass_c* importPointsAsTieIns(const std::string& file)
{
    threeDrawClass_c* view = currentThreeDraw;
    if (!view || !view->isMultiModelView())
        return nullptr;
    std::vector<Vector3d> points;
    if (!readPointsList(file, points))
        return view;
    AnnotationStore* store = view->getAnnotationStore();
    if (!store)
        return view;
    std::string prefix = "pt";
    // g counts on through refused labels and never restarts. If pt0 is added and pt1 is in use,
    // the prefix becomes pt0 while g is already 2, so the same point is tried next as pt02.
    int g = 0;
    int i = 0;
    for (const Vector3d& point : points) {
        for (;;) {
            const std::string label = prefix + intToString(g++);
            const TieInAdded added = store->addAnnotation(label, point, Vector3d(0, 0, 1), 0.0);
            if (added == TieInAdded::Added)
                break;
            // A store that refuses to keep anything (the user has been told
            // why) would refuse every further label too.
            if (added != TieInAdded::LabelInUse)
                return view;
            prefix = "pt" + intToString(i++);
        }
    }
    return view;
}

int cutTunnelProfiles(threeDrawClass_c* view, const std::string& folder)
{
    if (!view)
        return 0;
    const std::string base = getBaseName(convertToBackslashes(view->getModelFileName()));
    // With an empty folder and a base name of "hall", this reads ./hall_profile.asc and the slabs
    // go to ./hall_0.asc, ./hall_1.asc and so on.
    const std::string stem = (folder.empty() ? std::string(".") : folder) + "/" + base;
    std::vector<TunnelProfileRecord> records;
    if (!readTunnelProfiles(stem + "_profile.asc", records))
        return 0;
    int n = 0;
    for (const TunnelProfileRecord& record : records) {
        const Vector3d& P = record.point;
        const Vector3d& D = record.direction;
        const VisibleScanSlots scans = view->collectVisibleScans();
        bool anyLoaded = false;
        double closest = 10000;
        ImageNode* closestNode = nullptr;
        for (RotVkNode* node : scans.nodes) {
            auto* scanNode = dynamic_cast<ImageNode*>(node);
            if (!scanNode || scanNode->getNameString().find(".qjc") == std::string::npos)
                continue;
            Vector3d S;
            if (RotVkNode* viewpoint = scanNode->getParentNode())
                viewpoint->getScanPosition(S);
            // Only the offset along D counts, in true units when D has unit length. With D =
            // (1,0,0), P.x = 12 and S.x = 8 the distance is 4, so the scan is loaded however far
            // off it lies sideways.
            const double distance = std::fabs(dot(D, P) - dot(D, S));
            if (distance < 5) {
                std::cout << "loading " << scanNode->getNameString() << " " << distance << std::endl;
                scanNode->loadImage(false, {});
                anyLoaded = true;
            } else {
                scanNode->unloadImage();
                if (distance < closest) {
                    closest = distance;
                    closestNode = scanNode;
                }
            }
        }
        // With no scan within 5, the nearest of those just unloaded is loaded again; one at 10000
        // or more is not considered.
        if (!anyLoaded && closestNode) {
            std::cout << "Closest Image was " << closestNode->getNameString() << " " << closest << std::endl;
            closestNode->loadImage(false, {});
        }
        Vector3d Q = P + Vector3d(0, 0, 2.917);
        const Vector3d across = cross(Vector3d(0, 0, 1), D);
        // A vertical D gives a zero cross product, which has no direction to normalise, so Q is
        // then only raised. With D = (1,0,0), across is (0,1,0) and Q ends at P + (0, -2.5,
        // 2.917).
        if (length(across) > 0)
            Q = Q - 2.5 * unit(across);
        char name[32];
        std::snprintf(name, sizeof name, "%d.asc", n);
        view->exportSlab(Q, D, Vector3d(0, 0, 1), stem + "_" + name, 1, 1, 10, 10);
        view->cancelVolumeClipping();
        ++n;
    }
    return n;
}

int cutTunnelProfilesOnCurrentView(const std::string& folder) { return cutTunnelProfiles(currentThreeDraw, folder); }
