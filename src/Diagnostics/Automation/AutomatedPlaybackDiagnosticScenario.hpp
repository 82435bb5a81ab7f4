#pragma once

#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticAction.hpp"

#include <cstdint>
#include <vector>

namespace orvan {

struct AutomatedPlaybackDiagnosticStep {
    // The step's place in the scenario, from 1.
    std::int64_t number = 0;
    AutomatedPlaybackDiagnosticAction action;

    bool operator==(const AutomatedPlaybackDiagnosticStep&) const = default;
};

// The one fixed script of the automated diagnostics, the same in every run so
// that the traces of two runs compare step by step.
namespace AutomatedPlaybackDiagnosticScenario {

// The 365 steps, built at the first call (from whichever thread) and shared,
// unchanged, by every run after.
const std::vector<AutomatedPlaybackDiagnosticStep>& steps();

} // namespace AutomatedPlaybackDiagnosticScenario

} // namespace orvan
