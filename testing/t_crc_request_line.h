// The unit's side of a line to an XMODEM sender (sx) in the tests: passes
// the unit's first CRC request ('C') and drops the ones it repeats until it
// answers a block.
//
// A receiving unit asks for CRC mode again every second until the first
// block's header is in. On a loaded machine sx's first block can take
// longer than that to reach the unit, and the repeat then crosses it on the
// line. sx takes a request that comes while it waits for the first answer
// as a NAK and sends block 1 again; the unit acknowledges the repeat as
// well, sx reads that for the next block's answer, and from then on each
// answer is taken for the block after: the last block's ACK passes for the
// EOT's, sx ends, and the unit waits in vain for the second EOT (or writes
// its NAK to a closed line). A PC at the end of a cable has its first block
// on the line within milliseconds of the request; this line passes the
// request it answers and no more.
//
// Carrying the other way (the unit sending, its first byte a block header)
// nothing is dropped.
#pragma once

namespace vt {

class CrcRequestLine {
public:
    // Whether the unit's byte c goes on to the peer.
    bool pass(char c)
    {
        if (answered_)
            return true;
        if (c != 'C') {
            answered_ = true;
            return true;
        }
        if (requested_)
            return false;
        requested_ = true;
        return true;
    }

private:
    bool requested_ = false;
    bool answered_ = false;
};

} // namespace vt
