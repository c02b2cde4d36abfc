// One QApplication for the whole test binary.

#include "core/helpers.h"
#include "support/db_fixture.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Without a display, the screens are shown on one of 1024x768, the most
    // common till screen, so that what does not fit it shows in the tests.
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        platform = "offscreen:configfile=" VELSTRA_SUPPORT_DIR "/till_screen.json";
    }
    qputenv("QT_QPA_PLATFORM", platform);
    QApplication app(argc, argv);
    velstra::SetLocaleFormats();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    velstra::test::closeSharedSessions();
    return result;
}
