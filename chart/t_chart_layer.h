// The chart layers: the vector charts' layers grouped into 28 named feature
// groups that the user switches on or off in "Custom Chart Layers" (with
// the chart detail level custom, "SCDL" 4). The state is the mask "SLAY"
// (bit i: group i on) plus one boolean key per group ("JL00"-"JL27"); from
// it, and for the fixed detail levels, come the lists of chart group
// numbers and layer codes the detailed renderer hands the presentation.
//
// Keys and menus change in the chart task; the lists are built and read by
// the renderer in the same task.
#pragma once

#include "kernel/l_types.h"
#include "store/h_dbtypes.h"

constexpr U32 CHART_LAYER_GROUPS = 28;
constexpr U32 CHART_LAYER_DEFAULT_MASK = 0xFFFDFFFF; // all on but "Nature Of Seabed"
constexpr U32 CHART_LAYER_GROUP_BYTES = 32;
constexpr U32 CHART_LAYER_CODE_BYTES = 200;

typedef enum tag_LAYER_TOKENS {
    GRP_NOT_INITIALIZED = 1,
    GRP_WEATHER = 2,
    GRP_UNDERWATER = 3,
    GRP_NAVIGATION = 4,
    GRP_BASIC = 5,
    GRP_CUSTOM = 6,
} LAYER_TOKENS;

// A group key changed ("JL00"-"JL31"; keys without a group change nothing).
void T_CHART_LAYER_vProcessLayerChange(FOURCHARID fcidKey, BOOLEAN bNewState);
// Subscribes the mailbox (on change) to the 28 group keys.
void T_CHART_LAYER_vRegisterForDatabaseItems(MBOX mailbox);
// "SLAY" to its default when absent, invalid or forced; then every group
// key from the mask.
void T_CHART_LAYER_vSetupDatabaseItems(BOOLEAN bForce);
// Adds (once) or removes (once) the "Custom Chart Layers" sub-menu.
void T_CHART_LAYER_vSetupCustomChartLayerMenu(BOOLEAN bAddMenu);
// Whether the custom detail level applies to the current chart source.
BOOLEAN T_CHART_LAYER_bIsCustomNeeded(void);

// Builds the output lists for a detail level (kept while nothing changed).
void T_CHART_LAYERS_vSetupLayers(LAYER_TOKENS eToken);
// Builds them from the declutter set, leaving the remembered level.
void T_CHART_LAYERS_vSetupChartDeclutterLayer(void);
// Two-entry lists (the buffer and null): group numbers (the rest 0xFF) and
// layer codes (the rest 0).
U8** T_CHART_LAYERS_pu8GetGroupListPointer(void);
U8** T_CHART_LAYERS_pu8GetLayerListPointer(void);

// Every flag as at power-up, the menu not added (tests).
void T_CHART_LAYER_vReset(void);
