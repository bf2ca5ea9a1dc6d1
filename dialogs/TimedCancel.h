#pragma once
// The "Connecting..." box: a message that goes away by itself after two
// seconds unless the user presses Cancel first.

#include <QDialog>

class QPushButton;
class QTextBrowser;

class TimedCancel : public QDialog {
    Q_OBJECT
public:
    explicit TimedCancel(QWidget* parent = nullptr);

    QTextBrowser* textBrowser = nullptr;
    QPushButton* buttonCancel = nullptr;
};

// Shows the one TimedCancel box with the text and waits in a nested event
// loop: true when the time ran out, false when Cancel was pressed.
bool showTimedCancel(const char* text);
// The single box, made on first use (for tests and for closing it).
TimedCancel* timedCancelBox();
