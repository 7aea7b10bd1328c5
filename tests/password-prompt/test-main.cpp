// The unit tests of the password prompt share one application object.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>

// Qt's libraries keep no frame pointers, so the sanitizer's fast unwinder stops at their
// first frame; complete stacks let tests/lsan.supp name the library that leaks (the offscreen
// platform keeps its screen until exit) instead of all of Qt.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery while building) needs no toolkit.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    // Drawn off screen: no X server needed, and the focus settles without a window manager.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A private runtime folder, or Qt warns on standard error.
    char runtime_template[] = "/tmp/password-dialog-test-XXXXXX";
    const char* runtime_dir = nullptr;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && mkdtemp(runtime_template) != nullptr) {
        runtime_dir = runtime_template;
        setenv("XDG_RUNTIME_DIR", runtime_dir, 1);
    }
    int status = 0;
    {
        QApplication application(argc, argv);
        status = RUN_ALL_TESTS();
    }
    if (runtime_dir != nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime_dir, ignored);
    }
    return status;
}
