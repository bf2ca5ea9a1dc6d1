// The annotation text file: round trips of one block and of a whole store,
// the reading rules of older files, and damaged input.

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"

#include "AnnotationFixture.h"
#include "model/scenetree/ModelDocument.h"
#include "support/WriteBarriers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>

namespace {

struct TextCase {
    const char* name;
    std::string label;
    std::string category;
    std::string scanName;
    std::string fontName;
};

class AnnotationTextRoundTrip : public ::testing::TestWithParam<TextCase> { };

TEST_P(AnnotationTextRoundTrip, BlockReadsBackAsWritten)
{
    const TextCase& c = GetParam();
    AnnotationScan written;
    written.type = 112;
    written.label = c.label;
    written.category = c.category;
    written.placement1.scanName = c.scanName;
    written.placement1.fontName = c.fontName;
    written.placement1.pixelX = 120;
    written.placement1.pixelY = -7;
    written.placement1.textX = 130;
    written.placement1.textY = 9;
    written.placement1.fontItalic = true;
    written.placement1.fontColour = static_cast<int>(0xff8040c0u);
    written.placement1.point = Vector3d(1.5, -2.25, 1e-7);
    written.placement2.point = Vector3d(123456789.0, 0, 3);
    written.addScan(c.scanName, true, new AnnotationScanEntry(c.scanName, &written, nullptr));
    written.setScanTextPlacement(c.scanName, 11, 12, 14, c.fontName, 255, 75, true);

    std::stringstream stream;
    ASSERT_EQ(written.writeToStream(stream), 8);
    std::string first;
    std::getline(stream, first);
    ASSERT_EQ(first, "StartAnnotation");
    AnnotationScan read;
    ASSERT_EQ(read.readFromStream(stream), 7);

    EXPECT_EQ(read.type, 112);
    EXPECT_EQ(read.label, c.label);
    EXPECT_EQ(read.category, c.category);
    EXPECT_EQ(read.placement1.scanName, c.scanName);
    EXPECT_EQ(read.placement1.entry.scanName, c.scanName);
    EXPECT_EQ(read.placement1.fontName, c.fontName);
    EXPECT_EQ(read.placement1.pixelX, 120);
    EXPECT_EQ(read.placement1.pixelY, -7);
    EXPECT_EQ(read.placement1.textX, 130);
    EXPECT_EQ(read.placement1.textY, 9);
    EXPECT_TRUE(read.placement1.fontItalic);
    EXPECT_EQ(static_cast<unsigned>(read.placement1.fontColour), 0xff8040c0u);
    EXPECT_DOUBLE_EQ(read.placement1.point.x, 1.5);
    EXPECT_DOUBLE_EQ(read.placement1.point.y, -2.25);
    EXPECT_DOUBLE_EQ(read.placement1.point.z, 1e-7);
    // Six significant digits, as the file has always had them.
    EXPECT_DOUBLE_EQ(read.placement2.point.x, 123457000.0);
    ASSERT_EQ(read.extraScanCount(), 1);
    EXPECT_EQ(read.extraScanName(0), c.scanName);
    EXPECT_TRUE(read.extraScanIsVerified(0));
    ASSERT_NE(read.extraScanEntry(0), nullptr);
    EXPECT_TRUE(read.extraScanEntry(0)->verified);
    EXPECT_EQ(read.extraScanEntry(0)->fontName, c.fontName);
    EXPECT_EQ(read.extraScanEntry(0)->textX, 11);
    EXPECT_EQ(read.extraScanEntry(0)->fontWeight, 75);
    EXPECT_EQ(read.extraScanEntry(0)->fontColour, 255);
}

INSTANTIATE_TEST_SUITE_P(Texts, AnnotationTextRoundTrip,
                         ::testing::Values(TextCase{"plain", "Valve A", "Pumps", "s1.qjc", "Courier"},
                                           TextCase{"commas", "Valve, north, 2", "A,B", "a,b.qjc", "Font, Bold"},
                                           TextCase{"empty", "", "", "", ""},
                                           TextCase{"nonAscii", "Ventil \xc3\xbc\xc3\x9f \xe2\x82\xac", "Pumpen \xc3\xa4",
                                                    "Scan \xc3\xa9.qjc", "DejaVu \xc3\x9f"},
                                           TextCase{"latin1Letters", "Valve V-101 Grüe", "Kälte", "Süd.qjc", "Zapf Å"},
                                           TextCase{"euroAndCjk", "配管 €12 ✓", "配管", "北 €.qjc", "Noto Sans CJK 明朝"},
                                           TextCase{"markup", "<ä&> &amp; &#252; \"q\" 'a'", "<b>&", "a&b<.qjc", "F<&>"},
                                           TextCase{"beyondTheBasicPlane", "Pipe 𝔸 😀", "𠀀", "𝒮.qjc", "𝔉"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Texts that are no UTF-8 (Latin-1, as older programs kept their labels)
// are written in UTF-8 and read back as the letters they stood for; a
// label also whole, and read back so.
TEST(AnnotationFileTest, Latin1TextsAreWrittenAsUtf8)
{
    AnnotationScan written;
    written.type = 111;
    written.label = "Gr\374e \xe4";
    written.category = "K\xe4lte";
    written.placement1.fontName = "Zapf \xc5";
    written.addScan("S\374d.qjc", false, new AnnotationScanEntry("S\374d.qjc", &written, nullptr));
    std::stringstream stream;
    ASSERT_EQ(written.writeToStream(stream), 8);
    const std::string text = stream.str();
    EXPECT_NE(text.find("\nLabel,Grüe ä\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nParent2D,Süd.qjc\n"), std::string::npos) << text;
    std::string first;
    std::getline(stream, first);
    AnnotationScan read;
    ASSERT_EQ(read.readFromStream(stream), 7);
    // The label comes back byte for byte (its "LabelBytes," line); the
    // "Label," line older readers take holds the letters in UTF-8.
    EXPECT_EQ(read.label, written.label);
    EXPECT_EQ(read.category, "Kälte");
    EXPECT_EQ(read.placement1.fontName, "Zapf Å");
    EXPECT_EQ(read.extraScanName(0), "Süd.qjc");
}

// A block larger than the writer's usual buffer: a long label and many
// further scans come back whole.
TEST(AnnotationFileTest, LongBlockReadsBackWhole)
{
    AnnotationScan written;
    written.type = 112;
    written.label = std::string(6000, 'L');
    for (int i = 0; i < 60; ++i)
        written.addScan("scan" + std::to_string(i) + ".qjc", i % 2 == 0, nullptr);
    std::stringstream stream;
    ASSERT_EQ(written.writeToStream(stream), 8);
    std::string first;
    std::getline(stream, first);
    AnnotationScan read;
    ASSERT_EQ(read.readFromStream(stream), 7);
    EXPECT_EQ(read.label, written.label);
    ASSERT_EQ(read.extraScanCount(), 60);
    EXPECT_EQ(read.extraScanName(59), "scan59.qjc");
    EXPECT_TRUE(read.extraScanIsVerified(58));
    EXPECT_FALSE(read.extraScanIsVerified(59));
}

// Blocks written by older programs and hand-edited or damaged ones.
TEST(AnnotationFileTest, ReadingRulesOfOlderAndDamagedBlocks)
{
    {
        std::istringstream in("Type,112\r\nScanX1,40\r\nScanX1Text,0\r\nScanY1,5\r\nScan1FontItalic,2\r\n"
                              "Num2DParents,2\r\nParent2D,s1\r\nVerified,2\r\nTextData,1,2,3,F,4,1,5\r\n"
                              "Parent2D,s2\r\nEndAnnotation\r\n");
        AnnotationScan a;
        EXPECT_EQ(a.readFromStream(in), 7);
        EXPECT_EQ(a.placement1.textX, 40);
        EXPECT_EQ(a.placement1.textY, 5);
        EXPECT_FALSE(a.placement1.fontItalic);
        // The second scan has no Verified line: only the complete one stays.
        ASSERT_EQ(a.extraScanCount(), 1);
        EXPECT_TRUE(a.extraScanIsVerified(0));
        EXPECT_TRUE(a.extraScanEntry(0)->fontItalic);
        EXPECT_EQ(a.extraScanEntry(0)->fontColour, 5);
    }
    {
        // No type: the block is incomplete.
        std::istringstream in("Label,x\nEndAnnotation\n");
        AnnotationScan a;
        EXPECT_EQ(a.readFromStream(in), 22);
    }
    {
        // A count the file cannot hold is refused before anything is made.
        std::istringstream in("Type,112\nNum2DParents,2000000000\nParent2D,s\nVerified,1\nEndAnnotation\n");
        AnnotationScan a;
        EXPECT_EQ(a.readFromStream(in), 22);
        EXPECT_EQ(a.extraScanCount(), 0);
    }
    {
        // A second count starts the further scans afresh while the lines
        // counted so far stay counted: the text data of a position not made
        // again is passed over.
        std::istringstream in("Type,112\nNum2DParents,2\nParent2D,a\nVerified,1\nNum2DParents,3\n"
                              "TextData,1,2,3,F,4,1,5\nParent2D,b\nVerified,0\nTextData,6,7,8,G,9,0,10\n"
                              "EndAnnotation\n");
        AnnotationScan a;
        EXPECT_EQ(a.readFromStream(in), 7);
        ASSERT_EQ(a.extraScanCount(), 2);
        EXPECT_EQ(a.extraScanName(1), "b");
        ASSERT_NE(a.extraScanEntry(1), nullptr);
        EXPECT_EQ(a.extraScanEntry(1)->textX, 6);
    }
    {
        std::istringstream in("Type,112\nNum2DParents,-3\nEndAnnotation\n");
        AnnotationScan a;
        EXPECT_EQ(a.readFromStream(in), 22);
    }
    {
        std::istringstream in;
        in.setstate(std::ios::failbit);
        AnnotationScan a;
        EXPECT_EQ(a.readFromStream(in), 3);
    }
}

class AnnotationFileStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("site.ano").toStdString();
        setAnnotationMessageFunction(&AnnotationFileStore::record);
        messages().clear();
    }
    void TearDown() override { setAnnotationMessageFunction(nullptr); }
    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> list;
        return list;
    }
    static int record(const char* text, int)
    {
        messages().push_back(text);
        return 1;
    }
    void writeText(const std::string& text)
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    std::string readText() const
    {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    QTemporaryDir dir;
    std::string path;
};

TEST_F(AnnotationFileStore, WholeStoreRoundTripAndTieInDefaults)
{
    FakeAnnotationView fake;
    fake.loaded = {"s1.qjc"};
    AnnotationStore store(fake.view());
    fake.store = &store;
    writeText("AnnotationCount,2\nStartAnnotation\nType,111\nLabel,T1\nPoint1,1,2,3\nPoint2,0,0,0\nEndAnnotation\n"
              "StartAnnotation\nType,112\nCategory,Pumps\nLabel,P, 1\nEndAnnotation\n");
    ASSERT_EQ(store.openFile(path), 7);
    ASSERT_EQ(store.size(), 2u);
    AnnotationScan* tieIn = store.firstAnnotation();
    EXPECT_EQ(tieIn->label, "T1");
    EXPECT_DOUBLE_EQ(tieIn->placement2.point.z, 1.0);
    EXPECT_EQ(tieIn->parentEntry(), store.getTieInsFolder());
    EXPECT_EQ(fake.objects, (std::vector<std::string>{"Tie-In_T1"}));
    AnnotationScan* labelled = store.nextAnnotation();
    EXPECT_EQ(labelled->label, "P, 1");
    EXPECT_EQ(labelled->parentEntry(), store.findOrCreateCategory("Pumps"));
    EXPECT_EQ(store.nextAnnotation(), nullptr);

    bool changed = true;
    ASSERT_EQ(store.refresh(&changed), 7);
    EXPECT_FALSE(changed);
    ASSERT_EQ(store.save(), 8);

    AnnotationStore again(fake.view());
    fake.store = &again;
    ASSERT_EQ(again.openFile(path), 7);
    EXPECT_EQ(again.digest(), store.digest());
    std::ostringstream first, second;
    store.writeTo(first);
    again.writeTo(second);
    EXPECT_EQ(first.str(), second.str());
    EXPECT_NE(first.str().find("LoadedScansCount,1\nLoadedScan,s1.qjc\n"), std::string::npos);
}

// The bytes of a whole store, as the program has always written them:
// numbers large, small, negative and in exponent form, texts with commas and
// line breaks (a label's also whole on its "LabelBytes," line), a scan
// without its text entry, a colour above 2^31 and the loaded scans.
TEST_F(AnnotationFileStore, StoreTextIsTheFileAsAlwaysWritten)
{
    FakeAnnotationView fake;
    fake.loaded = { "s1.qjc", "far\\s2.qjc" };
    AnnotationStore store(fake.view());
    fake.store = &store;
    auto* first = new AnnotationScan();
    first->type = 112;
    first->label = "Valve, north\nsecond line\r";
    first->category = "Pumps";
    first->placement1.scanName = "s1.qjc";
    first->placement1.pixelX = -12;
    first->placement1.pixelY = 2147483647;
    first->placement1.textX = 130;
    first->placement1.textY = -9;
    first->placement1.fontName = "Font, Bold";
    first->placement1.fontSize = 14;
    first->placement1.fontWeight = 75;
    first->placement1.fontItalic = true;
    first->placement1.fontColour = static_cast<int>(0xff8040c0u);
    first->placement1.point = Vector3d(1.5, -2.25, 1e-7);
    first->placement2.point = Vector3d(123456789.0, -0.000123456789, 1.0 / 3.0);
    first->addScan("s1.qjc", true, new AnnotationScanEntry("s1.qjc", first, nullptr));
    first->setScanTextPlacement("s1.qjc", 11, -12, 14, "Courier\nNew", static_cast<int>(0x80000000u), 75, true);
    first->addScan("s2.qjc", false, nullptr);
    store.append(first);
    auto* second = new AnnotationScan();
    second->type = 110;
    second->placement1.point = Vector3d(-1e300, 5e-324, 0.1);
    store.append(second);

    std::ostringstream text;
    store.writeTo(text);
    EXPECT_EQ(text.str(),
        "AnnotationCount,2\n"
        "StartAnnotation\n"
        "Type,112\n"
        "Category,Pumps\n"
        "Label,Valve, north second line \n"
        "LabelBytes,Valve, north%0Asecond line%0D\n"
        "Scan1,s1.qjc\n"
        "ScanX1,-12\n"
        "ScanY1,2147483647\n"
        "Point1,1.5,-2.25,1e-07\n"
        "ScanX1Text,130\n"
        "ScanY1Text,-9\n"
        "Scan1FontSize,14\n"
        "Scan1FontName,Font, Bold\n"
        "Scan1FontWeight,75\n"
        "Scan1FontItalic,1\n"
        "Scan1FontColour,4286595264\n"
        "Scan2,\n"
        "ScanX2,0\n"
        "ScanY2,0\n"
        "Point2,1.23457e+08,-0.000123457,0.333333\n"
        "ScanX2Text,0\n"
        "ScanY2Text,0\n"
        "Scan2FontSize,10\n"
        "Scan2FontName,Courier\n"
        "Scan2FontWeight,50\n"
        "Scan2FontItalic,0\n"
        "Scan2FontColour,0\n"
        "Num2DParents,2\n"
        "Parent2D,s1.qjc\n"
        "Verified,1\n"
        "TextData,11,-12,14,Courier New,75,1,2147483648\n"
        "Parent2D,s2.qjc\n"
        "Verified,0\n"
        "TextData,0,0,10,Courier,50,0,0\n"
        "EndAnnotation\n"
        "StartAnnotation\n"
        "Type,110\n"
        "Category,None\n"
        "Label,\n"
        "Scan1,\n"
        "ScanX1,0\n"
        "ScanY1,0\n"
        "Point1,-1e+300,4.94066e-324,0.1\n"
        "ScanX1Text,0\n"
        "ScanY1Text,0\n"
        "Scan1FontSize,10\n"
        "Scan1FontName,Courier\n"
        "Scan1FontWeight,50\n"
        "Scan1FontItalic,0\n"
        "Scan1FontColour,0\n"
        "Scan2,\n"
        "ScanX2,0\n"
        "ScanY2,0\n"
        "Point2,0,0,0\n"
        "ScanX2Text,0\n"
        "ScanY2Text,0\n"
        "Scan2FontSize,10\n"
        "Scan2FontName,Courier\n"
        "Scan2FontWeight,50\n"
        "Scan2FontItalic,0\n"
        "Scan2FontColour,0\n"
        "Num2DParents,0\n"
        "EndAnnotation\n"
        "LoadedScansCount,2\n"
        "LoadedScan,s1.qjc\n"
        "LoadedScan,far\\s2.qjc\n");
}

// A file as the program wrote it before its texts were UTF-8: labels and
// categories typed in Latin-1, scan names (the model's names) in UTF-8. Each
// reads as it was typed; written again, the file is UTF-8 and says so on
// its second line, which a reader that knows nothing of it passes over as
// it passes every key it does not know; the texts then read back the same.
// A file of ASCII texts has no such line, as before.
TEST_F(AnnotationFileStore, OlderLatin1FilesReadAsTypedAndNewOnesSayTheyAreUtf8)
{
    writeText("AnnotationCount,2\nStartAnnotation\nType,111\nCategory,None\nLabel,Valve V-101 Gr\374e\n"
              "Point1,1,2,3\nPoint2,0,0,1\nNum2DParents,1\nParent2D,Scan \xc3\xa9.qjc\nVerified,1\n"
              "TextData,0,0,10,Courier,50,0,0\nEndAnnotation\n"
              "StartAnnotation\nType,112\nCategory,K\xe4lte\nLabel,<\xe4&>\nScan1,Scan \xc3\xa9.qjc\n"
              "EndAnnotation\nLoadedScansCount,0\n");
    FakeAnnotationView fake;
    AnnotationStore store(fake.view());
    fake.store = &store;
    ASSERT_EQ(store.openFile(path), 7);
    ASSERT_EQ(store.size(), 2u);
    const AnnotationScan* tieIn = store.list().front();
    const AnnotationScan* labelled = store.list().back();
    EXPECT_EQ(tieIn->label, "Valve V-101 Grüe");
    EXPECT_EQ(tieIn->extraScanName(0), "Scan é.qjc");
    EXPECT_EQ(fake.objects, (std::vector<std::string> { "Tie-In_Valve V-101 Grüe" }));
    EXPECT_EQ(labelled->label, "<ä&>");
    EXPECT_EQ(labelled->category, "Kälte");
    EXPECT_EQ(labelled->placement1.scanName, "Scan é.qjc");

    // Written again by this program.
    bool changed = true;
    ASSERT_EQ(store.refresh(&changed), 7);
    EXPECT_FALSE(changed);
    ASSERT_EQ(store.save(), 8);
    const std::string written = readText();
    EXPECT_EQ(written.rfind("AnnotationCount,2\nTextEncoding,UTF-8\nStartAnnotation\n", 0), 0u) << written;
    EXPECT_NE(written.find("\nLabel,Valve V-101 Grüe\n"), std::string::npos);
    EXPECT_NE(written.find("\nCategory,Kälte\n"), std::string::npos);
    AnnotationStore again(nullptr);
    ASSERT_EQ(again.openFile(path), 7);
    std::ostringstream first, second;
    store.writeTo(first);
    again.writeTo(second);
    EXPECT_EQ(first.str(), second.str());
    // Without the line the file reads the same.
    std::string unmarked = written;
    unmarked.erase(unmarked.find("TextEncoding,UTF-8\n"), 19);
    writeText(unmarked);
    AnnotationStore unmarkedStore(nullptr);
    ASSERT_EQ(unmarkedStore.openFile(path), 7);
    std::ostringstream third;
    unmarkedStore.writeTo(third);
    EXPECT_EQ(third.str(), second.str());

    // ASCII texts only: the file is as it always was.
    AnnotationStore plain(nullptr);
    plain.append(new AnnotationScan(112, "Valve A", "Pumps", Vector3d(1, 2, 3), "s1.qjc", 1, 2, nullptr));
    std::ostringstream plainText;
    plain.writeTo(plainText);
    EXPECT_EQ(plainText.str().find("TextEncoding"), std::string::npos);
}

// The store remembers the bytes it wrote instead of their digest: another
// user's change of the same length must still be seen, and the digest is
// still that of the file.
TEST_F(AnnotationFileStore, ChangeOfTheSameLengthAfterASaveIsSeen)
{
    writeText("AnnotationCount,1\nStartAnnotation\nType,112\nLabel,Pump A\nEndAnnotation\n");
    AnnotationStore store(nullptr);
    ASSERT_EQ(store.openFile(path), 7);
    bool changed = true;
    ASSERT_EQ(store.refresh(&changed), 7);
    EXPECT_FALSE(changed);
    ASSERT_EQ(store.save(), 8);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    EXPECT_EQ(store.digest(), AnnotationStore::digestOf(bytes));

    ASSERT_EQ(store.refresh(&changed), 7);
    EXPECT_FALSE(changed);
    ASSERT_EQ(store.save(), 8);

    const int at = bytes.indexOf("Pump A");
    ASSERT_GE(at, 0);
    bytes[at + 5] = 'B';
    writeText(bytes.toStdString());
    ASSERT_EQ(store.refresh(&changed), 7);
    EXPECT_TRUE(changed);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store.firstAnnotation()->label, "Pump B");
    EXPECT_EQ(store.digest(), AnnotationStore::digestOf(bytes));
    ASSERT_EQ(store.save(), 8);
}

TEST_F(AnnotationFileStore, DamagedFileGivesItsStatusAndKeepsTheRest)
{
    AnnotationStore store(nullptr);
    // A block without a type, one with an impossible count, one good block.
    writeText("AnnotationCount,5\nStartAnnotation\nLabel,x\nEndAnnotation\n"
              "StartAnnotation\nType,112\nNum2DParents,99999\nEndAnnotation\n"
              "StartAnnotation\nType,110\nLabel,ok\nEndAnnotation\ngarbage,,,\n\xff\xfe\n");
    ASSERT_EQ(store.openFile(path), 7);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store.firstAnnotation()->label, "ok");
    EXPECT_EQ(store.firstAnnotation()->parentEntry(), store.getMeasurementsFolder());
}

TEST_F(AnnotationFileStore, ReadOnlyFileIsReadAndMissingOneIsMadeEmpty)
{
    writeText("AnnotationCount,1\nStartAnnotation\nType,112\nLabel,ro\nEndAnnotation\n");
    QFile::setPermissions(QString::fromStdString(path), QFileDevice::ReadOwner);
    AnnotationStore store(nullptr);
    ASSERT_EQ(store.openFile(path), 7);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store.firstAnnotation()->label, "ro");
    EXPECT_FALSE(store.holdsLock());

    AnnotationStore fresh(nullptr);
    const std::string missing = dir.filePath("new.ano").toStdString();
    ASSERT_EQ(fresh.openFile(missing), 7);
    EXPECT_EQ(fresh.size(), 0u);
    EXPECT_TRUE(QFile::exists(dir.filePath("new.ano")));
    EXPECT_TRUE(QFile::exists(dir.filePath("new.alk")));
    EXPECT_EQ(fresh.digest(), AnnotationStore::digestOf(QByteArray()));
}

TEST_F(AnnotationFileStore, InAFolderThatMayNotBeWrittenAFileIsReadWithoutItsLock)
{
    // A folder the user may not write: a missing file is no annotations
    // yet, which is no failure; a file there without its lock file is read
    // as it stands. Nothing is made there.
    const QString shut = dir.filePath("shut");
    ASSERT_TRUE(QDir().mkpath(shut));
    {
        QFile old(shut + "/old.ano");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("AnnotationCount,1\nStartAnnotation\nType,112\nLabel,kept\nEndAnnotation\n");
    }
    WriteProtection protection(shut);
    if (!protection.ready())
        GTEST_SKIP() << "a folder cannot be protected on this system";
    for (const char* name : { "new.ano", "old.ano" }) {
        SCOPED_TRACE(name);
        AnnotationStore store(nullptr);
        ASSERT_EQ(store.openFile((shut + "/" + name).toStdString()), 7);
        const bool old = std::string(name) == "old.ano";
        ASSERT_EQ(store.size(), old ? 1u : 0u);
        if (old) {
            EXPECT_EQ(store.firstAnnotation()->label, "kept");
        }
        EXPECT_TRUE(store.listIsRead());
        EXPECT_FALSE(store.holdsLock());
    }
    EXPECT_EQ(QDir(shut).entryList(QDir::Files | QDir::Hidden), QStringList { "old.ano" });
}

// A store that keeps the annotations of a model document, as the program
// makes one for each model: the document owns it.
AnnotationStore* storeOfDocument(ModelDocument& document)
{
    auto* store = new AnnotationStore(nullptr);
    store->setDocument(&document);
    document.setKeepsAnnotations(true);
    document.setAnnotationStore(std::unique_ptr<ModelAnnotationStore>(store));
    return store;
}

// A change the annotation file cannot take (its folder may not be written,
// with the file there or not yet; its name too long for the file a write
// makes beside it) stays in the model, which has it to save: the user is
// told at once what is kept, where it could not go and why, once for that
// cause; later changes add no box. A question about the model's changes
// names what is kept and never says it is saved; a model opened again
// meanwhile keeps what its report held in the model. Once the file can be
// written (the folder open again, or the annotations saved under a name
// that fits), the next write takes all of it. A cycle that changed nothing
// says nothing and changes nothing.
TEST_F(AnnotationFileStore, ChangesTheFileCannotTakeAreKeptInTheModelAndToldOncePerCause)
{
    enum class Barrier { Folder, Name };
    struct Case {
        const char* what;
        Barrier barrier;
        bool fileThere;
    };
    const Case cases[] = {
        { "a folder that may not be written, no file there yet", Barrier::Folder, false },
        { "a folder that may not be written, its file there", Barrier::Folder, true },
        { "a name too long for the file a write makes beside it", Barrier::Name, true },
    };
    const std::string held = "AnnotationCount,2\nStartAnnotation\nType,112\nLabel,Gauge 3\nEndAnnotation\n"
                             "StartAnnotation\nType,112\nLabel,Gauge 4\nEndAnnotation\n";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages().clear();
        const QString folder = dir.filePath(QStringLiteral("case%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        // 252 bytes: the file a write makes first (".<name>.new1") would
        // have 258.
        const std::string file = (folder + "/"
            + (c.barrier == Barrier::Name ? QString(248, QLatin1Char('p')) : QStringLiteral("site")) + ".ano")
                                     .toStdString();
        if (c.fileThere) {
            QFile made(QString::fromStdString(file));
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
            made.write(held.data(), static_cast<qint64>(held.size()));
        }
        std::optional<WriteProtection> protection;
        if (c.barrier == Barrier::Folder) {
            protection.emplace(folder);
            if (!protection->ready())
                GTEST_SKIP() << "a folder cannot be protected on this system";
        }

        ModelDocument document;
        AnnotationStore* store = storeOfDocument(document);
        ASSERT_EQ(store->openFile(file), 7);
        ASSERT_EQ(store->size(), c.fileThere ? 2u : 0u);
        bool changed = false;
        const auto change = [&](const std::function<void()>& what) {
            store->refresh(&changed);
            what();
            return store->save();
        };
        EXPECT_NE(change([] {}), 8);
        EXPECT_TRUE(messages().empty()) << messages().front();
        EXPECT_FALSE(document.isModified());

        EXPECT_EQ(change([&] {
            store->append(new AnnotationScan(
                112, "Valve 14", defaultAnnotationCategory, Vector3d(1, 2, 3), std::string(), 0, 0, nullptr));
        }),
            3);
        EXPECT_TRUE(document.isModified());
        EXPECT_EQ(store->keptAnnotationCount(), 1);
        ASSERT_EQ(messages().size(), 1u);
        const std::string cause = c.barrier == Barrier::Folder
            ? "The folder cannot be written\n" + folder.toStdString()
            : "The name is too long to be saved: a save writes the file first under its name and 6 bytes more, and "
              "a file name may have at most 255 bytes, so this name may have at most 249 and has 252\n"
                + file;
        EXPECT_EQ(messages().front(),
            "The annotation \"Valve 14\" is kept in the model: it could not be written to the annotation file "
                + file + ".\n" + cause
                + "\nIt is written there at the next change of the model's annotations once the file can be "
                  "written; Save As writes it with the model in another folder. Until then the model has changes to "
                  "save.");

        // More changes of one cause: no more boxes. A deletion and a
        // rename of what the file holds are kept too.
        change([&] {
            store->append(new AnnotationScan(
                110, "Gap 2", defaultAnnotationCategory, Vector3d(0, 2, 3), std::string(), 0, 0, nullptr));
        });
        if (c.fileThere) {
            change([&] { store->remove(store->list().front()); });
            change([&] { store->list().front()->label = "Gauge 5"; });
        }
        EXPECT_EQ(messages().size(), 1u) << messages().back();
        EXPECT_EQ(store->keptAnnotationCount(), c.fileThere ? 3 : 2);
        const std::string kept = document.keptAnnotationsText();
        for (const char* label : { "Label,Valve 14\n", "Label,Gap 2\n" })
            EXPECT_NE(kept.find(label), std::string::npos) << label;
        EXPECT_EQ(kept.find("Gauge 3"), std::string::npos);
        EXPECT_EQ(kept.find("Gauge 4"), std::string::npos);
        const std::string question = document.keptAnnotationsQuestion();
        const std::string named = c.fileThere ? "3 annotations are kept in this model only, not saved yet: \"Gauge "
                                                "5\", \"Valve 14\", \"Gap 2\". "
                                              : "2 annotations are kept in this model only, not saved yet: \"Valve "
                                                "14\", \"Gap 2\". ";
        EXPECT_EQ(question.rfind(named + "Its annotation file " + file + " could not be written (", 0), 0u)
            << question;
        EXPECT_EQ(question.find(" Changes to 2 annotations of its file (deleted, renamed or changed) are in this "
                                "model only too; Ignore gives those up.")
                != std::string::npos,
            c.fileThere)
            << question;
        EXPECT_NE(question.find("Ignore keeps them in a recovery copy"), std::string::npos) << question;
        EXPECT_EQ(question.find("saved as they are made"), std::string::npos) << question;
        {
            QFile unchanged(QString::fromStdString(file));
            EXPECT_EQ(unchanged.open(QIODevice::ReadOnly) ? unchanged.readAll().toStdString() : std::string(),
                c.fileThere ? held : std::string());
        }

        // The model opened again while the file still cannot take them: the
        // annotations its report kept stay kept in the model, which has them
        // to save; the opening tells nothing of a change nobody made.
        {
            ModelDocument reopened;
            AnnotationStore* again = storeOfDocument(reopened);
            ASSERT_EQ(again->openFile(file), 7);
            EXPECT_EQ(again->takeKeptAnnotations(kept), c.fileThere ? 3 : 2);
            EXPECT_EQ(reopened.keptAnnotationsText(), kept);
            EXPECT_TRUE(reopened.isModified());
            EXPECT_EQ(messages().size(), 1u) << messages().back();
            reopened.dropAnnotationStore();
        }

        // The barrier gone, the next write takes everything.
        std::string written = file;
        if (c.barrier == Barrier::Folder) {
            protection.reset();
            EXPECT_EQ(change([] {}), 8);
        } else {
            written = (folder + "/short.ano").toStdString();
            EXPECT_EQ(store->saveAs(written), 8);
        }
        EXPECT_EQ(store->keptAnnotationCount(), 0);
        EXPECT_EQ(document.keptAnnotationsText(), "");
        EXPECT_EQ(document.keptAnnotationsQuestion(), "");
        QFile after(QString::fromStdString(written));
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        const std::string text = after.readAll().toStdString();
        for (const char* label : { "Label,Valve 14\n", "Label,Gap 2\n" })
            EXPECT_NE(text.find(label), std::string::npos) << label;
        EXPECT_EQ(text.find("Gauge 3"), std::string::npos);
        EXPECT_EQ(text.find("Gauge 4"), std::string::npos);
        EXPECT_EQ(text.find("Label,Gauge 5\n") != std::string::npos, c.fileThere);
        EXPECT_EQ(messages().size(), 1u);
        document.dropAnnotationStore();
    }
}

// A deletion the file cannot take is no annotation to keep: the box and the
// question say so, and that Ignore gives it up.
TEST_F(AnnotationFileStore, ADeletionTheFileCannotTakeIsSaidAsAChange)
{
    const QString folder = dir.filePath(QStringLiteral("shut"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string file = (folder + "/site.ano").toStdString();
    {
        QFile made(QString::fromStdString(file));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("AnnotationCount,1\nStartAnnotation\nType,111\nLabel,Valve 3\nEndAnnotation\n");
    }
    WriteProtection protection(folder);
    if (!protection.ready())
        GTEST_SKIP() << "a folder cannot be protected on this system";
    ModelDocument document;
    AnnotationStore* store = storeOfDocument(document);
    ASSERT_EQ(store->openFile(file), 7);
    ASSERT_EQ(store->size(), 1u);
    bool changed = false;
    store->refresh(&changed);
    store->remove(store->list().front());
    EXPECT_EQ(store->save(), 3);
    EXPECT_TRUE(document.isModified());
    EXPECT_EQ(document.keptAnnotationsText(), "");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages().front().rfind("The change to the annotations is kept in the model: it could not be written "
                                       "to the annotation file "
                                           + file + ".\nThe folder cannot be written\n",
                  0),
        0u)
        << messages().front();
    EXPECT_EQ(document.keptAnnotationsQuestion(),
        "Its annotation file " + file
            + " could not be written (the folder cannot be written). Changes to 1 annotation of its file (deleted, "
              "renamed or changed) are in this model only, not saved yet: Update or Save As writes them with the "
              "model; Ignore gives them up.");
    document.dropAnnotationStore();
}

TEST_F(AnnotationFileStore, UnreadableFileIsAnError)
{
    AnnotationStore store(nullptr);
    // A folder where the file should be: it exists and cannot be read.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ano"));
    EXPECT_EQ(store.openFile(dir.filePath("folder.ano").toStdString()), 3);
}

} // namespace

// Hostile files: blocks cut short or begun inside one another, counts the
// file does not hold (claimed again by block after block), numbers past
// their types and text in another encoding. Each reads what it holds and
// nothing more, without a crash.
TEST_F(AnnotationFileStore, HostileFilesReadWhatTheyHoldAndNoMore)
{
    std::string manyClaims = "AnnotationCount,2000\n";
    for (int i = 0; i < 2000; ++i)
        manyClaims += "StartAnnotation\nType,112\nLabel,a" + std::to_string(i)
            + "\nNum2DParents,100000\nParent2D,s\nVerified,1\nEndAnnotation\n";
    manyClaims += std::string(1200000, '#') + "\n";
    struct Case {
        const char* what;
        std::string text;
        std::size_t annotations;
        int extraScans; // of the first annotation
    };
    const Case cases[] = {
        { "cut short inside a block", "StartAnnotation\nType,110\nLabel,cut", 1, 0 },
        { "a block begun inside another", "StartAnnotation\nType,110\nStartAnnotation\nLabel,b\nEndAnnotation\n", 1, 0 },
        { "every block claims far more scans than it holds", manyClaims, 2000, 1 },
        { "numbers past their types",
            "StartAnnotation\nType,99999999999999999999\nScanX1,-99999999999\nPoint1,nan,inf,1e999\n"
            "Scan1FontColour,-1\nNum2DParents,2147483648\nEndAnnotation\n",
            0, 0 },
        { "UTF-16 text", std::string("S\0t\0a\0r\0t\0A\0n\0n\0o\0t\0a\0t\0i\0o\0n\0\n\0T\0y\0p\0e\0,\0001\0\n\0", 46), 0, 0 },
        { "nothing but separators", std::string(5000, ',') + "\n\r\n\0\0\n", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(c.text);
        AnnotationStore store(nullptr);
        ASSERT_EQ(store.openFile(path), 7);
        EXPECT_EQ(store.size(), c.annotations);
        if (c.annotations > 0) {
            AnnotationScan* first = store.firstAnnotation();
            EXPECT_EQ(first->extraScanCount(), c.extraScans);
        }
    }
}

// Categories are found by name: every block of a file may name a new one,
// and the blocks of one category share its folder.
TEST_F(AnnotationFileStore, EachCategoryHasOneFolderHoweverManyThereAre)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "StartAnnotation\nType,112\nCategory,c" + std::to_string(i % 10000) + "\nLabel,l" + std::to_string(i)
            + "\nEndAnnotation\n";
    writeText(text);
    AnnotationStore store(nullptr);
    ASSERT_EQ(store.openFile(path), 7);
    ASSERT_EQ(store.size(), 20000u);
    std::vector<std::string> names;
    store.fillCategoryList(names);
    EXPECT_EQ(names.size(), 10000u);
    AnnotationScan* first = store.firstAnnotation();
    EXPECT_EQ(first->parentEntry(), store.findOrCreateCategory("c0"));
    for (int i = 1; i < 10000; ++i)
        store.nextAnnotation();
    EXPECT_EQ(store.nextAnnotation()->parentEntry(), first->parentEntry());
}
