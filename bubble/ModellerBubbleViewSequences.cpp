// Stored view sequences: the views a bubble view shows are recorded while
// the user pans and zooms (F6 to Esc), saved as a ".ssq" text file of
// "column,row,zoom" lines, loaded again (F7) and played round and round as
// a walk-through of the panorama (F5 to Esc).
//
// Playing runs a pass at a time on a timer of the view's own, between the
// window's events, so that Esc and painting get through and closing the
// window simply ends it with the view.

#include "bubble/ModellerBubbleView.h"

#include "bubble/BubbleDrawingArea.h"
#include "services/Messages.h"
#include "services/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

void ModellerBubbleView::renderImage()
{
    if (recordingViews) {
        const StoredView now { centreColumn, centreRow, zoom };
        // Repeated renders of an unchanged view are recorded once.
        if (storedViews.empty() || !(storedViews.back() == now))
            storedViews.push_back(now);
    }
    UkBubbleView::renderImage();
}

void ModellerBubbleView::clearStoredViews()
{
    storedViews.clear();
    playIndex = 0;
}

void ModellerBubbleView::addStoredView(const StoredView& view) { storedViews.push_back(view); }

const StoredView* ModellerBubbleView::nextStoredView()
{
    if (storedViews.empty())
        return nullptr;
    if (playIndex >= static_cast<int>(storedViews.size()))
        playIndex = 0;
    return &storedViews[static_cast<size_t>(playIndex++)];
}

void ModellerBubbleView::startRecording()
{
    if (playingViews)
        return;
    clearStoredViews();
    recordingViews = true;
}

void ModellerBubbleView::stopRecordingAndPlaying()
{
    if (recordingViews)
        saveStoredViews();
    recordingViews = false;
    playingViews = false;
    if (playTimer)
        playTimer->stop();
}

void ModellerBubbleView::startPlaying()
{
    if (recordingViews || playingViews)
        return;
    // Nothing to play: a loop over no views would only spin.
    if (storedViews.empty()) {
        showStatusMessage("There is no view sequence to play: record one with F6 or load one with F7.");
        return;
    }
    playingViews = true;
    lastPlayed.reset();
    if (!playTimer) {
        playTimer = new QTimer(this);
        connect(playTimer, &QTimer::timeout, this, [this] { playNextStoredView(); });
    }
    playTimer->start(0);
}

void ModellerBubbleView::playNextStoredView()
{
    if (!playingViews)
        return;
    const StoredView* next = nextStoredView();
    if (!next) {
        // The sequence was replaced by an empty one while playing.
        stopRecordingAndPlaying();
        showStatusMessage("There is no view sequence to play: record one with F6 or load one with F7.");
        return;
    }
    const StoredView view = *next;
    centreColumn = view.centreColumn;
    centreRow = view.centreRow;
    zoom = view.zoom;
    // A change of the column alone needs no new grid.
    if (!lastPlayed || lastPlayed->centreRow != view.centreRow || lastPlayed->zoom != view.zoom) {
        gridDirty = true;
        fullResolution = true;
    }
    renderImage();
    drawingArea->repaint();
    lastPlayed = view;
}

bool ModellerBubbleView::saveStoredViewsIn(const std::string& folder, std::string* fileName, std::string* error)
{
    const QDir dir(QString::fromStdString(folder));
    QString name;
    for (int i = 0;; ++i) {
        name = dir.filePath(QStringLiteral("storedSequence%1.ssq").arg(i));
        if (!QFile::exists(name))
            break;
    }
    if (fileName)
        *fileName = name.toStdString();
    const std::string bytes = storedViewsText(storedViews);
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())
        || !commitSaveFile(file)) {
        if (error)
            *error = file.errorString().toStdString();
        return false;
    }
    return true;
}

void ModellerBubbleView::saveStoredViews()
{
    // The documents folder, not the program's current folder, which may be
    // anywhere (or not ours to write in).
    const std::string folder
        = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    QDir().mkpath(QString::fromStdString(folder));
    std::string fileName, error;
    if (!saveStoredViewsIn(folder, &fileName, &error))
        showMessage(("The view sequence was not saved in " + fileName + ":\n" + error).c_str(), MessageError);
    else
        showStatusMessage(("The view sequence was saved in " + fileName + ".").c_str());
}

bool ModellerBubbleView::loadStoredViews(const std::string& fileName, std::string* error)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString().toStdString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    int outOfRange = 0;
    std::vector<StoredView> views = parseStoredViews(bytes.toStdString(), &outOfRange);
    clearStoredViews();
    storedViews = std::move(views);
    if (outOfRange > 0) {
        const std::string text = "The view sequence " + fileName + " has " + std::to_string(outOfRange)
            + " view(s) out of a bubble view's range (centre or zoom): they were left out.";
        showStatusMessage(text.c_str());
    }
    return true;
}

void ModellerBubbleView::loadStoredViewsFromDialog()
{
    const QString chosen = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Choose a file"), QString(),
        QStringLiteral("*.ssq"));
    if (chosen.isEmpty())
        return;
    std::string error;
    if (!loadStoredViews(chosen.toStdString(), &error))
        showMessage(
            ("The view sequence " + chosen.toStdString() + " could not be read:\n" + error).c_str(), MessageError);
}
