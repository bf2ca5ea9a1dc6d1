#pragma once
// The panorama of a scan built on a thread of its own while the program goes
// on: a scan opened from the File menu shows its 3D view first, and its
// bubble window opens once the panorama is there.
//
// What runs where. On the scan's own (the main) thread, as the build starts:
// the image is opened as a bubble window opens it (a complete cache mapped,
// or a new ".create.int" made, with any message about it), the scan's layers
// are inflated, and a snapshot of its masks and grey table is taken. On the
// build's thread: only the columns of the panorama, computed from the plain
// layers and the snapshot, into the image's own arrays. Back on the main
// thread: the header saved and the image handed to the bubble window that
// takes it. The scan's thread may read the scan meanwhile (its lines stay
// plain); whatever would change the lines (a save, the scan's end) waits for
// the build first (ScanFile::finishBackgroundReaders).
//
// Its end. stop() (and the destructor) breaks the build off between blocks
// of columns and waits for its thread; an image not taken is released, and
// its cache, incomplete, is deleted (a cache takes its ".int" name only once
// complete). The owner of the scan stops the build before the scan goes.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <thread>

class BubbleFillSource;
class BubbleImage;
class QObject;
class ScannerScan;

class BubblePanoramaBuild {
public:
    // Starts building the panorama of scan with its cache at cachePath (the
    // ".int" name; empty: in memory). Main thread.
    BubblePanoramaBuild(ScannerScan* scan, const std::string& cachePath);
    ~BubblePanoramaBuild();
    BubblePanoramaBuild(const BubblePanoramaBuild&) = delete;
    BubblePanoramaBuild& operator=(const BubblePanoramaBuild&) = delete;

    ScannerScan* getScan() const { return scan; }
    const std::string& getCachePath() const { return cachePath; }
    // Whether the build has ended (complete, stopped or failed).
    bool isFinished() const { return finished.load(); }
    // Whether the image is waiting to be taken.
    bool hasImage() const { return image != nullptr; }
    // Whether take() has answered.
    bool isTaken() const { return taken; }
    // Columns computed so far, of columnsToCompute.
    int columnsComputed() const { return computed.load(std::memory_order_relaxed); }
    int columnsToCompute() const { return toCompute; }

    // Called once on the main thread when the build has ended, unless it was
    // stopped: the owner then opens the bubble window.
    void setFinishedCallback(std::function<void()> callback);

    // The image once the build has ended, the wait shown as a bubble
    // window's fill is (busy cursor and progress box; the user's input
    // waits); null when it could not be made or the build was stopped. built
    // tells whether it was built (false: a complete cache was mapped). The
    // caller owns the image; a second take answers null.
    BubbleImage* take(bool* built);

    // Breaks the build off promptly and waits for its thread; an image not
    // taken is released (its unfinished cache deleted).
    void stop();
    // Waits for the build to end without breaking it off.
    void waitUntilFinished();

private:
    void run();
    // Waits for the thread; the header saved once every column is in.
    void join();
    // The end, on the main thread: the callback, once.
    void announceEnd();

    ScannerScan* scan;
    std::string cachePath;
    BubbleImage* image = nullptr;
    bool built = false;
    bool headerSaved = false;
    bool taken = false;
    bool announced = false;
    // A take() waits (its event loop runs); an end announced meanwhile is
    // held until the wait is over.
    bool taking = false;
    bool announceHeld = false;
    int fillEnd = 0;
    int toCompute = 0;
    std::unique_ptr<BubbleFillSource> source;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{false};
    std::atomic<int> computed{0};
    std::mutex mutex;
    std::condition_variable ended;
    std::thread worker;
    // Lives on the main thread; the build's end is posted to it.
    std::unique_ptr<QObject> notifier;
    std::function<void()> finishedCallback;
};

// The build under way or waiting to be taken for the scan and cache path (a
// bubble window opened for it waits for it rather than building a second
// copy); null when there is none. Main thread.
BubblePanoramaBuild* pendingBubblePanorama(const ScannerScan* scan, const std::string& cachePath);

// For tests: called on the build's thread before it computes a column, with
// the build's stop flag; the build computes once it returns.
using BubblePanoramaGate = std::function<void(const std::atomic<bool>& stop)>;
void setBubblePanoramaGate(BubblePanoramaGate gate);
