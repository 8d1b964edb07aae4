// The Qt backend's tests share one QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The offscreen platform warns of every window feature it lacks (raising,
// size hints); the tests know, and keep the rest.
void quiet_offscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// The offscreen platform's own screen is 800 x 800; the tests see the
// 1920 x 1080 screen that the windows' first layout is made for.
std::filesystem::path full_hd_screen() {
    const auto file = std::filesystem::temp_directory_path() /
                      ("h112-qt-tests-screen-" + std::to_string(getpid()) + ".json");
    std::ofstream(file) << R"({"screens": [{"name": "offscreen", "x": 0, "y": 0, )"
                           R"("width": 1920, "height": 1080, "logicalDpi": 96, )"
                           R"("logicalBaseDpi": 96, "dpr": 1}]})";
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path screen;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        screen = full_hd_screen();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray(screen.c_str()));
    }
    qInstallMessageHandler(quiet_offscreen);
    int status = 0;
    {
        QApplication app(argc, argv);
        testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    if (!screen.empty()) std::filesystem::remove(screen);
    return status;
}
