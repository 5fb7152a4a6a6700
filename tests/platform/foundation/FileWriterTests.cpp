/*
 * Checks the background writer that puts whole files on disk, and the settings built on it.
 * Callers hand in content, or a producer that makes it later, and the newest one for a path wins
 * over those still waiting. Nothing is reported at the call: flush waits for the work and tells
 * whether a write failed, so the tests flush before they read a file back. Switching homes has to
 * bring pending settings to disk first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "foundation/FileWriter.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "support/IoWait.h"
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
    // The join puts "last" after the 200 writes of the threads; without it the winner would be
    // left to chance.
    for (auto& w : writers) w.join();
    FileWriter::shared().write(path, "last");
    EXPECT_TRUE(FileWriter::shared().flush());
    EXPECT_EQ(Sandbox::readFile(path), std::string("last"));
}

TEST(FileWriterTest, FlushReportsAFailedWriteOnce) {
    testsupport::TemporaryHome home;
    // The parent folder does not exist, so this write must fail, but the caller learns of it only
    // from flush.
    FileWriter::shared().write(home.path() / "no-such-folder" / "file", "x");
    EXPECT_FALSE(FileWriter::shared().flush());
    FileWriter::shared().write(home.path() / "file", "x");
    // The earlier failure has been reported and must not stick to later flushes.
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
    // The second home is gone by now and the first one is current again, so its saved value must
    // be back.
    EXPECT_EQ(foundation::UserDefaults::standard().string("kept"), std::string("yes"));
}

TEST(FileWriterTest, ProducersRunOnTheWritersThreadAndOnlyTheNewestOfAPathRuns) {
    testsupport::TemporaryHome home;
    const auto path = home.path() / "document.json";
    const auto caller = std::this_thread::get_id();
    std::atomic<int> runs{0};
    std::atomic<bool> onCaller{false};
    // The writer is held in the first producer while the others arrive: of those, only the
    // newest may run.
    std::atomic<bool> firstStarted{false};
    // While the latch is closed the writer sits in producer 0, and producers 1 to 19 arrive for
    // the same path. Each takes the place of the one before, so 1 to 18 never run and the count
    // ends at 2.
    std::latch release(1);
    for (int i = 0; i < 20; ++i) {
        FileWriter::shared().write(path, [&, i] {
            ++runs;
            if (std::this_thread::get_id() == caller) onCaller = true;
            if (i == 0) {
                firstStarted = true;
                release.wait();
            }
            return "version " + std::to_string(i);
        });
        if (i == 0 && !testsupport::waitFor([&] { return firstStarted.load(); })) {
            // The latch must open on this path too, or the writer would stay blocked in the first
            // producer.
            release.count_down();
            FAIL() << "the writer never took the first document";
        }
    }
    release.count_down();
    EXPECT_TRUE(FileWriter::shared().flush());
    EXPECT_EQ(Sandbox::readFile(path), std::string("version 19"));
    EXPECT_EQ(runs.load(), 2);
    EXPECT_FALSE(onCaller.load());
}

TEST(FileWriterTest, SettingsKeepEveryValueWhenALargeOneSitsBesideThem) {
    testsupport::TemporaryHome home;
    auto& defaults = foundation::UserDefaults::standard();
    std::vector<uint8_t> picture(3 * 1024 * 1024, 0xAB);
    defaults.set("picture", picture);
    // These 100 quick changes go into the same settings as the 3 MiB value, so the final state
    // must hold both the last number, 99, and the full picture.
    for (int i = 0; i < 100; ++i) defaults.set("counter", i);
    ASSERT_TRUE(defaults.synchronize());
    // Drops what is held in memory, so the checks below see what was written to disk.
    defaults.reload();
    EXPECT_EQ(defaults.integer("counter"), 99);
    EXPECT_EQ(defaults.bytes("picture"), picture);
}
