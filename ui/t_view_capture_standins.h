// STAND-INS: what the snapshot, message and review code of the view task
// and the store-demo player ask of modules above this layer, until those
// are built: the card task's entry list, playback and image loads, the
// review view's drawing and menus, the navigation task's MARK, and the
// chart's freeze and lake-demo flags.
//
// These modules live above ui/, so each call goes through the tables of
// ui/t_ui_upcalls.h that app/ installs; an entry left null (or no table at
// all) falls back to the stand-in, which does the least its caller can rely
// on:
// - the card holds no entries and no recording opens;
// - the message callbacks draw the view's caption or the recording notice
//   in a dialog at the top; the review view is plain colour 34, after the
//   search of its first entries when one is due;
// - the review menus, progress icons, state-change writes and playback
//   steps do nothing (a playback step reports no effect);
// - MARK outside the snapshot marks nothing; the chart flags are ignored.
#pragma once

#include "graphics/g_types.h"
#include "kernel/l_types.h"
#include "ui/t_view_capture.h"
#include "ui/u_view.h"

// The stand-ins with a behaviour of their own, which the calls of
// ui/t_ui_upcalls.h give while the sonar or the card task gives none; the
// other stand-ins are those calls' plain answers.
void T_VIEW_vStandInDrawSimMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* pSpec);
void T_VIEW_vStandInDrawRecordingMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* pSpec);
void T_VIEW_vStandInDrawCaptureReviewView(BITMAP* pBitmap, WINDOW_SPECIFICATION* pSpec);
// The last entry of the type, found by walking the card's next finds.
THUMBNAIL_TYPE T_VIEW_eStandInFindLatestThumbnail(THUMBNAIL_TYPE eType, char* pcName, U32* pu32Position);
