// The sonar cursor: a cross-hair over the scrolling sonar panes that reports
// the ping under it through data-store keys ("ICAC", "ICPX", "ICPY", "ICCD",
// "ICDP", "ICLN", "ICLT", "ICTD", "ICND", "ICLV"), and the dispatcher of the
// keys the history task takes while a sonar view is on screen. Everything
// here runs in the history task; CursorWindow is written by the view task
// (the sonar panes' draw callbacks, sonar/screens/).
#pragma once

#include "kernel/l_types.h"
#include "sonar/dsp/s_types.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h" // WINDOW_LOCATION

#include <atomic>

namespace t_n_history {

// Where the sonar cursor may move: written by the draw callbacks in the
// view task, read by the history task without a lock. Each edge is a word
// of its own, so a reader may see one frame's edge beside the previous
// frame's (harmless for one frame), never a torn value.
struct CURSOR_WINDOW {
    std::atomic<S32> s32ClipLeft{0};
    std::atomic<S32> s32ClipTop{0};
    std::atomic<S32> s32ClipRight{0};
    std::atomic<S32> s32ClipBottom{0};
    CURSOR_WINDOW() = default;
    CURSOR_WINDOW& operator=(const WINDOW_LOCATION& w)
    {
        s32ClipLeft = w.s32ClipLeft;
        s32ClipTop = w.s32ClipTop;
        s32ClipRight = w.s32ClipRight;
        s32ClipBottom = w.s32ClipBottom;
        return *this;
    }
    WINDOW_LOCATION tGet(void) const
    {
        return WINDOW_LOCATION{s32ClipLeft.load(), s32ClipTop.load(), s32ClipRight.load(), s32ClipBottom.load()};
    }
};
extern CURSOR_WINDOW CursorWindow;

// The 360 cursor's waypoint when none is under it.
constexpr U32 NO_CURSOR_WAYPOINT = 0xFFFF;

// The cursor key outside the 360 pane: the first press centres the cursor
// in CursorWindow, later ones move it by the repeat count (at most 200).
void vCursorKey(const MSG_KEY_CHANGE* pMsg);
// The cursor key on the 360 picture: the first press puts the cursor on
// the centre, later ones move it by the repeat count (at most 5) plus the
// zoom level, never outside the picture's circle nor, in the isolate modes,
// into the blanked sectors. Publishes "ICMB" and "ICMD".
void v360CursorKey(const MSG_KEY_CHANGE* pMsg);
// Maps the cursor to a ping of a horizontally scrolling picture whose
// newest column is at x = u32Right, and publishes.
void vUpdateSonarCursorPositionHorizScroll(U32 u32Right);
// The same for a vertically scrolling (side-looking) pane.
void vUpdateSonarCursorPositionVerticalScroll(void);
// "ICCD" of a horizontally scrolling window; nothing before "ICPY" exists.
void vUpdateCursorDepthHorizScroll(void);
// "ICLN", "ICLT", degrees in the map datum, "ICLV", and the distance and
// bearing from the boat.
void vUpdateCursorNavData(POINT ptMercator);
// Hides the cursor and undoes what activation did (playback mode, keys).
void vMakeCursorInactive(void);
// Every key the history task took (CMD_ID_KEY_CHANGE); the task holds mutex
// 28 around it, as the keys change the 360 unit's sweep state.
void vHandleKeys(const MSG_KEY_CHANGE* pMsg);

} // namespace t_n_history

