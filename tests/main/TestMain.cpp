#include <gtest/gtest.h>

#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"

namespace {

// Every test starts on a clean main queue owned by the test's thread.
class MainQueueReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { dispatch::MainQueue::shared().reset(); }
    void OnTestEnd(const testing::TestInfo&) override { dispatch::MainQueue::shared().reset(); }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    dispatch::MainQueue::shared().adoptCurrentThread();
    foundation::Bundle::setMainPath(QV_RESOURCES_DIR);
    testing::UnitTest::GetInstance()->listeners().Append(new MainQueueReset);
    return RUN_ALL_TESTS();
}
