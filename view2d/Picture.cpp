#include "view2d/Picture.h"

#include "math/Strings.h"
#include "services/BackingFrame.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/NamedFile.h"
#include "view2d/QDrawingArea.h"
#include "view2d/TwoDWindowHooks.h"

#include <QImageReader>
#include <QMenu>
#include <QPointer>

#include <iostream>
#include <sstream>

namespace {

// The active picture window: set by Picture::activate, cleared by the
// picture's destructor (and, as a guard, by the pointer itself when the
// window goes some other way). GUI thread only.
QPointer<Picture> activePicture;

} // namespace

Picture* getActivePicture() { return activePicture.data(); }

void showPictureAtScrollPosition(Picture* picture)
{
    if (picture)
        picture->showAtScrollPosition();
}

void deleteWidget(QObject* object) { delete object; }

Picture::Picture(QWidget* parent, const char* name, const char* fileName, DXFPictureData* plan)
    : twoDrawClass_c(parent, name, nullptr)
    , planPicture(plan)
{
    setTitle(fileName);
    setUpMenus();
}

Picture::~Picture()
{
    if (planPicture)
        if (TwoDWindowHooks* hooks = twoDWindowHooks())
            hooks->planPictureWindowGone(planPicture, false);
    if (activePicture == this) {
        if (BackingFrame* f = getFrame())
            f->deActivateButton();
        activePicture = nullptr;
    }
}

bool pictureSizeAllowed(const QSize& size)
{
    return size.width() > 0 && size.height() > 0
        && static_cast<qint64>(size.width()) * size.height() <= maxPicturePixels;
}

int Picture::loadImage(const char* fileName)
{
    const QString path = QString::fromLocal8Bit(fileName ? fileName : "");
    const char* name = fileName ? fileName : "";
    // Only a regular file is read: a FIFO would hold the program in its
    // open, a device give bytes without end.
    std::string whyNot;
    if (!isRegularFileWithin(std::string(name), maxPictureFileBytes, "a picture", &whyNot)) {
        twoDrawMessage(
            formatMessage("The picture %s could not be read:\nthe file %s.", name, whyNot.c_str()), MessageError);
        return 0;
    }
    QImageReader reader(path);
    // The size the file claims is checked before anything is decoded: a few
    // bytes can claim more pixels than the machine has memory for.
    const QSize claimed = reader.size();
    if (claimed.isValid() && !pictureSizeAllowed(claimed)) {
        twoDrawMessage(formatMessage("The picture %s is too large to open: it has %d x %d pixels, more than "
                                     "the %lld million pixels of the largest photos.",
                           name, claimed.width(), claimed.height(), static_cast<long long>(maxPicturePixels / 1000000)),
            MessageError);
        return 0;
    }
    // Photos up to that size are read whole (the picture is scaled for
    // showing); a format that tells its size only while decoding is held
    // to the same bound by the reader's allocation limit.
    reader.setAllocationLimit(static_cast<int>(maxPicturePixels * 4 / (1024 * 1024) + 1));
    QImage photo = reader.read();
    if (photo.isNull()) {
        // An empty window tells the user nothing: say what went wrong.
        twoDrawMessage(formatMessage("The picture %s could not be read:\n%s", name,
                           reader.errorString().toLocal8Bit().constData()),
            MessageError);
        return 0;
    }
    // In place where the pixel size allows: a second copy of a large photo
    // would double what it takes.
    photo.convertTo(QImage::Format_RGB32);
    image = std::move(photo);
    return showPicture();
}

std::vector<std::string> Picture::pictureZoomChoices()
{
    std::vector<std::string> choices;
    if (srcWidth <= 0 || srcHeight <= 0)
        return choices;
    const int a = 32767 / srcWidth;
    const int b = 32767 / srcHeight;
    const int m = std::min(a, b);
    int c = 1;
    while (c < m)
        c *= 2;
    c /= 2;
    // A photo wider or taller than 16383 pixels would get no largest scale
    // at all, and so could never be drawn: its largest scale is 1.
    c = std::max(c, 1);
    maxScaleDivisor = 1.0f / static_cast<float>(c);
    for (int k = c; k > 1; k /= 2) {
        std::ostringstream text;
        text << 1.0 / k;
        choices.push_back(text.str());
    }
    for (const char* whole : {"1", "2", "4", "8", "16", "32", "64", "128"})
        choices.emplace_back(whole);
    return choices;
}

void Picture::fillZoom()
{
    std::vector<std::string> choices = pictureZoomChoices();
    if (choices.empty() || !frame)
        return;
    frame->setChoices(
        choices, [](void* data, std::string choice) { static_cast<Picture*>(data)->zoomToChoice(choice); }, this,
        "Zoom image");
}

void Picture::activate()
{
    if (activePicture && activePicture != this)
        activePicture->deActivateButton();
    activePicture = this;
    activateButton();
}

void Picture::activateButton()
{
    if (frame)
        frame->activateButton();
}

void Picture::deActivateButton()
{
    if (frame)
        frame->deActivateButton();
}

void Picture::showAtScrollPosition()
{
    if (WorkspaceAccess* workspace = getWorkspace())
        moveWrapperTo(workspace->contentsX(), workspace->contentsY());
    activate();
}

const char* Picture::getNameFile()
{
    if (planPicture) {
        TwoDWindowHooks* hooks = twoDWindowHooks();
        nameText = ::getFileName(hooks ? hooks->planPictureFileName(planPicture) : std::string());
        return nameText.c_str();
    }
    if (documentEntry) {
        nameText = ::getFileName(documentEntry->getFileName());
        return nameText.c_str();
    }
    std::cout << "Picture::getNameFile ==> error!" << std::endl;
    return nullptr;
}

const char* Picture::getFullNameFile()
{
    if (planPicture) {
        TwoDWindowHooks* hooks = twoDWindowHooks();
        nameText = hooks ? hooks->planPictureFileName(planPicture) : std::string();
        return nameText.c_str();
    }
    if (documentEntry) {
        nameText = documentEntry->getFileName();
        return nameText.c_str();
    }
    std::cout << "Picture::getFullNameFile ==> error!" << std::endl;
    return nullptr;
}

void Picture::setUpMenus()
{
    QMenu* menu = frame ? frame->getMenu() : nullptr;
    if (!menu)
        return;
    menu->clear();
    if (planPicture) {
        menu->addAction(QStringLiteral("&Relocate within Plan"), frame, &BackingFrame::f2);
        menu->addAction(QStringLiteral("&Detach from Plan"), frame, &BackingFrame::f3);
    } else {
        menu->addAction(QStringLiteral("&Attach to Plan"), frame, &BackingFrame::f1);
    }
}

void Picture::f1()
{
    TwoDWindowHooks* hooks = twoDWindowHooks();
    std::string model;
    if (!hooks) {
        reportNotAvailable("TwoDWindowHooks::attachActivePictureToPlan");
        return;
    }
    if (hooks->attachActivePictureToPlan(model) != 0)
        return;
    const char* name = getNameFile();
    setTitle((std::string(name ? name : "") + " [model " + model + "]").c_str());
    setUpMenus();
}

void Picture::f2()
{
    if (!planPicture) {
        showMessage("This Picture is not attached to any Plan!", MessageError);
        return;
    }
    if (TwoDWindowHooks* hooks = twoDWindowHooks())
        hooks->relocatePlanPicture(planPicture);
    else
        reportNotAvailable("TwoDWindowHooks::relocatePlanPicture");
}

void Picture::f3()
{
    if (!planPicture) {
        showMessage("This Picture is not attached to any Plan!", MessageError);
        return;
    }
    TwoDWindowHooks* hooks = twoDWindowHooks();
    if (!hooks) {
        reportNotAvailable("TwoDWindowHooks::removePlanPicture");
        return;
    }
    if (hooks->removePlanPicture(planPicture) != 0)
        return;
    planPicture = nullptr;
    deleteLater();
}

void Picture::dismiss()
{
    if (planPicture) {
        if (TwoDWindowHooks* hooks = twoDWindowHooks())
            hooks->planPictureWindowGone(planPicture, true);
        planPicture = nullptr;
        deleteLater();
        return;
    }
    if (documentEntry) {
        twoDrawClass_c::dismiss();
        return;
    }
    std::cout << "Picture::dismiss ==> error!" << std::endl;
}
