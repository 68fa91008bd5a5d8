// Fuzz helpers for a service's message table: a payload from a peer goes
// to the table's row as the GMSG layer hands it over, in one block of
// header and payload (as the socket reader assembles it), decoded with the
// row's type and passed to its handler through the layer's own dispatch;
// a payload that does not decode reaches no handler. The block is freed
// afterwards, as the owning task's receive does.
#pragma once

#include "gmsg/gmsg.h"
#include "gmsg/u_gmsg.h"
#include "gmsg/u_gmsg_registry.h"
#include "kernel/h_memory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vt {

// Rows of a table, up to the row with id 0 that ends it.
inline size_t fuzzTableRows(const GMSG_MAP_INFO* table)
{
    size_t n = 0;
    while (table[n].MsgIdType != 0)
        ++n;
    return n;
}

// The message of row `row` with `size` payload bytes from the peer
// u32SenderIp:u32SenderPort (network order address), delivered to the
// mailbox's handler. Returns FALSE when the layer refused the block
// itself (it never does for a well-formed header).
inline bool fuzzTableMessage(MBOX mailbox, const GMSG_MAP_INFO* table, size_t row, const uint8_t* payload,
                             size_t size, U32 u32SenderIp, U32 u32SenderPort)
{
    GMSG_HEADER header{};
    header.u32MsgSignature = GMSG_SIGNATURE;
    header.u32MsgId = table[row].MsgIdType;
    header.u32MsgSize = (U32)size;
    GMSG_vMakeSocketAddress(&header.SrcAddress, u32SenderIp, u32SenderPort);
    header.u64Token = 1;
    header.__u64ReplyToken = GMSG_TOKEN_NONE;
    const U32 u32Length = (U32)GMSG_HEADER_SIZE + (U32)size;
    U8* block = (U8*)H_MEMORY_pvMalloc(u32Length);
    if (block == nullptr)
        abort();
    GMSG_vEncodeHeader(&header, block);
    if (size)
        memcpy(block + GMSG_HEADER_SIZE, payload, size);
    GMSG_INFO info;
    if (!GMSG_bReceiveSocketAdapter(block, u32Length, &info))
        return false;
    info.bReceived = TRUE;
    GMSG_MAILBOX box{};
    box.RtosMailbox = mailbox;
    box.pMsgMapInfoArray = table;
    GMSG_bHandleMsg(&box, &info);
    GMSG_bFree(&info);
    return true;
}

} // namespace vt
