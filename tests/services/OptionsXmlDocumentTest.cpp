/*
 * Checks how the options document reads, changes and saves its XML file, from number formatting up
 * to whole files. Most tests write through one OptionsXmlDocument or put raw text on disk, then
 * look at the result through the getters, a second document on the same file, or the file's bytes.
 * Each document test works in a TempHome, so the options file it loads and saves is its own. The
 * version number stamped by save(true) is a global, so the tests that set it put it back to zero
 * at their end.
 */
#include "services/OptionsXmlDocument.h"
#include "services/ProgramInfo.h"

#include "services/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace optionsxmldocumenttest {

namespace {

// Gives the bytes unchanged, as the file is not opened in text mode. A file that cannot be opened
// gives an empty string, the same as an empty file, so callers compare with content they expect to
// find.
std::string readAll(const std::string& name)
{
    QFile f(QString::fromStdString(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// Returns void because ASSERT_TRUE needs it; a failed open leaves only this function, not the
// calling test. The file is closed on return, so a document constructed next sees the full text.
void writeAll(const std::string& name, const std::string& text)
{
    QFile f(QString::fromStdString(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

// Lists the section names in the order they stand in the text, by plain search and not by parsing,
// so the order written is tested without relying on the document's own reader.
std::vector<std::string> sectionOrder(const std::string& text)
{
    std::vector<std::string> names;
    for (size_t pos = text.find("<tab name=\""); pos != std::string::npos; pos = text.find("<tab name=\"", pos + 1)) {
        // 11 is the length of the searched text up to and including the opening quote. For a tab
        // named History, start is at the H and the next quote ends the name.
        const size_t start = pos + 11;
        names.push_back(text.substr(start, text.find('"', start) - start));
    }
    return names;
}

} // namespace

TEST(OptionsNumbers, FormatLikeAStreamWithSixDigits)
{
    // Six significant digits with trailing zeros dropped: 1234567 becomes 1.23457e+06, while 25000
    // stays plain. Exponents begin below 0.0001, so 0.0001 is plain and 1e-05 is not.
    const std::pair<double, const char*> cases[] = {
        {0.02, "0.02"}, {0.0001, "0.0001"}, {1e-05, "1e-05"}, {25000, "25000"},
        {1234567, "1.23457e+06"}, {3500000, "3.5e+06"}, {-2.5, "-2.5"}, {0, "0"}, {1000.0, "1000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatOptionReal(c.first), c.second);
}

TEST(OptionsNumbers, ParseLikeStrtod)
{
    // Leading blanks are skipped and reading stops at the first character that does not fit: "
    // 2.5xyz" gives 2.5. Text without a number gives 0. Unlike strtod itself, "nan" and "0x10"
    // also give 0. The three-digit exponent in 1.23457e+006 must be understood too.
    const std::pair<const char*, double> cases[] = {
        {"  2.5xyz", 2.5}, {"abc", 0.0}, {"", 0.0}, {"-3", -3.0}, {"+4e2", 400.0},
        {"1.23457e+006", 1234570.0}, {".5", 0.5}, {"-", 0.0}, {"nan", 0.0}, {"0x10", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(parseOptionReal(c.first), c.second) << c.first;
    // The fraction is cut towards zero, so -2.9 gives -2 and not -3. A value too large for int is
    // held at the largest int, since a plain cast of it would be undefined behaviour.
    EXPECT_EQ(truncateOptionInt(2.9), 2);
    EXPECT_EQ(truncateOptionInt(-2.9), -2);
    EXPECT_EQ(truncateOptionInt(1e300), std::numeric_limits<int>::max());
}

// A file that does not exist is a normal start: nothing is modified and reads simply find nothing.
TEST(OptionsXmlDocument, MissingFileGivesEmptyDocumentAndSectionsStackInReverse)
{
    TempHome home;
    OptionsXmlDocument doc(home.optionsFile());
    EXPECT_FALSE(doc.fileExists());
    EXPECT_FALSE(doc.isModified());
    // A read that fails must leave the caller's variable as it was, which lets callers put their
    // default in first.
    std::string value = "untouched";
    EXPECT_FALSE(doc.readString("History", "backupDirectory", value));
    EXPECT_EQ(value, "untouched");

    doc.setBackupDirectory("/backups");
    EXPECT_EQ(sectionOrder(doc.toText().toStdString()), (std::vector<std::string>{"History"}));
    // Miscellaneous is created after History but comes out before it: a new section is put in
    // front of the existing ones.
    doc.writeInt("Miscellaneous", "DecimalPlaces", 4);
    EXPECT_EQ(sectionOrder(doc.toText().toStdString()), (std::vector<std::string>{"Miscellaneous", "History"}));
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.readHistoryString("backupDirectory"), "/backups");
}

// Writes one value of each kind, saves, and reads all but the search path back through a second
// document, so the values compared have gone through the file and the parser.
TEST(OptionsXmlDocument, EveryValueKindSurvivesSaveAndReload)
{
    TempHome home;
    // save(true) stores this number as savedBy. It has seven digits on purpose visible below,
    // where the last one is lost to rounding.
    programVersionNumber = 4010203;
    {
        OptionsXmlDocument doc(home.optionsFile());
        doc.writeString("Miscellaneous", "AnnotationFontFamily", "Courier <New> & \"Co\"");
        doc.writeString("Miscellaneous", "Padded", "  keep  ");
        doc.writeString("Miscellaneous", "Blank", "   ");
        // The single byte e9 is not valid UTF-8, so the text is taken as Latin-1 and comes back as
        // the two bytes c3 a9.
        doc.writeString("Miscellaneous", "Latin1", "caf\xe9");
        doc.writeReal("Miscellaneous", "UsefulRange", 25.0);
        doc.writeReal("Miscellaneous", "Tiny", 1e-05);
        doc.writeInt("Miscellaneous", "Big", 1234567);
        doc.writeInt("Miscellaneous", "Negative", -7);
        doc.writeUnsigned("History", "defaultDebugLevel", 3u);
        doc.setHelpManual("/opt/help/");
        doc.writeFileType("Scan", "/scans", {"qjs", "qjc", "XYZim"}, false);
        doc.addSearchPath("/data/one");
        ASSERT_TRUE(doc.save(true));
        // A successful save clears the modified flag; a failed one must not, as
        // FailedSaveKeepsTreeAndOldFile checks.
        EXPECT_FALSE(doc.isModified());
    }
    const std::string text = readAll(home.optionsFile());
    // rfind with position 0 can match only at the start of the text, so this tests how the file
    // begins. The checks after it fix the indentation and the blank before the closing bracket, so
    // a change of layout shows up here.
    EXPECT_EQ(text.rfind("<!DOCTYPE orvOptions>\n<orvOptions ", 0), 0u) << text;
    EXPECT_NE(text.find("  <UsefulRange>25</UsefulRange>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<fileType name=\"Scan\" extEditable=\"0\" >"), std::string::npos) << text;
    EXPECT_NE(text.find("   <ext>qjc</ext>\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("<?xml"), std::string::npos);

    OptionsXmlDocument doc(home.optionsFile());
    std::string s;
    double d = 0;
    int i = 0;
    EXPECT_TRUE(doc.readString("Miscellaneous", "AnnotationFontFamily", s));
    EXPECT_EQ(s, "Courier <New> & \"Co\"");
    EXPECT_TRUE(doc.readString("Miscellaneous", "Padded", s));
    EXPECT_EQ(s, "  keep  ");
    EXPECT_TRUE(doc.readString("Miscellaneous", "Blank", s));
    EXPECT_EQ(s, ""); // white space alone does not survive a parse
    EXPECT_TRUE(doc.readString("Miscellaneous", "Latin1", s));
    EXPECT_EQ(s, "caf\xc3\xa9"); // a Latin-1 text keeps its letters, now in UTF-8
    EXPECT_TRUE(doc.readReal("Miscellaneous", "UsefulRange", d));
    EXPECT_DOUBLE_EQ(d, 25.0);
    EXPECT_TRUE(doc.readReal("Miscellaneous", "Tiny", d));
    EXPECT_DOUBLE_EQ(d, 1e-05);
    EXPECT_TRUE(doc.readInt("Miscellaneous", "Big", i));
    EXPECT_EQ(i, 1234570); // six significant digits
    EXPECT_TRUE(doc.readInt("Miscellaneous", "Negative", i));
    EXPECT_EQ(i, -7);
    // Written as an unsigned number and read as an int: the file keeps only text, not the type it
    // was written with.
    EXPECT_TRUE(doc.readInt("History", "defaultDebugLevel", i));
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(doc.readInt("Miscellaneous", "savedBy", i));
    // The stamp goes through the six-digit form: 4010203 is written as 4.0102e+06 and read back as
    // 4010200.
    EXPECT_EQ(i, 4010200);
    EXPECT_EQ(doc.getHelpManual(), "/opt/help/");
    std::string path;
    std::vector<std::string> ext;
    // Starts as true so that a reader that wrongly set it to false would be noticed.
    bool editable = true;
    doc.readFileType("Scan", path, ext, editable);
    EXPECT_EQ(path, "/scans");
    EXPECT_EQ(ext, (std::vector<std::string>{"qjs", "qjc", "XYZim"}));
    EXPECT_TRUE(editable); // no editExt attribute: left as the caller set it
    programVersionNumber = 0;
}

// The return value says whether the key is present, not whether its text is a number.
TEST(OptionsXmlDocument, NumbersThatAreNotNumbersReadAsZero)
{
    TempHome home;
    OptionsXmlDocument doc(home.optionsFile());
    doc.writeString("Miscellaneous", "UsefulRange", "abc");
    doc.writeString("Miscellaneous", "Frac", "2.9");
    doc.writeString("Miscellaneous", "NegFrac", "-2.9");
    // Starts at 5 so that the zero expected below must have been stored by the read.
    double d = 5;
    int i = 0;
    EXPECT_TRUE(doc.readReal("Miscellaneous", "UsefulRange", d));
    EXPECT_EQ(d, 0.0);
    // Reading as int cuts the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    EXPECT_TRUE(doc.readInt("Miscellaneous", "Frac", i));
    EXPECT_EQ(i, 2);
    EXPECT_TRUE(doc.readInt("Miscellaneous", "NegFrac", i));
    EXPECT_EQ(i, -2);
    i = 99;
    EXPECT_FALSE(doc.readInt("Miscellaneous", "Absent", i));
    EXPECT_EQ(i, 99);
}

// Checks that a file the parser rejects is preserved under another name, while the document starts
// empty and can still be saved under the usual name.
TEST(OptionsXmlDocument, MalformedFileIsKeptAsideNotReplaced)
{
    TempHome home;
    // Ends in the middle of a tag, so no parser can accept it as well-formed XML.
    const std::string broken = "<!DOCTYPE orvOptions><orvOptions><tab name=\"Miscellaneous\"><Decimal";
    writeAll(home.optionsFile(), broken);
    {
        OptionsXmlDocument doc(home.optionsFile());
        EXPECT_FALSE(doc.setAsideName().empty());
        EXPECT_FALSE(doc.problem().empty());
        EXPECT_EQ(readAll(doc.setAsideName()), broken);
        std::string s;
        EXPECT_FALSE(doc.readString("Miscellaneous", "DecimalPlaces", s));
        doc.writeInt("Miscellaneous", "DecimalPlaces", 3);
        // This save writes a new options file; the copy kept aside must be unchanged by it, which
        // the next line checks.
        ASSERT_TRUE(doc.save(false));
        EXPECT_EQ(readAll(doc.setAsideName()), broken);
    }
    // A second broken file does not overwrite the first one kept aside.
    writeAll(home.optionsFile(), "<orvOptions");
    // The name ending in .unreadable is already taken by the first broken file, so the second must
    // get a different one.
    OptionsXmlDocument again(home.optionsFile());
    EXPECT_NE(again.setAsideName(), home.optionsFile() + ".unreadable");
    EXPECT_EQ(readAll(home.optionsFile() + ".unreadable"), broken);
}

// The options file is a few levels deep; one nested far deeper (the DOM
// takes time growing with the square of the depth: 100,000 levels took over
// a minute at start-up) is an unreadable file, set aside before any DOM is
// built. Nesting well beyond any options file still reads.
TEST(OptionsXmlDocument, DeeplyNestedFileIsKeptAside)
{
    // The cases stand on both sides of the limit: 32 levels are read, 33 are refused. The last one
    // is deep enough to make building a DOM slow.
    const struct {
        int depth;
        bool readable;
    } cases[] = {{32, true}, {33, false}, {100000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        // A new home for each depth, so that no file kept aside in an earlier round affects the
        // next.
        TempHome home;
        std::string text = "<!DOCTYPE orvOptions><orvOptions><tab name=\"Miscellaneous\"><DecimalPlaces>4</DecimalPlaces>";
        // The root element is level 1 and the tab level 2, so counting from 3 makes the innermost
        // element stand at c.depth: for 32, thirty nested elements are added.
        for (int k = 3; k <= c.depth; ++k)
            text += "<a>";
        for (int k = 3; k <= c.depth; ++k)
            text += "</a>";
        text += "</tab></orvOptions>";
        writeAll(home.optionsFile(), text);
        OptionsXmlDocument doc(home.optionsFile());
        int places = 0;
        // DecimalPlaces stands before the nested part, so its value is found exactly when the
        // whole file was accepted. The two checks after it tie the copy and the message to the
        // same outcome.
        EXPECT_EQ(doc.readInt("Miscellaneous", "DecimalPlaces", places), c.readable);
        EXPECT_EQ(doc.setAsideName().empty(), c.readable);
        EXPECT_EQ(doc.problem().empty(), c.readable);
        if (!c.readable) {
            EXPECT_EQ(readAll(doc.setAsideName()), text);
        }
    }
}

// The inputs that once broke or stalled the options reader: each is set
// aside as unreadable, with the problem reported and the file kept whole.
TEST(OptionsXmlDocument, SavedFuzzInputsAreKeptAside)
{
    const QString folder = QStringLiteral(ORV_TEST_DATA_DIR "/../../fuzz/corpus/fuzz_options_xml");
    const QStringList names = QDir(folder).entryList(QDir::Files);
    // Without this, a wrong or empty folder would let the test pass with no input tried.
    EXPECT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const std::string input = readAll((folder + "/" + name).toStdString());
        // Each input gets its own home, so the name and content of the file kept aside belong to
        // this input alone.
        TempHome home;
        writeAll(home.optionsFile(), input);
        OptionsXmlDocument doc(home.optionsFile());
        EXPECT_FALSE(doc.problem().empty());
        EXPECT_EQ(readAll(doc.setAsideName()), input);
    }
}

// The file is well-formed XML, but its root is not orvOptions. It gets the same treatment as a
// broken one: kept aside whole, with an empty document in its place.
TEST(OptionsXmlDocument, OtherXmlIsKeptAsideToo)
{
    TempHome home;
    const std::string other = "<settings><a>1</a></settings>";
    writeAll(home.optionsFile(), other);
    OptionsXmlDocument doc(home.optionsFile());
    EXPECT_EQ(readAll(doc.setAsideName()), other);
    EXPECT_EQ(doc.getFileTypeNames().size(), 0u);
    doc.writeInt("Miscellaneous", "DecimalPlaces", 2);
    // The options name is free for use again: the saved file has the right root element and holds
    // the new value.
    ASSERT_TRUE(doc.save(false));
    EXPECT_NE(readAll(home.optionsFile()).find("<orvOptions "), std::string::npos);
}

// A save that cannot write must lose neither the values in memory nor the file saved earlier.
TEST(OptionsXmlDocument, FailedSaveKeepsTreeAndOldFile)
{
    TempHome home;
    OptionsXmlDocument doc(home.optionsFile());
    doc.writeString("Miscellaneous", "LastActiveDiscipline", "Pipework");
    ASSERT_TRUE(doc.save(false));
    const std::string before = readAll(home.optionsFile());

    doc.writeString("Miscellaneous", "LastActiveDiscipline", "Structure");
    // The folder does not exist, so the save has nowhere to write. Changing the name affects only
    // where the document is saved; the values set before stay in it.
    doc.setFileName(home.file("no-such-folder/.orvXmlOptions"));
    EXPECT_FALSE(doc.save(false));
    // Still modified, so that the unsaved change is not taken for a saved one.
    EXPECT_TRUE(doc.isModified());
    std::string s;
    EXPECT_TRUE(doc.readString("Miscellaneous", "LastActiveDiscipline", s));
    EXPECT_EQ(s, "Structure");
    // The earlier file still holds Pipework, byte for byte, while the document holds Structure.
    EXPECT_EQ(readAll(home.optionsFile()), before);
}

TEST(OptionsXmlDocument, AFileHoldingAPasswordIsTheOwnersAlone)
{
    // The read and write bits of group and others; none of them may be set after the save.
    const QFileDevice::Permissions others
        = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    auto permissionsOf = [](const std::string& name) { return QFile(QString::fromStdString(name)).permissions(); };
    // A new file, and a file that was readable by all before the password
    // went in.
    for (const bool existedOpen : { false, true }) {
        SCOPED_TRACE(existedOpen ? "existing file" : "new file");
        TempHome home;
        if (existedOpen) {
            // Creates the file first and opens it to group and others, so the save must narrow the
            // permissions of a file already there, not only choose them for a new one.
            writeAll(home.optionsFile(), "");
            ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(home.optionsFile()),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        OptionsXmlDocument doc(home.optionsFile());
        doc.writeString("Miscellaneous", "LastPassword", "s3cret");
        ASSERT_TRUE(doc.save(false));
        EXPECT_EQ(permissionsOf(home.optionsFile()) & others, QFileDevice::Permissions());
        // A file with no permissions at all would pass the check above, so the owner's right to
        // read is checked separately.
        EXPECT_TRUE(permissionsOf(home.optionsFile()) & QFileDevice::ReadOwner);
        EXPECT_NE(readAll(home.optionsFile()).find("s3cret"), std::string::npos);
    }
}

// XML 1.0 does not allow the character with code 1, not even as a character reference. Written as
// it is, it would make the whole file unreadable at the next load, so it is stored as a question
// mark.
TEST(OptionsXmlDocument, ControlCharactersDoNotBreakTheFile)
{
    TempHome home;
    OptionsXmlDocument doc(home.optionsFile());
    doc.writeString("Miscellaneous", "Odd", std::string("a\x01z"));
    ASSERT_TRUE(doc.save(false));
    OptionsXmlDocument back(home.optionsFile());
    // An empty name means the file was parsed and not kept aside, so the value below really comes
    // from it.
    EXPECT_TRUE(back.setAsideName().empty());
    std::string s;
    EXPECT_TRUE(back.readString("Miscellaneous", "Odd", s));
    EXPECT_EQ(s, "a?z");
}

// Two sections with the same name act as one when read, searched in file order: A is 1 from the
// first section, and B, missing there, is found in the second.
TEST(OptionsXmlDocument, FirstOfDuplicateKeysAndSectionsWins)
{
    TempHome home;
    writeAll(home.optionsFile(),
             "<!DOCTYPE orvOptions>\n<orvOptions>\n"
             " <tab name=\"Miscellaneous\" ><A>1</A><A>2</A></tab>\n"
             " <tab name=\"Miscellaneous\" ><A>3</A><B>4</B></tab>\n"
             "</orvOptions>\n");
    OptionsXmlDocument doc(home.optionsFile());
    int i = 0;
    EXPECT_TRUE(doc.readInt("Miscellaneous", "A", i));
    EXPECT_EQ(i, 1);
    EXPECT_TRUE(doc.readInt("Miscellaneous", "B", i));
    EXPECT_EQ(i, 4);
    // Writing looks for the key in the same way as reading. Were B added to the first section
    // instead, the second would keep an outdated B.
    doc.writeInt("Miscellaneous", "B", 5);
    doc.writeInt("Miscellaneous", "C", 6);
    const std::string text = doc.toText().toStdString();
    // B is changed where it stands; C goes to the first section.
    EXPECT_NE(text.find("<A>3</A>\n  <B>5</B>"), std::string::npos) << text;
    // C exists in neither section, so it is appended after the last key of the first one, behind
    // the second A.
    EXPECT_NE(text.find("<A>2</A>\n  <C>6</C>"), std::string::npos) << text;
}

// Covers how a list of extensions is split, when an existing list may be replaced, and what a read
// does to the variables passed in.
TEST(OptionsXmlDocument, FileTypeEntries)
{
    TempHome home;
    OptionsXmlDocument doc(home.optionsFile());
    // The list is split at single blanks and ends at the first empty piece: "crd K idx" gives
    // three extensions, "crd  K" with two blanks only crd, and " crd" with a leading blank none.
    doc.writeFileTypeText("Survey", "/survey", "crd K idx", false);
    doc.writeFileTypeText("Short", "", "crd  K", false);
    doc.writeFileTypeText("None", "", " crd", false);
    // File types keep the order they were written in, unlike sections, where the newest comes
    // first.
    EXPECT_EQ(doc.getFileTypeNames(), (std::vector<std::string>{"Survey", "Short", "None"}));

    struct Case { const char* name; std::vector<std::string> ext; };
    const Case cases[] = {{"Survey", {"crd", "K", "idx"}}, {"Short", {"crd"}}, {"None", {}}};
    for (const auto& c : cases) {
        std::string path;
        std::vector<std::string> ext;
        bool editable = false;
        doc.readFileType(c.name, path, ext, editable);
        EXPECT_EQ(ext, c.ext) << c.name;
    }

    // Existing entry: an empty list never removes extensions, a different
    // list replaces them only when asked to.
    doc.writeFileType("Survey", "/s2", {}, true);
    // Without permission to replace, the path still becomes /s2 but the extensions stay crd, K and
    // idx.
    doc.writeFileType("Survey", "/s2", {"x"}, false);
    std::string path;
    // Holds an entry before the read to show that readFileType appends to the list and does not
    // clear it. Callers that reuse a list must empty it first, as done below.
    std::vector<std::string> ext{"pre"};
    bool editable = true;
    doc.readFileType("Survey", path, ext, editable);
    EXPECT_EQ(path, "/s2");
    EXPECT_EQ(ext, (std::vector<std::string>{"pre", "crd", "K", "idx"})); // appended
    // The last argument is now true, so the two new extensions replace the three old ones.
    doc.writeFileType("Survey", "/s2", {"x", "y"}, true);
    ext.clear();
    doc.readFileType("Survey", path, ext, editable);
    EXPECT_EQ(ext, (std::vector<std::string>{"x", "y"}));

    // An unknown name changes nothing.
    path = "keep";
    ext = {"keep"};
    doc.readFileType("Nope", path, ext, editable);
    EXPECT_EQ(path, "keep");
    EXPECT_EQ(ext.size(), 1u);
}

// The editExt attribute in the file also decides whether extensions may be replaced: both writes
// pass false, yet the list of Model changes, while that of Off stays.
TEST(OptionsXmlDocument, EditExtAttributeAllowsReplacing)
{
    TempHome home;
    writeAll(home.optionsFile(),
             "<!DOCTYPE orvOptions><orvOptions><tab name=\"Files\">"
             "<fileType name=\"Model\" editExt=\"1\"><path>/m</path><ext>sat</ext></fileType>"
             "<fileType name=\"Off\" editExt=\"0\"><path>/o</path><ext>a</ext></fileType>"
             "</tab></orvOptions>");
    OptionsXmlDocument doc(home.optionsFile());
    doc.writeFileType("Model", "/m2", {"dgn"}, false);
    doc.writeFileType("Off", "/o2", {"b"}, false);
    struct Case { const char* name; bool editable; std::vector<std::string> ext; };
    const Case cases[] = {{"Model", true, {"dgn"}}, {"Off", false, {"a"}}};
    for (const auto& c : cases) {
        std::string path;
        std::vector<std::string> ext;
        // Starts as the opposite of the expected value, so the read must set it from the attribute
        // in both cases.
        bool editable = !c.editable;
        doc.readFileType(c.name, path, ext, editable);
        EXPECT_EQ(editable, c.editable) << c.name;
        EXPECT_EQ(ext, c.ext) << c.name;
    }
}

// Repeated folders are accepted when added and dropped when the list is read.
TEST(OptionsXmlDocument, SearchPathDropsExactDuplicatesAndSaves)
{
    TempHome home;
    // Only this folder is created, so it alone should be reported as existing.
    QDir(QString::fromStdString(home.path())).mkdir("scans");
    const std::string scans = home.file("scans");
    OptionsXmlDocument doc(home.optionsFile());
    doc.addSearchPath(scans);
    doc.addSearchPath("/no/such/dir");
    doc.addSearchPath(scans);
    // Differs from scans only in case, and counts as a folder of its own. Expecting it not to
    // exist relies on a file system that distinguishes case.
    doc.addSearchPath(home.file("SCANS"));
    // Adding changes only the document in memory; nothing is on disk yet.
    EXPECT_FALSE(doc.fileExists());

    std::vector<bool> exists;
    // Fills exists in step with the returned folders, one flag for each, and keeps the first of
    // the two equal entries in its place.
    const auto dirs = doc.getSearchPath(exists);
    EXPECT_EQ(dirs, (std::vector<std::string>{scans, "/no/such/dir", home.file("SCANS")}));
    EXPECT_EQ(exists, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(doc.fileExists()); // the duplicate's removal was saved

    EXPECT_TRUE(doc.removeSearchPath("/no/such/dir"));
    // A second removal finds nothing and says so, which shows that the first one took the entry
    // out.
    EXPECT_FALSE(doc.removeSearchPath("/no/such/dir"));
    EXPECT_TRUE(doc.clearSearchPath());
    // Nothing is left to save: clearing has written the file itself, as the text read next
    // confirms.
    EXPECT_FALSE(doc.isModified());
    const std::string text = readAll(home.optionsFile());
    // Clearing empties the section but keeps its element.
    EXPECT_NE(text.find("<tab name=\"SearchPath\" />"), std::string::npos) << text;
    exists.clear();
    EXPECT_TRUE(doc.getSearchPath(exists).empty());
}

// Backslash and slash compare as equal, but upper and lower case do not. The first spelling stored
// is the one kept, so the result holds the entry with backslashes and the one with the capital S.
TEST(OptionsXmlDocument, SearchPathEntriesDifferingOnlyInSeparatorsAreOne)
{
    TempHome home;
    OptionsXmlDocument doc(home.optionsFile());
    doc.addSearchPath("C:\\old\\share");
    doc.addSearchPath("C:/old/share");
    doc.addSearchPath("C:/old/Share");
    std::vector<bool> exists;
    EXPECT_EQ(doc.getSearchPath(exists), (std::vector<std::string>{"C:\\old\\share", "C:/old/Share"}));
    // Removal compares in the same way as the duplicate check, so the spelling with slashes
    // removes the entry stored with backslashes.
    EXPECT_TRUE(doc.removeSearchPath("C:/old/share"));
    exists.clear();
    EXPECT_EQ(doc.getSearchPath(exists), (std::vector<std::string>{"C:/old/Share"}));
}

TEST(OptionsXmlDocument, NonAsciiFileNameAndValuesRoundTrip)
{
    // File names are UTF-8 bytes, as the file system holds them: a home
    // folder "höme" and a stored folder "dír" must come back byte for byte.
    TempHome root;
    // The bytes c3 b6 are one letter in UTF-8. A hex escape takes in all hex digits that follow
    // it, so it ends here only because m is not one.
    const std::string home = root.file("h\xc3\xb6me");
    // The folder must exist before the save, since saving into a missing folder fails.
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(home.c_str())));
    const std::string file = home + "/.orvXmlOptions";
    const std::string folder = root.file("d\xc3\xadr");
    {
        OptionsXmlDocument doc(file);
        doc.setBackupDirectory(folder);
        doc.addSearchPath(folder);
        EXPECT_TRUE(doc.save(false));
        EXPECT_TRUE(doc.fileExists());
    }
    EXPECT_TRUE(QFile::exists(QFile::decodeName(file.c_str())));
    // The folder name stands in the file as the same UTF-8 bytes, not as character references.
    EXPECT_NE(readAll(QFile::decodeName(file.c_str()).toStdString()).find("d\xc3\xadr"), std::string::npos);
    // A second document reads everything from disk, so both the file name and the stored values
    // have to survive the conversion in each direction.
    OptionsXmlDocument doc(file);
    EXPECT_EQ(doc.readHistoryString("backupDirectory"), folder);
    std::vector<bool> exists;
    EXPECT_EQ(doc.getSearchPath(exists), std::vector<std::string>{folder});
}

// Only History exists before the save, so the stamp itself has to create Miscellaneous, which goes
// in front like any new section.
TEST(OptionsXmlDocument, StampCreatesMiscellaneousWithSavedBy)
{
    TempHome home;
    // Has only three significant digits, so it is written as 3.95e+06 and comes back exactly,
    // unlike the 4010203 used earlier.
    programVersionNumber = 3950000;
    OptionsXmlDocument doc(home.optionsFile());
    doc.setBackupDirectory("./");
    ASSERT_TRUE(doc.save(true));
    double stamp = 0;
    EXPECT_TRUE(doc.readReal("Miscellaneous", "savedBy", stamp));
    EXPECT_EQ(stamp, 3950000.0);
    EXPECT_EQ(sectionOrder(readAll(home.optionsFile())), (std::vector<std::string>{"Miscellaneous", "History"}));
    // The global outlives this test, so it is put back for tests that run later in the same
    // process.
    programVersionNumber = 0;
}

} // namespace optionsxmldocumenttest
