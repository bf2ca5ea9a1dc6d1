/*
 * Keeps a read-only rich-text log that is appended to, limited per source, copied, cleared and
 * filled from a file. Setting, clearing and loading the text also call forgetBoundedSources,
 * because the counts and note positions belong to lines of the old text. The font size is read
 * again whenever text is added, so a changed setting takes effect without a signal.
 */
#include "services/MeasurementLogText.h"

#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/FileNames.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QTextBlock>
#include <QTextStream>

const char* const MeasurementLogText::loadFileName = "/var/tmp/load.txt";

MeasurementLogText::MeasurementLogText(QWidget* parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("MeasurementLogText"));
    setAcceptRichText(true);
    setReadOnly(true);
    setTabStopDistance(120);
    document()->setDefaultStyleSheet(QStringLiteral(
        "html, body, p, hr, blockquote, table { margin: 0px; }"
        " html, body, p, blockquote { white-space: pre; }"));
    refreshFontSize();
}

void MeasurementLogText::refreshFontSize()
{
    // Uses 10 while gv is null.
    setRichTextFontSize(this, gv ? gv->statusAreaFontSize : 10);
}

QString MeasurementLogText::withoutSpaces(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    return out;
}

void MeasurementLogText::append(const QString& text)
{
    refreshFontSize();
    QTextEdit::append(text);
}

void MeasurementLogText::setText(const QString& text)
{
    // Comes before the text is set, because a document's default style sheet applies only to HTML
    // inserted afterwards.
    refreshFontSize();
    forgetBoundedSources();
    QTextEdit::setText(text);
}

// Answers true when a line was added. With most = 3, three texts are shown; the fourth adds the
// note with count 1 and still answers true; the fifth rewrites that note to 2 and answers false.
bool MeasurementLogText::appendBounded(
    const QString& source, const QString& text, int most, const QString& droppedNote)
{
    // Words from outside are never read as markup: each is a paragraph of
    // plain text of its own.
    const auto appendPlain = [this](const QString& line) {
        refreshFontSize();
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        // An empty document already has one block; inserting another would leave a blank first
        // line.
        if (!document()->isEmpty())
            end.insertBlock(QTextBlockFormat(), QTextCharFormat());
        end.insertText(line, QTextCharFormat());
        return end;
    };
    BoundedSource& from = boundedSources[source];
    if (from.shown < most) {
        ++from.shown;
        appendPlain(text);
        return true;
    }
    ++from.dropped;
    const QString note = QString(droppedNote).arg(from.dropped);
    // The note is reused only while its line still holds exactly the text written last.
    if (!from.note.isNull() && from.note.block().isValid() && from.note.block().text() == from.noteText) {
        QTextCursor line(from.note.block());
        // Selects the whole line, so that insertText replaces it.
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        line.insertText(note, QTextCharFormat());
        from.noteText = note;
        return false;
    }
    // The first line not shown, or its count's line is gone from the log.
    // The count's line is known by its start, which stays where it is
    // whatever is added after it or written into it.
    from.note = QTextCursor(appendPlain(note).block());
    from.note.setKeepPositionOnInsert(true);
    from.noteText = note;
    return true;
}

void MeasurementLogText::menuSelectAll(int)
{
    selectAll();
}

void MeasurementLogText::copyText(int)
{
    QString selection = textCursor().selectedText();
    // selectedText marks line ends with Unicode separators, which other programs may not show as
    // line breaks.
    selection.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    selection.replace(QChar::LineSeparator, QLatin1Char('\n'));
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(withoutSpaces(selection));
}

void MeasurementLogText::clearText(int)
{
    if (showMessage("Clear all text from the log window.\nAre you sure?", MessageQuestion) == 1) {
        clear();
        forgetBoundedSources();
    }
}

void MeasurementLogText::loadFile(int)
{
    // Emptied before the file is opened, so a file that cannot be read leaves an empty log.
    clear();
    forgetBoundedSources();
    QFile file(toQtFileName(loadFileName));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    // The file lies in a folder every user can write to: its lines are
    // shown as text, never read as markup.
    while (!in.atEnd())
        append(in.readLine().toHtmlEscaped());
}

// Built anew for each request, so that Copy reflects the current selection.
QMenu* MeasurementLogText::buildContextMenu()
{
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("&Select All"), this, [this] { menuSelectAll(); });
    QAction* copy = menu->addAction(QStringLiteral("&Copy"), this, [this] { copyText(); });
    copy->setEnabled(textCursor().hasSelection());
    menu->addAction(QStringLiteral("C&lear"), this, [this] { clearText(); });
    return menu;
}

void MeasurementLogText::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildContextMenu();
    menu->exec(event->globalPos());
    // exec returns once the menu has closed; without the delete, each menu would live as long as
    // the log.
    delete menu;
}
