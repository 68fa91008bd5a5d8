// The snapshot module's state (t_nav_snapshot.cpp), shared only with the
// module's tests, which set up a shown thumbnail or full-screen preview and
// read what the module made of it. All of it under RES_NAV_DATA, except
// that s_tNavSnapshot.bPreviewImage is also read without it.
#pragma once

#include "nav/core/t_nav_draw.h"

#include <atomic>

typedef struct tag_NAV_SNAPSHOT_STATE {
    // The thumbnail of the snapshot taken at the cursor waypoint (a
    // THUMBNAIL_HEADER_TYPE, null none); the view the chart overlay last
    // drew it in; and the request to register the thumbnail layer at the
    // next draw.
    void* pThumbnailPreview = nullptr;
    NAV_VIEW_INFO tThumbnailNVI = {};
    BOOLEAN bRegisterThumbnailLayer = FALSE;
    // The full-screen preview in SNAPSHOT_PREVIEW_LAYER and the image it
    // shows (its header and display buffer are freed with the preview).
    std::atomic<BOOLEAN> bPreviewImage{FALSE};
    BITMAP* pPreviewImage = nullptr;
} NAV_SNAPSHOT_STATE;

extern NAV_SNAPSHOT_STATE s_tNavSnapshot;
