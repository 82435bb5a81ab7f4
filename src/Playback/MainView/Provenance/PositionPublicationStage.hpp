#pragma once

#include <optional>
#include <string_view>

namespace orvan {

// Which stage of a position operation produced a frame. The raw values are
// the case names and are what traces and records carry.
enum class PositionPublicationStage {
    keyframe,
    exact,
    nativeFrameStep,
};

constexpr std::string_view rawValue(PositionPublicationStage stage)
{
    switch (stage) {
    case PositionPublicationStage::keyframe:
        return "keyframe";
    case PositionPublicationStage::exact:
        return "exact";
    case PositionPublicationStage::nativeFrameStep:
        return "nativeFrameStep";
    }
    return "keyframe";
}

// Exactly one of the three raw values, case-sensitive; anything else is absent.
constexpr std::optional<PositionPublicationStage> positionPublicationStage(std::string_view raw)
{
    for (auto stage : { PositionPublicationStage::keyframe, PositionPublicationStage::exact,
             PositionPublicationStage::nativeFrameStep }) {
        if (rawValue(stage) == raw)
            return stage;
    }
    return std::nullopt;
}

} // namespace orvan
