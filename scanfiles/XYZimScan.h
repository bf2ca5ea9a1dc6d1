#pragma once
// The scan object of scans that are not raw scanner files: .XYZim files,
// ASCII point files and the image-file forms. It joins the in-memory XYZim
// image to the ScanObject interface, so that the scene tree, the 2D windows
// and the command handlers treat it like a scanner scan. Every operation is
// XYZim's or the ScanObject default: such a scan has no scanner file to
// open or save, no pose setter, limits, target lists or linked files.

#include "scanimage/CloudMask.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanObject.h"
#include "scanimage/XYZim.h"

#include <string>

// The query member of the progress family shared by the scan modules.
ScanProgressQueryCallback setScanProgressQueryCallback(ScanProgressQueryCallback callback);

class XYZimScan : public XYZim, public ScanObject, public CloudHost {
public:
    // Empty (status 1, unoccupied), source kind 2.
    XYZimScan();
    ~XYZimScan() override;

    // Copies header, status, layers, masks and partials of another image.
    XYZimScan& copyFrom(const XYZim& other);

    // ---- ScanObject ----
    int readAsciiScan(const std::string& path, double scale) override;
    int readAsciiPoints(const std::string& path) override;
    // The rectangle [column0, column1) x [row0, row1) of an .XYZim file
    // (-1, -1 as the end: the whole image).
    int readImgScan(const std::string& path, int column0, int row0, int column1, int row1) override;
    // A SimpleScan file, the ".img" scan kind.
    int readImgFile(const std::string& path, bool headerOnly) override;
    // True after a successful read (status 0).
    bool isLoaded() override;

    // ---- CloudHost: the clouds attached to the scan ----
    List<CloudMask>& getCloudList() override { return cloudMasks; }
    ScanImage* getCloudScan() override { return this; }
};
