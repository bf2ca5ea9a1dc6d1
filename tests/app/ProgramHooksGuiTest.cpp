// What start-up installs for the annotations: the 3D views' answers and the
// program's message box.

#include "app/ProgramGlobals.h"
#include "app/ProgramHooks.h"

#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationViewHooks.h"
#include "view3d/ThreeDrawAnnotations.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> shown;

int recordMessage(const char* text, int)
{
    shown.push_back(text);
    return 1;
}

} // namespace

TEST(ProgramHooksGuiTest, AnnotationsReachTheViewsAndTheProgramsMessageBox)
{
    const GlobalMessageFunction saved = globalMsgFunction;
    globalMsgFunction = recordMessage;
    shown.clear();
    installProgramHooks();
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
    EXPECT_NE(std::find(shown.begin(), shown.end(), "File already locked"), shown.end());

    removeProgramHooks();
    EXPECT_EQ(annotationViewHooks(), nullptr);
    globalMsgFunction = saved;
}
