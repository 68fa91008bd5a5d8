// The menu task's registry fed with the menu mails a test's code sent: the
// test reads the menus as the menu task holds them.
#pragma once

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "ui/t_menu.h"
#include "ui/t_menu_private.h"

#include <string>

namespace vt::menu {

// Hands every mail waiting in the menu task's mailbox to the registry.
inline void pump(MBOX box)
{
    while (MSGHEADER* p = L_MBOX_Receive(box)) {
        T_MENU_bHandleRegistryMail(reinterpret_cast<GENERIC_MESSAGE*>(p));
        H_MEMORY_vDumpMail(p);
    }
}

inline std::string text(const TEXT_TABLE* t) { return t == nullptr ? "?" : (*t)[0]; }

// One item: "Title" and, for a choice list, " [a=1, b=2]" or
// " [a, b*]" for actions (* asks first).
inline std::string describe(const MENU_ITEM* p)
{
    std::string out = text(p->pMenuTitle);
    if (p->control == M_SELECTION_BOX) {
        const M_SELECTION_BOX_PARAMETERS& s = p->parameters.selectionBox;
        out += " [";
        for (U32 i = 0; i < s.numberSelections; ++i)
            out += (i ? ", " : "") + text(s.pSelectionList[i]) + "=" + std::to_string(s.pSelectionValueArray[i]);
        out += "]";
    } else if (p->control == M_ACTION_LIST || p->control == M_ACTION_LIST_SHRUNKEN) {
        const M_ACTION_LIST_PARAMETERS& a = p->parameters.actionList;
        out += " [";
        for (U32 i = 0; i < a.numberChoices; ++i)
            out += (i ? ", " : "") + text(a.pActionListChoices[i]) +
                   (a.bConfirm != nullptr && a.bConfirm[i] ? "*" : "");
        out += "]";
    }
    return out;
}

} // namespace vt::menu
