/*
 * Runs the GoogleTest cases under a QApplication, once the environment is known to be isolated.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "tests/support/isolation.h"

int main(int argc, char** argv) {
    testsupport::ensureIsolated(argc, argv);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
