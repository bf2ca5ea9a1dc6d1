#pragma once
// Plant-sized content made in code, as the large-model tests and the
// benchmarks build it: a mesh's surface file of any size, and a lasso
// cloud over a rectangle of a large scan.

#include "ModelObjectsText.h"

#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/scenetree/RotVkNode.h"
#include "scanimage/CloudMask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <string>

namespace largecontent {

// Writes an SMF grid of columns x rows vertices over a gentle wave, two
// triangles a cell, making its folder if need be; false when it cannot.
inline bool writeGridSurface(const std::string& path, int columns, int rows)
{
    const QString name = QString::fromStdString(path);
    QDir().mkpath(QFileInfo(name).path());
    std::string text;
    text.reserve(std::size_t(columns) * rows * 70);
    char line[128];
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", 0.01 * i, 0.01 * j,
                0.1 * std::sin(0.05 * i) * std::cos(0.05 * j));
            text += line;
        }
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < columns; ++i) {
            const int a = j * columns + i + 1;
            std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, a + 1, a + columns, a + 1,
                a + columns + 1, a + columns);
            text += line;
        }
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(text.data(), qint64(text.size())) == qint64(text.size());
}

// A lasso cloud over a width x height rectangle of a scan of scanColumns x
// scanRows pixels: an ellipse, one run of cells a row, as a lasso along a
// pipe run makes. Placed at the node's top level.
inline CloudObject* lassoCloud(RotVkNode* node, int id, const std::string& scan, int column0, int row0, int width,
    int height, int scanColumns = 10000, int scanRows = 5000)
{
    auto* cloud = modeltext::place(node, nullptr, new CloudObject(node, nullptr, id));
    cloud->setCloudName("lasso " + std::to_string(id));
    auto* mask = new CloudMask(column0, row0, width, height, scanColumns, scanRows);
    for (int r = 0; r < height; ++r) {
        const double y = (r + 0.5) / height * 2.0 - 1.0;
        const int half = static_cast<int>(width / 2 * std::sqrt(1.0 - y * y));
        if (half > 0)
            mask->setCells(static_cast<long long>(r) * width + width / 2 - half, 2LL * half);
    }
    mask->recount();
    auto* record = new CloudRecord(mask);
    record->scanName = scan;
    cloud->addCloud(record);
    return cloud;
}

} // namespace largecontent
