// Layers (see the header).
//
// A card's chain is not trusted: every step of a walk must move to a higher
// address, so a chain or box that points back at or before itself ends the
// walk as the chain's end would. Since every step also reads at least a
// record head inside the file, a walk costs at most one step per byte of the
// file before it ends or meets the file's end.
#include "chart_sdk/engine/ch2layer.h"

#include "chart_sdk/engine/ch2calc.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2read.h"
#include "chart_sdk/engine/ch2utils.h"

#include <cstring>

namespace {

// Walks a map's chain of layer headers, keeps one on/off bit for each layer code and gives the
// codes their names. ch2_GetLayer keeps its place in the map context, as the next record's address
// and the current layer number, so a walk must begin with bFirst 1. ch2_CountLayers uses the same
// record cursor and sets the layer number to 0 but leaves the next address alone, so a walk must
// be started afresh after a count.
constexpr UINT32 LAYER_MASK_ENTRY_BYTES = 9;
constexpr UINT32 LAYER_FIXED_BYTES_AFTER_CODE = 2 + 4 + 4; // description and two addresses

bool LAYER_bHasUnit(UCHAR code)
{
    // Dropping the type bits lets one id stand for its point, line and area codes: 37 and 38 both
    // give 36.
    const UCHAR id = code & 0xFC;
    return id == 36 || id == 112 || id == 140 || id == 180;
}

UCHAR LAYER_ucUnitFromHead(UINT16 head)
{
    // A head of 0x0100 gives 1, feet; the values 3 to 7 have no unit.
    switch ((head >> 8) & 7) {
    case 0:
        return CH2_UNIT_METRES;
    case 1:
        return CH2_UNIT_FEET;
    case 2:
        return CH2_UNIT_FATHOMS;
    default:
        return CH2_UNIT_NONE;
    }
}

SLONG LAYER_slReadS32(CHARTCONTEXT2* c)
{
    return (SLONG)ch2_ReadLong(c);
}

// The box record's content is skipped when both corners lie beyond one and
// the same edge of the view; the cursor is left at the box's data.
UINT32 LAYER_ulAfterBox(const MAPCONTEXT2* psMap, RECORDCONTEXT2* cur)
{
    // The reads must keep the record's order, because each moves the cursor; after the four
    // corners it stands at the address that follows the box's content.
    CHARTCONTEXT2* c = &cur->sChartContext;
    const SLONG left = LAYER_slReadS32(c);
    const SLONG bottom = LAYER_slReadS32(c);
    const SLONG right = LAYER_slReadS32(c);
    const SLONG top = LAYER_slReadS32(c);
    const POINT lb = psMap->sMapView.sLeftBottomInMM;
    const POINT rt = psMap->sMapView.sRightTopInMM;
    const SINT a = ch2_CheckPointAgainstRectInMeter(left, bottom, lb.x, lb.y, rt.x, rt.y);
    const SINT b = ch2_CheckPointAgainstRectInMeter(right, top, lb.x, lb.y, rt.x, rt.y);
    // A common bit means both corners are beyond the same edge. A box wider than the view has one
    // corner out to the left and the other out to the right, so a & b is 0 and its content is
    // still walked.
    if (a != 0 && b != 0 && (a & b) != 0)
        return ch2_ReadLong(c);
    return cur->ulNextRecordAddress;
}

} // namespace

ERRORCODE ch2_GetLayer(MAPCONTEXT2* psMap, LAYERCONTEXT2* psLayer, SINT bFirst)
{
    // Any value other than 1 goes on from the stored address.
    if (bFirst == 1) {
        psMap->usCurrentLayerNumber = 1;
        psMap->ulAddrOfTheNextMapLayerRec = psMap->sMapHeader.ulAddrOfTheFirstMapLayerRec;
        psLayer->iCurrentDepthLayerNumber = 0;
    } else {
        // Raised once a call and not once a record, so boxes passed on the way take no number.
        // Layers inside a skipped box take none either, so a layer's number can change with the
        // view.
        ++psMap->usCurrentLayerNumber;
    }
    RECORDCONTEXT2* cur = &psMap->sRecordContext;
    CHARTCONTEXT2* c = &cur->sChartContext;
    c->ChartId = psMap->sMapHeader.iChartDeviceId;
    for (;;) {
        const UINT32 head = psMap->ulAddrOfTheNextMapLayerRec;
        c->Address = head;
        c->ReadingType = CH2_READ_LAYERS;
        const SINT type = GetRecordTypeAndLength(cur);
        if (type == CH2_RECORD_LINK)
            return CH2_NO_MORE_LAYERS;
        UINT32 next;
        if (type == CH2_RECORD_SPATIAL_BOX) {
            next = LAYER_ulAfterBox(psMap, cur);
        } else {
            MAPLAYER2* l = &psLayer->sLayerInformation;
            psLayer->ucUnitOfMeasure = CH2_UNIT_NONE;
            l->ucLayerCode = (UCHAR)ch2_ReadByte(c);
            if (LAYER_bHasUnit(l->ucLayerCode)) {
                psLayer->ucUnitOfMeasure = LAYER_ucUnitFromHead(cur->usRecordType);
                // Counts depth-area headers in a row and carries over between calls, so one
                // psLayer must serve the whole walk: the codes 38, 38, 37, 38 give 1, 2, 0, 1.
                psLayer->iCurrentDepthLayerNumber =
                    l->ucLayerCode == CH2_LAYER_DEPTH_AREA ? (UINT16)(psLayer->iCurrentDepthLayerNumber + 1) : 0;
            } else {
                psLayer->iCurrentDepthLayerNumber = 0;
            }
            l->usLayerDescription = (UINT16)ch2_ReadWord(c);
            l->ulAddressOfFirstFeatureRecord = ch2_ReadLong(c);
            l->ulAddressOfSpatialDataRecordOrCategoryOfAnnotation = ch2_ReadLong(c);
            l->slLimitLower = LAYER_slReadS32(c);
            l->slLimitUpper = LAYER_slReadS32(c);
            l->dLimitLower = l->slLimitLower * 0.1;
            l->dLimitUpper = l->slLimitUpper * 0.1;
            // psLayer is reused from layer to layer, so classes this header doesn't list would
            // otherwise keep the previous layer's masks.
            memset(l->sAttributesPresentMask, 0, sizeof l->sAttributesPresentMask);
            // A torn last entry would take its masks from the next record.
            while (c->Address < cur->ulNextRecordAddress &&
                   cur->ulNextRecordAddress - c->Address >= LAYER_MASK_ENTRY_BYTES) {
                // A byte can't index outside the 256 entries, and a class listed twice keeps its
                // later masks. The loop compares the addresses before subtracting them, as the
                // unsigned difference would wrap for a cursor past the record's end.
                const UCHAR cls = (UCHAR)ch2_ReadByte(c);
                l->sAttributesPresentMask[cls].ulAttributeBitMask1 = ch2_ReadLong(c);
                l->sAttributesPresentMask[cls].ulAttributeBitMask2 = ch2_ReadLong(c);
            }
            next = cur->ulNextRecordAddress;
            psLayer->usCurrentState = LAYERSTATE_LAYERSPECIFIED2;
        }
        if (next <= head) // the chain turns back: its end
            return CH2_NO_MORE_LAYERS;
        // Stored only once the step is known to go forward, so a further call after the end meets
        // the same record and ends again.
        psMap->ulAddrOfTheNextMapLayerRec = next;
        // psLayer is filled before this test and before the check on next, so its contents count
        // only when CH2_OK is returned.
        if (type == CH2_RECORD_LAYER) {
            psLayer->iLayerNumber = psMap->usCurrentLayerNumber;
            return CH2_OK;
        }
    }
}

ERRORCODE ch2_CountLayers(MAPCONTEXT2* psMap)
{
    psMap->usNumberOfLayers = 0;
    psMap->usCurrentLayerNumber = 0;
    for (SINT& d : psMap->slDepthValuesList)
        d = CH2_NO_DEPTH;
    RECORDCONTEXT2* cur = &psMap->sRecordContext;
    CHARTCONTEXT2* c = &cur->sChartContext;
    c->ChartId = psMap->sMapHeader.iChartDeviceId;
    c->Address = psMap->sMapHeader.ulAddrOfTheFirstMapLayerRec;
    c->ReadingType = CH2_READ_LAYERS;
    SINT type = GetRecordTypeAndLength(cur);
    // An immediate link record is reported as no layers; a chain that starts with some other
    // record, such as a box, returns CH2_OK with a count of 0.
    if (type == CH2_RECORD_LINK)
        return CH2_NO_MORE_LAYERS;
    bool taken = false;
    SINT previous = 0;
    while (type == CH2_RECORD_LAYER) {
        const UCHAR code = (UCHAR)ch2_ReadByte(c);
        c->Address += LAYER_FIXED_BYTES_AFTER_CODE;
        const SLONG lower = LAYER_slReadS32(c);
        const SLONG upper = LAYER_slReadS32(c);
        ++psMap->usNumberOfLayers;
        // Limits that are both 0 add no depth, while a layer from 0 to 50 does add its 0.
        if (code == CH2_LAYER_DEPTH_AREA && !(lower == 0 && upper == 0)) {
            SINT value = 0;
            // A lower limit of CH2_NO_DEPTH or above is not converted and goes in as 0.
            if (lower <= 0x7FFFFFFD) {
                double v = lower;
                const UCHAR unit = LAYER_ucUnitFromHead(cur->usRecordType);
                if (unit == CH2_UNIT_FEET)
                    v = nv_FeetMeters(v, TRUE);
                else if (unit == CH2_UNIT_FATHOMS)
                    v = nv_FathomsMeters(v, TRUE);
                // The stored tenths are not scaled here: a lower limit of 50 in a metre layer goes
                // in as 50, where ch2_GetLayer gives 5.0.
                value = ch2_iToInt(v);
            }
            // Without taken, a first depth of 0 would look like a repeat of the initial previous.
            // Only neighbours are compared, so 50, 50, 100, 50 leaves 50, 100, 50 in the list.
            if (!taken || value != previous) {
                // The ranges overlap, hence memmove; the oldest of the four values drops out.
                memmove(&psMap->slDepthValuesList[1], &psMap->slDepthValuesList[0], 3 * sizeof(SINT));
                psMap->slDepthValuesList[0] = value;
                previous = value;
                taken = true;
            }
        }
        const UINT32 head = cur->ulRecordAddress;
        // Checked before NextRecord moves the cursor, so a header that points back is itself
        // counted but not followed.
        if (cur->ulNextRecordAddress <= head)
            break;
        NextRecord(cur);
        type = GetRecordTypeAndLength(cur);
    }
    return CH2_OK;
}

ERRORCODE ch2_SetAllLayersOn(MAPCONTEXT2* psMap)
{
    for (UINT32& w : psMap->ulLayerOnOffFlags)
        w = 0xFFFFFFFFu;
    return CH2_OK;
}

ERRORCODE ch2_SetAllLayersOff(MAPCONTEXT2* psMap)
{
    for (UINT32& w : psMap->ulLayerOnOffFlags)
        w = 0;
    return CH2_OK;
}

ERRORCODE ch2_SetLayerOn(MAPCONTEXT2* psMap, UCHAR ucLayerCode)
{
    // Code 38 is bit 6 of word 1. A UCHAR code keeps the word index within 0 to 7.
    psMap->ulLayerOnOffFlags[ucLayerCode / 32] |= 1u << (ucLayerCode % 32);
    return CH2_OK;
}

ERRORCODE ch2_SetLayerOff(MAPCONTEXT2* psMap, UCHAR ucLayerCode)
{
    psMap->ulLayerOnOffFlags[ucLayerCode / 32] &= ~(1u << (ucLayerCode % 32));
    return CH2_OK;
}

SINT ch2_IsLayerOn(const MAPCONTEXT2* psMap, UCHAR ucLayerCode)
{
    return (psMap->ulLayerOnOffFlags[ucLayerCode / 32] >> (ucLayerCode % 32)) & 1;
}

ERRORCODE ch2_CopyLayerOnOffFlags(MAPCONTEXT2* psTo, const MAPCONTEXT2* psFrom)
{
    memcpy(psTo->ulLayerOnOffFlags, psFrom->ulLayerOnOffFlags, sizeof psTo->ulLayerOnOffFlags);
    return CH2_OK;
}

UCHAR ch2_GetLayerTypeFromLayerCode(UCHAR ucLayerCode)
{
    return ucLayerCode & 3;
}

UCHAR ch2_GetLayerIDFromLayerCode(UCHAR ucLayerCode)
{
    // The id is not shifted down, so code 38 gives 36 and not 9, the form LAYER_bHasUnit compares
    // with.
    return ucLayerCode & 0xFC;
}

namespace {

struct LayerName {
    UCHAR code;
    const char* name;
};

// The order is free, as each entry is placed by its code; if a code were listed twice, the later
// name would win.
constexpr LayerName LAYER_NAMES[] = {
    {0, "ILLEGAL Point"}, {1, "ILLEGAL Line"}, {2, "ILLEGAL Area"}, {3, "ILLEGAL Other"},
    {6, "Address Area"}, {9, "Admin Area"}, {10, "Admin Area"},
    {12, "Anchorage Area"}, {13, "Anchorage Area"}, {14, "Anchorage Area"},
    {16, "Annotation"}, {20, "Buildings"}, {22, "Buildings"}, {25, "Cables"}, {26, "Cables"},
    {28, "Control Point"}, {32, "Cultural Feature"}, {33, "Cultural Feature"}, {34, "Cultural Feature"},
    {37, "Depth"}, {38, "Depth"}, {42, "ENCtrf"}, {45, "Ferry Way"}, {46, "Ferry Way"},
    {48, "Fish Area"}, {49, "Fish Area"}, {50, "Fish Area"}, {55, "Group"}, {58, "Lake"},
    {60, "Land"}, {61, "Land"}, {62, "Land"}, {64, "Landmark"}, {65, "Landmark"}, {66, "Landmark"},
    {68, "Magnetic Anomalies"}, {69, "Magnetic Anomalies"}, {70, "Magnetic Anomalies"},
    {75, "Manoeuvre"}, {78, "Metadata"}, {80, "Military areas"}, {82, "Military areas"},
    {84, "Nature of seabed"}, {85, "Nature of seabed"}, {86, "Nature of seabed"},
    {88, "Navaids"}, {89, "Navaids"}, {90, "Navaids"},
    {92, "Obstruction"}, {93, "Obstruction"}, {94, "Obstruction"},
    {96, "Offshore struct."}, {97, "Offshore struct."}, {98, "Offshore struct."},
    {100, "Pipeline"}, {101, "Pipeline"}, {102, "Pipeline"}, {104, "Port"}, {105, "Port"}, {106, "Port"},
    {109, "Railway"}, {112, "Relief"}, {113, "Relief"}, {117, "Restricted Area"}, {118, "Restricted Area"},
    {121, "Road"}, {124, "Rocks"}, {128, "Services"}, {130, "Services"}, {132, "Settlement"},
    {136, "Shore line construction"}, {137, "Shore line construction"}, {138, "Shore line construction"},
    {140, "Spot Sounding"}, {144, "Tides and Current"}, {145, "Tides and Current"}, {146, "Tides and Current"},
    {148, "Track Routes"}, {149, "Track Routes"}, {150, "Track Routes"}, {152, "Transportation"},
    {158, "Unsurveyed Areas"}, {160, "Various"}, {161, "Various"}, {162, "Various"},
    {164, "Vegetation"}, {165, "Vegetation"}, {166, "Vegetation"}, {168, "Waste Area"}, {170, "Waste Area"},
    {172, "Water Lines"}, {173, "Water Lines"}, {174, "Water Lines"}, {176, "Wrecks"}, {178, "Wrecks"},
    {182, "Swept Area"},
};

constexpr std::array<const char*, 256> LAYER_tTable()
{
    std::array<const char*, 256> t{};
    // Filling with "" first means a code without a name, such as 4, gives an empty string and not
    // a null pointer.
    for (const char*& n : t)
        n = "";
    for (const LayerName& n : LAYER_NAMES)
        t[n.code] = n.name;
    return t;
}

} // namespace

// The extern declaration in the header gives this const table external linkage. Its initializer is
// a constant expression, so the names are in place before any start-up code runs.
const std::array<const char*, 256> sglS57LayerTable = LAYER_tTable();

const char* ch2_GetLayerTextDescription(UCHAR ucLayerCode)
{
    // The table has an entry for each UCHAR value, so no range check is needed; the text is a
    // string literal that the caller must not free.
    return sglS57LayerTable[ucLayerCode];
}
