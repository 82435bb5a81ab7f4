#pragma once

#include "Playback/Model/Control/Interface/PlaybackEventsControlling.hpp"
#include "Playback/Model/Control/Interface/PlaybackMediaControlling.hpp"
#include "Playback/Model/Control/Interface/PlaybackPositionControlling.hpp"
#include "Playback/Model/Control/Interface/PlaybackTracksControlling.hpp"
#include "Playback/Model/Control/Interface/PlaybackTransportControlling.hpp"
#include "Playback/Model/Control/Interface/PlaybackViewsControlling.hpp"

namespace orvan {

// The one interface through which the window, the views, the input
// controls, media replacement and the automated diagnostics drive and read a
// playback. A playback is an object with identity: several live at once (the
// current one, a staging one, a retiring one) and callers tell them apart by
// identity, so it is handed out by std::shared_ptr and watched by
// std::weak_ptr.
//
// It is the union of its roles; a caller that needs only one takes that
// role. The roles are virtual bases so that an implementation may also be
// put together from parts that each implement one role (the test fakes are).
// Every member is the implementation's own: there are no default bodies.
//
// Main thread only, members and callbacks alike. Changes flow back through
// the callback properties of the events role, which the owner installs
// before load() and replaces whole.
class PlaybackControlling : public virtual PlaybackTransportControlling,
                            public virtual PlaybackPositionControlling,
                            public virtual PlaybackMediaControlling,
                            public virtual PlaybackTracksControlling,
                            public virtual PlaybackViewsControlling,
                            public virtual PlaybackEventsControlling {
public:
    ~PlaybackControlling() override = default;
};

} // namespace orvan
