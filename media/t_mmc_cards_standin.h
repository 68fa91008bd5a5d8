// STAND-IN card queries of the card task (task 28) until it is built,
// answered by its stand-in in t_mmc_standin.cpp: a card index is its slot;
// the kind of card is the SD driver's state of the slot; the volume figures
// are those of the slot's folder /mnt/mmcN under the unit root (FALSE when
// it is not there).
#pragma once

#include "kernel/l_types.h"
#include "platform/dd_sd.h"

int T_MMC_vFindMMCSlot(int nCardIndex);
CARD_PRESENT T_MMC_eReadMMCCardType(int nSlot);
BOOLEAN T_MMC_bGetVolumeInfoFromDeviceIndex(int nSlot, VOL_INFO* pInfo);
