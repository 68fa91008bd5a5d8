// STAND-IN for what the menu rows ask of the network sources while app/
// installs no hook for them: every network source counts as available. It
// goes once the networking subsystem answers.
#include "ui/t_menu_draw.h"

namespace t_menu {

BOOLEAN bStandInSourceAvailable(U32) { return TRUE; }

} // namespace t_menu
