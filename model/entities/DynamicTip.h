#pragma once
// The tool tips of a list view: the list tells its DynamicTip (a child of the
// viewport) the rectangle and text of the next tip as the mouse moves
// (takeTip); when the toolkit asks for a tip over the viewport, the tip is
// shown once and forgotten (maybeTip).

#include <QObject>
#include <QRect>
#include <QString>

class QWidget;

// The tip waiting to be shown.
class DynamicToolTip {
public:
    explicit DynamicToolTip(QWidget* viewport);

    // Shows the stored text for the stored rectangle and forgets the text;
    // false when there was none.
    bool maybeTip(const QPoint& position);

    QRect rect;
    QString text;

private:
    QWidget* viewport;
};

class DynamicTip : public QObject {
    Q_OBJECT
public:
    explicit DynamicTip(QWidget* viewport);
    ~DynamicTip() override;

    DynamicToolTip* toolTip() const { return tipObject; }

public slots:
    void takeTip(const QRect& rect, const QString& text);

private:
    DynamicToolTip* tipObject;
};
