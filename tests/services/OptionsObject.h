#pragma once
// An options object for a test, whose file lives in a folder of the test's
// own: the units and settings the program reads from it are the test's.

#include "services/GlobalVariables.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

struct OptionsObject : ::testing::Test {
    QTemporaryDir home;
    QByteArray savedHome;
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        gv = new GlobalVariables;
    }
    void TearDown() override
    {
        delete gv;
        gv = nullptr;
        qputenv("HOME", savedHome);
    }
};
