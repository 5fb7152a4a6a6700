#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// While it lives, death tests start their child afresh (exec), not as a fork of a
// process that runs threads, and the child's loader reads the environment anew. Such a
// child runs the test again from the start up to the same statement, so what it must
// share with the parent travels through the environment (`shared`).
class FreshDeathTests {
public:
    FreshDeathTests() : style_(GTEST_FLAG_GET(death_test_style)) { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ~FreshDeathTests() {
        for (const std::string& variable : variables_) ::unsetenv(variable.c_str());
        GTEST_FLAG_SET(death_test_style, style_);
    }
    FreshDeathTests(const FreshDeathTests&) = delete;
    FreshDeathTests& operator=(const FreshDeathTests&) = delete;

    // In the parent, what `make` gives, handed on in `variable`; in the child, the same.
    std::string shared(const char* variable, const std::function<std::string()>& make) {
        if (const char* inherited = std::getenv(variable)) return inherited;
        std::string value = make();
        ::setenv(variable, value.c_str(), 1);
        variables_.emplace_back(variable);
        return value;
    }

private:
    std::string style_;
    std::vector<std::string> variables_;
};

}  // namespace testsupport
