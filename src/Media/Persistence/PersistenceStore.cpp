/*
 * Keeps the player's settings, last session and recent documents in one INI file, and the resume
 * state of each media file in a JSON file of its own. Settings go through a few shared helpers
 * that skip writes which change nothing and sync the others at once. Getters check the type of
 * what they find and fall back to a default or to none, so a damaged entry does not stop the rest
 * from loading. The session and the recent documents are JSON stored as byte arrays under their
 * keys, encoded and decoded by PersistenceDocuments.
 */
#include "Media/Persistence/PersistenceStore.hpp"

#include "Media/Persistence/FileURL.hpp"
#include "Media/Persistence/PersistenceDocuments.hpp"
#include "Media/Persistence/RectangleText.hpp"
#include "Platform/Files/FileIdentity.hpp"
#include "Platform/Files/Locations.hpp"
#include "Platform/Files/RegularFile.hpp"
#include "Policy/AppPolicy.hpp"
#include "Shared/NonNumbers.hpp"

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace orvan {
namespace {

constexpr std::string_view mediaPrefix = "media.";
constexpr std::string_view frameKey = "windowFrame";
constexpr std::string_view volumeKey = "volume";
constexpr std::string_view projectionDisplayKey = "projectionDisplayID";
constexpr std::string_view stealthModeKey = "stealthMode";
constexpr std::string_view playbackGestureControlKey = "playbackGestureControl";
constexpr std::string_view volumeGestureControlKey = "volumeGestureControl";
constexpr std::string_view showsTotalTimeKey = "showsTotalTime";
constexpr std::string_view showsTimeScaleKey = "showsTimeScale";
constexpr std::string_view lastSessionKey = "lastMediaSession";
constexpr std::string_view recentDocumentsKey = "recentDocuments";
constexpr std::string_view frameExportFormatKey = "frameExportFormat";
constexpr std::string_view frameExportJPEGQualityKey = "frameExportJPEGQuality";

QString keyText(std::string_view key) { return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())); }

QString fileName(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

// The SHA-256 of the text's bytes in lowercase hexadecimal: 64 characters.
std::string digest(const std::string& text)
{
    return QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// What the resume state of a file is filed under: the file's identity on its
// volume, or its standardized path when the file cannot be examined (gone,
// for one). The two differ, so a state filed under one is not found under the
// other.
std::string identity(const std::filesystem::path& url)
{
    if (const auto file = FileIdentity::of(url))
        return digest(file->text());
    return digest(FileURL::standardized(url).native());
}

// Text converts as well, which matters because numbers come back from the settings file as text:
// "12" gives 12, "abc" gives none.
std::optional<std::int64_t> integer(const QVariant& value)
{
    bool isInteger = false;
    const qlonglong number = value.toLongLong(&isInteger);
    return isInteger ? std::optional<std::int64_t>(number) : std::nullopt;
}

// The settings file holds text, so booleans come back as "true" and "false";
// anything else is no boolean.
std::optional<bool> boolean(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString().trimmed().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return std::nullopt;
}

// Tells whether a write can be left out. The text "80" from the file equals a typed 80, since both
// print as "80"; two typed values of different types count as different and are written.
bool isSameStoredValue(const QVariant& stored, const QVariant& value)
{
    const bool storedIsData = stored.typeId() == QMetaType::QByteArray;
    const bool valueIsData = value.typeId() == QMetaType::QByteArray;
    // Bytes equal only bytes. Were a text of the same content taken as equal, it would stay
    // stored, and storedData would go on refusing it.
    if (storedIsData || valueIsData)
        return storedIsData && valueIsData && stored.toByteArray() == value.toByteArray();
    // What was read back from the file is text, what was set in this run is
    // still typed: compare them as the file would hold them.
    if (stored.typeId() != QMetaType::QString && stored.typeId() != value.typeId())
        return false;
    return stored.toString() == value.toString();
}

std::size_t recentDocumentLimit()
{
    // A negative count must be caught before the cast, which would turn -1 into a huge limit.
    const std::int64_t count = AppPolicy::Persistence::maximumRecentDocumentCount();
    return count < 0 ? 0 : static_cast<std::size_t>(count);
}

} // namespace

PersistenceStore::Storage PersistenceStore::Storage::standard()
{
    // Built only to ask Qt where the user's INI file lies; nothing is read from it or written to
    // it here.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orvan"), QStringLiteral("Orvan"));
    return { QFile::encodeName(settings.fileName()).toStdString(), Locations::stateDirectory() / "MediaStates" };
}

PersistenceStore::PersistenceStore(Storage storage)
    : defaults_(std::make_unique<QSettings>(fileName(storage.settingsFile), QSettings::IniFormat))
    , mediaStateFolder_(std::move(storage.mediaStateFolder))
{
}

PersistenceStore::~PersistenceStore() = default;

// QSettings answers an absent key with an invalid QVariant, which becomes none here.
std::optional<QVariant> PersistenceStore::stored(std::string_view key) const
{
    const QVariant value = defaults_->value(keyText(key));
    return value.isValid() ? std::optional<QVariant>(value) : std::nullopt;
}

// An absent key and a value that is no boolean both give the fallback.
bool PersistenceStore::storedBoolean(std::string_view key, bool fallback) const
{
    const auto value = stored(key);
    const auto result = value ? boolean(*value) : std::nullopt;
    return result.value_or(fallback);
}

std::optional<QByteArray> PersistenceStore::storedData(std::string_view key) const
{
    const auto value = stored(key);
    if (!value || value->typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value->toByteArray();
}

// The one way in which settings are written. An equal value touches nothing; a changed one is
// synced right away instead of waiting for QSettings to write it later.
void PersistenceStore::store(std::string_view key, const QVariant& value)
{
    const auto current = stored(key);
    if (current && isSameStoredValue(*current, value))
        return;
    defaults_->setValue(keyText(key), value);
    defaults_->sync();
}

void PersistenceStore::remove(std::string_view key)
{
    // An absent key needs no sync, so clearing twice costs no second write.
    if (!defaults_->contains(keyText(key)))
        return;
    defaults_->remove(keyText(key));
    defaults_->sync();
}

double PersistenceStore::volume() const
{
    const auto value = stored(volumeKey);
    if (!value)
        return 100;
    bool isNumber = false;
    const double number = value->toDouble(&isNumber);
    // A missing entry, text that is no number and an infinite or undefined number all read as full
    // volume.
    return isNumber && std::isfinite(number) ? number : 100;
}

void PersistenceStore::setVolume(double volume)
{
    store(volumeKey, NonNumbers::clamped(volume, 0, 100));
}

std::optional<std::uint32_t> PersistenceStore::projectionDisplayID() const
{
    const auto value = stored(projectionDisplayKey);
    const auto number = value ? integer(*value) : std::nullopt;
    if (!number)
        return std::nullopt;
    // Keeps the low 32 bits, so any stored integer gives some id: 4294967295 comes back whole, and
    // -1 gives that same id.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(*number) & 0xffffffffu);
}

void PersistenceStore::setProjectionDisplayID(std::optional<std::uint32_t> id)
{
    // Widened to 64 bits, so that an id above 2147483647 is stored as a positive number.
    if (id)
        store(projectionDisplayKey, static_cast<qlonglong>(*id));
    else
        remove(projectionDisplayKey);
}

bool PersistenceStore::isStealthMode() const { return storedBoolean(stealthModeKey, false); }
void PersistenceStore::setStealthMode(bool isOn) { store(stealthModeKey, isOn); }

bool PersistenceStore::isPlaybackGestureControlEnabled() const
{
    return storedBoolean(playbackGestureControlKey, AppPolicy::Playback::Gesture::isEnabledByDefault());
}

void PersistenceStore::setPlaybackGestureControlEnabled(bool isEnabled) { store(playbackGestureControlKey, isEnabled); }

bool PersistenceStore::isVolumeGestureControlEnabled() const
{
    return storedBoolean(volumeGestureControlKey, AppPolicy::Volume::Gesture::isEnabledByDefault());
}

void PersistenceStore::setVolumeGestureControlEnabled(bool isEnabled) { store(volumeGestureControlKey, isEnabled); }

bool PersistenceStore::showsTotalTime() const { return storedBoolean(showsTotalTimeKey, false); }
void PersistenceStore::setShowsTotalTime(bool shows) { store(showsTotalTimeKey, shows); }
bool PersistenceStore::showsTimeScale() const { return storedBoolean(showsTimeScaleKey, true); }
void PersistenceStore::setShowsTimeScale(bool shows) { store(showsTimeScaleKey, shows); }

std::optional<SavedMediaSession> PersistenceStore::lastMediaSession() const
{
    const auto data = storedData(lastSessionKey);
    // A session that cannot be decoded looks the same to the caller as one never stored.
    return data ? PersistenceDocuments::decodeMediaSession(data->toStdString()) : std::nullopt;
}

void PersistenceStore::setLastMediaSession(const std::optional<SavedMediaSession>& session)
{
    // No session removes the key, so the next read finds none.
    if (!session) {
        remove(lastSessionKey);
        return;
    }
    // A session that cannot be encoded leaves the stored one as it was.
    if (const auto document = PersistenceDocuments::encode(*session))
        store(lastSessionKey, QByteArray::fromStdString(*document));
}

FrameExportFormat PersistenceStore::frameExportFormat() const
{
    const auto value = stored(frameExportFormatKey);
    if (!value || value->typeId() != QMetaType::QString)
        return FrameExportFormat::jpeg;
    // The namespace is spelled out because this method's own name hides the free function. Text
    // that names no format, such as "JPEG", gives jpeg.
    return orvan::frameExportFormat(value->toString().toStdString()).value_or(FrameExportFormat::jpeg);
}

void PersistenceStore::setFrameExportFormat(FrameExportFormat format)
{
    const auto text = rawValue(format);
    store(frameExportFormatKey, QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

FrameExportJPEGQuality PersistenceStore::frameExportJPEGQuality() const
{
    const auto value = stored(frameExportJPEGQualityKey);
    const auto number = value ? integer(*value) : std::nullopt;
    // Two steps can fail, the conversion to an integer and the match with a case: a stored 75
    // passes the first, fails the second and reads as high.
    const auto quality = number ? orvan::frameExportJPEGQuality(*number) : std::nullopt;
    return quality.value_or(FrameExportJPEGQuality::high);
}

void PersistenceStore::setFrameExportJPEGQuality(FrameExportJPEGQuality quality)
{
    store(frameExportJPEGQualityKey, static_cast<qlonglong>(rawValue(quality)));
}

std::vector<std::filesystem::path> PersistenceStore::recentDocumentURLs() const
{
    const auto data = storedData(recentDocumentsKey);
    auto urls = data ? PersistenceDocuments::decodeRecentDocuments(data->toStdString()) : std::nullopt;
    // An unreadable list counts as empty, so the next noted document starts a new one.
    return urls ? std::move(*urls) : std::vector<std::filesystem::path> {};
}

void PersistenceStore::storeRecentDocuments(const std::vector<std::filesystem::path>& urls)
{
    if (const auto document = PersistenceDocuments::encodeRecentDocuments(urls))
        store(recentDocumentsKey, QByteArray::fromStdString(*document));
}

// Moves the document to the front. Entries that name it in another spelling are dropped, so with
// A, B, C stored, noting C gives C, A, B.
void PersistenceStore::noteRecentDocument(const std::filesystem::path& url)
{
    const auto noted = FileURL::standardized(url);
    std::vector<std::filesystem::path> urls { noted };
    for (auto& entry : recentDocumentURLs()) {
        // The loop owns the freshly decoded list, so its entries can be moved out. They keep their
        // stored spelling; only the comparison uses the standardized form.
        if (FileURL::standardized(entry) != noted)
            urls.push_back(std::move(entry));
    }
    // Cut from the end, where the entries noted longest ago stand.
    if (urls.size() > recentDocumentLimit())
        urls.resize(recentDocumentLimit());
    storeRecentDocuments(urls);
}

// Renames an entry in place, so it keeps its rank. With A, B, C stored, moving C to A gives A, B:
// the later of two equal entries is dropped.
void PersistenceStore::relocateRecentDocument(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const auto oldLocation = FileURL::standardized(from);
    const auto newLocation = FileURL::standardized(to);
    std::vector<std::filesystem::path> urls;
    std::vector<std::filesystem::path> seen;
    for (auto& entry : recentDocumentURLs()) {
        auto standardizedEntry = FileURL::standardized(entry);
        if (standardizedEntry == oldLocation) {
            entry = newLocation;
            // The comparison key must follow the entry, or the duplicate check below would still
            // look for the old location.
            standardizedEntry = newLocation;
        }
        if (std::find(seen.begin(), seen.end(), standardizedEntry) != seen.end())
            continue;
        seen.push_back(std::move(standardizedEntry));
        urls.push_back(std::move(entry));
    }
    // Runs even when no entry matched; an unchanged list encodes to the same bytes, and store then
    // skips the write.
    storeRecentDocuments(urls);
}

void PersistenceStore::clearRecentDocuments() { remove(recentDocumentsKey); }

std::filesystem::path PersistenceStore::mediaStateFile(const std::filesystem::path& url) const
{
    // The digest keeps the name at one length and free of slashes whatever the path holds: 6
    // characters of prefix, 64 of digest and 5 of extension make 75.
    return mediaStateFolder_ / (std::string(mediaPrefix) + identity(url) + ".json");
}

std::optional<SavedMediaState> PersistenceStore::mediaState(const std::filesystem::path& url) const
{
    const auto document = RegularFile::read(mediaStateFile(url));
    // A file that cannot be read and a document that cannot be decoded both mean no resume state.
    return document ? PersistenceDocuments::decodeMediaState(*document) : std::nullopt;
}

void PersistenceStore::saveMediaState(const SavedMediaState& state, const std::filesystem::path& url)
{
    const auto document = PersistenceDocuments::encode(state);
    // A state with a number that is not finite is not written, and the file saved earlier stays.
    if (!document)
        return;
    const auto file = mediaStateFile(url);
    // Compares the whole text, so saving an unchanged state does not replace the file. A failed
    // read is an empty optional, which never equals the document, so the file is then written.
    if (RegularFile::read(file) == document)
        return;
    RegularFile::replace(file, *document);
}

void PersistenceStore::saveWindowFrame(const QRectF& frame)
{
    // A frame without a text form leaves the stored one in place.
    if (const auto text = RectangleText::text(frame))
        store(frameKey, QString::fromStdString(*text));
}

std::optional<QRectF> PersistenceStore::windowFrame(const std::vector<QRectF>& visibleScreenFrames) const
{
    const auto value = stored(frameKey);
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    const auto frame = RectangleText::read(value->toString().toStdString());
    if (!frame)
        return std::nullopt;
    for (const auto& screen : visibleScreenFrames) {
        // An overlap with one screen is enough, however small; touching edges do not count. With
        // no overlap, or an empty list of screens, the caller gets none and has to place the
        // window itself.
        if (frame->intersects(screen))
            return frame;
    }
    return std::nullopt;
}

} // namespace orvan
