#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/FileWriter.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "support/TemporaryHome.h"

using foundation::FileWriter;
using foundation::Sandbox;

TEST(FileWriterTest, TheLastContentHandedInForAPathIsWhatEndsOnDisk) {
    testsupport::TemporaryHome home;
    const auto path = home.path() / "settings.json";
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) FileWriter::shared().write(path, "writer " + std::to_string(t));
        });
    }
    for (auto& w : writers) w.join();
    FileWriter::shared().write(path, "last");
    EXPECT_TRUE(FileWriter::shared().flush());
    EXPECT_EQ(Sandbox::readFile(path), std::string("last"));
}

TEST(FileWriterTest, FlushReportsAFailedWriteOnce) {
    testsupport::TemporaryHome home;
    FileWriter::shared().write(home.path() / "no-such-folder" / "file", "x");
    EXPECT_FALSE(FileWriter::shared().flush());
    FileWriter::shared().write(home.path() / "file", "x");
    EXPECT_TRUE(FileWriter::shared().flush());
}

TEST(FileWriterTest, SettingsChangedBeforeTheHomeChangesLandInTheOldHome) {
    auto first = std::make_unique<testsupport::TemporaryHome>();
    const auto firstPath = first->path();
    foundation::UserDefaults::standard().set("kept", "yes");
    {
        testsupport::TemporaryHome second;  // switching homes writes the old one's settings first
        EXPECT_FALSE(foundation::UserDefaults::standard().contains("kept"));
        auto text = Sandbox::readFile(firstPath / "Library/Preferences/defaults.json");
        ASSERT_TRUE(text);
        EXPECT_NE(text->find("kept"), std::string::npos);
    }
    EXPECT_EQ(foundation::UserDefaults::standard().string("kept"), std::string("yes"));
}
