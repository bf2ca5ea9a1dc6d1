#pragma once
// The minimum spacing of thinned points, asked by the 3D view's thinning
// command with its current spacing.

#include "dialogs/LengthParameterPopUp.h"

class PointsThinningPopUp : public LengthParameterPopUp {
    Q_OBJECT
public:
    // No name: the object name "PointsThinningPopUp".
    explicit PointsThinningPopUp(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                 Qt::WindowFlags flags = Qt::WindowFlags());
    ~PointsThinningPopUp() override;

public slots:
    void spacingChanged(const QString&);
};

// Asks for the spacing (metres): promptAccepted with the new spacing in
// spacing, promptCancelled leaving it alone.
promptBoxResult thinPointsPromptBox(double& spacing);
