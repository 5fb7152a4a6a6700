#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"

namespace {

// Every test starts on a clean main queue owned by the test's thread.
class MainQueueReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { dispatch::MainQueue::shared().reset(); }
    void OnTestEnd(const testing::TestInfo&) override { dispatch::MainQueue::shared().reset(); }
};

}  // namespace

// The web engine's script library is built without RTTI. When it releases a shared
// pointer, the release code it runs is the test program's instrumented copy, whose
// type check cannot read the library's objects. Only that check, only in the
// standard library's shared-pointer code, is silenced, for every test program.
extern "C" const char* __ubsan_default_options() {
    static const std::string options = "print_stacktrace=1:suppressions=" +
                                       (std::filesystem::path(__FILE__).parent_path() / "engine-ubsan.supp").string();
    return options.c_str();
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    dispatch::MainQueue::shared().adoptCurrentThread();
    foundation::Bundle::setMainPath(QV_RESOURCES_DIR);
    testing::UnitTest::GetInstance()->listeners().Append(new MainQueueReset);
    return RUN_ALL_TESTS();
}
