#pragma once

#include "Media/Persistence/FrameExportFormat.hpp"
#include "Media/Persistence/SavedMediaState.hpp"

#include <QRectF>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QSettings;
class QVariant;

namespace orvan {

// Everything the player keeps across launches: the user's settings, the
// resume state of every file ever played, the last session and the recent
// documents. Settings live under fixed keys in the settings file; the resume
// states live in files of their own, one per file identity, so that saving
// one never rewrites the others.
//
// It never reports a failure: what cannot be read counts as absent (its
// default), what cannot be encoded is not written. Every value is checked when
// read, as the files may have been edited or damaged. A value is written only
// when it differs from what is stored. Main thread only.
class PersistenceStore final {
public:
    struct Storage {
        // The settings file (an INI file).
        std::filesystem::path settingsFile;
        // The folder of the resume states, "media.<identity>.json" each.
        std::filesystem::path mediaStateFolder;

        // $XDG_CONFIG_HOME/Orvan/Orvan.conf and $XDG_STATE_HOME/Orvan/MediaStates.
        static Storage standard();
    };

    explicit PersistenceStore(Storage storage = Storage::standard());
    ~PersistenceStore();
    PersistenceStore(const PersistenceStore&) = delete;
    PersistenceStore& operator=(const PersistenceStore&) = delete;

    // 0 to 100; 100 when absent or not a finite number. A number stored
    // outside the range is read back as it is; writing holds the value to
    // the range, a value that is not a number writing 0.
    double volume() const;
    void setVolume(double volume);

    // The display chosen for projection (the stored integer's low 32 bits);
    // none removes it.
    std::optional<std::uint32_t> projectionDisplayID() const;
    void setProjectionDisplayID(std::optional<std::uint32_t> id);

    // Honoured only while the policy makes stealth mode available.
    bool isStealthMode() const;
    void setStealthMode(bool isOn);
    // Scroll gestures scrub the timeline; the policy's default when absent.
    bool isPlaybackGestureControlEnabled() const;
    void setPlaybackGestureControlEnabled(bool isEnabled);
    // Vertical scroll gestures change the volume; the policy's default when absent.
    bool isVolumeGestureControlEnabled() const;
    void setVolumeGestureControlEnabled(bool isEnabled);
    // The second time label shows the total rather than the remaining time.
    bool showsTotalTime() const;
    void setShowsTotalTime(bool shows);
    bool showsTimeScale() const;
    void setShowsTimeScale(bool shows);

    // None removes the stored session.
    std::optional<SavedMediaSession> lastMediaSession() const;
    void setLastMediaSession(const std::optional<SavedMediaSession>& session);

    // JPEG unless exactly "png" is stored.
    FrameExportFormat frameExportFormat() const;
    void setFrameExportFormat(FrameExportFormat format);
    // High unless one of the five qualities is stored.
    FrameExportJPEGQuality frameExportJPEGQuality() const;
    void setFrameExportJPEGQuality(FrameExportJPEGQuality quality);

    // Newest first; empty when absent or unreadable.
    std::vector<std::filesystem::path> recentDocumentURLs() const;
    // Puts the document (standardized) at the head of the list, without a
    // second entry for another form of the same path, and keeps the policy's
    // number of documents (a negative number keeps none).
    void noteRecentDocument(const std::filesystem::path& url);
    // Gives a moved file's entry its new place, keeping the order; where the
    // new place is listed already, the earlier of the two entries stays.
    void relocateRecentDocument(const std::filesystem::path& from, const std::filesystem::path& to);
    void clearRecentDocuments();

    // The state saved for the file, found by its identity: it follows the
    // file through renames and moves within its volume, and a copy has none.
    std::optional<SavedMediaState> mediaState(const std::filesystem::path& url) const;
    void saveMediaState(const SavedMediaState& state, const std::filesystem::path& url);

    // The window's frame, in the desktop's coordinates.
    void saveWindowFrame(const QRectF& frame);
    // The stored frame when it is a proper frame that overlaps at least one of
    // the screens' visible frames (a screen less its panels); else none.
    std::optional<QRectF> windowFrame(const std::vector<QRectF>& visibleScreenFrames) const;

private:
    std::optional<QVariant> stored(std::string_view key) const;
    bool storedBoolean(std::string_view key, bool fallback) const;
    std::optional<QByteArray> storedData(std::string_view key) const;
    void store(std::string_view key, const QVariant& value);
    void remove(std::string_view key);
    void storeRecentDocuments(const std::vector<std::filesystem::path>& urls);
    std::filesystem::path mediaStateFile(const std::filesystem::path& url) const;

    std::unique_ptr<QSettings> defaults_;
    std::filesystem::path mediaStateFolder_;
};

} // namespace orvan
