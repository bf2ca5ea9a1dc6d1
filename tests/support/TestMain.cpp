// Test entry point shared by every test program. The application object is
// made after GoogleTest has read its flags, and not at all when the program
// is only asked to list its tests (ctest does that with no display).
#include <gtest/gtest.h>

#include <memory>

#if ORV_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
#if ORV_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
