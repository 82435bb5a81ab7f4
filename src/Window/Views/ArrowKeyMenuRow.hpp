#pragma once

class QKeyEvent;

namespace orvan {

// A menu row of its own (the playback speed row) that takes the left and
// right arrows while its menu is open and it is highlighted. The
// application offers it each key press first; a key it takes goes no
// further.
class ArrowKeyMenuRow {
public:
    virtual ~ArrowKeyMenuRow() = default;
    // True when the row took the key.
    virtual bool handleArrow(const QKeyEvent& event) = 0;
};

} // namespace orvan
