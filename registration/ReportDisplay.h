#pragma once
// The registration report viewer: a model report (".ovr") shown as a tree of
// the model, its tolerance, its viewpoints, their scan images and, for each
// image, its targets and survey points with the displacement of every target
// from the survey or the bundle adjustment. Each displacement is coloured
// against the report's tolerance (green within, orange up to twice, red
// beyond) and the colour climbs to every ancestor, so that a viewpoint or
// image with a bad target stands out; an image with fewer than three matched
// targets is red, one with unmatched targets blue.
//
// Two tree panes show the same file side by side (their nodes share ids, so
// a node chosen in the left one can be opened in the right one), and a
// details pane lists the XML attributes of a chosen node. The value of the
// "Tolerance" node can be edited in either pane: every node is coloured
// again against the new value.
//
// The file is read once (ReportReader) and both panes are made from that
// reading.

#include "registration/ReportReader.h"

#include <QDialog>
#include <QPointer>
#include <QSplitter>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <memory>
#include <string>

class QMenu;
class QTextEdit;
class ReportDisplay;

class ReportItem : public QTreeWidgetItem, public ReportNodeState {
public:
    ReportItem(QTreeWidget* view, const QString& label, int id);
    ReportItem(QTreeWidgetItem* parent, QTreeWidgetItem* after, const QString& label, int id);

    // The text colour by the first flag set: beyond red, near orange, within
    // dark green, partly matched blue; none keeps the view's colours.
    QVariant data(int column, int role) const override;
};

class ReportView : public QTreeWidget {
    Q_OBJECT
public:
    ReportView(ReportDisplay* display, QWidget* parent, const char* name);

    ReportDisplay* getDisplay() const { return display; }
    ReportView* otherView = nullptr;

public slots:
    // Expands this view's selected item.
    void openHere(int unused = 0);
    // Expands, in the other view, the item with the selected item's id and
    // all its ancestors.
    void openThere(int unused = 0);
    // Appends the selected item's details and a line break to the details
    // pane.
    void showDetails(int unused = 0);

private:
    ReportDisplay* display;
};

class ReportDisplay : public QSplitter {
    Q_OBJECT
public:
    // Builds the viewer on parent for the report at fileName (empty: the
    // user chooses one). defaultTolerance and defaultScaleWithRange stand
    // for a report without a "tolerance" element. A file that cannot be read
    // or parsed is reported to the user.
    ReportDisplay(Qt::Orientation orientation, QWidget* parent, const char* name, const std::string& fileName,
        double defaultTolerance, bool defaultScaleWithRange);
    ~ReportDisplay() override;

    ReportView* getLeftView() const { return leftView; }
    ReportView* getRightView() const { return rightView; }
    QTextEdit* getDetailsPane() const { return detailsPane; }
    double getTolerance() const { return tolerance; }
    bool getScaleWithRange() const { return scaleWithRange; }
    // Why the file could not be read or parsed; empty when it was.
    const QString& readProblem() const { return problem; }
    // Colours every node of both views against tolerance t.
    void recolour(double t);
    // The colour rule: 0 within, 1 near, 2 beyond.
    static int judge(double displacement, double range, double tolerance, bool scaleWithRange);

public slots:
    void slotRMB(QTreeWidgetItem* item, const QPoint& point, int column);
    void slotToleranceChanged(QTreeWidgetItem* item, int column, const QString& text);

public:
    // Says why a tolerance typed was not taken, in the tolerance's box.
    void refuseTolerance(const std::string& said);

private:
    friend class ReportView;
    void itemChanged(QTreeWidgetItem* item, int column);

    QTextEdit* detailsPane = nullptr;
    ReportView* leftView = nullptr;
    ReportView* rightView = nullptr;
    QMenu* leftMenu = nullptr;
    double tolerance = 0.0;
    bool scaleWithRange = false;
    QString problem;
};

// The dialog that holds a display and keeps it at its own size.
class ReportWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReportWindow(QWidget* parent);
    void setContent(QWidget* content);
    QWidget* getContent() const { return content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> content;
};

// Shows the report at path in the program's one viewer, in place of the one
// shown before. The tolerance of a report without one is the current 3D
// view's registration threshold.
void showRegistrationReport(const std::string& path);
// The viewer shown now, or null.
ReportWindow* registrationReportWindow();
// Closes the viewer (shut-down).
void closeRegistrationReport();
