#pragma once
// The directory chooser of the option dialogs: a modal file dialog that
// shows directories only, with its own object name and caption.

#include <optional>
#include <string>

class QWidget;

// The chosen directory (in the file system's encoding), or nothing when the
// user cancelled.
std::optional<std::string> chooseDirectory(QWidget* parent, const char* objectName, const char* caption,
                                           const std::string& startDirectory);
