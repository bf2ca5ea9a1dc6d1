#pragma once
// Reading DXF text through the reader as the plan views do, from a file in
// a temporary folder.

#include "DxfTextHelpers.h"

#include "plans/DXFCharsSet.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFReader.h"
#include "plans/DXFViewerCore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace dxftest {

class DxfReading {
public:
    DxfReading() { reader.setViewer(&viewer); }

    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    // Writes text as name and reads it into a new drawing; the reader's
    // result.
    int read(const std::string& text, bool invert = false, const std::string& name = "plan.dxf")
    {
        const std::string p = path(name);
        EXPECT_TRUE(writeFile(p, text));
        return readPath(p, invert);
    }

    int readPath(const std::string& p, bool invert = false)
    {
        drawing = std::make_unique<DXFDrawing>(p, 1.0f);
        drawing->setViewer(&viewer);
        reader.setDrawing(drawing.get());
        if (!reader.getCharsSet()->isInitialised()) {
            EXPECT_EQ(reader.getCharsSet()->parseCharsSet(), 0);
        }
        EXPECT_EQ(reader.openFile(drawing.get()), 0);
        const int result = reader.readFile(invert);
        reader.closeFile();
        return result;
    }

    // The top-level entities in file order.
    std::vector<DXFEntity*> entities() const { return items(drawing->getEntities()); }

    template <class T> static std::vector<T*> items(const List<T>& list)
    {
        std::vector<T*> out;
        ListNode<T>* n = list.head;
        for (int i = 0; i < list.count; ++i, n = n->next)
            out.push_back(n->item);
        return out;
    }

    QTemporaryDir dir;
    DXFReader reader;
    DXFViewerCore viewer;
    std::unique_ptr<DXFDrawing> drawing;
};

inline void expectNear(const Vector3f& got, const Vector3f& want, float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

} // namespace dxftest
