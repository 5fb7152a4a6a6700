/*
 * Checks who receives a posted notification, in which order, and what happens when callbacks
 * change the registrations. The tests use the process-wide default center, and observers append to
 * the fixture's log, which is compared as a whole so that order and missing calls both count.
 */
#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"

using foundation::Notification;
using foundation::NotificationCenter;
using foundation::ObserverToken;

namespace {

struct NotificationCenterTest : testing::Test {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    std::vector<std::string> log;
    // The center outlives the fixture while the recorded blocks hold a pointer to it, so observers
    // left behind would write into a destroyed log.
    void TearDown() override { center.removeAllObservers(); }
    // The tag is copied into the block, but the log is reached through this. Tag "a" and name
    // "login" give "a:login".
    NotificationCenter::Block record(std::string tag) {
        return [this, tag](const Notification& n) { log.push_back(tag + ":" + n.name); };
    }
};

TEST_F(NotificationCenterTest, DeliversByNameInRegistrationOrderWithPayload) {
    center.addObserver("login", record("a"));
    center.addObserver("logout", record("b"));
    // An empty name subscribes to every post, which is why "all:other" appears below.
    center.addObserver("", record("all"));
    center.addObserver("login", [this](const Notification& n) {
        // any_cast needs the exact stored type, so the post passes a std::string and not a
        // literal. The pointer cast checks nothing: the object must really be an int.
        log.push_back("user " + std::any_cast<std::string>(n.userInfo.at("id")) + " object " +
                      std::to_string(*std::static_pointer_cast<int>(n.object)));
    });
    center.post("login", std::make_shared<int>(7), {{"id", std::string("42")}});
    center.post("other");
    EXPECT_EQ(log, (std::vector<std::string>{"a:login", "all:login", "user 42 object 7", "all:other"}));
}

TEST_F(NotificationCenterTest, RemovalByTokenAndByOwner) {
    // Only the address matters; it ties two registrations with different names to one owner.
    int owner = 0;
    auto token = center.addObserver("n", record("token"));
    center.addObserver("n", record("owned1"), &owner);
    center.addObserver("m", record("owned2"), &owner);
    center.addObserver("n", record("kept"));
    center.removeObserver(token);
    center.removeObserver(token);  // twice is harmless
    center.removeObserver(&owner);
    // A default token matches no registration, so "kept" still receives its post.
    center.removeObserver(ObserverToken{});
    center.post("n");
    center.post("m");
    EXPECT_EQ(log, (std::vector<std::string>{"kept:n"}));
}

TEST_F(NotificationCenterTest, CallbacksMayChangeRegistrationsDuringAPost) {
    // Declared before the blocks that capture them by reference, because the tokens are assigned
    // only after addObserver returns.
    ObserverToken second;
    ObserverToken self;
    center.addObserver("n", [&](const Notification&) {
        log.push_back("first");
        center.removeObserver(second);             // removed before its turn: not called
        center.addObserver("n", record("added"));  // added during the post: next post only
    });
    second = center.addObserver("n", record("second"));
    self = center.addObserver("n", [&](const Notification&) {
        log.push_back("once");
        center.removeObserver(self);
        // Delivered at once, inside the outer post, so "inner:inner" follows "once" directly.
        center.post("inner");  // re-entrant post from a callback
    });
    center.addObserver("inner", record("inner"));
    center.post("n");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "once", "inner:inner"}));
    log.clear();
    // The "added" block from the first post now runs. The one that "first" adds during this post
    // waits again, so "added:n" appears once.
    center.post("n");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "added:n"}));
}

}  // namespace
