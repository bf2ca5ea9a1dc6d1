#pragma once
// ImageNode: the scan node of the scene tree, a RotVkNode at level 2 under a
// viewpoint, standing for one scan file. Its name is the scan file's name
// relative to the search path, normally the last folder and the file name
// separated by a backslash; the file is looked up along the search path only
// when the scan is loaded.
//
// While the scan is loaded the node owns the scan object and the windows
// that show it (one 2D image window, a panorama bubble window and an
// image-style bubble window, made through ScanWindowHooks); unloading or
// destroying the node deletes them. It mirrors the scan's targets in the
// node's target map and records target edits so that they are written back
// into the scan file.
//
// Implementation by concern: ImageNode.cpp (object, windows, cursor stacks,
// copies), ImageNodeLoading.cpp (finding, loading, showing, saving and
// unloading the scan), ImageNodeTargets.cpp (targets), ImageNodeDrawing.cpp
// (scan points, scan position, camera).

#include "model/scenetree/RotVkNode.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct ModelDbTarget;
class CursorStack;
class ScanNodeWindow;
class ScannerScan;
class XYZimScan;

// False only while a scan node's load runs, so that a load never starts
// inside another.
extern bool loadScanReady;
// When set, showing a scan whose scan type is 1 in a 2D window opens the
// image-style bubble window instead.
extern bool imageTypeShownInBubble;

class CartImage;

class ImageNode : public RotVkNode {
public:
    // A new scan node under a viewpoint, named kindName until its maker
    // names it.
    ImageNode(threeDrawClass_c* view, RotVkNode* parent, const char* kindName);
    // A scan node read back from a scene that knows only the file name: the
    // node is named after the file and records whether the file is found
    // along the search path (without asking about a missing file).
    ImageNode(threeDrawClass_c* view, RotVkNode* parent, const std::string& fileName);
    // Offers to save changed targets, then deletes the scan and its windows.
    ~ImageNode() override;

    // ---- RotVkNode operations ----
    void moveToTarget(const Target* target) override;
    void moveBubbleToTarget(const Vector3d& position) override;
    void raiseBubbleWindows() override;
    void loadImage(bool quiet, std::list<LoadBox> columnRanges) override;
    void loadImage2() override;
    void unloadImage() override;
    void takeActiveScan() override;
    void saveHeader() override;
    void displayImage() override;
    void displayBubble(bool imageStyle) override;
    void updateBubbleMatrices() override;
    void removeTarget(const std::string& name) override;
    void updateTarget(const std::string& oldName, const std::string& newName) override;
    // Asks before it writes the scan file (and whether to go on when the
    // file is read-only), marks the scan file for automatic target
    // finding, finds the scan's listed targets again with the installed
    // finder (setAutoTargetFinder) and says how many it found. The node's
    // targets then hold what was found, with their lights recomputed.
    void findAutoTargets() override;
    // The same without the questions and the message: the line that says
    // what was found in this scan. write saves the scan file.
    std::string findAutoTargetsQuietly(bool write = true);
    void drawNode(int highlight) override;
    void drawScanPosition(int highlight) override;
    int viewFromNode(const Vector3d& rotationOffset, const Vector3d& positionOffset) override;
    void showThinnedPoints(bool show) override;
    int getPopUpMenuCode() const override { return 8; }
    bool setTargetUsed(const std::string& name, bool used) override;
    ScanObject* getImageInterface() const override { return imageInterface; }
    void redrawImageWindow() override { refreshTwoDImage(); }
    // Copies the node's targets into out, loading the scan quietly once when
    // they were never gathered.
    TargetMap& collectTargets(TargetMap& out) override;

    // Re-applies the node's visibility to its item, which refreshes its icon.
    void setBitMap();

    // ---- a scan lent to the node ----
    // Shows a scan the node does not own (a single-scan view's document owns
    // it): the node never deletes, unloads or reloads a lent scan. A scan
    // the node held before is deleted first; null lends nothing.
    void lendScan(ScanObject* scan);
    // Gives the lent scan back (its windows close): the node holds no scan
    // afterwards. Null when none was lent.
    ScanObject* takeBackLentScan();
    bool hasLentScan() const { return scanLent; }

    // ---- small operations ----
    bool hasScan() const { return imageInterface != nullptr; }
    // The extension of the node name is "xyz".
    bool isXyzScan() const;
    const std::string& getScanFilePath() const { return scanFilePath; }
    bool getScanFileFound() const { return scanFileFound; }
    // Whether the scan file was last found somewhere other than where the
    // node's name says, and that file.
    bool getScanFoundElsewhere() const { return scanFoundElsewhere; }
    const std::string& getLocatedScanFile() const { return locatedScanFile; }
    // The scan's name as a model report in the world view's model folder
    // records it: relative where the file lies in that folder or below it,
    // else its full path. A file that is not found keeps the place its name
    // gives: a relative name is taken from the folder it is relative to
    // (getNameFolder) and named from the model folder the same way.
    std::string recordedScanName();
    // The scan's name as the model database records it: the full path of
    // the file found (modelDbScanPath keeps the node's relative name in
    // it); a file that is not found keeps the place its name gives; a name
    // too long for the column, or without a file, stays as it is.
    std::string databaseScanName();
    // The folder a relative node name is taken from: the folder of the
    // report it was read from, or of the model when it was saved elsewhere;
    // empty for the world view's model folder.
    void setNameFolder(const std::string& folder) { nameFolder = folder; }
    const std::string& getNameFolder() const { return nameFolder; }
    // The full path of the node's scan file as resolveScanFile finds it.
    std::string locateScanFile() { return resolveScanFile(getNameString()); }
    void setScanFileFound(bool found) { scanFileFound = found; }
    bool getTargetsChanged() const { return targetsChanged; }
    void setTargetsChanged(bool changed) { targetsChanged = changed; }
    ScanNodeWindow* getTwoDImage() const { return twoDImage; }
    ScanNodeWindow* getBubbleViewer() const { return bubbleViewer; }
    ScanNodeWindow* getImageBubbleViewer() const { return imageBubbleViewer; }
    // Deletes the 2D window; the window calls it when it is dismissed.
    void releaseTwoDImage();
    // Deletes the bubble window (one of the node's two); a bubble window
    // calls it when it is dismissed.
    void releaseBubbleViewer(ScanNodeWindow* window);
    // The node's other bubble window; null for anything else.
    ScanNodeWindow* otherBubbleViewer(const ScanNodeWindow* window) const;
    // Repaints both bubble windows of the node that are open.
    void repaintBubbleViewers() const;
    void refreshTwoDImage();
    bool isRegisteredWithTwoTargets() const { return registeredWithTwoTargets; }
    void setRegisteredWithTwoTargets(bool on) { registeredWithTwoTargets = on; }
    void setRegisteredInBubble(bool on) { registeredInBubble = on; }

    // ---- copies and moves ----
    // A copy of this node under viewpoint; only a loaded XYZim-kind scan is
    // copied, anything else gives null.
    ImageNode* copyNode(RotVkNode* viewpoint) override;
    // Takes a new XYZimScan copied from source's scan (its active part when
    // source had partials), then the node part of source (RotVkNode's
    // assignment) and the targets of the new scan.
    void copyFrom(ImageNode& source);
    // The scan node's own move under a viewpoint (moveScanNode).
    using RotVkNode::moveNode;
    void moveNode(RotVkNode* newParent, int keep) { moveScanNode(newParent, keep); }
    // Takes the node's scan off its viewpoint's loaded count when the
    // viewpoint counted it (before the node leaves its viewpoint); whether
    // it was counted.
    bool leaveLoadedCount();
    // Counts the node's scan with its (new) viewpoint, once.
    void enterLoadedCount();

    // ---- cursor stacks shared by linked bubble windows ----
    CursorStack* getActiveCursorStack() const { return activeCursorStack; }
    CursorStack* getOwnCursorStack() const { return ownCursorStack.get(); }
    void shareCursorStack(CursorStack* other);
    void unshareCursorStack();

    // ---- loading (ImageNodeLoading.cpp) ----
    // The column ranges for loadImage2: the whole scan, the two ranges of a
    // sector that wraps past the last column, or the one range.
    void addPendingColumns(int firstColumn, int endColumn, bool wholeScan, bool wraps, int columnCount);
    const std::list<LoadBox>& getPendingColumns() const { return pendingColumnRanges; }
    // The full load: finds the file, asks when another file is found, opens
    // it by its extension and updates the browser and the view.
    void loadScan(const char* nodeName, std::list<LoadBox> columnRanges, bool quiet);
    // The load of sector columns (loadImage2): no question, no progress.
    void loadScan(const char* nodeName, std::list<LoadBox> columnRanges);
    // Writes the viewpoint's pose (and, with report targets, the report
    // targets) into the node's "qjc" file: the file's save status, 0 when
    // nothing was written.
    int writeScanRegistration(bool withReportTargets);
    // Whether a node name's scan file is found along the search path; true
    // for an empty name and a name without ".".
    bool fileExistsInPath(std::string fileName);
    bool scanFileExists() { return fileExistsInPath(getNameString()); }
    // Width and height of the scan, -1 when unknown.
    void getScanSize(int& width, int& height);

    // ---- report targets (read from a model report) ----
    void addReportTarget(const Target& target);
    void clearReportTargets() { reportTargets.clear(); }
    int getNumReportTargets() const { return static_cast<int>(reportTargets.size()); }
    const std::vector<std::unique_ptr<Target>>& getReportTargets() const { return reportTargets; }
    // The scan header the report held for the node (attribute and value):
    // a report written while the scan cannot be read keeps it, with the
    // report targets.
    void setReportHeader(std::vector<std::pair<std::string, std::string>> header) { reportHeader = std::move(header); }
    const std::vector<std::pair<std::string, std::string>>& getReportHeader() const { return reportHeader; }
    // Each target the report held: the name it had when it was last met,
    // its anchor and what its element held that the program does not read
    // (null for none). Both travel with the target (Target::anchor and
    // kept) through copies and renames. A scan read from its file knows
    // nothing of them: its targets take them here (attachUnreadTargets) by
    // the name the report gave them.
    struct TargetUnread {
        std::string name;
        std::uint64_t anchor = 0;
        std::shared_ptr<UnreadMarkup> kept;
    };
    std::vector<TargetUnread>& unreadTargets() { return targetsUnread; }
    // Gives each target of map that has no anchor the anchor and what the
    // report kept of the target of its name, unless another target of map
    // holds them already (it was renamed); the names kept follow the
    // targets that hold them now.
    void attachUnreadTargets(TargetMap& map);

    // ---- registration and the model report ----
    // Whether the node's "qjc" file can take its registration: 1 yes, 0 no,
    // -1 when the node has no "qjc" file that is found.
    int scanRegistrationWritable();
    // The used target of target's name in reference, less target mapped into
    // the world-view frame; false when reference has none.
    bool getRegistrationDelta(const TargetMap& reference, Vector3f& difference, const Target& target);
    // Appends the scan-file part of the node's image element in the model
    // report: the scan header and the used targets, each compared with the
    // survey and bundle sets (world-view frame).
    // kept (when given) takes what each target element keeps as it is
    // written.
    void exportModelReportImage(
        std::string& out, const TargetMap& survey, const TargetMap& bundle, class UnreadWriter* kept = nullptr);
    // Every target of the node with its use flag, as the model database
    // keeps them (the discrepancy against a survey or bundle counterpart,
    // zero without one): from the node's gathered targets, else its loaded
    // scan, else those read from the model report or the database.
    void exportModelDatabaseTargets(const TargetMap& survey, const TargetMap& bundle,
                                    std::vector<ModelDbTarget>& out);
    // While a bubble window is open: the lights of the node's targets
    // against the two maps, then the windows' scan transform.
    void refreshTargetLights(const TargetMap& first, const TargetMap& second);

    // ---- targets (ImageNodeTargets.cpp) ----
    // Refills the node's target map from the loaded scan. A target that
    // the scan holds as the map held it (same name, position and use) keeps
    // its lights; answers whether any target came, went or changed.
    bool rebuildTargetMap();
    // rebuildTargetMap when a scan is loaded; false when not.
    bool reloadTargets();
    // Sets the use flag in the scan (or, without a scan, in the map) and
    // shows or hides the point object of that name.
    void setTargetUse(const std::string& name, bool use);
    // Marks the target of that name in the map and the scan.
    void markTarget(const Target& target);
    // A target of the scan was renamed by its browser entry.
    void renameScanTarget(const std::string& oldName, const std::string& newName);
    // The horizontal angle (radians, 0 to 2 pi) from the target to its
    // surveyed counterpart, seen from the scan position.
    double getRegistrationDeltaAngle(const Target& target, bool& found, double heightTolerance, bool& heightDiffers);

    // The points of the whole scan the node draws now in place of its
    // scanner scan's overview (the view's subsample factor is finer than the
    // overview); null while the overview is drawn.
    CartImage* drawnWholeScanPoints() const;

private:
    // The points of the whole scan drawn at the view's subsample factor
    // when that is finer than the scan's overview (a scanner scan without
    // partials); made on first use, dropped with the scan.
    std::unique_ptr<CartImage> wholeScanPoints;
    void initialiseScanNode();
    // The full path of a node name: from the model's folder first, then
    // along the enabled search path; "" when it is not found (the search
    // warns on its own).
    std::string resolveScanFile(const std::string& nodeName);
    // Applies the options' range and intensity limits to the loaded scan.
    void applyLimitSettings();
    // Deletes the windows that show the scan, then the scan (out of the
    // view's loaded-scan list first).
    void deleteScan();
    void deleteWindows();
    // Asks whether to save changed targets (question text given) and writes
    // them on yes; clears targetsChanged.
    void offerToSaveTargets(const char* question);
    void stepProgress(bool quiet);
    // The item shows the scan loaded or not loaded (and the missing-scan
    // mark); a load the viewpoint has not counted yet is counted.
    void showLoadedState(bool loaded, bool checkFiles);
    // After an open: keeps a scan that opened (its targets mirrored, an
    // XYZim-kind scan listed with the view and, with showLoaded, the item
    // showing it), deletes one that did not and says why.
    void acceptOpenedScan(const std::string& nodeName, int status, bool showLoaded);
    // Brings a bubble window into view when less than 30 % of it shows, and
    // raises it.
    void bringIntoView(ScanNodeWindow* window);
    // The scan as a scanner scan or an XYZim scan; null for the other kind.
    ScannerScan* scannerScan() const;
    XYZimScan* xyzimScan() const;
    // The scan-to-world matrix handed to bubble windows (the node's world
    // transform, transposed).
    void bubbleScanTransform(double* out) const;

    ScanObject* imageInterface = nullptr; // owned
    std::string scanFilePath;
    ScanNodeWindow* twoDImage = nullptr; // owned
    ScanNodeWindow* bubbleViewer = nullptr; // owned
    ScanNodeWindow* imageBubbleViewer = nullptr; // owned
    CursorStack* activeCursorStack = nullptr; // own or another node's
    std::unique_ptr<CursorStack> ownCursorStack;
    bool scanFileFound = true;
    bool scanFoundElsewhere = false;
    // The full path the node's own name last resolved to: it stays valid
    // when the model is written to another folder.
    std::string locatedScanFile;
    std::string locatedFor;
    std::vector<std::unique_ptr<Target>> reportTargets;
    std::vector<std::pair<std::string, std::string>> reportHeader;
    std::vector<TargetUnread> targetsUnread;
    std::string nameFolder;
    bool registeredWithTwoTargets = false;
    bool registeredInBubble = false;
    std::list<LoadBox> pendingColumnRanges;
    bool targetsChanged = false;
    // The viewpoint counts this node's scan among its loaded scans.
    bool countedAsLoaded = false;
    // imageInterface belongs to someone else.
    bool scanLent = false;
};

// The full path of a file name along the enabled search path, "" when it is
// not found (the search asks about a missing file unless told to ignore all).
std::string findFileAlongSearchPath(const std::string& fileName);
// The same for a file a model records: a relative name from the model's
// folder first (findDocumentFile); elsewhere, when given, tells whether the
// file used is not where the model says.
std::string findFileAlongSearchPath(const std::string& fileName, const std::string& modelFolder, bool* elsewhere);
// For callers outside the class: false for null, else hasScan.
bool nodeHasScan(const RotVkNode* node);
// Appends the scan nodes of the world that hold a loaded scan (those under
// each of its viewpoints, in tree order); nothing for a null world.
void collectLoadedScanNodes(RotVkNode* world, std::vector<ImageNode*>& nodes);
// setTargetUse for a node that may be null.
void setScanNodeTargetUse(ImageNode* node, const std::string& name, bool use);
// Renames the target in the node's scan; nothing for null or a node without
// a scan.
void renameScanNodeTarget(ImageNode* node, const std::string& oldName, const std::string& newName);
// The current 3D view (the bubble view asks).
threeDrawClass_c* getCurrentThreeDraw();
// Appends text to the fitting results of the view's open 3D options.
void reportToFittingTab(threeDrawClass_c* view, const std::string& text);
// Per position i of first, the mean over the other positions of the
// difference of its distances to them between the two sets, in order; none
// for fewer than two positions. False when the tables cannot be allocated.
bool meanDistanceMismatch(
    const std::vector<Vector3d>& first, const std::vector<Vector3d>& second, std::vector<double>& means);
// Per target (names[i] belongs to row i), the mean over the other targets of
// the difference of its distances to them between the two position sets,
// into out. False when the tables cannot be allocated.
bool rankTargetMismatch(const std::vector<std::string>& names, const std::vector<Vector3d>& first,
    const std::vector<Vector3d>& second, std::multimap<double, std::string>& out);

// What the targets of a scan node ask of it (the registration core's
// ScanNodeHooks), one object for the whole program, installed by the
// program's start-up.
class ScanNodeHooks;
ScanNodeHooks& scanNodeTargetHooks();

// How a scan node finds the targets of its scan: the target locator of a
// library above this one, installed at start-up. It measures the scan's
// listed targets again round their pixels, keeps what it measured and
// answers how many of the targets it could locate it found. Until one is
// installed a scan node finds none and says that the finder is not
// available.
using AutoTargetFinder = void (*)(ScannerScan& scan, int& listed, int& found);
void setAutoTargetFinder(AutoTargetFinder finder);
AutoTargetFinder autoTargetFinder();
