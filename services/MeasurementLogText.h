#pragma once
// The measurement log: a read-only rich-text log in the main window's
// "Log Window" dock into which measurements and other results the user may
// want to keep are written. Its context menu selects, copies and clears.

#include <QTextEdit>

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
    // The context menu: "&Select All", "&Copy" (greyed without a
    // selection), "C&lear". The caller owns it.
    QMenu* buildContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refreshFontSize();
};
