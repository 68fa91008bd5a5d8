// The feature reader (see the header).
//
// The filters run while the records are read, so that a feature off the
// screen costs only its head and a spatial box off the screen skips all it
// covers in one jump. A card's records are not trusted: every walk moves to
// higher addresses only (a skip address or a length that turns back ends
// the layer), and lengths inside a record are kept within the record, so
// no card file can hold the reader.
#include "chart_sdk/engine/ch2featu.h"

#include "chart_sdk/engine/ch2conv.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2read.h"
#include "chart_sdk/engine/ch2utils.h"

namespace {

// Indexed by the top two bits of a value word; see ch2_ValueWord.
constexpr double FEAT_VALUE_SCALE[4] = {0.1, 1.0, 10.0, 100.0};

// The tests ch2_GetFeature applies, chosen once per call from iFlags. A test that is switched off
// is replaced by a function that accepts everything, so the record cases call them without asking
// which flags are set.
struct Filters {
    CH2_FEATURE_FILTER* zoom;
    CH2_FEATURE_FILTER* pixelBox;
    CH2_FEATURE_FILTER* metreBox;
    CH2_FEATURE_FILTER* point;
};

// A width other than 1 or 2 is read as four bytes. The width comes from the record head, so it
// must be taken from the record being read.
UINT32 FEAT_ulReadLength(CHARTCONTEXT2* c, UCHAR width)
{
    if (width == 1)
        return (UINT32)ch2_ReadByte(c);
    if (width == 2)
        return (UINT32)ch2_ReadWord(c);
    return ch2_ReadLong(c);
}

// Moves on by n bytes, but never past the record's end (nor round the
// address space).
void FEAT_vSkip(CHARTCONTEXT2* c, U64 n, UINT32 end)
{
    // Added in 64 bits, as a length from the card could otherwise wrap to a low address. A cursor
    // that a read has already carried past the end is brought back to it.
    const U64 to = (U64)c->Address + n;
    c->Address = to > end ? end : (UINT32)to;
}

// One byte holds both limits: 0x2A gives lowest level 2 and highest level 10.
void FEAT_vZoomByte(CHARTCONTEXT2* c, FEATURECONTEXT2* f)
{
    const SINT z = ch2_ReadByte(c);
    f->sFeatureRecordInfo.cMinZoomLevel = (SCHAR)(z >> 4);
    f->sFeatureRecordInfo.cMaxZoomLevel = (SCHAR)(z & 15);
}

// Notes where the attribute values start and leaves the cursor behind them, so the fields that
// follow can be read without decoding any attribute.
void FEAT_vAttributes(CHARTCONTEXT2* c, FEATURECONTEXT2* f)
{
    const UINT32 n = FEAT_ulReadLength(c, f->ucNoOfBytesForLengths);
    f->usLengthOfAttributeData = (UINT16)n;
    f->ulAddressOfStartOfAttributes = c->Address;
    FEAT_vSkip(c, n, f->ulAddressOfEndOfRecord);
}

// Past a geometry's element list.
void FEAT_vSkipElements(CHARTCONTEXT2* c, FEATURECONTEXT2* f)
{
    // An element takes four bytes; the 64-bit count keeps 4 * n from wrapping before FEAT_vSkip
    // limits it.
    const U64 n = FEAT_ulReadLength(c, f->ucNoOfBytesForLengths);
    FEAT_vSkip(c, 4 * n, f->ulAddressOfEndOfRecord);
}

// The origin is read as signed, since a view may begin left of or below the map. Stored 1000 with
// origin -100 and scaling 2 gives 1100 >> 2 = 275.
SINT FEAT_iToScreen(UINT32 stored, UINT32 origin, SINT scaling)
{
    return (SINT)ch2_ShiftDown((S64)stored - (S32)origin, scaling);
}

// The stored-unit box of an area or line record, on the screen.
void FEAT_vScreenBox(const MAPCONTEXT2* m, CHARTCONTEXT2* c, FEATURECONTEXT2* f)
{
    const CHARTVIEW2* v = &m->sChartView;
    // Each read moves the cursor, so the four corners are read in separate statements in the order
    // of the record.
    const UINT32 left = (UINT32)ch2_ReadWord(c);
    const UINT32 bottom = (UINT32)ch2_ReadWord(c);
    const UINT32 right = (UINT32)ch2_ReadWord(c);
    const UINT32 top = (UINT32)ch2_ReadWord(c);
    f->iLowerLeftLonInPixels = FEAT_iToScreen(left, v->ulViewOrigX, v->iScaling);
    f->iLowerLeftLatInPixels = FEAT_iToScreen(bottom, v->ulViewOrigY, v->iScaling);
    f->iUpperRightLonInPixels = FEAT_iToScreen(right, v->ulViewOrigX, v->iScaling);
    f->iUpperRightLatInPixels = FEAT_iToScreen(top, v->ulViewOrigY, v->iScaling);
}

// The fields named for pixels hold metres here, which is what ch2_CheckBoundBoxInMeters expects to
// find in them. The lower-left metre fields also serve as the origin of the offsets in a point
// group.
void FEAT_vMetreBox(FEATURECONTEXT2* f, S64 left, S64 bottom, S64 right, S64 top)
{
    f->slLowerLeftLonInMercatorMeters = (SLONG)left;
    f->slLowerLeftLatInMercatorMeters = (SLONG)bottom;
    f->iLowerLeftLonInPixels = (SINT)left;
    f->iLowerLeftLatInPixels = (SINT)bottom;
    f->iUpperRightLonInPixels = (SINT)right;
    f->iUpperRightLatInPixels = (SINT)top;
}

bool FEAT_bEastOfView(const MAPCONTEXT2* m, SINT x)
{
    SINT left = m->sMapView.sLeftBottomInMM.x;
    SINT right = m->sMapView.sRightTopInMM.x;
    // A view across the 180 degree meridian has its left edge above its right one; x and the right
    // edge are then compared after nv_AllAround.
    if (left > right) {
        x = nv_AllAround(x);
        right = nv_AllAround(right);
    }
    return x > right;
}

// After a part or point: the reader goes on after it, or, when the record
// is used up (or a torn one ran past its end), at the next record.
void FEAT_vPartTaken(LAYERCONTEXT2* l, const CHARTCONTEXT2* c, FEATURECONTEXT2* f)
{
    // bIsFeatureRecord TRUE means that the next call starts at a record head, FALSE that it goes
    // on inside the present record at ulAddressOfNextFeature.
    const bool done = c->Address >= f->ulAddressOfEndOfRecord;
    l->ulAddressOfNextFeature = done ? f->ulAddressOfEndOfRecord : c->Address;
    f->bIsFeatureRecord = done ? TRUE : FALSE;
}

ERRORCODE FEAT_eEndOfLayer(LAYERCONTEXT2* l)
{
    l->usCurrentState = LAYERSTATE_ENDOF_LAYER2;
    return CH2_NO_MORE_FEATURES;
}

// The next part of a multi-part record; false when none is left.
bool FEAT_bNextPart(const MAPCONTEXT2* m, CHARTCONTEXT2* c, FEATURECONTEXT2* f, int type, const Filters& flt)
{
    // These types carry a zoom byte before each part, so the zoom filter runs here. For the others
    // ch2_GetFeature has already tested the one zoom byte in the head.
    const bool zoomPerPart = type == CH2_RECORD_AREAS_ZOOM_PER_PART || type == CH2_RECORD_LINES_ZOOM_PER_PART;
    const bool area = type == CH2_RECORD_AREAS_ZOOM_PER_PART || type == CH2_RECORD_AREAS;
    while (c->Address < f->ulAddressOfEndOfRecord) {
        if (zoomPerPart)
            FEAT_vZoomByte(c, f);
        FEAT_vAttributes(c, f);
        f->ulVectorOrRelationDataAddress = c->Address;
        // The data address is noted before the list is skipped; the skip finds where the next part
        // starts. An area part has a second list, a line part does not.
        FEAT_vSkipElements(c, f);
        if (area)
            FEAT_vSkipElements(c, f);
        if (!zoomPerPart || flt.zoom(m, f) == CH2_BOX_INSIDE)
            return true;
    }
    return false;
}

// The next point of a group record that the filter takes; false when none
// is left, or the points have gone east of the view.
bool FEAT_bNextGroupPoint(const MAPCONTEXT2* m, CHARTCONTEXT2* c, FEATURECONTEXT2* f, int type, const Filters& flt)
{
    FEATUREINFO2* i = &f->sFeatureRecordInfo;
    while (c->Address < f->ulAddressOfEndOfRecord) {
        // A plain point group gives each point its own class; the other two group types have one
        // class in the head.
        if (type == CH2_RECORD_POINT_GROUP)
            i->ucS57Type = (UCHAR)ch2_ReadByte(c);
        // Soundings have a value per point and share the attributes of the head, while points of
        // the other groups each bring an attribute block.
        if (type == CH2_RECORD_SOUNDINGS)
            i->fValue = ch2_ValueWord((UINT16)ch2_ReadWord(c));
        else
            FEAT_vAttributes(c, f);
        const SINT dx = ch2_ReadWord(c);
        const SINT dy = ch2_ReadWord(c);
        i->lLongitudeCoordinates = (SLONG)((S64)f->slLowerLeftLonInMercatorMeters + dx);
        i->lLatitudeCoordinates = (SLONG)((S64)f->slLowerLeftLatInMercatorMeters + dy);
        // With the view test off, ch2_PointWithoutFilter still has to run, because it fills in the
        // screen coordinates.
        const SINT r = f->bCheckWithinView ? flt.point(m, f) : ch2_PointWithoutFilter(m, f);
        if (r == CH2_BOX_INSIDE)
            return true;
        // Reached for a rejected point. Giving up the rest of the group here relies on its points
        // being stored from west to east.
        if (FEAT_bEastOfView(m, i->lLongitudeCoordinates))
            return false;
    }
    return false;
}

} // namespace

// The low 14 bits are a signed number from -8192 to 8191, the top two choose the factor. 0x007B
// gives 123 * 0.1 = 12.3, 0x407B gives 123, and 0x3FFF gives -1 * 0.1 = -0.1.
double ch2_ValueWord(UINT16 usWord)
{
    SINT v = usWord & 0x3FFF;
    if (v & 0x2000)
        v -= 0x4000;
    return v * FEAT_VALUE_SCALE[usWord >> 14];
}

SINT ch2_NoFilter(const MAPCONTEXT2*, FEATURECONTEXT2*)
{
    return CH2_BOX_INSIDE;
}

// Both limits belong to the range: levels 2 to 10 accept zoom level 2 and zoom level 10.
SINT ch2_WithinZoomRange(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature)
{
    const SINT z = psMap->sChartView.iZoomLevel;
    const FEATUREINFO2* i = &psFeature->sFeatureRecordInfo;
    return i->cMinZoomLevel <= z && z <= i->cMaxZoomLevel ? CH2_BOX_INSIDE : CH2_BOX_OUTSIDE;
}

SINT ch2_CheckBoundBoxInPixels(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature)
{
    const SINT right = psMap->sVideoSize.iWidth - 1;
    const SINT top = psMap->sVideoSize.iHeight - 1;
    const FEATURECONTEXT2* f = psFeature;
    // The result is 0 for a corner on the screen, otherwise bits for the sides it lies beyond. The
    // last pixel of a screen 800 wide is 799.
    const SINT a = ch2_CheckPointAgainstRect(f->iLowerLeftLonInPixels, f->iLowerLeftLatInPixels, 0, 0, right, top);
    const SINT b = ch2_CheckPointAgainstRect(f->iUpperRightLonInPixels, f->iUpperRightLatInPixels, 0, 0, right, top);
    if (a == 0 && b == 0)
        return CH2_BOX_INSIDE;
    // A common bit means that both corners lie beyond the same side, so the box cannot touch the
    // screen. Without one it counts as partly visible, even if it only passes a screen corner, so
    // nothing visible is dropped.
    return (a & b) != 0 ? CH2_BOX_OUTSIDE : CH2_BOX_PARTLY;
}

SINT ch2_CheckBoundBoxInMeters(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature)
{
    const POINT lb = psMap->sMapView.sLeftBottomInMM;
    const POINT rt = psMap->sMapView.sRightTopInMM;
    const FEATURECONTEXT2* f = psFeature;
    // Despite the field names these are metres, put there by FEAT_vMetreBox.
    return ch2_CheckBoundingBoxesInMeters(f->iLowerLeftLonInPixels, f->iLowerLeftLatInPixels,
                                          f->iUpperRightLonInPixels, f->iUpperRightLatInPixels, lb.x, lb.y, rt.x,
                                          rt.y);
}

// Turns the point's metres into view coordinates by way of the grid. Both results are ignored,
// because a point outside the map still converts and must be handed out when no view filter is
// wanted.
SINT ch2_PointWithoutFilter(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature)
{
    FEATUREINFO2* i = &psFeature->sFeatureRecordInfo;
    const POINT m = {i->lLongitudeCoordinates, i->lLatitudeCoordinates};
    POINT grid;
    POINT screen;
    (void)ch2_MeterToPixel(psMap, &m, &grid);
    (void)ch2_RelativePixels(psMap, &grid, &screen);
    i->lxViewCoordinates = screen.x;
    i->lyViewCoordinates = screen.y;
    return CH2_BOX_INSIDE;
}

SINT ch2_PointWithinView(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature)
{
    const POINT lb = psMap->sMapView.sLeftBottomInMM;
    const POINT rt = psMap->sMapView.sRightTopInMM;
    const FEATUREINFO2* i = &psFeature->sFeatureRecordInfo;
    // Tested in metres first, so a rejected point costs no conversion; its view coordinates then
    // keep their former values.
    if (ch2_CheckPointAgainstRectInMeter(i->lLongitudeCoordinates, i->lLatitudeCoordinates, lb.x, lb.y, rt.x,
                                         rt.y) != 0)
        return CH2_BOX_OUTSIDE;
    return ch2_PointWithoutFilter(psMap, psFeature);
}

// Returns one feature, part or group point per call. The position is kept in psLayer and
// psFeature, so the same pair must be passed again, unchanged, until a multi-part or group record
// is used up: class, box origin and zoom levels read from its head are not read again.
ERRORCODE ch2_GetFeature(MAPCONTEXT2* psMap, LAYERCONTEXT2* psLayer, FEATURECONTEXT2* psFeature, SINT iFlags)
{
    const bool view = (iFlags & CH2_FILTER_VIEW) != 0;
    const Filters flt = {
        (iFlags & CH2_FILTER_ZOOM) != 0 ? ch2_WithinZoomRange : ch2_NoFilter,
        view ? ch2_CheckBoundBoxInPixels : ch2_NoFilter,
        view ? ch2_CheckBoundBoxInMeters : ch2_NoFilter,
        view ? ch2_PointWithinView : ch2_PointWithoutFilter,
    };
    LAYERCONTEXT2* l = psLayer;
    FEATURECONTEXT2* f = psFeature;
    FEATUREINFO2* i = &f->sFeatureRecordInfo;
    if (l->usCurrentState == LAYERSTATE_NONESPECIFIED2)
        return CH2_ERR_NO_LAYER;
    // The first call after a layer was chosen starts at its first record, whatever the feature
    // context held before.
    if (l->usCurrentState == LAYERSTATE_LAYERSPECIFIED2) {
        l->ulAddressOfNextFeature = l->sLayerInformation.ulAddressOfFirstFeatureRecord;
        f->bIsFeatureRecord = TRUE;
    }
    l->usCurrentState = LAYERSTATE_RETRIVED_FEATURE2;
    // The cursor belongs to the map and may have been moved since the last call, so chart, address
    // and reading type are set anew.
    RECORDCONTEXT2* cur = &psMap->sRecordContext;
    CHARTCONTEXT2* c = &cur->sChartContext;
    c->ChartId = psMap->sMapHeader.iChartDeviceId;
    c->ReadingType = CH2_READ_FEATURES;

    // Each round handles one record. A continue in the switch drops the record, whose successor is
    // already in ulAddressOfNextFeature.
    for (;;) {
        const bool atStart = f->bIsFeatureRecord != FALSE;
        UINT32 head = 0;
        if (atStart) {
            for (;;) {
                head = l->ulAddressOfNextFeature;
                c->Address = head;
                c->ReadingType = CH2_READ_FEATURES;
                (void)GetRecordTypeAndLength(cur);
                // Each record must end above its own head, or the walk could turn back and never
                // finish.
                if (cur->ulNextRecordAddress <= head) // a length round the address space
                    return FEAT_eEndOfLayer(l);
                // Set before the record is checked or filtered, so that an invalid or rejected one
                // is passed over by simply going on.
                l->ulAddressOfNextFeature = cur->ulNextRecordAddress;
                if (IsRecordValid(cur))
                    break;
            }
            f->usRecordTypeOfFeature = cur->usRecordType & CH2_HEAD_TYPE_MASK;
            i->bGroupFlag = (cur->usRecordType & CH2_HEAD_GROUP) != 0 ? TRUE : FALSE;
            f->ulAddressOfEndOfRecord = cur->ulNextRecordAddress;
            f->ucNoOfBytesForLengths = cur->ucNoOfBytesForLengthsWithinRecord;
        } else {
            c->Address = l->ulAddressOfNextFeature;
            c->ReadingType = CH2_READ_FEATURES;
            // The head is not read again inside a record, so its end and length width are put back
            // from the feature context.
            cur->ulNextRecordAddress = f->ulAddressOfEndOfRecord;
            cur->ucNoOfBytesForLengthsWithinRecord = f->ucNoOfBytesForLengths;
        }
        const int type = f->usRecordTypeOfFeature;
        switch (type) {
        case CH2_RECORD_END_OF_LAYER:
            return FEAT_eEndOfLayer(l);

        case CH2_RECORD_SPATIAL_BOX: {
            SINT r;
            // These two bits of the record type tell the box forms apart: if either is set, four
            // 32-bit values in metres, else four 16-bit values in stored units.
            if (((cur->usRecordType >> 8) & 3) != 0) {
                const SLONG left = (SLONG)ch2_ReadLong(c);
                const SLONG bottom = (SLONG)ch2_ReadLong(c);
                const SLONG right = (SLONG)ch2_ReadLong(c);
                const SLONG top = (SLONG)ch2_ReadLong(c);
                FEAT_vMetreBox(f, left, bottom, right, top);
                r = flt.metreBox(psMap, f);
            } else {
                FEAT_vScreenBox(psMap, c, f);
                r = flt.pixelBox(psMap, f);
            }
            // The skip address follows the box and is read only when the box is off the view.
            // Otherwise the walk goes on with the very next record, the first one the box covers.
            if (r == CH2_BOX_OUTSIDE) {
                const UINT32 skip = ch2_ReadLong(c);
                // Measured against the head of this record: an address at or before it would lead
                // the walk round again.
                if (skip <= head)
                    return FEAT_eEndOfLayer(l);
                l->ulAddressOfNextFeature = skip;
            }
            continue;
        }

        case CH2_RECORD_AREA:
        case CH2_RECORD_LINE:
            FEAT_vScreenBox(psMap, c, f);
            i->ucS57Type = (UCHAR)ch2_ReadByte(c);
            FEAT_vZoomByte(c, f);
            // A box that is partly visible is kept. Attributes are looked at after both filters,
            // so a rejected record costs no more than its head.
            if (flt.pixelBox(psMap, f) == CH2_BOX_OUTSIDE || flt.zoom(psMap, f) != CH2_BOX_INSIDE)
                continue;
            FEAT_vAttributes(c, f);
            f->ulVectorOrRelationDataAddress = c->Address;
            f->bIsFeatureRecord = TRUE;
            break;

        case CH2_RECORD_AREAS_ZOOM_PER_PART:
        case CH2_RECORD_AREAS:
        case CH2_RECORD_LINES_ZOOM_PER_PART:
        case CH2_RECORD_LINES:
            // On later calls the cursor already stands at the next part, and reading a head there
            // would take part data for a box.
            if (atStart) {
                FEAT_vScreenBox(psMap, c, f);
                i->ucS57Type = (UCHAR)ch2_ReadByte(c);
                const bool oneZoom = type == CH2_RECORD_AREAS || type == CH2_RECORD_LINES;
                if (oneZoom)
                    FEAT_vZoomByte(c, f);
                // With a zoom byte per part no level is known yet, so the zoom test is left to
                // FEAT_bNextPart.
                if (flt.pixelBox(psMap, f) == CH2_BOX_OUTSIDE ||
                    (oneZoom && flt.zoom(psMap, f) != CH2_BOX_INSIDE))
                    continue;
            }
            if (!FEAT_bNextPart(psMap, c, f, type, flt)) {
                // The flag has to be set back, or the next round would take the following record
                // for the inside of this one.
                f->bIsFeatureRecord = TRUE;
                l->ulAddressOfNextFeature = f->ulAddressOfEndOfRecord;
                continue;
            }
            FEAT_vPartTaken(l, c, f);
            break;

        case CH2_RECORD_POINT:
        case CH2_RECORD_POINT_VALUE:
            i->ucS57Type = (UCHAR)ch2_ReadByte(c);
            FEAT_vZoomByte(c, f);
            // Points have no box to test, so the zoom level is checked first and the view once the
            // coordinates are read.
            if (flt.zoom(psMap, f) != CH2_BOX_INSIDE)
                continue;
            FEAT_vAttributes(c, f);
            if (type == CH2_RECORD_POINT_VALUE)
                i->fValue = ch2_ValueWord((UINT16)ch2_ReadWord(c));
            i->lLongitudeCoordinates = (SLONG)ch2_ReadLong(c);
            i->lLatitudeCoordinates = (SLONG)ch2_ReadLong(c);
            if (flt.point(psMap, f) != CH2_BOX_INSIDE)
                continue;
            f->bIsFeatureRecord = TRUE;
            break;

        case CH2_RECORD_POINT_GROUP:
        case CH2_RECORD_POINT_GROUP_ONE_CLASS:
        case CH2_RECORD_SOUNDINGS:
            if (atStart) {
                const S64 left = (SLONG)ch2_ReadLong(c);
                const S64 bottom = (SLONG)ch2_ReadLong(c);
                const SINT width = ch2_ReadWord(c);
                const SINT height = ch2_ReadWord(c);
                // The corner is stored in full and the upper right as width and height from it;
                // corner 5000 and width 300 give a right edge of 5300.
                FEAT_vMetreBox(f, left, bottom, left + width, bottom + height);
                if (type != CH2_RECORD_POINT_GROUP)
                    i->ucS57Type = (UCHAR)ch2_ReadByte(c);
                FEAT_vZoomByte(c, f);
                if (type == CH2_RECORD_SOUNDINGS)
                    FEAT_vAttributes(c, f);
                // Every group starts with the per-point test on; a group
                // wholly inside the view needs none.
                f->bCheckWithinView = TRUE;
                if (flt.zoom(psMap, f) != CH2_BOX_INSIDE)
                    continue;
                // Partly visible groups keep the test for each point. The answer stays in
                // bCheckWithinView for the later calls that resume this group.
                const SINT r = flt.metreBox(psMap, f);
                if (r == CH2_BOX_OUTSIDE)
                    continue;
                if (r == CH2_BOX_INSIDE)
                    f->bCheckWithinView = FALSE;
            }
            if (!FEAT_bNextGroupPoint(psMap, c, f, type, flt)) {
                f->bIsFeatureRecord = TRUE;
                l->ulAddressOfNextFeature = f->ulAddressOfEndOfRecord;
                continue;
            }
            FEAT_vPartTaken(l, c, f);
            break;

        // Relations have neither position nor zoom levels, so no filter applies. All that follows
        // the attributes up to the record's end is relation data, read by ch2_GetRelationData.
        case CH2_RECORD_RELATION:
            i->ucS57Type = (UCHAR)ch2_ReadByte(c);
            FEAT_vAttributes(c, f);
            f->ulVectorOrRelationDataAddress = c->Address;
            f->usLengthOfRelationData =
                (UINT16)(c->Address < f->ulAddressOfEndOfRecord ? f->ulAddressOfEndOfRecord - c->Address : 0);
            f->bIsFeatureRecord = TRUE;
            break;

        // A type not handled here is passed over by the length in its head.
        default:
            continue;
        }
        // The mask is looked up by class, so it is taken after the class is known, and again for
        // each point of a group whose points differ in class.
        f->sAttributesPresentMask = l->sLayerInformation.sAttributesPresentMask[i->ucS57Type];
        f->ucUnitOfMeasure = l->ucUnitOfMeasure;
        return CH2_OK;
    }
}

// Hands out the members in pages of CH2_RELATION_PAGE. The place to go on is kept in psOut, so the
// same object must be passed for the next page, with bFirst other than 1.
ERRORCODE ch2_GetRelationData(SINT iChartId, const FEATURECONTEXT2* psFeature, RELATIONDATA2* psOut, SINT bFirst)
{
    if (psFeature->usRecordTypeOfFeature != CH2_RECORD_RELATION)
        return CH2_ERR_NOT_RELATION;
    if (bFirst == 1)
        psOut->ulResumeAddress = psFeature->ulVectorOrRelationDataAddress;
    psOut->iCount = 0;
    const U64 end = (U64)psFeature->ulVectorOrRelationDataAddress + psFeature->usLengthOfRelationData;
    CHARTCONTEXT2 c = {iChartId, psOut->ulResumeAddress, CH2_READ_FEATURES};
    while (c.Address < end) {
        RELATIONMEMBER2* e = &psOut->sMember[psOut->iCount];
        // A member is a code byte and a four-byte address, so the cursor must end above this
        // value; if it does not, it has wrapped.
        const UINT32 at = c.Address;
        e->ucMemberCode = (UCHAR)ch2_ReadByte(&c);
        e->ulMemberAddress = ch2_ReadLong(&c);
        if (c.Address <= at) // round the address space: nothing more to read
            break;
        psOut->ulResumeAddress = c.Address;
        // Also returned when the last member just fills the page; the next call then gives CH2_OK
        // with a count of 0.
        if (++psOut->iCount == CH2_RELATION_PAGE)
            return CH2_POINT_BUFFER_FULL;
    }
    return CH2_OK;
}

// Clears the values of the feature but not the whole reading position: bIsFeatureRecord and
// ulAddressOfEndOfRecord keep what they held.
ERRORCODE ch_ResetFeatureContext(FEATURECONTEXT2* psFeature)
{
    FEATUREINFO2* i = &psFeature->sFeatureRecordInfo;
    i->cMinZoomLevel = 0;
    i->cMaxZoomLevel = 0;
    i->ucS57Type = 0;
    i->lLatitudeCoordinates = 0;
    i->lLongitudeCoordinates = 0;
    i->lxViewCoordinates = 0;
    i->lyViewCoordinates = 0;
    i->fValue = 0.0;
    psFeature->usRecordTypeOfFeature = 0;
    psFeature->ulVectorOrRelationDataAddress = 0;
    psFeature->usLengthOfAttributeData = 0;
    psFeature->ulAddressOfStartOfAttributes = 0;
    return CH2_OK;
}
