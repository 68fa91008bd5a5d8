// The store's task keys (T...) name every task's mailbox, and a mail "to
// every task" goes to each. A test program that runs many tests in one
// process keeps the keys earlier tests wrote, some naming the same test
// mailboxes under other names: a test that reads such mails first makes
// its own keys the only ones naming its mailboxes.
#pragma once

#include "kernel/l_mbox.h"
#include "store/h_database.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace tkeys {

// Writes the task keys given afresh (a key another test wrote with a
// stronger priority, or gave up, would keep its old state); every other
// task key naming one of their mailboxes, or one of `unnamed`, is deleted.
inline void ownMailboxes(std::initializer_list<std::pair<FOURCHARID, MBOX>> tasks,
                         std::initializer_list<MBOX> unnamed = {})
{
    const auto given = [&](FOURCHARID id) {
        return std::any_of(tasks.begin(), tasks.end(), [&](const auto& t) { return t.first == id; });
    };
    const auto watched = [&](U32 u32Value) {
        const MBOX mbox = (MBOX)u32Value;
        return std::any_of(tasks.begin(), tasks.end(), [&](const auto& t) { return t.second == mbox; }) ||
               std::find(unnamed.begin(), unnamed.end(), mbox) != unnamed.end();
    };
    std::vector<FOURCHARID> others;
    MULTI_FETCH_CONTROL_STRUCTURE control{};
    control.cMatch = 'T';
    while (H_DATABASE_bFetchNextBeginningWith(&control))
        if (given(control.id) || watched(control.data.u32Val))
            others.push_back(control.id);
    for (FOURCHARID id : others)
        H_DATABASE_vDeleteEntry(id);
    for (const auto& [id, mbox] : tasks)
        H_DATABASE_bUpdateEverythingU32(id, mbox, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
}

// ownMailboxes for the life of a test: the keys given are put back as they
// were before (or deleted again) at its end, so that a task module that runs
// for the whole program finds its own key again.
class Scoped {
public:
    Scoped(std::initializer_list<std::pair<FOURCHARID, MBOX>> tasks, std::initializer_list<MBOX> unnamed = {})
    {
        for (const auto& t : tasks) {
            Before b{t.first};
            b.written = H_DATABASE_bFetchU32(t.first, &b.value, nullptr, nullptr);
            before_.push_back(b);
        }
        ownMailboxes(tasks, unnamed);
    }
    ~Scoped()
    {
        for (const Before& b : before_) {
            H_DATABASE_vDeleteEntry(b.id);
            if (b.written)
                H_DATABASE_bUpdateEverythingU32(b.id, b.value, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        }
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

private:
    struct Before {
        FOURCHARID id;
        BOOLEAN written = FALSE;
        U32 value = 0;
    };
    std::vector<Before> before_;
};

} // namespace tkeys
