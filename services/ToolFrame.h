#pragma once
// A tool window in a frame of its own on the workspace: the frame is made on
// the window's parent at a fixed size, the window moved into its centre and
// attached as the frame's content, and the frame shown.

class BackingFrame;
class ParentFunctions;
class QWidget;

// Returns the new frame; it is not resizable by its border.
BackingFrame* frameToolWindow(QWidget* window, ParentFunctions* content, int frameWidth, int frameHeight,
                              int windowWidth, int windowHeight);
