#include "bubble/BubblePanoramaBuild.h"

#include "bubble/BubbleFill.h"
#include "bubble/BubbleImage.h"
#include "scanfiles/ScannerScan.h"
#include "services/GuiUtilities.h"

#include <QApplication>
#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

namespace {

// The builds that exist; changed on the main thread only (by the builds'
// constructors and destructors).
std::vector<BubblePanoramaBuild*> builds;

// Set by a test before a build starts; read by the builds' threads.
BubblePanoramaGate panoramaGate;

} // namespace

void setBubblePanoramaGate(BubblePanoramaGate gate) { panoramaGate = std::move(gate); }

BubblePanoramaBuild* pendingBubblePanorama(const ScannerScan* scan, const std::string& cachePath)
{
    for (BubblePanoramaBuild* build : builds)
        if (build->getScan() == scan && build->getCachePath() == cachePath && !build->isTaken())
            return build;
    return nullptr;
}

BubblePanoramaBuild::BubblePanoramaBuild(ScannerScan* scan_, const std::string& path)
    : scan(scan_), cachePath(path), notifier(std::make_unique<QObject>())
{
    builds.push_back(this);
    if (scan)
        image = prepareBubbleImageOfScan(scan, cachePath, &fillEnd);
    if (!image || fillEnd <= 0) {
        // Nothing to compute: a complete cache, or no image to be had.
        finished = true;
        QMetaObject::invokeMethod(notifier.get(), [this] { announceEnd(); }, Qt::QueuedConnection);
        return;
    }
    built = true;
    toCompute = (std::min(fillEnd, image->getWidth()) + bubbleFirstColumnStep - 1) / bubbleFirstColumnStep;
    // The layers plain before another thread reads them: a line read for
    // the first time is inflated in place, which only one thread may do.
    scan->intensity.inflateLines(0, scan->intensity.lineCount);
    scan->range.inflateLines(0, scan->range.lineCount);
    // What a pixel's intensity settles on its first reading, settled here.
    scan->getSecondIntensity(0, 0);
    source = std::make_unique<BubbleFillSource>(scan, true);
    scan->addBackgroundReader(this, [this] { waitUntilFinished(); });
    try {
        worker = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to be had: the columns are computed here, as before.
        run();
    }
}

BubblePanoramaBuild::~BubblePanoramaBuild()
{
    stop();
    builds.erase(std::remove(builds.begin(), builds.end(), this), builds.end());
    // Drops an end announced but not yet delivered.
    notifier.reset();
}

void BubblePanoramaBuild::run()
{
    if (panoramaGate)
        panoramaGate(stopRequested);
    fillBubbleColumns(image, *source, bubbleFirstColumnStep, 0, fillEnd, &stopRequested, &computed);
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    ended.notify_all();
    if (!stopRequested.load())
        QMetaObject::invokeMethod(notifier.get(), [this] { announceEnd(); }, Qt::QueuedConnection);
}

void BubblePanoramaBuild::join()
{
    if (worker.joinable())
        worker.join();
    if (scan)
        scan->removeBackgroundReader(this);
    // The header goes into the cache once every column of the build is in.
    if (image && built && !headerSaved && !stopRequested.load()) {
        image->saveHeader();
        headerSaved = true;
    }
}

void BubblePanoramaBuild::announceEnd()
{
    if (stopRequested.load() || announced)
        return;
    if (taking) {
        // The owner's window would ask for the image the waiting one is
        // about to get: told once that wait is over.
        announceHeld = true;
        return;
    }
    announced = true;
    join();
    if (finishedCallback)
        finishedCallback();
}

void BubblePanoramaBuild::setFinishedCallback(std::function<void()> callback)
{
    finishedCallback = std::move(callback);
}

void BubblePanoramaBuild::waitUntilFinished() { join(); }

void BubblePanoramaBuild::stop()
{
    stopRequested = true;
    join();
    finished = true;
    // Not taken: released, and its unfinished cache deleted with it.
    delete image;
    image = nullptr;
}

BubbleImage* BubblePanoramaBuild::take(bool* builtOut)
{
    if (builtOut)
        *builtOut = false;
    if (taken)
        return nullptr;
    if (!finished.load()) {
        taking = true;
        // The wait of a bubble window's fill: busy cursor and its progress
        // box, the user's input held until the panorama is there.
        setBusyCursor();
        const bool boxShown = startBubbleProgress("Initialising Bubble View", toCompute);
        int shown = 0;
        while (!finished.load()) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                ended.wait_for(lock, std::chrono::milliseconds(50), [this] { return finished.load(); });
            }
            for (const int now = columnsComputed(); boxShown && shown < now; ++shown)
                stepBubbleProgress();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        if (boxShown)
            endBubbleProgress();
        QApplication::restoreOverrideCursor();
        taking = false;
        if (announceHeld)
            QMetaObject::invokeMethod(notifier.get(), [this] { announceEnd(); }, Qt::QueuedConnection);
    }
    join();
    taken = true;
    if (stopRequested.load())
        return nullptr;
    BubbleImage* out = image;
    image = nullptr;
    if (builtOut)
        *builtOut = out && built;
    return out;
}
