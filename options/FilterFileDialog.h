#pragma once
// A save dialog offering several formats as filters: switching the filter
// changes the extension of the proposed file name, so the name always ends
// with the extension of the chosen format. The caller connects the dialog's
// filterSelected(const QString&) to updateFilename(const QString&).

#include <QFileDialog>

// The extension, with its leading dot, of the filter chosen last (".txt",
// ".csv"). The caller sets it while it builds its filter list and reads it
// to build its initial selection; the dialog sets it on every filter change.
extern QString currentFilterExtension;

class FilterFileDialog : public QFileDialog {
    Q_OBJECT
public:
    // No name: the object name "FilterFileDialog".
    FilterFileDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = true);
    ~FilterFileDialog() override;

    // Selects name in the dialog and keeps it as the proposed name that a
    // filter change falls back on while a folder is selected.
    void setInitialName(const QString& name);
    QString getInitialName() const { return initialName; }

    // The extension of a filter text: from its last "." to right before its
    // last ")", ".csv" for "Comma-Separated Format (*.csv)". Empty when the
    // text has no "." before a closing ")".
    static QString filterExtension(const QString& filter);

public slots:
    void updateFilename(const QString& filter);

private:
    // What the user has chosen so far: empty when the name field is empty,
    // a path ending in "/" when it names a folder, else the file's path.
    QString selectedName() const;

    QString initialName;
};
