#pragma once
// The "Connecting..." box: a message that goes away by itself after two
// seconds unless the user presses Cancel first. The box is a modeless
// singleton; its prompt waits for it in a nested event loop.

#include "options/NestedLoopDialog.h"

#include <string>

class QPushButton;
class QTextBrowser;
class QTimerEvent;

class TimedCancel : public NestedLoopDialog {
    Q_OBJECT
public:
    // No name: the object name "TimedCancel".
    explicit TimedCancel(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                         Qt::WindowFlags flags = Qt::WindowFlags());
    ~TimedCancel() override;

    void setMessage(const std::string& text);
    // Starts the wait's timer; the first of the timer and Cancel ends it.
    void startTimer(int milliseconds);
    bool isTimerRunning() const { return timerId != 0; }

    QTextBrowser* messageText;
    QPushButton* cancelButton;

public slots:
    void reject() override;

protected:
    void timerEvent(QTimerEvent* event) override;

protected slots:
    virtual void languageChange();

private:
    void stopTimer();

    int timerId = 0;
};

// How long the box waits for Cancel.
constexpr int timedCancelMilliseconds = 2000;

// Shows the one box with the message and waits: true when the time ran out,
// false when the user cancelled (Cancel, Esc, the close box).
bool timedCancelPromptBox(const std::string& message);
// The box, made on first use and kept for the run.
TimedCancel* timedCancelDialog();
