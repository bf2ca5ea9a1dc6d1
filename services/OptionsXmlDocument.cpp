/*
 * Holds the program's options as an XML tree in memory and moves them between that tree and the
 * options file. Loading starts from an empty document and takes over the file's tree when it
 * parses and has the expected root; an unsuitable file is moved aside or protected from being
 * overwritten. Typed reads and writes go through one string form, found by section name and key,
 * and a write changes only the tree and marks it modified until a save. Saving turns the tree into
 * text, replaces the file and parses it again, so the tree matches what a later start will read.
 * File types and the search path are richer entries in the same tree, and changes to the search
 * path also drop the file locator's cached listings.
 */
#include "services/OptionsXmlDocument.h"

#include "services/FileLocator.h"
#include "services/FileNames.h"
#include "services/ProgramInfo.h"
#include "services/SettingsKeys.h"
#include "services/XmlNesting.h"

#include "platform/Paths.h"
#include "services/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

namespace {

// The tree starts from this text, so the root element exists before any file is read and the write
// methods have somewhere to add sections.
const char* const emptyDocumentText =
    "<!DOCTYPE orvOptions><orvOptions stdsetdef=\"1\" version=\"1.0\" ></orvOptions>";

// Values are mostly file names: they and the options file's own name use
// the one file-name encoding of the program.
QString toQ(const std::string& s) { return toQtFileName(s); }

// Counterpart of toQ: text taken from the tree passes through here, so a name written and read
// again goes through the same encoding both ways.
std::string fromQ(const QString& s) { return fromQtFileName(s); }

// Characters XML 1.0 cannot hold would make the written file unreadable;
// they are replaced so that one odd value never costs the whole file.
bool isXmlChar(char16_t c)
{
    // The test is made per UTF-16 unit. Surrogate halves pass, so a character outside the basic
    // plane, held as two units, is kept whole.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

// Makes text fit to stand between tags or, with inAttribute, between double quotes. The ampersand
// has to be escaped along with the brackets, or a value such as "a&lt;b" would come back as "a<b".
QString escapeXmlText(const QString& text, bool inAttribute)
{
    QString out;
    out.reserve(text.size());
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (!isXmlChar(c)) {
            out += QLatin1Char('?');
            continue;
        }
        switch (c) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"':
            if (inAttribute)
                out += QLatin1String("&quot;");
            else
                out += qc;
            break;
        case '\n':
        case '\r':
        case '\t':
            // A parser turns a raw line break or tab inside an attribute into a space. Written as
            // a character reference it survives: a line feed becomes "&#10;".
            if (inAttribute)
                out += QStringLiteral("&#%1;").arg(int(c));
            else
                out += qc;
            break;
        default: out += qc;
        }
    }
    return out;
}

// Writes one element and, by recursion, what lies below it, indented one space per level: the root
// at 0, its sections at 1, their keys at 2. Tag and attribute names go out unescaped, so they must
// already be valid XML names. Children that are neither elements nor text, such as XML comments,
// are not written.
void writeElement(const QDomElement& element, int depth, QString& out)
{
    const QString indent(depth, QLatin1Char(' '));
    out += indent + QLatin1Char('<') + element.tagName();

    const QDomNamedNodeMap attributes = element.attributes();
    QStringList names;
    for (int i = 0; i < attributes.count(); ++i)
        names << attributes.item(i).toAttr().name();
    // Attribute order carries no meaning; "name" first reads best.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // Comparing "name" with itself must give false, as std::sort needs a strict ordering;
        // hence the second half of the test.
        if (a == QLatin1String("name") || b == QLatin1String("name"))
            return a == QLatin1String("name") && b != QLatin1String("name");
        return a < b;
    });
    for (const QString& name : names)
        out += QLatin1Char(' ') + name + QLatin1String("=\"") +
               escapeXmlText(element.attribute(name), true) + QLatin1Char('"');
    if (!names.isEmpty())
        out += QLatin1Char(' ');

    const QDomNodeList children = element.childNodes();
    if (children.isEmpty()) {
        out += QLatin1String("/>\n");
        return;
    }
    // An element holding nothing but text is written on one line. Line breaks or indentation put
    // around the text would become part of the value when it is read again.
    bool onlyText = true;
    for (int i = 0; i < children.count(); ++i)
        if (!children.at(i).isText())
            onlyText = false;
    if (onlyText) {
        out += QLatin1Char('>') + escapeXmlText(element.text(), false) + QLatin1String("</") +
               element.tagName() + QLatin1String(">\n");
        return;
    }
    out += QLatin1String(">\n");
    for (int i = 0; i < children.count(); ++i) {
        const QDomNode child = children.at(i);
        if (child.isElement())
            writeElement(child.toElement(), depth + 1, out);
        else if (child.isText())
            out += QString(depth + 1, QLatin1Char(' ')) + escapeXmlText(child.nodeValue(), false) +
                   QLatin1Char('\n');
    }
    out += indent + QLatin1String("</") + element.tagName() + QLatin1String(">\n");
}

// The options file is three levels deep (the root, its sections, their
// keys) and a file-type entry adds one more: a document nested far deeper
// is refused before the DOM is built (XmlNesting.h).
constexpr int maxOptionsDepth = 32;

// The argument into is assigned only after every check has passed, so on failure the caller keeps
// the document it had. save relies on this when it reads the file back. The error text, when asked
// for, names the reason and, for a syntax error, the line and column.
bool parseDocument(const QByteArray& text, QDomDocument& into, QString* error = nullptr)
{
    if (xmlNestedDeeperThan(text, maxOptionsDepth)) {
        if (error)
            *error = QStringLiteral("elements nested more than %1 deep").arg(maxOptionsDepth);
        return false;
    }
    QDomDocument parsed;
    int line = 0, column = 0;
    QString message;
    if (!parsed.setContent(text, &message, &line, &column)) {
        if (error)
            *error = QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column);
        return false;
    }
    if (parsed.documentElement().isNull()) {
        if (error)
            *error = QStringLiteral("no root element");
        return false;
    }
    // QDomDocument is a handle to a shared tree: this makes the caller's document refer to the new
    // tree, and elements fetched from the old one earlier no longer belong to it.
    into = parsed;
    return true;
}

QDomDocument emptyDocument()
{
    QDomDocument doc;
    parseDocument(QByteArray(emptyDocumentText), doc);
    return doc;
}

// Backslashes are turned into slashes just for this test, so a folder stored with Windows
// separators is found as well; the stored text stays as it is. An empty name counts as no folder.
bool directoryExists(const std::string& directory)
{
    QString path = toQ(directory);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

// Writes at most six significant digits, in the manner of printf's %g and whatever the locale:
// 0.25 gives "0.25", 1234567 gives "1.23457e+06". The buffer is far longer than the longest such
// text, so the result needs no error check.
std::string formatOptionReal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// Reads the number at the start of the text and ignores what follows it: " -3.5 m" gives -3.5,
// "0x10" gives 0. Text that does not begin with a number gives 0, so a caller cannot tell it from
// a stored zero.
double parseOptionReal(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    // std::from_chars takes no leading plus sign, so the sign is read here and applied at the end.
    // A second sign then fails the digit test below, and "--5" gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size())
        return 0.0;
    // Only decimal numbers are read: no hexadecimal, infinity or NaN texts.
    const char c = text[i];
    const bool startsNumber = (c >= '0' && c <= '9') ||
                              (c == '.' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9');
    if (!startsNumber)
        return 0.0;
    double value = 0.0;
    const char* first = text.data() + i;
    const auto result = std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
    // std::from_chars leaves value unchanged when the number is out of range, so the direction is
    // taken from the text: a minus after the exponent letter means underflow. "1e400" gives the
    // largest double, "1e-400" gives 0.
    if (result.ec == std::errc::result_out_of_range) {
        // Like strtod: overflow gives the largest value, underflow zero.
        const bool tiny = text.find_first_of("eE", i) != std::string::npos &&
                          text.find('-', text.find_first_of("eE", i)) != std::string::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::max();
    } else if (result.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

// Cuts towards zero: 2.9 gives 2 and -2.9 gives -2. Converting a NaN or a value outside the range
// of int is undefined in C++, so NaN becomes 0 and values too large or too small become the
// nearest limit before the cast.
int truncateOptionInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

OptionsXmlDocument::OptionsXmlDocument(const std::string& fileName_)
    : fileName(fileName_)
{
    load();
}

OptionsXmlDocument::~OptionsXmlDocument() = default;

void OptionsXmlDocument::load()
{
    // The empty document is set first, so each early return below leaves a tree that can be read
    // and written.
    document = emptyDocument();
    modified = false;
    // Whatever search path the file holds replaces the one listed before.
    searchPathChanged();
    const QString path = toQ(fileName);
    QFile file(path);
    // A file that does not exist is the normal first start: there are no options yet, no problem
    // is reported and a later save may create it.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // The content is unknown but may be good, so the file is left where it is and save is
        // barred from replacing it.
        protectExisting = true;
        problemText = "The options file " + fileName + " could not be read; it will not be overwritten.";
        std::cerr << "OptionsXmlDocument::OptionsXmlDocument ==> " << problemText << std::endl;
        return;
    }
    const QByteArray text = file.readAll();
    file.close();
    QString error;
    if (parseDocument(text, document, &error)) {
        if (document.documentElement().tagName() == QLatin1String("orvOptions"))
            return;
        // Some other XML file: not ours to fill with options.
        error = QStringLiteral("the root element is <%1>, not <orvOptions>").arg(document.documentElement().tagName());
    }
    // Needed even though a failed parse leaves the document alone: a well-formed file with another
    // root has already been put into it by parseDocument.
    document = emptyDocument();
    if (text.trimmed().isEmpty())
        return; // nothing there to keep
    // Keep the user's file: move it aside so the next save cannot replace it.
    QString target = path + QStringLiteral(".unreadable");
    // Looks for a name not yet taken, so files set aside earlier are kept: first ".unreadable",
    // then ".unreadable1", ".unreadable2" and so on.
    for (int n = 1; QFile::exists(target); ++n)
        target = path + QStringLiteral(".unreadable%1").arg(n);
    // Once the file has been moved, its old name is free and saving needs no protection. If the
    // move fails, the file is still in place and protectExisting keeps save away from it.
    if (QFile::rename(path, target)) {
        setAside = fromQ(target);
        problemText = "The options file " + fileName + " is not a readable options file (" + fromQ(error) +
                      "); it was kept as " + setAside + " and default options are used.";
    } else {
        protectExisting = true;
        problemText = "The options file " + fileName + " is not a readable options file (" + fromQ(error) +
                      ") and could not be moved aside; it will not be overwritten.";
    }
    std::cerr << "OptionsXmlDocument::OptionsXmlDocument ==> " << problemText << std::endl;
}

bool OptionsXmlDocument::fileExists() const
{
    return QFileInfo::exists(toQ(fileName));
}

// Changes only where the next save goes; nothing is loaded and the tree stays. The protection
// belongs to the file that could not be read, so it ends with a different name but stays when the
// same name is set again.
void OptionsXmlDocument::setFileName(const std::string& name)
{
    if (name != fileName)
        protectExisting = false;
    fileName = name;
}

// Gives the first section of that name in document order, or a null element. New keys and new file
// types are added to this one when a file holds several sections of the same name.
QDomElement OptionsXmlDocument::firstSection(const std::string& section) const
{
    const QString name = toQ(section);
    for (QDomElement tab = document.documentElement().firstChildElement(QStringLiteral("tab")); !tab.isNull();
         tab = tab.nextSiblingElement(QStringLiteral("tab")))
        if (tab.attribute(QStringLiteral("name")) == name)
            return tab;
    return QDomElement();
}

// Looks through every section of the name, not just the first, so a key is found even when the
// file has the section twice. The first match wins; a null element means the key is nowhere.
QDomElement OptionsXmlDocument::findKey(const std::string& section, const std::string& key) const
{
    const QString name = toQ(section);
    const QString tag = toQ(key);
    for (QDomElement tab = document.documentElement().firstChildElement(QStringLiteral("tab")); !tab.isNull();
         tab = tab.nextSiblingElement(QStringLiteral("tab"))) {
        if (tab.attribute(QStringLiteral("name")) != name)
            continue;
        const QDomElement found = tab.firstChildElement(tag);
        if (!found.isNull())
            return found;
    }
    return QDomElement();
}

// False means the key is absent, and value is then untouched, so a caller can put its default
// there beforehand. A key that is present but empty gives true and an empty string.
bool OptionsXmlDocument::readString(const std::string& section, const std::string& key, std::string& value) const
{
    const QDomElement element = findKey(section, key);
    if (element.isNull())
        return false;
    value = fromQ(element.text());
    return true;
}

bool OptionsXmlDocument::readReal(const std::string& section, const std::string& key, double& value) const
{
    std::string text;
    if (!readString(section, key, text))
        return false;
    value = parseOptionReal(text);
    return true;
}

// Goes through the real form, so "2.9" is read as 2 and "1e3" as 1000, and numbers beyond int end
// at its limits.
bool OptionsXmlDocument::readInt(const std::string& section, const std::string& key, int& value) const
{
    double real = 0.0;
    if (!readReal(section, key, real))
        return false;
    value = truncateOptionInt(real);
    return true;
}

std::string OptionsXmlDocument::readHistoryString(const std::string& key) const
{
    std::string value;
    readString("History", key, value);
    return value;
}

std::string OptionsXmlDocument::getHelpManual() const
{
    std::string value;
    readString("Files", "helpManual", value);
    return value;
}

// An element read from a file with an empty value has no child node, so its text is appended;
// otherwise the new text takes the place of the first child.
void OptionsXmlDocument::setElementText(QDomElement& element, const std::string& value)
{
    const QDomText text = document.createTextNode(toQ(value));
    const QDomNode first = element.firstChild();
    if (first.isNull())
        element.appendChild(text);
    else
        element.replaceChild(text, first);
    modified = true;
}

// Changes the existing key where it stands or adds it at the end of the first section of that
// name. The key becomes an XML tag, so it must be a valid element name, without spaces for
// example. Nothing reaches the disk until save.
bool OptionsXmlDocument::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    QDomElement element = findKey(section, key);
    if (element.isNull()) {
        // The section must be ensured before it is fetched: firstSection gives a null element for
        // a missing one, and a key appended to that would be lost.
        ensureSection(section);
        QDomElement tab = firstSection(section);
        element = document.createElement(toQ(key));
        tab.appendChild(element);
    }
    setElementText(element, value);
    return true;
}

bool OptionsXmlDocument::writeReal(const std::string& section, const std::string& key, double value)
{
    return writeString(section, key, formatOptionReal(value));
}

bool OptionsXmlDocument::writeInt(const std::string& section, const std::string& key, int value)
{
    return writeReal(section, key, static_cast<double>(value));
}

bool OptionsXmlDocument::writeUnsigned(const std::string& section, const std::string& key, unsigned value)
{
    return writeReal(section, key, static_cast<double>(value));
}

bool OptionsXmlDocument::setBackupDirectory(const std::string& value)
{
    return writeString("History", "backupDirectory", value);
}

bool OptionsXmlDocument::setHelpManual(const std::string& path)
{
    return writeString("Files", "helpManual", path);
}

void OptionsXmlDocument::ensureSection(const std::string& section)
{
    if (!firstSection(section).isNull())
        return;
    QDomElement root = document.documentElement();
    QDomElement tab = document.createElement(QStringLiteral("tab"));
    tab.setAttribute(QStringLiteral("name"), toQ(section));
    // A new section goes in front of the others. With an empty root the reference node is null,
    // and Qt then inserts the section as the first child.
    root.insertBefore(tab, root.firstChild());
    modified = true;
}

std::vector<std::string> OptionsXmlDocument::getFileTypeNames() const
{
    std::vector<std::string> names;
    const QDomElement files = firstSection("Files");
    for (QDomElement e = files.firstChildElement(QStringLiteral("fileType")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("fileType")))
        names.push_back(fromQ(e.attribute(QStringLiteral("name"))));
    return names;
}

// A file type is told apart by its name attribute, not by its tag, so findKey cannot serve here.
// Each "Files" section is searched and the first match is returned.
QDomElement OptionsXmlDocument::findFileType(const std::string& name) const
{
    const QString wanted = toQ(name);
    for (QDomElement tab = document.documentElement().firstChildElement(QStringLiteral("tab")); !tab.isNull();
         tab = tab.nextSiblingElement(QStringLiteral("tab"))) {
        if (tab.attribute(QStringLiteral("name")) != QLatin1String("Files"))
            continue;
        for (QDomElement e = tab.firstChildElement(QStringLiteral("fileType")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("fileType")))
            if (e.attribute(QStringLiteral("name")) == wanted)
                return e;
    }
    return QDomElement();
}

// Returns whether the entry has the attribute at all, and leaves editable alone if it has not.
// When present, it must be a decimal number other than 0 to count as true: "1" does, "0" and "yes"
// do not.
static bool editExtSet(const QDomElement& entry, bool& editable)
{
    if (!entry.hasAttribute(QStringLiteral("editExt")))
        return false;
    bool ok = false;
    const int value = entry.attribute(QStringLiteral("editExt")).trimmed().toInt(&ok, 10);
    editable = ok && value != 0;
    return true;
}

// For an unknown name the arguments stay as the caller set them. For a known one path is replaced,
// by an empty string if the entry has no path, while extensions are added to what the vector
// already holds.
void OptionsXmlDocument::readFileType(const std::string& name, std::string& path,
                                      std::vector<std::string>& extensions, bool& extensionsEditable) const
{
    const QDomElement entry = findFileType(name);
    if (entry.isNull())
        return;
    editExtSet(entry, extensionsEditable);
    std::string lastPath;
    // The children are taken in document order, which keeps the order of the extensions. If there
    // are several paths, the last one counts.
    for (QDomElement child = entry.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("path"))
            lastPath = fromQ(child.text());
        else if (child.tagName() == QLatin1String("ext"))
            extensions.push_back(fromQ(child.text()));
    }
    path = lastPath;
}

bool OptionsXmlDocument::writeFileType(const std::string& name, const std::string& path,
                                       const std::vector<std::string>& extensions, bool replaceExtensions)
{
    QDomElement entry = findFileType(name);
    if (!entry.isNull()) {
        bool editable = false;
        editExtSet(entry, editable);
        for (QDomElement child = entry.firstChildElement(QStringLiteral("path")); !child.isNull();
             child = child.nextSiblingElement(QStringLiteral("path")))
            setElementText(child, path);
        // An empty list never clears the stored extensions. Otherwise they are replaced if the
        // entry allows editing or the caller insists.
        if ((editable || replaceExtensions) && !extensions.empty()) {
            // The search starts again from the first "ext" after each removal, because a removed
            // element has no next sibling to go on from.
            for (QDomElement ext = entry.firstChildElement(QStringLiteral("ext")); !ext.isNull();
                 ext = entry.firstChildElement(QStringLiteral("ext")))
                entry.removeChild(ext);
            for (const std::string& e : extensions) {
                QDomElement ext = document.createElement(QStringLiteral("ext"));
                ext.appendChild(document.createTextNode(toQ(e)));
                entry.appendChild(ext);
            }
            modified = true;
        }
        return true;
    }
    ensureSection("Files");
    QDomElement files = firstSection("Files");
    entry = document.createElement(QStringLiteral("fileType"));
    entry.setAttribute(QStringLiteral("name"), toQ(name));
    entry.setAttribute(QStringLiteral("extEditable"), QStringLiteral("0"));
    QDomElement pathElement = document.createElement(QStringLiteral("path"));
    pathElement.appendChild(document.createTextNode(toQ(path)));
    entry.appendChild(pathElement);
    for (const std::string& e : extensions) {
        QDomElement ext = document.createElement(QStringLiteral("ext"));
        ext.appendChild(document.createTextNode(toQ(e)));
        entry.appendChild(ext);
    }
    files.appendChild(entry);
    modified = true;
    return true;
}

// Splits the extensions at single spaces and stops at the first empty field: "a b" gives two, "a b
// " also two, and "a  b" just "a". Text that is empty or starts with a space gives an empty list,
// which leaves the extensions of an existing entry unchanged.
bool OptionsXmlDocument::writeFileTypeText(const std::string& name, const std::string& path,
                                           const std::string& extensionsText, bool replaceExtensions)
{
    std::vector<std::string> extensions;
    size_t start = 0;
    // Start may equal the size after a trailing space; substr accepts that position and gives an
    // empty field, which ends the loop.
    while (start <= extensionsText.size()) {
        const size_t end = extensionsText.find(' ', start);
        const std::string field =
            extensionsText.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (field.empty())
            break;
        extensions.push_back(field);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return writeFileType(name, path, extensions, replaceExtensions);
}

// Lists the folders of the first "SearchPath" section in their order and drops repeated ones from
// the tree. For each folder returned, one entry is appended to exists, which is not cleared here,
// so the two vectors match by index only if it comes in empty. Despite being a getter it may write
// the file, when it found duplicates.
std::vector<std::string> OptionsXmlDocument::getSearchPath(std::vector<bool>& exists)
{
    std::vector<std::string> result;
    QDomElement section = firstSection("SearchPath");
    if (section.isNull())
        return result;
    std::vector<QDomElement> duplicates;
    for (QDomElement e = section.firstChildElement(QStringLiteral("path")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("path"))) {
        const std::string directory = fromQ(e.text());
        const auto same = [&directory](const std::string& d) { return orv::platform::samePath(d, directory); };
        if (std::any_of(result.begin(), result.end(), same)) {
            // Duplicates are collected and removed after the loop, since removing the current
            // element would cut off the way to its next sibling. The first spelling of a folder is
            // the one kept.
            duplicates.push_back(e);
            continue;
        }
        result.push_back(directory);
        exists.push_back(directoryExists(directory));
    }
    for (QDomElement& e : duplicates)
        section.removeChild(e);
    if (!duplicates.empty()) {
        modified = true;
        // Saving replaces the tree with the one read back, so the section and elements held here
        // must not be used after this call.
        save(false);
    }
    return result;
}

// Appends without looking for an equal folder; a repeated one is dropped by the next
// getSearchPath. The change stays in memory until a save.
bool OptionsXmlDocument::addSearchPath(const std::string& directory)
{
    ensureSection("SearchPath");
    QDomElement section = firstSection("SearchPath");
    QDomElement e = document.createElement(QStringLiteral("path"));
    e.appendChild(document.createTextNode(toQ(directory)));
    section.appendChild(e);
    modified = true;
    searchPathChanged();
    return true;
}

// Removes the first folder that samePath takes for the same, in whichever "SearchPath" section it
// stands, and returns false if there is none. Returning at once also means the loop never steps on
// from a removed element.
bool OptionsXmlDocument::removeSearchPath(const std::string& directory)
{
    for (QDomElement tab = document.documentElement().firstChildElement(QStringLiteral("tab")); !tab.isNull();
         tab = tab.nextSiblingElement(QStringLiteral("tab"))) {
        if (tab.attribute(QStringLiteral("name")) != QLatin1String("SearchPath"))
            continue;
        for (QDomElement e = tab.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            if (orv::platform::samePath(fromQ(e.text()), directory)) {
                tab.removeChild(e);
                modified = true;
                searchPathChanged();
                return true;
            }
    }
    return false;
}

// Empties every "SearchPath" section but keeps the sections themselves. Unlike adding or removing
// one folder, it saves at once, even if there was nothing to clear.
bool OptionsXmlDocument::clearSearchPath()
{
    for (QDomElement tab = document.documentElement().firstChildElement(QStringLiteral("tab")); !tab.isNull();
         tab = tab.nextSiblingElement(QStringLiteral("tab"))) {
        if (tab.attribute(QStringLiteral("name")) != QLatin1String("SearchPath"))
            continue;
        while (!tab.firstChildElement().isNull())
            tab.removeChild(tab.firstChildElement());
        modified = true;
        searchPathChanged();
    }
    save(false);
    return true;
}

void OptionsXmlDocument::searchPathChanged()
{
    // The locator's listings are of the folders searched so far: a folder
    // added must be listed, a removed one no longer answer.
    clearFileLocatorCaches();
}

// The document type line is written by hand because writeElement starts at the root element and
// would leave it out.
QByteArray OptionsXmlDocument::toText() const
{
    QString out = QStringLiteral("<!DOCTYPE orvOptions>\n");
    writeElement(document.documentElement(), 0, out);
    return out.toUtf8();
}

namespace {

// The stamp a file this program writes carries: its own version, but never
// below the newest key of the settings table. The program writes every key
// it knows, so a lower stamp would make the next start take each of them
// for a key the file's writer did not know, and replace what the user saved
// by its default.
int optionsFileStamp()
{
    // With a program version of 20 and a newest key of 21 the stamp is 21; with an empty table it
    // is the program version.
    int newest = 0;
    for (int i = 0; i < settingsKeyCount; ++i)
        newest = std::max(newest, settingsKeys[i].version);
    return std::max(programVersionNumber, newest);
}

} // namespace

// Returns true once the file has been replaced. On failure it returns false, the tree keeps its
// changes and modified is not cleared, so the save can be tried again.
bool OptionsXmlDocument::save(bool stampVersion)
{
    // The stamp goes into the tree first, so that the text made below contains it.
    if (stampVersion)
        writeReal("Miscellaneous", "savedBy", static_cast<double>(optionsFileStamp()));
    // The bar holds only while the file is there: if it has been removed in the meantime, nothing
    // can be lost and saving goes ahead.
    if (protectExisting && fileExists()) {
        std::cerr << "OptionsXmlDocument::save ==> not replacing " << fileName
                  << ": it could not be read when the program started" << std::endl;
        return false;
    }
    const QByteArray text = toText();
    // QSaveFile collects the text in a temporary file and replaces the real one only on commit, so
    // a failed write leaves the earlier options file intact.
    QSaveFile file(toQ(fileName));
    // A saved database password is for the user's eyes only, whatever mode
    // an earlier file had.
    std::string password;
    const bool holdsPassword = readString("Miscellaneous", "LastPassword", password) && !password.empty();
    // The order matters: the permissions are narrowed before the text is written, so the password
    // is never in a file others may read. The first step that fails skips the rest, and without
    // the commit nothing is replaced.
    if (!file.open(QIODevice::WriteOnly)
        || (holdsPassword && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        || file.write(text) != text.size() || !commitSaveFile(file)) {
        std::cerr << "OptionsXmlDocument::save ==> cannot write " << fileName << ": "
                  << file.errorString().toStdString() << std::endl;
        return false;
    }
    // Re-read what was written so the tree holds exactly what the file holds
    // (white-space-only values, for one, come back empty). Should the file
    // not read back, the tree is kept as it is.
    QFile written(toQ(fileName));
    // Failing to open or parse the file here does not make the save fail, as the text has already
    // been committed.
    if (written.open(QIODevice::ReadOnly)) {
        const QByteArray back = written.readAll();
        if (!parseDocument(back, document))
            std::cerr << "OptionsXmlDocument::save ==> " << fileName << " does not read back" << std::endl;
    }
    modified = false;
    return true;
}
