/*
 * Checks loading a shared library by name and looking up its functions, with find() answering null
 * and symbol() ending the program when something is missing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/RuntimeLibrary.h"

namespace {

TEST(RuntimeLibraryTest, AFunctionComesFromTheLibraryItNames) {
    foundation::RuntimeLibrary math("libm.so.6", "test");
    ASSERT_TRUE(math.load());
    // The symbol comes back untyped, so the cast must match the C signature of cbrt exactly.
    auto cube = reinterpret_cast<double (*)(double)>(math.symbol("cbrt"));
    EXPECT_DOUBLE_EQ(cube(27.0), 3.0);
}

TEST(RuntimeLibraryTest, AMissingLibraryIsToldAndAMissingFunctionEndsTheProgramWithTheReason) {
    foundation::RuntimeLibrary missing("libqv-no-such-library.so.1", "test");
    std::string error;
    EXPECT_FALSE(missing.load(&error));
    EXPECT_NE(error.find("cannot open libqv-no-such-library.so.1"), std::string::npos) << error;
    EXPECT_EQ(missing.find("anything"), nullptr);
    // The death test runs the call in a child process and matches its error output, so this
    // process goes on.
    EXPECT_DEATH(missing.symbol("anything"), "test: cannot open libqv-no-such-library.so.1");

    foundation::RuntimeLibrary math("libm.so.6", "test");
    // No load() call precedes this one, so the lookup cannot depend on the caller loading first.
    EXPECT_EQ(math.find("qv_no_such_function"), nullptr);
    EXPECT_DEATH(math.symbol("qv_no_such_function"), "test: qv_no_such_function is missing from libm.so.6");
}

}  // namespace
