// Rectangle outcodes and box tests (see the header).
#include "chart_sdk/engine/ch2find.h"

SINT ch2_CheckPointAgainstRect(SINT x, SINT y, SINT left, SINT bottom, SINT right, SINT top)
{
    SINT code = 0;
    if (y > top)
        code += CH2_OUT_TOP;
    if (y < bottom)
        code += CH2_OUT_BOTTOM;
    if (x > right)
        code += CH2_OUT_RIGHT;
    if (x < left)
        code += CH2_OUT_LEFT;
    return code;
}

SINT ch2_CheckPointAgainstRectInMeter(SINT x, SINT y, SINT left, SINT bottom, SINT right, SINT top)
{
    if (right < left) {
        x = nv_AllAround(x);
        left = nv_AllAround(left);
        right = nv_AllAround(right);
    }
    return ch2_CheckPointAgainstRect(x, y, left, bottom, right, top);
}

SINT ch2_CheckBoundingBoxesInMeters(SINT left1, SINT bottom1, SINT right1, SINT top1, SINT left2, SINT bottom2,
                                    SINT right2, SINT top2)
{
    const SINT a = ch2_CheckPointAgainstRectInMeter(left1, bottom1, left2, bottom2, right2, top2);
    const SINT b = ch2_CheckPointAgainstRectInMeter(right1, top1, left2, bottom2, right2, top2);
    if (a == 0 && b == 0)
        return CH2_BOX_INSIDE;
    if ((a & b) != 0)
        return left1 > right1 ? CH2_BOX_PARTLY : CH2_BOX_OUTSIDE;
    return CH2_BOX_PARTLY;
}
