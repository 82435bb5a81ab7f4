#pragma once

#include "Media/History/MediaSnapshot.hpp"
#include "Media/Persistence/SavedMediaState.hpp"

#include <QRectF>

#include <optional>

namespace orvan {

// The options of one open.
struct MediaReplacementBehavior {
    // What was open before, for the undo history; none records nothing.
    std::optional<MediaSnapshot> historyBefore {};
    // The history step this open carries out, if it is one.
    std::optional<MediaHistoryNavigation> historyNavigation {};
    // The state to apply instead of the file's saved one.
    std::optional<SavedMediaState> targetMediaState {};
    bool targetPaused = false;
    std::optional<QRectF> targetWindowFrame {};
    bool recordsRecentDocument = true;
    bool showsErrors = true;
    bool operator==(const MediaReplacementBehavior&) const = default;
};

} // namespace orvan
