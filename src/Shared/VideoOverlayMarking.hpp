#pragma once

#include <QObject>
#include <QVariant>

namespace orvan {

// A widget over the video that draws nothing now (it only takes the
// pointer, as the window's resize handles do, or it is faded out) does not
// keep the video view from presenting on its native surface, which covers
// it; its children are looked at on their own. A widget tells it from its
// paint: the view hears of every change of the mark.
inline constexpr const char* drawsNothingOverVideoProperty = "drawsNothingOverVideo";

inline void setDrawsNothingOverVideo(QObject& widget, bool drawsNothing)
{
    if (widget.property(drawsNothingOverVideoProperty).toBool() != drawsNothing)
        widget.setProperty(drawsNothingOverVideoProperty, drawsNothing);
}

inline bool drawsNothingOverVideo(const QObject& widget)
{
    return widget.property(drawsNothingOverVideoProperty).toBool();
}

} // namespace orvan
