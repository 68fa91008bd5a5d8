// The navigation data's lock (RES_NAV_DATA) held for a scope.
#pragma once

#include "kernel/l_mutex.h"
#include "nav/data/t_nav_twr.h"

class NavLock {
public:
    NavLock() { L_MUTEX_LockWait(RES_NAV_DATA); }
    ~NavLock() { L_MUTEX_Unlock(RES_NAV_DATA); }
    NavLock(const NavLock&) = delete;
    NavLock& operator=(const NavLock&) = delete;
};
