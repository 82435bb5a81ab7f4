#pragma once

#include "Media/Persistence/SavedMediaState.hpp"

#include <QRectF>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace orvan {

// What is open at one moment: the before and after of a media change and the
// target of a media step.
struct MediaSnapshot {
    // None when no media is open.
    std::optional<std::filesystem::path> url {};
    std::optional<SavedMediaState> mediaState {};
    bool isPaused = true;
    // The window frame to restore with the snapshot, in the desktop's
    // coordinates; none unless given.
    std::optional<QRectF> windowFrame {};

    // Nothing open: no media, no state, paused, no frame.
    static const MediaSnapshot empty;

    bool operator==(const MediaSnapshot&) const = default;
};

inline const MediaSnapshot MediaSnapshot::empty {};

// Where a step of the history goes.
struct MediaHistoryTarget {
    // Reopen or close so that the snapshot is what is open.
    struct Media {
        MediaSnapshot snapshot;
        bool operator==(const Media&) const = default;
    };
    // Move the open media to the position, in seconds of media time.
    struct Seek {
        std::filesystem::path url;
        double position = 0;
        bool operator==(const Seek&) const = default;
    };

    std::variant<Media, Seek> value;

    bool operator==(const MediaHistoryTarget&) const = default;
};

// The entry a step crosses, carried by the step until it is carried out.
struct MediaHistoryNavigation {
    enum class Kind {
        // Entry n is being undone; afterwards n entries are done.
        undo,
        // Entry n is being redone; afterwards n + 1 entries are done.
        redo,
    };
    Kind kind = Kind::undo;
    // Counted from 0, oldest first.
    std::int64_t entry = 0;

    static constexpr MediaHistoryNavigation undo(std::int64_t entry) { return { Kind::undo, entry }; }
    static constexpr MediaHistoryNavigation redo(std::int64_t entry) { return { Kind::redo, entry }; }

    bool operator==(const MediaHistoryNavigation&) const = default;
};

// The step Undo or Redo would take.
struct MediaHistoryDestination {
    // The name of the entry crossed, as the Edit menu shows it after "Undo "
    // or "Redo ".
    std::string actionName;
    MediaHistoryTarget target;
    MediaHistoryNavigation navigation;

    // The snapshot of a media target; none for a seek.
    std::optional<MediaSnapshot> snapshot() const;

    bool operator==(const MediaHistoryDestination&) const = default;
};

} // namespace orvan
