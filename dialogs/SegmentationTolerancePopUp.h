#pragma once
// The edge tolerance of the segmentation, asked by the edge extraction of a
// scan image; any answer but promptAccepted abandons the extraction.

#include "dialogs/LengthParameterPopUp.h"

class SegmentationTolerancePopUp : public LengthParameterPopUp {
    Q_OBJECT
public:
    // No name: the object name "SegmentationTolerancePopUp".
    explicit SegmentationTolerancePopUp(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~SegmentationTolerancePopUp() override;

public slots:
    void toleranceChanged(const QString&);
};

// Asks for the tolerance (metres): promptAccepted with the new tolerance in
// tolerance, promptCancelled leaving it alone.
promptBoxResult segmentationTolerancePromptBox(double& tolerance);
