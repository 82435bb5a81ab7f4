// Any bytes as each stored document of the persistence store: a resume state,
// the last session and the recent documents, and as a window frame's text. A
// document that reads must write and read back as the same value, and what
// reads is always within the values the store promises.
#include "Media/Persistence/FileURL.hpp"
#include "Media/Persistence/PersistenceDocuments.hpp"
#include "Media/Persistence/RectangleText.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

namespace Documents = orvan::PersistenceDocuments;

void checkValues(const orvan::SavedMediaState& state)
{
    if (!std::isfinite(state.position) || state.position < 0)
        __builtin_trap();
    if (!std::isfinite(state.preferredSpeed) || state.preferredSpeed <= 0)
        __builtin_trap();
    for (const auto& url : state.attachedSubtitleURLs) {
        if (!url.is_absolute())
            __builtin_trap();
    }
}

template <class Value, class Decode>
void roundTrip(const Value& value, const std::optional<std::string>& document, Decode decode)
{
    if (!document || decode(*document) != value)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto state = Documents::decodeMediaState(bytes)) {
        checkValues(*state);
        roundTrip(*state, Documents::encode(*state), &Documents::decodeMediaState);
    }
    if (const auto session = Documents::decodeMediaSession(bytes)) {
        checkValues(session->mediaState);
        if (!session->url.is_absolute())
            __builtin_trap();
        roundTrip(*session, Documents::encode(*session), &Documents::decodeMediaSession);
    }
    if (const auto urls = Documents::decodeRecentDocuments(bytes))
        roundTrip(*urls, Documents::encodeRecentDocuments(*urls), &Documents::decodeRecentDocuments);
    if (const auto frame = orvan::RectangleText::read(bytes)) {
        if (!(frame->width() > 0) || !(frame->height() > 0))
            __builtin_trap();
        const auto text = orvan::RectangleText::text(*frame);
        if (!text || orvan::RectangleText::read(*text) != frame)
            __builtin_trap();
    }
    const auto url = orvan::FileURL::read(bytes);
    if (url.kind == orvan::FileURL::Kind::localFile && orvan::FileURL::read(orvan::FileURL::text(url.path)).path != url.path)
        __builtin_trap();
    return 0;
}
