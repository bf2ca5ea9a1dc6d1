#pragma once
// The user's options file: an XML document of sections ("tab" elements)
// holding one element per key. Every read and write walks the DOM tree;
// nothing reaches the disk before save(), except where a search-path
// operation says so.

#include <QDomDocument>

#include <string>
#include <vector>

class OptionsXmlDocument {
public:
    // Parses the file. A missing file gives the empty document. A file that
    // is present but not well-formed is renamed aside (see setAsideName())
    // so that the user's options are never overwritten by a later save; the
    // empty document is used in its place.
    explicit OptionsXmlDocument(const std::string& fileName);
    virtual ~OptionsXmlDocument();

    OptionsXmlDocument(const OptionsXmlDocument&) = delete;
    OptionsXmlDocument& operator=(const OptionsXmlDocument&) = delete;

    bool fileExists() const;
    void setFileName(const std::string& fileName);
    const std::string& getFileName() const { return fileName; }

    // Plain keys. Reads leave value untouched and answer false when the key
    // is absent.
    bool readString(const std::string& section, const std::string& key, std::string& value) const;
    bool readReal(const std::string& section, const std::string& key, double& value) const;
    bool readInt(const std::string& section, const std::string& key, int& value) const;
    std::string readHistoryString(const std::string& key) const;
    std::string getHelpManual() const;

    bool writeString(const std::string& section, const std::string& key, const std::string& value);
    bool writeReal(const std::string& section, const std::string& key, double value);
    bool writeInt(const std::string& section, const std::string& key, int value);
    bool writeUnsigned(const std::string& section, const std::string& key, unsigned value);
    bool setBackupDirectory(const std::string& value);
    bool setHelpManual(const std::string& path);
    void ensureSection(const std::string& section);

    // File-type entries of section "Files".
    std::vector<std::string> getFileTypeNames() const;
    void readFileType(const std::string& name, std::string& path, std::vector<std::string>& extensions,
                      bool& extensionsEditable) const;
    bool writeFileType(const std::string& name, const std::string& path,
                       const std::vector<std::string>& extensions, bool replaceExtensions);
    bool writeFileTypeText(const std::string& name, const std::string& path,
                           const std::string& extensionsText, bool replaceExtensions);

    // Search path (section "SearchPath"). Entries that differ only in their
    // separators name one folder: getSearchPath keeps the first of them and
    // removeSearchPath removes the first that matches. Every change, and
    // reading the file, empties the file locator's caches.
    std::vector<std::string> getSearchPath(std::vector<bool>& exists);
    bool addSearchPath(const std::string& directory);
    bool removeSearchPath(const std::string& directory);
    bool clearSearchPath();

    bool isModified() const { return modified; }

    // Writes the whole tree through a temporary file that replaces the old
    // one only once it is complete; the tree is then re-read from the file.
    // Answers false when the file could not be written; the tree keeps its
    // content and stays marked modified.
    bool save(bool stampVersion);

    // The document as save() writes it.
    QByteArray toText() const;

    // Set when the file read at construction was not well-formed and was
    // moved aside: the name it was moved to. Empty otherwise.
    const std::string& setAsideName() const { return setAside; }
    // A one-line account of a problem met while reading or writing the
    // file, for start-up to show; empty when there was none.
    const std::string& problem() const { return problemText; }

private:
    QDomElement findKey(const std::string& section, const std::string& key) const;
    QDomElement firstSection(const std::string& section) const;
    QDomElement findFileType(const std::string& name) const;
    void setElementText(QDomElement& element, const std::string& value);
    void load();
    // Empties the file locator's caches: the one place a change of the
    // search path reaches them.
    void searchPathChanged();

    QDomDocument document;
    std::string fileName;
    bool modified = false;
    // The file exists but could not be read: saving over it would lose it.
    bool protectExisting = false;
    std::string setAside;
    std::string problemText;
};

// Options-file number texts: six significant digits in general notation,
// independent of the user's locale (0.02, 1e-05, 1.23457e+06).
std::string formatOptionReal(double value);
// Reads a number the way strtod does: leading blanks skipped, anything after
// the number ignored, 0.0 when the text does not start with a number.
double parseOptionReal(const std::string& text);
// The real truncated toward zero, kept within the range of int.
int truncateOptionInt(double value);
