// Picture windows: photos of any size are shown scaled, with the zoom
// choices their size allows; a file that is no picture opens nothing.
#include "CanvasFixture.h"

#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "services/TempHome.h"
#include "view2d/Picture.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace canvastest;

namespace {

// Kept outside the fixture because the message hook is a plain function pointer and has no object
// to write to. SetUp empties it.
std::vector<std::string> pictureMessages;
// Takes the place of the message box, so that no test waits for a click. A null text is stored as
// an empty string, since a std::string cannot be built from null.
int pictureRecordMessage(const char* text, int)
{
    pictureMessages.emplace_back(text ? text : "");
    return 1;
}

// Gives a test the global variables, a recorded message hook and a temporary home for its files.
// Pictures are locals of the tests, so they are gone before TearDown runs.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gv = new GlobalVariables;
        twoDrawSetMsgFunction(&pictureRecordMessage);
        pictureMessages.clear();
    }
    void TearDown() override
    {
        // The queued calls and deletions of the windows have to run while the message hook and gv
        // still exist, so this comes before both are taken away.
        settle();
        twoDrawSetMsgFunction(nullptr);
        delete gv;
        gv = nullptr;
    }
    // Writes a plain photo into the temporary home and returns its path. The file format follows
    // from the ending of the name. EXPECT is used because ASSERT cannot leave a function that
    // returns a value.
    std::string photo(const char* name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const std::string path = home.file(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }

    TempHome home;
};

} // namespace

TEST_F(PictureTest, PhotosOfAnySizeAreShownScaled)
{
    struct Case {
        int width, height;
        double scale;
        std::vector<std::string> choices;
    };
    const std::vector<std::string> whole = {"1", "2", "4", "8", "16", "32", "64", "128"};
    // Begins with the three fractions and gets the whole factors appended, so the list runs from
    // 0.125 to 128.
    std::vector<std::string> upToEight = {"0.125", "0.25", "0.5"};
    upToEight.insert(upToEight.end(), whole.begin(), whole.end());
    // The opening scales bring the widths to 1600 * 0.5 = 800, 3000 * 0.25 = 750 and 20000 / 32 =
    // 625 pixels. The smallest choice depends on the photo too: 0.0625, 0.125 and 1.
    const Case cases[] = {
        {1600, 1200, 0.5, {"0.0625", "0.125", "0.25", "0.5", "1", "2", "4", "8", "16", "32", "64", "128"}},
        {3000, 2000, 0.25, upToEight},
        // Wider than 16383 pixels: its largest scale is 1, and it is drawn.
        {20000, 100, 1.0 / 32, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // The cases share one file name, so a photo overwrites the one before it.
        const std::string path = photo("photo.png", c.width, c.height);
        auto picture = std::make_unique<Picture>(nullptr, "picture", path.c_str(), nullptr);
        ASSERT_EQ(picture->loadImage(path.c_str()), 1);
        EXPECT_DOUBLE_EQ(picture->scale, c.scale);
        EXPECT_EQ(picture->getImageType(), 2);
        EXPECT_FALSE(picture->getPixmap().isNull());
        // The pixmap holds the scaled picture, not the photo at its full size.
        EXPECT_EQ(picture->getPixmap().width(), static_cast<int>(c.width * c.scale));
        EXPECT_EQ(picture->pictureZoomChoices(), c.choices);
        EXPECT_STREQ(picture->getTitle(), "photo.png");
        EXPECT_TRUE(pictureMessages.empty());
        // One photo pixel to a screen pixel is allowed for every photo.
        picture->zoomToChoice("1");
        EXPECT_DOUBLE_EQ(picture->scale, 1.0);
    }
}

// The bytes of a PNG file of width x height black RGB pixels. Only the
// first rows are there unless whole: the header of a picture bomb.
QByteArray pngHeaderClaiming(quint32 width, quint32 height, bool whole = false)
{
    // The CRC-32 that a PNG chunk ends with: it starts from all ones, takes the low bit first and
    // is inverted at the end. A reader may reject a chunk whose sum is wrong, and the tests are
    // about size, not damage.
    const auto crc = [](const QByteArray& bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (char byte : bytes) {
            // Without the cast a byte of 0x80 or more could be sign-extended and spoil the upper
            // bits of the sum.
            c ^= static_cast<unsigned char>(byte);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    };
    // PNG stores its numbers with the high byte first, so 40000 becomes 00 00 9C 40.
    const auto bigEndian = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<char>(v >> (24 - 8 * i));
        return b;
    };
    // The length in front counts the data alone, while the checksum covers the type and the data.
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        return bigEndian(quint32(data.size())) + body + bigEndian(crc(body));
    };
    // The length 5 is given because the bytes include zeros, at which a plain C string would end.
    // With the two sizes this makes the 13 bytes of the header chunk.
    const QByteArray ihdr = bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // qCompress puts the length before the zlib stream.
    const qsizetype rowBytes = 1 + 3 * qsizetype(width);
    // A row is one filter byte and three bytes a pixel, so 8200 pixels take 24601 bytes. Unless
    // whole, 64 KiB of zeros are compressed whatever size the header claims, which keeps the file
    // tiny.
    const QByteArray rows = qCompress(QByteArray(whole ? rowBytes * height : 64 * 1024, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", rows) + chunk("IEND", QByteArray());
}

TEST(PictureSize, PhotosOfTheLargestCamerasAreAllowedAndBombsAreNot)
{
    struct Case {
        int width, height;
        bool allowed;
    };
    // The limit lies between 403680000 pixels (23200 x 17400) and 1600000000 (40000 x 40000). The
    // product 65535 x 65535 does not fit a 32-bit int, and a width of 0 is refused although its
    // area is small.
    const Case cases[] = {
        { 6000, 4000, true },
        // 150 million pixels in one shot, 400 million in a multi-shot frame.
        { 14204, 10652, true },
        { 23200, 17400, true },
        { 40000, 40000, false },
        { 65535, 65535, false },
        { 0, 100, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureSizeAllowed(QSize(c.width, c.height)), c.allowed) << c.width << " x " << c.height;
}

TEST_F(PictureTest, APictureBombIsRefusedBeforeItIsDecoded)
{
    const std::string path = home.file("bomb.png");
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Decoded at four bytes a pixel this would need 6.4 GB, so the refusal has to come from the
    // size in the header.
    file.write(pngHeaderClaiming(40000, 40000));
    file.close();
    Picture picture(nullptr, "picture", path.c_str(), nullptr);
    EXPECT_EQ(picture.loadImage(path.c_str()), 0);
    ASSERT_EQ(pictureMessages.size(), 1u);
    // rfind with position 0 tests how the message starts; what follows the size is left open.
    EXPECT_EQ(
        pictureMessages[0].rfind("The picture " + path + " is too large to open: it has 40000 x 40000 pixels", 0), 0u)
        << pictureMessages[0];
    EXPECT_TRUE(picture.image.isNull());
}

// Larger than the reader's default allocation limit (256 MB): a photo of
// 68 million pixels opens.
TEST_F(PictureTest, APhotoLargerThanTheReadersDefaultLimitOpens)
{
    const std::string path = home.file("large.png");
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // At four bytes a pixel 8200 x 8200 takes 268960000 bytes, just above 256 MB (268435456). All
    // the rows are written because this file has to decode.
    file.write(pngHeaderClaiming(8200, 8200, true));
    file.close();
    Picture picture(nullptr, "picture", path.c_str(), nullptr);
    ASSERT_EQ(picture.loadImage(path.c_str()), 1);
    EXPECT_TRUE(pictureMessages.empty());
    EXPECT_EQ(picture.image.size(), QSize(8200, 8200));
    EXPECT_EQ(picture.image.format(), QImage::Format_RGB32);
}

TEST_F(PictureTest, AFileThatIsNoPictureIsReported)
{
    const std::string path = home.file("notes.png");
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name ends in .png, so the content has to give it away.
    file.write("not a picture");
    file.close();
    Picture picture(nullptr, "picture", path.c_str(), nullptr);
    EXPECT_EQ(picture.loadImage(path.c_str()), 0);
    ASSERT_EQ(pictureMessages.size(), 1u);
    EXPECT_EQ(pictureMessages[0].rfind("The picture " + path + " could not be read", 0), 0u) << pictureMessages[0];
}

// A plan's picture named as a FIFO or a device is refused with what it is,
// without the open waiting for a writer.
TEST_F(PictureTest, APictureThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a plain open would hang the test.
    const std::string fifo = home.file("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link itself is no device; the check must look at what it leads to. Reading /dev/zero
    // would not come to an end.
    const std::string device = home.file("zero.png");
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    for (const auto& [path, what] : { std::pair { fifo, "a FIFO" }, std::pair { device, "a device" } }) {
        pictureMessages.clear();
        Picture picture(nullptr, "picture", path.c_str(), nullptr);
        EXPECT_EQ(picture.loadImage(path.c_str()), 0);
        ASSERT_EQ(pictureMessages.size(), 1u);
        // The whole text is compared here, including the kind of file.
        EXPECT_EQ(pictureMessages[0], "The picture " + path + " could not be read:\nthe file is " + what + ".");
        EXPECT_TRUE(picture.image.isNull());
    }
}

// A picture of no plan offers to attach itself; it becomes the active
// picture, and the one before it is no longer.
TEST_F(PictureTest, PicturesHaveTheirOwnActiveWindowAndPlanMenu)
{
    const std::string path = photo("site.jpg", 40, 30);
    auto first = std::make_unique<Picture>(nullptr, "picture", path.c_str(), nullptr);
    auto second = std::make_unique<Picture>(nullptr, "picture", path.c_str(), nullptr);
    first->activate();
    EXPECT_EQ(getActivePicture(), first.get());
    second->activate();
    EXPECT_EQ(getActivePicture(), second.get());
    // Pictures keep an active window of their own, so activating one does not make it the active
    // 2D window.
    EXPECT_EQ(activeTwoD, nullptr);
    ASSERT_NE(second->getFrame(), nullptr);
    const QList<QAction*> items = second->getFrame()->getMenu()->actions();
    // With no plan attached the menu holds this single entry.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), "&Attach to Plan");
    EXPECT_EQ(second->frameKind(), 4);
    EXPECT_EQ(second->getNameFile(), nullptr);
    second.reset();
    // The first picture is still open but does not take over; the active one becomes null instead
    // of pointing at a deleted window.
    EXPECT_EQ(getActivePicture(), nullptr);
}
