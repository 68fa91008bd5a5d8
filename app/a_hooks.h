// What the lower layers are given by the composition root before anything
// runs: the task names, the reset chain, the data store's model question
// and the drivers' questions to the layers above them.
#pragma once

#include "store/lang.h" // TEXT_TABLE

void A_HOOKS_vInstall(void);

// The sonar's and the card code's calls to the card task and the navigation
// (a_card_hooks.cpp).
void A_HOOKS_vInstallCardAndReview(void);

// The user interface's tables of calls to the folders above it
// (a_ui_hooks.cpp).
void A_HOOKS_vInstallUi(void);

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
