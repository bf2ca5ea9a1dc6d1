/*
 * Checks the bit-per-pixel mask against a plain vector of bools, where true means the pixel is
 * kept. The first tests cover the bit order, range setting, combining, cutting out, shrinking, ids
 * and names. The later ones send masks through store and load in the raw, plain and compressed
 * forms, and then damage the stored bytes at known offsets to see that a bad record is refused and
 * leaves no words behind. Messages and ids are global state, so the tests capture the messages in
 * a scope and count the ids from their current value.
 */
#include "scanimage/ImageMask.h"
#include "scanimage/ScanStatus.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace imagemasktest {

namespace {

// A plain bit-per-pixel reference: true keeps the pixel.
using Reference = std::vector<bool>;

// Filled through the message callback, which is a plain function without an object. MessageCapture
// empties it at the start of a test.
std::vector<std::string> messages;
int recordMessage(const char* text, int)
{
    messages.emplace_back(text);
    return 1;
}

// Must live for as long as messages are expected. The destructor takes the callback out again, so
// masks used in later tests do not add to the list.
struct MessageCapture {
    MessageCapture()
    {
        messages.clear();
        imageMaskMessageCallback = recordMessage;
    }
    ~MessageCapture() { imageMaskMessageCallback = nullptr; }
};

Reference randomReference(int w, int h, unsigned seed)
{
    // A fixed seed gives the same bits on each run, so a failing pixel can be found again.
    std::mt19937 gen(seed);
    Reference r(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = (gen() & 3) != 0; // mostly kept, some holes
    return r;
}

// Writes kept and masked pixels alike, so the result does not depend on what the mask held before.
void setFromReference(ImageMask& m, const Reference& ref)
{
    for (int r = 0; r < m.getHeight(); ++r)
        for (int c = 0; c < m.getWidth(); ++c) {
            if (ref[static_cast<size_t>(r) * m.getWidth() + c])
                m.setBit(r, c);
            else
                m.clearBit(r, c);
        }
}

void expectMatches(const ImageMask& m, const Reference& ref, int w, int h)
{
    ASSERT_EQ(m.getWidth(), w);
    ASSERT_EQ(m.getHeight(), h);
    // Rows follow each other without padding, and only the end is rounded up to a whole word: 37 x
    // 13 is 481 bits, and (481 + 31) / 32 gives 16 words.
    ASSERT_EQ(m.getWordCount(), (w * h + 31) / 32);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            ASSERT_EQ(m.testBit(r, c) != 0, ref[static_cast<size_t>(r) * w + c]) << "pixel " << r << "," << c;
}

struct Size {
    int w, h;
};

// None of these pixel counts is a multiple of 32, so the last word has unused bits in each case.
// Widths such as 31 and 37 also make rows start in the middle of a word.
const Size oddSizes[] = {{1, 1}, {33, 1}, {37, 13}, {31, 5}, {65, 3}, {100, 7}};

} // namespace

TEST(ImageMask, BitLayoutPutsLowestPixelInMostSignificantBit)
{
    ImageMask m("scan", DeletionMask, 33, 1);
    EXPECT_EQ(m.getWordCount(), 2);
    m.fill(false);
    // Pixel 32 is the first one of the second word and so its top bit. Pixel 1 below is 0x80000000
    // shifted right once, 0x40000000.
    m.setBit(0, 32);
    EXPECT_EQ(m.getBits()[1], 0x80000000u);
    EXPECT_EQ(m.getBits()[0], 0u);
    m.setBit(0, 1);
    EXPECT_EQ(m.getBits()[0], 0x40000000u);
    // Takes the running pixel index instead of a row and column; in a mask one row high the two
    // are the same.
    m.clearBitAt(32);
    EXPECT_EQ(m.getBits()[1], 0u);
}

TEST(ImageMask, RowRangesSetTheSameBitsAsPixelByPixel)
{
    // Widths around word edges, ranges inside one word, across several and
    // clipped at both sides; the other rows must stay as they were.
    for (int width : {1, 5, 31, 32, 33, 70, 97}) {
        // The ranges are half open. {5, 5} and the reversed {9, 3} must set nothing, as must the
        // last two, which lie wholly outside the row. At width 70, {31, 65} in row 0 touches three
        // words: one bit, a full word and one bit.
        const int ranges[][2] = {{0, width}, {0, 1}, {width - 1, width}, {3, 9}, {-4, 2}, {width - 2, width + 40},
            {31, 65}, {1, 32}, {5, 5}, {9, 3}, {-10, -1}, {width, width + 3}};
        for (const auto& range : ranges)
            for (int row : {0, 1, 2}) {
                ImageMask fast("", PartialMask, width, 3), slow("", PartialMask, width, 3);
                fast.fill(false);
                slow.fill(false);
                // A bit set beforehand shows whether the range is merged into its word. A range
                // that overwrote the word, such as {3, 9} in row 0, would lose it.
                fast.setBit(0, 0);
                slow.setBit(0, 0);
                fast.setBits(row, range[0], range[1]);
                // The reference walks the unclipped range and relies on setBit ignoring columns
                // outside the row.
                for (int c = range[0]; c < range[1]; ++c)
                    slow.setBit(row, c);
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < width; ++c)
                        ASSERT_EQ(fast.testBit(r, c) != 0, slow.testBit(r, c) != 0)
                            << "width " << width << " range " << range[0] << ".." << range[1] << " row " << row
                            << " pixel " << r << "," << c;
            }
    }
    // A default mask has no words, so the call has to return before it touches the bits.
    ImageMask none;
    none.setBits(0, 0, 10);
    ImageMask m("", PartialMask, 8, 2);
    m.fill(false);
    // Rows 2 and -1 are just outside a mask two rows high. All 16 pixels sit in word 0, so one
    // comparison covers them.
    m.setBits(2, 0, 8);
    m.setBits(-1, 0, 8);
    EXPECT_EQ(m.getBits()[0], 0u);
}

TEST(ImageMask, NewMaskKeepsEveryPixelAndFillMasksAll)
{
    ImageMask m("scan", DeletionMask, 37, 13);
    for (int r = 0; r < 13; ++r)
        for (int c = 0; c < 37; ++c)
            ASSERT_NE(m.testBit(r, c), 0u);
    m.fill(false);
    for (int r = 0; r < 13; ++r)
        for (int c = 0; c < 37; ++c)
            ASSERT_EQ(m.testBit(r, c), 0u);
    // Outside the mask nothing is kept and nothing is written.
    EXPECT_EQ(m.testBit(13, 0), 0u);
    m.setBit(-1, 3);
    // The column needs its own check: row 0, column 37 would be running index 37, which is the
    // first pixel of row 1.
    m.setBit(0, 37);
}

TEST(ImageMask, AndOrAndOredMaskMatchBitByBitReference)
{
    unsigned seed = 1;
    for (const Size& s : oddSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        Reference ra = randomReference(s.w, s.h, seed++);
        Reference rb = randomReference(s.w, s.h, seed++);
        ImageMask a("a", DeletionMask, s.w, s.h), b("b", ClipMask, s.w, s.h);
        setFromReference(a, ra);
        setFromReference(b, rb);

        // A set bit keeps its pixel, so joining what two masks take out is an AND of their bits.
        // That is what |= and | do, while realBitwiseOr ORs the bits and keeps a pixel that either
        // mask keeps.
        Reference andRef(ra.size()), orRef(ra.size());
        for (size_t i = 0; i < ra.size(); ++i) {
            andRef[i] = ra[i] && rb[i];
            orRef[i] = ra[i] || rb[i];
        }

        ImageMask combined(a);
        combined |= b;
        expectMatches(combined, andRef, s.w, s.h);

        ImageMask ored(a);
        EXPECT_TRUE(ored.realBitwiseOr(b));
        expectMatches(ored, orRef, s.w, s.h);

        // The operator leaves both operands alone and returns a new mask with its own type and a
        // fixed text as its scan name.
        ImageMask made = a | b;
        EXPECT_EQ(made.getType(), CombinedOredMask);
        EXPECT_STREQ(made.getScanName(), "(Created with bitwise-or |.)");
        expectMatches(made, andRef, s.w, s.h);

        // The mask itself, reached through a second name as a caller
        // holding two references to it passes it.
        ImageMask self(a);
        const ImageMask& same = self;
        self |= same;
        expectMatches(self, ra, s.w, s.h);
    }
}

TEST(ImageMask, SizeMismatchIsReportedAndChangesNothing)
{
    MessageCapture capture;
    // Both masks have 20 pixels in one word, so comparing word counts would not notice the
    // mismatch; width and height have to be compared.
    ImageMask a("a", DeletionMask, 5, 4), b("b", DeletionMask, 4, 5);
    a.fill(false);
    b.fill(false);
    a |= b;
    EXPECT_FALSE(a.realBitwiseOr(b));
    // With no mask to return, the operator gives an empty one of type NullMask.
    ImageMask none = a | b;
    EXPECT_EQ(none.getType(), NullMask);
    EXPECT_EQ(none.getWordCount(), 0);
    // One message for each refused call, in the order of the calls.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "ImageMask::operator|=() ==> Attempting to bitwise-or two masks with different sizes!!");
    EXPECT_EQ(messages[1],
              "ImageMask::realBitwiseOr() ==> Attempting to real-bitwise-or two masks with different sizes!!");
    EXPECT_EQ(messages[2], "imageMask ==> operator|() ==> Attempting to bitwise-or two masks with different sizes!!");
    EXPECT_EQ(a.getBits()[0], 0u);
    EXPECT_EQ(a.getWidth(), 5);
}

TEST(ImageMask, PartialsMatchReferenceIncludingPadding)
{
    const int w = 37, h = 13;
    Reference src = randomReference(w, h, 99);
    ImageMask source("s", DeletionMask, w, h);
    setFromReference(source, src);

    struct Rect {
        int c0, r0, c1, r1;
    };
    // Corners are column, row, column, row, with the second pair exclusive. The list has the whole
    // mask, an inner part, parts of one row, the very last pixel, 33 pixels that spill into a
    // second word, and a part of zero width.
    const Rect rects[] = {{0, 0, w, h}, {3, 2, 36, 11}, {5, 0, 10, 1}, {36, 12, 37, 13}, {0, 4, 33, 5}, {7, 3, 7, 9}};
    for (const Rect& rc : rects) {
        for (bool pad : {false, true}) {
            SCOPED_TRACE(std::to_string(rc.c0) + "," + std::to_string(rc.r0) + " pad " + std::to_string(pad));
            ImageMask part;
            ASSERT_TRUE(part.getPartial(source, rc.c0, rc.r0, rc.c1, rc.r1, pad));
            int pw = rc.c1 - rc.c0, ph = rc.r1 - rc.r0;
            Reference expected;
            for (int r = rc.r0; r < rc.r1; ++r)
                for (int c = rc.c0; c < rc.c1; ++c)
                    expected.push_back(src[static_cast<size_t>(r) * w + c]);
            expectMatches(part, expected, pw, ph);
            int used = pw * ph;
            // Pixels fill a word from the top, so the unused bits are the low ones. The second
            // part is 33 x 9 = 297 pixels, and 297 % 32 = 9 leaves the low 23 bits of word 9,
            // which must be all ones with padding and all zeros without.
            if (used % 32 != 0) {
                uint32_t unused = 0xffffffffu >> (used % 32);
                EXPECT_EQ(part.getBits()[used / 32] & unused, pad ? unused : 0u);
            }
        }
    }
}

TEST(ImageMask, PartialOfFiveColumnsPadsLowBitsWithOnes)
{
    ImageMask source("s", DeletionMask, 8, 2);
    ImageMask part;
    // Columns 1 to 5 of a new mask are five kept pixels, and the padding sets the other 27 bits,
    // so the whole word is ones.
    ASSERT_TRUE(part.getPartial(source, 1, 0, 6, 1, true));
    ASSERT_EQ(part.getWordCount(), 1);
    EXPECT_EQ(part.getBits()[0], 0xffffffffu);
    ImageMask empty;
    // A part of zero width is valid: it succeeds, keeps its height of 2 and has no words.
    ASSERT_TRUE(empty.getPartial(source, 3, 0, 3, 2, false));
    EXPECT_EQ(empty.getWidth(), 0);
    EXPECT_EQ(empty.getHeight(), 2);
    EXPECT_EQ(empty.getWordCount(), 0);
}

TEST(ImageMask, PartialOutsideSourceIsRefused)
{
    MessageCapture capture;
    ImageMask source("s", DeletionMask, 10, 10);
    ImageMask part("p", DeletionMask, 2, 2);
    // No larger than the source, but hanging over its edge.
    EXPECT_FALSE(part.getPartial(source, 5, 0, 15, 4, false));
    // A start before the source and an end before the start are refused as well. After all three
    // refusals the target still has its own 2 x 2 size.
    EXPECT_FALSE(part.getPartial(source, -1, 0, 3, 4, false));
    EXPECT_FALSE(part.getPartial(source, 4, 0, 3, 4, false));
    EXPECT_EQ(part.getWidth(), 2);
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "ImageMask::getPartial() ==> Attempting to extract partial mask with invalid dimensions!!");
}

TEST(ImageMask, ShrinkTakesEveryFactorthPixelWithEvenWidth)
{
    const int w = 7, h = 4;
    Reference src = randomReference(w, h, 5);
    ImageMask m("s", DeletionMask, w, h);
    setFromReference(m, src);
    // 7 / 2 is 3, which is taken down to the even width 2; the height becomes 4 / 2 = 2. The
    // pixels kept come from columns 0 and 2 of rows 0 and 2.
    m.shrink(2);
    Reference expected = {src[0], src[2], src[2 * w + 0], src[2 * w + 2]};
    expectMatches(m, expected, 2, 2);
}

TEST(ImageMask, NewestIdIsGivenBackWhenItsMaskDies)
{
    // The counter is global and other masks may have used it already, so ids are expected relative
    // to its present value.
    int base = imageMaskCounter;
    auto* m1 = new ImageMask();
    auto* m2 = new ImageMask();
    auto* m3 = new ImageMask();
    EXPECT_EQ(m1->getId(), base + 1);
    EXPECT_EQ(m3->getId(), base + 3);
    // m3 holds the highest id, so deleting it lowers the counter and the next mask gets base + 3
    // again. Deleting m2 later leaves a gap, because giving back its id would let a new mask share
    // one with a living mask.
    delete m3;
    ImageMask reused;
    EXPECT_EQ(reused.getId(), base + 3);
    delete m2; // not the newest: its id is not given back
    ImageMask next;
    EXPECT_EQ(next.getId(), base + 4);
    delete m1;
}

TEST(ImageMask, DescriptionAndSpecialNames)
{
    // The description shortens the path to the part after the last backslash.
    ImageMask named("D:\\scans\\site1\\s01.XYZim", MixedPixelMask, 2, 2);
    EXPECT_EQ(std::string(named.getDescription()),
              "MixedPixelMask ; " + std::to_string(named.getId()) + " ; s01.XYZim");
    // A null name is accepted and replaced by a fixed text, and the description uses a different,
    // shorter one.
    ImageMask unnamed(nullptr, DeletionMask, 2, 2);
    EXPECT_STREQ(unnamed.getScanName(), "(XYZim unknown/non-existant.)");
    EXPECT_EQ(std::string(unnamed.getDescription()),
              "DeletionMask ; " + std::to_string(unnamed.getId()) + " ; (XYZim unknown.)");
    ImageMask plain;
    EXPECT_STREQ(plain.getScanName(), "(none)");
    EXPECT_EQ(plain.getType(), NullMask);
    // A name longer than the field is cut, never left unterminated.
    std::string longName(400, 'x');
    ImageMask big(longName.c_str(), DeletionMask, 1, 1);
    // 255 characters and the terminator fill the 256 bytes that the name also takes in the stored
    // forms.
    EXPECT_EQ(std::string(big.getScanName()).size(), 255u);
}

// ---- stored forms ------------------------------------------------------

namespace {

// The raw form goes straight to the device, the other two through a QDataStream. That is why the
// helpers below branch on it.
enum class Form { Raw, Plain, Compressed };

QByteArray store(ImageMask& m, Form form)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (form == Form::Raw) {
        EXPECT_TRUE(m.writeRaw(buffer));
    } else {
        QDataStream out(&buffer);
        // The encoding of a QDataStream depends on its version, so load has to set the same one.
        out.setVersion(QDataStream::Qt_3_3);
        if (form == Form::Plain)
            m.writeTo(out);
        else
            EXPECT_TRUE(m.writeCompressed(out));
    }
    return bytes;
}

// 0 on success, else the form's failure (the damaged-file status for the
// stream forms, 1 for raw).
int load(ImageMask& m, QByteArray bytes, Form form)
{
    // The buffer reads from this function's own copy of the bytes, so callers can pass a shortened
    // or temporary array.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The second argument asks for byte swapping, which data written on the same machine does not
    // need.
    if (form == Form::Raw)
        return m.readRaw(buffer, false) ? 0 : 1;
    QDataStream in(&buffer);
    in.setVersion(QDataStream::Qt_3_3);
    return form == Form::Plain ? m.readFrom(in) : m.readCompressed(in);
}

// Must agree with what load returns, since raw reading only reports true or false and the stream
// forms give a status.
int failureOf(Form form)
{
    return form == Form::Raw ? 1 : ScanFileDamaged;
}

} // namespace

// Each test of this fixture runs once per form, so what it checks has to hold for all three.
class ImageMaskFormTest : public ::testing::TestWithParam<Form> {};

TEST_P(ImageMaskFormTest, RoundTripsRandomBitsOnOddSizes)
{
    unsigned seed = 40;
    for (const Size& s : oddSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        // Uniform random bits do not compress: the deflated form must still
        // hold every word.
        std::mt19937 gen(seed++);
        Reference ref(static_cast<size_t>(s.w) * s.h);
        for (size_t i = 0; i < ref.size(); ++i)
            ref[i] = gen() & 1;
        // Applied but not shown, so the two flags differ and a mix-up between them would be seen
        // below.
        ImageMask m("D:\\scans\\s01.qjc", ClipMask, s.w, s.h, true, false);
        setFromReference(m, ref);
        QByteArray bytes = store(m, GetParam());
        ImageMask back;
        ASSERT_EQ(load(back, bytes, GetParam()), 0);
        expectMatches(back, ref, s.w, s.h);
        EXPECT_EQ(back.getType(), ClipMask);
        EXPECT_TRUE(back.isApplied());
        EXPECT_STREQ(back.getScanName(), "D:\\scans\\s01.qjc");
        if (GetParam() == Form::Compressed) {
            EXPECT_FALSE(back.isShown());
        }
    }
}

TEST_P(ImageMaskFormTest, TruncatedRecordFailsAndLeavesAnEmptyMask)
{
    ImageMask m("scan", DeletionMask, 37, 13);
    m.clearBit(3, 4);
    QByteArray bytes = store(m, GetParam());
    // The cuts fall before any data, inside the name, inside the width at 260 to 263 and inside a
    // later header field. The last one takes only the final byte of the stored words.
    for (int cut : {0, 3, 100, 262, 270, int(bytes.size()) - 1}) {
        SCOPED_TRACE(cut);
        // Starts with words of its own, so the test shows that a failed read drops the old
        // contents too.
        ImageMask back("old", DeletionMask, 3, 3);
        EXPECT_EQ(load(back, bytes.left(cut), GetParam()), failureOf(GetParam()));
        EXPECT_EQ(back.getWordCount(), 0);
        EXPECT_EQ(back.getBits(), nullptr);
    }
}

TEST_P(ImageMaskFormTest, InconsistentWordCountIsRefused)
{
    ImageMask m("scan", DeletionMask, 37, 13);
    QByteArray bytes = store(m, GetParam());
    // Claim a much larger image than the words present.
    if (GetParam() == Form::Raw) {
        // Width 100000 with the height of 13 needs 1,300,000 / 32 = 40,625 words, while the record
        // still gives the count for 37 x 13, which is 16.
        int32_t huge = 100000;
        std::memcpy(bytes.data() + 260, &huge, 4);
    } else {
        QDataStream patch(&bytes, QIODevice::ReadWrite);
        // Past the name's 4-byte length and its 256 bytes, where the width is stored. Writing
        // through the stream keeps the byte order the reader expects.
        patch.device()->seek(4 + 256);
        patch << qint32(100000);
    }
    ImageMask back;
    EXPECT_EQ(load(back, bytes, GetParam()), failureOf(GetParam()));
    EXPECT_EQ(back.getBits(), nullptr);
}

// Sizes that have no word count at all (negative, or more words than a
// 32-bit length can count), stored with the -1 that stands for "no count":
// that pair once passed the check, so one word was allocated and the
// inflated words were written past it. Refused before anything is allocated,
// as is a size whose words the record cannot hold (a 46,000 square mask
// over the words of a 64 square one).
TEST_P(ImageMaskFormTest, SizeWithoutWordCountIsRefused)
{
    struct Case {
        qint32 width, height, count;
    };
    // In the last case the count does agree with the size: 46,000 x 46,000 is 2,116,000,000
    // pixels, and divided by 32 that is 66,125,000. Only the missing words can give it away. The
    // 65536 square has 2^32 pixels, which no 32-bit integer can hold.
    const Case cases[] = {{-1, 0, -1}, {0, -1, -1}, {-1, -1, -1}, {65536, 65536, -1}, {0x7fffffff, 2, -1},
                          {46000, 46000, 66125000}};
    ImageMask m("scan", DeletionMask, 64, 64);
    m.clearBit(5, 5);
    const QByteArray good = store(m, GetParam());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // Each case patches a fresh copy, so values from the case before do not stay in the
        // record.
        QByteArray bytes = good;
        if (GetParam() == Form::Raw) {
            std::memcpy(bytes.data() + 260, &c.width, 4);
            std::memcpy(bytes.data() + 264, &c.height, 4);
            // The count follows a single byte at 268 and so starts at an odd offset, which is why
            // it is copied as bytes.
            std::memcpy(bytes.data() + 269, &c.count, 4);
        } else {
            // Name block (length and 256 bytes), then width, height, flags,
            // type and word count.
            QDataStream patch(&bytes, QIODevice::ReadWrite);
            patch.device()->seek(4 + 256);
            patch << c.width << c.height;
            // Width, height, flags and type take 16 bytes, which puts the count at offset 276.
            patch.device()->seek(4 + 256 + 16);
            patch << c.count;
        }
        ImageMask back("old", DeletionMask, 3, 3);
        EXPECT_EQ(load(back, bytes, GetParam()), failureOf(GetParam()));
        EXPECT_EQ(back.getBits(), nullptr);
        EXPECT_EQ(back.getWordCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ImageMaskFormTest, ::testing::Values(Form::Raw, Form::Plain, Form::Compressed));

// The inputs that once broke the mask readers, as the fuzz target feeds them
// (the first byte picks raw, swapped raw, plain or compressed): each is
// refused, with no words left behind.
TEST(ImageMaskStream, SavedFuzzInputsAreRefused)
{
    const QString folder = QStringLiteral(ORV_TEST_DATA_DIR "/../../fuzz/corpus/fuzz_image_mask");
    const QStringList names = QDir(folder).entryList(QDir::Files);
    // With an empty or misplaced folder the loop would check nothing and the test would pass.
    EXPECT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        ASSERT_FALSE(input.isEmpty());
        // The first byte only selects the form and is not part of the record.
        QByteArray bytes = input.mid(1);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        ImageMask back;
        // The cast matters where char is signed: a byte of 0xff would be -1, and its remainder
        // would be negative instead of 3.
        const int form = static_cast<unsigned char>(input[0]) % 4;
        if (form < 2) {
            EXPECT_FALSE(back.readRaw(buffer, form == 1));
        } else {
            QDataStream in(&buffer);
            EXPECT_EQ(form == 2 ? back.readFrom(in) : back.readCompressed(in), ScanFileDamaged);
        }
        EXPECT_EQ(back.getBits(), nullptr);
    }
}

// Damage inside the deflated block is handled differently from a damaged record: the read succeeds
// with the stored size and type, but the mask takes no pixel out.
TEST(ImageMaskStream, CorruptDeflatedWordsReadAsAMaskThatKeepsEveryPixel)
{
    ImageMask m("scan", DeletionMask, 64, 64);
    m.clearBit(10, 10);
    QByteArray bytes = store(m, Form::Compressed);
    // The deflated block is the last block of the record: damage its data.
    for (int i = bytes.size() - 6; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    // Offset 284 is the first deflated byte: 260 bytes of name block, five 4-byte fields and the
    // 4-byte length come before it.
    bytes[4 + 256 + 20 + 4] = static_cast<char>(0xff); // and the zlib header
    ImageMask back;
    EXPECT_EQ(load(back, bytes, Form::Compressed), 0);
    EXPECT_TRUE(back.isAllocated());
    EXPECT_EQ(back.getType(), DeletionMask);
    // 64 x 64 pixels are 4096 bits or 128 words. The loop includes pixel 10, 10, which was cleared
    // before storing and must now read as kept.
    ASSERT_EQ(back.getWordCount(), 128);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            ASSERT_TRUE(back.testBit(r, c)) << r << "," << c;
}

TEST(ImageMaskStream, CompressedFormIsAFullFlushedZlibStream)
{
    ImageMask m("scan", DeletionMask, 40, 40);
    QByteArray bytes = store(m, Form::Compressed);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_3_3);
    // Skips the name block and the five header fields, so the next value read is the length of the
    // deflated block.
    in.skipRawData(4 + 256 + 5 * 4);
    qint32 length = 0;
    in >> length;
    // Two header bytes and the four bytes of the flush marker must fit before they are looked at.
    ASSERT_GT(length, 6);
    // The deflated block ends the record, so its start is found by counting back from the end.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + bytes.size() - length;
    EXPECT_EQ(p[0], 0x78); // zlib header
    // A full flush ends with an empty stored block: 00 00 ff ff.
    EXPECT_EQ(p[length - 4], 0x00);
    EXPECT_EQ(p[length - 3], 0x00);
    EXPECT_EQ(p[length - 2], 0xff);
    EXPECT_EQ(p[length - 1], 0xff);
}

TEST(ImageMaskStream, ShownFlagFollowsTheTypeInCompressedForm)
{
    // The last two arguments are applied and shown. A TooFarMask stored as shown comes back hidden
    // and a PartialMask stored as hidden comes back shown, so for these the type decides. A
    // ClipMask keeps its stored flag: shown here, hidden in the round trip test.
    ImageMask far("s", TooFarMask, 4, 4, true, true);
    ImageMask partial("s", PartialMask, 4, 4, true, false);
    ImageMask clip("s", ClipMask, 4, 4, false, true);
    // Used for all three reads, so each one also has to replace the flags left by the one before.
    ImageMask back;
    ASSERT_EQ(load(back, store(far, Form::Compressed), Form::Compressed), 0);
    EXPECT_FALSE(back.isShown());
    ASSERT_EQ(load(back, store(partial, Form::Compressed), Form::Compressed), 0);
    EXPECT_TRUE(back.isShown());
    ASSERT_EQ(load(back, store(clip, Form::Compressed), Form::Compressed), 0);
    EXPECT_TRUE(back.isShown());
    EXPECT_FALSE(back.isApplied());
}

TEST(ImageMaskStream, PlainFormKeepsPreviousTypeAboveLoadSectorMask)
{
    ImageMask near("s", TooNearMask, 4, 4);
    // Given a type of its own, so a stored type that is not taken over can be recognised:
    // TooNearMask leaves ClipMask in place, while LoadSectorMask is still accepted.
    ImageMask back("t", ClipMask, 1, 1);
    ASSERT_EQ(load(back, store(near, Form::Plain), Form::Plain), 0);
    EXPECT_EQ(back.getType(), ClipMask);
    ImageMask sector("s", LoadSectorMask, 4, 4);
    ASSERT_EQ(load(back, store(sector, Form::Plain), Form::Plain), 0);
    EXPECT_EQ(back.getType(), LoadSectorMask);
}

TEST(ImageMaskStream, RawFormSwapsForeignByteOrder)
{
    ImageMask m("scan", VolumeClipMask, 33, 2);
    // The first and last pixels are cleared. Pixel 1, 32 has index 65 and sits near the top of
    // word 2, so it reads wrongly if the words are not swapped back.
    m.clearBit(0, 0);
    m.clearBit(1, 32);
    QByteArray bytes = store(m, Form::Raw);
    ASSERT_EQ(bytes.size(), ImageMask::rawHeaderSize + 4 * m.getWordCount());
    // Reverse every multi-byte field as a machine of the other order wrote it.
    auto reverse = [&](int offset) { std::reverse(bytes.begin() + offset, bytes.begin() + offset + 4); };
    // These are the 4-byte header fields. The byte at 268 is a field of its own and has no order
    // to reverse, which is why the count starts at 269.
    for (int offset : {256, 260, 264, 269})
        reverse(offset);
    for (int i = 0; i < m.getWordCount(); ++i)
        reverse(ImageMask::rawHeaderSize + 4 * i);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ImageMask back;
    ASSERT_TRUE(back.readRaw(buffer, true));
    EXPECT_EQ(back.getType(), VolumeClipMask);
    EXPECT_EQ(back.testBit(0, 0), 0u);
    EXPECT_EQ(back.testBit(1, 32), 0u);
    // The neighbour of the cleared pixel must still be kept, which rules out a mask that simply
    // read as all zeros.
    EXPECT_NE(back.testBit(1, 31), 0u);
}

} // namespace imagemasktest
