// The AIS message objects' home in the program heap (see the header).
#include "nmea/ais/aismessage.h"

#include "kernel/h_memory.h"

void* AISMessage_pvAllocate(U32 u32Bytes)
{
    return H_MEMORY_pvMallocNoWait(u32Bytes);
}

void AISMessage_vDelete(AISMessage* pMessage)
{
    if (pMessage == nullptr)
        return;
    pMessage->~AISMessage();
    H_MEMORY_vFree(pMessage);
}
