// The annotation file keeps every character of a label: line breaks,
// carriage returns and bytes that are no UTF-8 (labels that come through
// the CAD link or a file) come back as they were, while the "Label," line
// older readers take stays one line of UTF-8.

#include "AnnotationIdentityFixture.h"
#include "math/Strings.h"

namespace {

struct LabelCase {
    const char* name;
    std::string label;
};

const LabelCase labelCases[] = {
    { "Newline", std::string("Line 1\nLine 2") },
    { "CarriageReturn", std::string("P-101\rB") },
    { "CrLf", std::string("P-101\r\n") },
    { "InvalidUtf8", std::string("Pump \xff\xfe \xc3") },
    { "Latin1", std::string("Stra\xdf" "e") },
    { "PercentAndComma", std::string("50% open, \nclosed") },
    { "Nul", std::string("a\0b\nc", 5) },
    { "PlainUtf8", std::string("Ventil \xc3\x84 100%") },
};

class AnnotationLabelBytes : public ::testing::TestWithParam<LabelCase> { };

std::string lineOf(const std::string& block, const std::string& key)
{
    const std::size_t at = block.find("\n" + key);
    return at == std::string::npos ? std::string() : block.substr(at + 1, block.find('\n', at + 1) - at - 1);
}

} // namespace

TEST_P(AnnotationLabelBytes, EveryCharacterComesBackAndOlderReadersGetOneLine)
{
    const std::string& label = GetParam().label;
    auto* a = made(nullptr, 111, label, 1.0);
    a->markMade();
    const std::string block = blockOf(*a);
    const bool whole = label.find_first_of("\n\r") == std::string::npos && isValidUtf8(label);
    // The block's lines are the block's own, and one more for a label the
    // "Label," line cannot hold: none comes from the label.
    auto* simple = made(nullptr, 111, "X", 1.0);
    simple->markMade();
    const std::string simpleBlock = blockOf(*simple);
    delete simple;
    EXPECT_EQ(std::count(block.begin(), block.end(), '\n'),
        std::count(simpleBlock.begin(), simpleBlock.end(), '\n') + (whole ? 0 : 1));
    const std::string plain = lineOf(block, "Label,");
    EXPECT_TRUE(isValidUtf8(plain)) << plain;
    EXPECT_EQ(plain.find('\r'), std::string::npos);
    EXPECT_EQ(lineOf(block, "LabelBytes,").empty(), whole) << block;
    if (whole) {
        EXPECT_EQ(plain, "Label," + label);
    }

    std::istringstream in(block.substr(block.find('\n') + 1));
    AnnotationScan back;
    ASSERT_EQ(back.readFromStream(in), 7);
    EXPECT_EQ(back.label, label);
    EXPECT_EQ(back.placement1.pixelX, 100) << "the lines after the label read as they were";
    EXPECT_EQ(back.uid, a->uid);
    delete a;
}

INSTANTIATE_TEST_SUITE_P(Labels, AnnotationLabelBytes, ::testing::ValuesIn(labelCases),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

// A "LabelBytes," line of another form is passed over: the "Label," line
// tells the label.
TEST(AnnotationLabelBytesMalformed, ABrokenEscapeLeavesTheLabelLine)
{
    for (const char* value : { "%", "%4", "%G1", "ab%zz", "%4%" }) {
        SCOPED_TRACE(value);
        const std::string block = std::string("Type,112\nLabel,Valve 1\nLabelBytes,") + value + "\nEndAnnotation\n";
        std::istringstream in(block);
        AnnotationScan back;
        ASSERT_EQ(back.readFromStream(in), 7);
        EXPECT_EQ(back.label, "Valve 1");
    }
}

// A "Label," line changed since the block was written (by hand, or by a
// program that kept the "LabelBytes," line it does not know) tells the
// label; the whole label stands only for the line that holds it.
TEST(AnnotationLabelBytesMalformed, ALabelLineChangedSinceTellsTheLabel)
{
    struct Case {
        const char* lines;
        std::string label;
    };
    const Case cases[] = {
        { "Label,Valve 2\nLabelBytes,Valve 1%0A2\n", "Valve 2" },
        { "Label,Valve 1 2\nLabelBytes,Valve 1%0A2\n", "Valve 1\n2" },
        { "LabelBytes,Valve 1%0A2\nLabel,Valve 1 2\n", "Valve 1\n2" },
        { "LabelBytes,Valve 1%0A2\nLabel,Valve 3\n", "Valve 3" },
        { "Label,Stra\xc3\x9f" "e\nLabelBytes,Stra%DFe\n", "Stra\xdf" "e" },
        { "Label,Strasse\nLabelBytes,Stra%DFe\n", "Strasse" },
        { "LabelBytes,a%0Db\n", "a\rb" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::istringstream in(std::string("Type,112\n") + c.lines + "EndAnnotation\n");
        AnnotationScan back;
        ASSERT_EQ(back.readFromStream(in), 7);
        EXPECT_EQ(back.label, c.label);
    }
}

// Through the store: written to the file, read by another store.
TEST(AnnotationLabelBytesFile, AStoreReadsBackWhatAnotherWrote)
{
    IdentityCase env { Kind::File };
    Keeping keeping { Kind::File };
    ASSERT_EQ(keeping.prepare(), "");
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "bytes");
    bool changed = false;
    ASSERT_EQ(store->refresh(&changed), 7);
    for (const LabelCase& c : labelCases) {
        AnnotationScan* a = made(store.get(), 112, c.label, 1.0 + store->size());
        store->append(a);
        ASSERT_EQ(store->storeNewAnnotation(a), AnnotationStored::Stored);
    }
    ASSERT_EQ(store->save(), 8);
    ModelDocument other;
    std::unique_ptr<AnnotationStore> reader = keeping.open(other, "bytes_reader");
    std::vector<std::string> expected;
    for (const LabelCase& c : labelCases)
        expected.push_back(c.label);
    EXPECT_EQ(labelsOf(*reader), sorted(expected));
}
