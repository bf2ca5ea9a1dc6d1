#include "plans/DXFViewer.h"

void DXFViewer::showCoordinates(const char*) { }
void DXFViewer::menuSelect(int) { }
void DXFViewer::redirectView(float, float) { }
void DXFViewer::repositionView(int, int, int, int) { }
void DXFViewer::releaseContext() { }
void DXFViewer::getViewpointCentre(Vector3f&) { }
void DXFViewer::drawExtraBits(bool) { }
bool DXFViewer::isStandalone() { return true; }
void DXFViewer::forgetOverlayLine() { }
void DXFViewer::activateOwnerView() { }
void DXFViewer::recordViewInWorkspace() { }
