#pragma once
// The measurement log: a read-only rich-text log in the main window's
// "Log Window" dock into which measurements and other results the user may
// want to keep are written. Its context menu selects, copies and clears.

#include <QTextCursor>
#include <QTextEdit>

#include <map>

class QMenu;

class MeasurementLogText : public QTextEdit {
    Q_OBJECT
public:
    explicit MeasurementLogText(QWidget* parent = nullptr);

    // The file loadFile reads.
    static const char* const loadFileName; // "/var/tmp/load.txt"

    // The text with blanks removed, as "Copy" puts it on the clipboard.
    static QString withoutSpaces(const QString& text);

public slots:
    // Both take the font size from the options first.
    void append(const QString& text);
    void setText(const QString& text);
    void menuSelectAll(int = 0);
    // Copies the selection to the clipboard without its blanks (measured
    // values paste as numbers separated by tabs).
    void copyText(int = 0);
    // Asks first; on Yes clears the log.
    void clearText(int = 0);
    // Replaces the log by the lines of loadFileName, shown as plain text.
    void loadFile(int = 0);

public:
    // Appends text as plain text, a line of source, while fewer than most
    // of the source's lines are in the log; after that, counts it on one
    // line of its own (droppedNote with "%1" made the count), added at the
    // first line not shown and kept up to date. Clearing the log starts
    // the count anew. True when a line was added (a line of the source or
    // its count's line).
    bool appendBounded(const QString& source, const QString& text, int most, const QString& droppedNote);

    // The context menu: "&Select All", "&Copy" (greyed without a
    // selection), "C&lear". The caller owns it.
    QMenu* buildContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refreshFontSize();
    // The lines of every source appendBounded was given are forgotten: the
    // log no longer holds them.
    void forgetBoundedSources() { boundedSources.clear(); }

    // A source of appendBounded: how many of its lines the log shows, how
    // many it did not, and the line that counts those.
    struct BoundedSource {
        int shown = 0;
        long long dropped = 0;
        QTextCursor note;
        QString noteText;
    };
    std::map<QString, BoundedSource> boundedSources;
};
