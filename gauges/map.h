// The small associative container of the engine and gauge views: keys are
// small integers (below MAP_MAX_KEYS) used as an index into an array of
// nodes, and the nodes also form a list in insertion order, which is the
// iteration order. A key of MAP_MAX_KEYS or more (a layer id, say) is
// refused: operator[] answers a spare value nobody stores, find() the end,
// insert() false.
#pragma once

#include "kernel/l_types.h"

constexpr U32 MAP_MAX_KEYS = 333;

template <class K, class V> class map {
public:
    struct _mymap_base {
        K first;
        V second;
        _mymap_base* pNext;
    };
    typedef _mymap_base* iterator;

    map() = default;
    ~map() { clear(); }
    map(const map&) = delete;
    map& operator=(const map&) = delete;

    // The value of the key, made (zero) and appended when absent.
    V& operator[](K key)
    {
        const U32 u32Key = (U32)key;
        if (u32Key >= MAP_MAX_KEYS) {
            m_refused = V{};
            return m_refused;
        }
        if (pArray[u32Key] == nullptr) {
            auto* p = new _mymap_base{key, V{}, nullptr};
            if (pEnd == nullptr)
                pHead = p;
            else
                pEnd->pNext = p;
            pEnd = p;
            pArray[u32Key] = p;
            ++count;
        }
        return pArray[u32Key]->second;
    }

    // FALSE for a key out of range; otherwise the value is stored.
    bool insert(K key, V value)
    {
        if ((U32)key >= MAP_MAX_KEYS)
            return false;
        (*this)[key] = value;
        return true;
    }

    iterator find(K key) const { return (U32)key < MAP_MAX_KEYS ? pArray[(U32)key] : nullptr; }

    iterator begin()
    {
        pCurrent = pHead;
        return pCurrent;
    }
    iterator next()
    {
        if (pCurrent != nullptr)
            pCurrent = pCurrent->pNext;
        return pCurrent;
    }
    iterator end() const { return nullptr; }

    bool erase(K key)
    {
        const U32 u32Key = (U32)key;
        if (u32Key >= MAP_MAX_KEYS || pArray[u32Key] == nullptr)
            return false;
        _mymap_base* pNode = pArray[u32Key];
        _mymap_base* pPrev = nullptr;
        for (_mymap_base* p = pHead; p != pNode; p = p->pNext)
            pPrev = p;
        if (pPrev == nullptr)
            pHead = pNode->pNext;
        else
            pPrev->pNext = pNode->pNext;
        if (pEnd == pNode)
            pEnd = pPrev;
        if (pCurrent == pNode)
            pCurrent = pNode->pNext;
        pArray[u32Key] = nullptr;
        delete pNode;
        --count;
        return true;
    }

    void clear()
    {
        for (_mymap_base* p = pHead; p != nullptr;) {
            _mymap_base* pNext = p->pNext;
            delete p;
            p = pNext;
        }
        for (auto& p : pArray)
            p = nullptr;
        pHead = pEnd = pCurrent = nullptr;
        count = 0;
    }

    bool empty() const { return count == 0; }
    U32 size() const { return count; }

private:
    _mymap_base* pArray[MAP_MAX_KEYS] = {};
    _mymap_base* pHead = nullptr;
    _mymap_base* pEnd = nullptr;
    _mymap_base* pCurrent = nullptr;
    U32 count = 0;
    V m_refused{};
};
