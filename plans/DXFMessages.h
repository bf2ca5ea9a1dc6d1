#pragma once
// Message hooks of the DXF classes. The reader (with its stroke font), the
// drawing and the entity classes each hand their texts to a hook of their
// own. Nothing in the program installs one, so by default the texts are
// dropped and every failure travels as a result code; tests install a hook
// to see the texts.

#include <string>

using DXFMessageHook = int (*)(const char* text, int kind);

// Each setter installs a hook (null restores the silent default) and answers
// the one it replaces.
DXFMessageHook setDxfReaderMessageHook(DXFMessageHook hook);
DXFMessageHook setDxfDrawingMessageHook(DXFMessageHook hook);
DXFMessageHook setDxfEntityMessageHook(DXFMessageHook hook);

// The plan windows' messages to the user (kinds as showMessage's): the
// program's message box, installed at start-up. Unset, the text goes to the
// log and the status line says the message box is not available.
DXFMessageHook setDxfViewerMessageHook(DXFMessageHook hook);
DXFMessageHook dxfViewerMessageHook();
int dxfViewerMessage(const std::string& text, int kind);

// Hands the text to the hook with message kind 0 (error).
void dxfReaderMessage(const std::string& text);
void dxfDrawingMessage(const std::string& text);
void dxfEntityMessage(const std::string& text);
