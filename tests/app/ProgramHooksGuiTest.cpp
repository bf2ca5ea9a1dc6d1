// What the composition root installs for the annotations: the 3D views'
// answers and the program's message box; taken out again at shut-down.

#include "ProgramFixture.h"

#include "app/ProgramGlobals.h"
#include "app/ProgramHooks.h"

#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationViewHooks.h"
#include "view3d/ThreeDrawAnnotations.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

TEST(ProgramHooksGuiTest, AnnotationsReachTheViewsAndTheProgramsMessageBox)
{
    auto program = std::make_unique<RunningProgram>();
    EXPECT_EQ(annotationViewHooks(), &threeDrawAnnotationHooks());

    // A second open while this store holds the lock says so in the box.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("m.ano").toStdString();
    {
        AnnotationStore store(nullptr);
        ASSERT_EQ(store.openFile(file), 7);
        bool changed = false;
        ASSERT_EQ(store.refresh(&changed), 7);
        EXPECT_EQ(store.openFile(file), 33);
        EXPECT_EQ(store.save(), 8);
    }
    const std::vector<std::string>& boxes = program->boxes();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "File already locked"), boxes.end());

    program.reset();
    EXPECT_EQ(annotationViewHooks(), nullptr);
}
