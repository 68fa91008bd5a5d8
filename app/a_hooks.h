// What the lower layers are given by the composition root before anything
// runs: the task names, the reset chain, the data store's model question
// and the drivers' questions to the layers above them.
#pragma once

#include "store/lang.h" // TEXT_TABLE

void A_HOOKS_vInstall(void);

// The card task's stand-in and the capture review (a_card_hooks.cpp); the
// snapshot's menu entry goes into the given tab.
void A_HOOKS_vInstallCardAndReview(const TEXT_TABLE* pAccessoriesTab);

// The sonar's calls to the navigation (a_sonar_hooks.cpp).
void A_HOOKS_vInstallSonar(void);

// The navigation data's calls up into the navigation core (a_nav_hooks.cpp).
void A_HOOKS_vInstallNav(void);

// The accessories' tables of the chart, navigation and radar, and of the
// remote's item names (a_btremote_hooks.cpp).
void A_HOOKS_vInstallBtRemote(void);

// The message fabric's table of the networking subsystem, and the
// networking's table of the navigation (a_net_hooks.cpp).
void A_HOOKS_vInstallNet(void);

// The accessories' tables of the sonar, trolling motor and networking
// (a_acc_hooks.cpp).
void A_HOOKS_vInstallAccessories(void);
