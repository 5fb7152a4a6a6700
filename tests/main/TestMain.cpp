#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "main/LiveThreadStacks.h"
#include "main/TestDisplay.h"
#include "web/Engine.h"

namespace {

// Every test starts on a clean main queue owned by the test's thread.
class MainQueueReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { dispatch::MainQueue::shared().reset(); }
    void OnTestEnd(const testing::TestInfo&) override { dispatch::MainQueue::shared().reset(); }
};

// A case that skipped itself did not run, so the program does not pass: nothing
// in this suite may turn green for want of a display, a server or a tool.
int failIfSkipped(int status) {
    const auto& unit = *testing::UnitTest::GetInstance();
    if (unit.skipped_test_count() == 0) return status;
    std::cerr << unit.skipped_test_count() << " case(s) skipped, which counts as a failure:\n";
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const auto& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const auto& info = *suite.GetTestInfo(j);
            if (info.result() && info.result()->Skipped()) {
                std::cerr << "  " << suite.name() << "." << info.name() << "\n";
            }
        }
    }
    return status == 0 ? 1 : status;
}

}  // namespace

// The web engine's script library is built without RTTI. When it releases a shared
// pointer, the release code it runs is the test program's instrumented copy, whose
// type check cannot read the library's objects. Only that check, only in the
// standard library's shared-pointer code, is silenced, for every test program.
extern "C" const char* __ubsan_default_options() {
    static const std::string options = "print_stacktrace=1:suppressions=" +
                                       (std::filesystem::path(QV_SOURCE_DIR) / "tests" / "main" / "engine-ubsan.supp").string();
    return options.c_str();
}

int main(int argc, char** argv) {
    web::Engine::prepareProcess();
    testing::InitGoogleTest(&argc, argv);
    std::string displayError;
    if (!testsupport::useTestDisplay(&displayError)) std::cerr << displayError << std::endl;
    dispatch::MainQueue::shared().adoptCurrentThread();
    foundation::Bundle::setMainPath(QV_RESOURCES_DIR);
    testing::UnitTest::GetInstance()->listeners().Append(new MainQueueReset);
    const int status = failIfSkipped(RUN_ALL_TESTS());
    testsupport::scanLiveThreadStacks();
    return status;
}
