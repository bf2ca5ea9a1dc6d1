#pragma once
// The question asked when a file a project names cannot be found along the
// search path: browse for the file (or, in the retry mode, retry after
// editing the search path), ignore this file, or ignore every further
// missing file. The dialog is not modal: the caller waits in a nested event
// loop that the answering buttons end, and the answer travels through the
// file locator (answerMissingFile).

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

class EventMuncherControlPopUp : public QDialog {
    Q_OBJECT
public:
    // browseMode: the first button browses for the file; otherwise it
    // retries. The mode is kept for the dialog's life.
    EventMuncherControlPopUp(QWidget* parent, bool browseMode);

    void setFileName(const std::string& name) { fileName = name; }
    const std::string& getFileName() const { return fileName; }
    bool isBrowseMode() const { return browse; }
    // The message line: Could not find "<name>" in the search path.
    void refreshText();

    QLabel* messageLabel = nullptr;
    QLabel* instructionLabel = nullptr;
    QPushButton* retryButton = nullptr;
    QPushButton* ignoreButton = nullptr;
    QPushButton* ignoreAllButton = nullptr;

public slots:
    void browseFile();
    void retry();
    void ignoreAll();
    void ignore();
    void reject() override;

protected:
    // The close box ignores this file only.
    void closeEvent(QCloseEvent* event) override;

private:
    void finish(int answer);

    std::string fileName;
    bool browse;
};

// Shows the question for fileName (the dialog is made on the first call,
// in the browse or retry mode, and reused afterwards) and returns 0 at once.
int missingFilePromptBox(const char* fileName, bool browseMode);
// The dialog once made, else null.
EventMuncherControlPopUp* missingFileDialog();
