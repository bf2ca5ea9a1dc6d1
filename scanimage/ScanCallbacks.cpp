/*
 * Keeps the message and progress hooks in two globals shared by the whole program, and forwards
 * calls to whichever hooks are installed. The setters overwrite a hook, and the helpers test it on
 * each call, so hooks can be set or cleared between calls. Nothing here locks the globals.
 */
#include "scanimage/ScanCallbacks.h"

ScanProgressCallbacks scanProgressCallbacks;
ScanMessageCallback xyzimMessageCallback = nullptr;

int defaultScanMessage(const char*, int)
{
    return 1;
}

// Like the other setters, this returns the callback just installed, not the previous one, so a
// caller that wants to restore the old hook has to save it beforehand.
ScanMessageCallback setXYZimMessageCallback(ScanMessageCallback callback)
{
    xyzimMessageCallback = callback;
    return callback;
}

ScanProgressBeginCallback setScanProgressBeginCallback(ScanProgressBeginCallback callback)
{
    scanProgressCallbacks.begin = callback;
    return callback;
}

ScanProgressStepCallback setScanProgressStepCallback(ScanProgressStepCallback callback)
{
    scanProgressCallbacks.step = callback;
    return callback;
}

ScanProgressEndCallback setScanProgressEndCallback(ScanProgressEndCallback callback)
{
    scanProgressCallbacks.end = callback;
    return callback;
}

ScanProgressQueryCallback setScanCancelCallback(ScanProgressQueryCallback callback)
{
    scanProgressCallbacks.query = callback;
    return callback;
}

ScanProgressTextCallback setScanProgressTextCallback(ScanProgressTextCallback callback)
{
    scanProgressCallbacks.text = callback;
    return callback;
}

int xyzimMessage(const char* text, int kind)
{
    if (!xyzimMessageCallback)
        xyzimMessageCallback = defaultScanMessage;
    // A null text is replaced by an empty one, so the hook always receives a valid string.
    return xyzimMessageCallback(text ? text : "", kind);
}

int scanProgressBegin(const std::string& title, int totalSteps, bool withCancel)
{
    if (!scanProgressCallbacks.begin)
        return 1;
    return scanProgressCallbacks.begin(title, totalSteps, withCancel);
}

void scanProgressStep(unsigned step, int steps, bool absolute)
{
    if (scanProgressCallbacks.step)
        scanProgressCallbacks.step(step, steps, absolute);
}

void scanProgressAdvance()
{
    // The next step is the queried one plus one: a query answering 4 sends 5. Without a query hook
    // the step sent is 1 each time.
    scanProgressStep(static_cast<unsigned>(scanProgressQuery() + 1), 0, false);
}

bool scanProgressEnd()
{
    return scanProgressCallbacks.end ? scanProgressCallbacks.end() : false;
}

int scanProgressQuery()
{
    return scanProgressCallbacks.query ? scanProgressCallbacks.query() : 0;
}

void scanProgressText(const std::string& text)
{
    if (scanProgressCallbacks.text)
        scanProgressCallbacks.text(text);
}
