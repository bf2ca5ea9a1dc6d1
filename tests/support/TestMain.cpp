// Test entry point shared by every test program. The application object is
// made after GoogleTest has read its flags, and not at all when the program
// is only asked to list its tests (ctest does that with no display).
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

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
    // Qt keeps its own settings (the file dialogs' last folder and view) in
    // the user's configuration folder, found once from the HOME of the first
    // test that shows a dialog and written when the dialog goes: that test's
    // temporary home was made again after it was removed. One folder for the
    // whole run, removed after the application object is gone.
    QTemporaryDir qtSettings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, qtSettings.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qtSettings.path());
#if ORV_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
