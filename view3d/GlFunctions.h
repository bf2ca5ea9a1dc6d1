#pragma once
// The few calls of the views that differ between drawing into a window's own
// buffers and into a framebuffer object, which is where a QOpenGLWidget and
// every off-screen pass draw.

// Name of the framebuffer object bound for drawing; 0 for the window's own.
unsigned boundFramebuffer();
// Binds the framebuffer object (0: the window's own buffers).
void bindFramebuffer(unsigned framebuffer);
// Reads from the back buffer when the window's own buffers are bound; a
// framebuffer object reads its only colour attachment anyway.
void selectBackReadBuffer();
