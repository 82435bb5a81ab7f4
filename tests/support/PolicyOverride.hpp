#pragma once

#include "Policy/AppPolicy.hpp"

#include <gtest/gtest.h>

namespace orvan::test {

// Puts a changed policy in force for one test; the built-in one comes back
// at its end.
class WithPolicy : public ::testing::Test {
protected:
    ~WithPolicy() override { AppPolicy::replaceConfiguration(AppPolicy::builtInConfiguration()); }

    template <typename Change>
    void changePolicy(Change change)
    {
        auto configuration = AppPolicy::builtInConfiguration();
        change(configuration);
        AppPolicy::replaceConfiguration(configuration);
    }
};

} // namespace orvan::test
