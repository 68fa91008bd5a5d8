// The capture list: every screenshot and recording on the cards, for the
// capture review and the chart's snapshot preview.
//
// The list holds, for slot 0 then 1 when a card is present, the "*.DAT"
// files of the folders IMAGES, SNAPSHOT and RECORD: a name beginning with
// "R" or "r" is a recording (its 64-byte header), any other a screenshot
// (its 32-byte thumbnail header). Entries whose header holds a valid
// waypoint come first, newest date-time first (of equal ones the later
// found first); the others follow in byte order of their file names.
// Entries are named "mmc<n>/<folder>/<file>" and numbered 1 to n.
//
// The list is rebuilt before its next use whenever the card task marks it
// invalid (T_MMC_vSetThumbNailListValid). It is built and walked under one
// lock: the card, view and navigation tasks all call in.
//
// The finds step from a named entry: pcName holds its list name, or is
// empty to stand for the entry at *pu32Position (0: before the first). On
// success the found entry's name goes to pcName (THUMBNAIL_NAME_BYTES), its
// place to *pu32Position and its type is returned. Without one, pcName
// receives "None" and the result is THUMBNAIL_NONE; the next-finds and the
// previous-image find then set *pu32Position to 0, the previous-find leaves
// it alone.
#pragma once

#include "kernel/l_types.h"
#include "ui/t_view_capture.h"

void T_MMC_vBuildThumbNailList(void);
U32 T_MMC_u32ThumbNailsInList(void);

THUMBNAIL_TYPE T_MMC_eFindFirstThumbNail(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindLastThumbNail(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindFirstThumbNailImage(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindLastThumbNailImage(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindNextThumbNail(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindPreviousThumbNail(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindNextThumbNailImage(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindPreviousThumbNailImage(char* pcName, U32* pu32Position);
// The newest screenshot (THUMBNAIL_IMAGE_TYPE: S<"SFID">.DAT) or recording
// (THUMBNAIL_RECORDING_TYPE: R<"SFSR">.DAT); THUMBNAIL_NONE for another type.
THUMBNAIL_TYPE T_MMC_eFindLatestThumbnail(THUMBNAIL_TYPE eType, char* pcName, U32* pu32Position);

// The first screenshot taken exactly at the position (Mercator metres), its
// thumbnail loaded into a preview record that stays valid while the unit
// runs (its sName the list name); null when there is none.
THUMBNAIL_HEADER_TYPE* T_MMC_pFindThumbNailInListByLocation(const POINT* pPosition);

// Cmd 65: one entry by its list name, or DELETE_ALL_IMAGES /
// DELETE_ALL_RECORDINGS; with the card messages and the completion calls.
void T_MMC_vDeleteImages(const char* pcName);

// The review names a recording by its data file: "<name>.SON" opens the
// recording whose list name is "<name>.DAT".
BOOLEAN T_MMC_bOpenListedPlaybackFile(BOOLEAN bOpenFile, char* pcName);
