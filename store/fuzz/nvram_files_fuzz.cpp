// Fuzz target of the settings store read at start: whatever the four
// settings files hold, the NVRAM task's start loads them into the data
// store without a fatal error, the settings' owners then name their keys'
// types as a starting unit's tasks do, the values are read through the
// store's typed queries, and a save pass writes back what the store holds.
//
// The input: a flags byte (bit 0 nvr_statbit.dat present, bit 1
// nvr_entries.dat present, bit 2 sonar.dat, bit 3 personal.dat), three
// bytes giving the bitmap file's length (little-endian, cut to what the
// input holds), the bitmap file, then the values file; the block files take
// the first bytes of the values. A unit's own settings files are the seeds
// (flags 3, the bitmap's length, the two files).
//
// Between inputs the files are removed, the module's copies dropped (a
// scratch) and the data store emptied, so every input starts as a unit
// does. The kernel is not started: no timer is free, so the task runs
// without its periodic save, and its mails go nowhere.
#include "store/h_system_state.h"
#include "store/t_nvram.h"

#include "kernel/lm_log.h"
#include "kernel/l_utils.h"
#include "store/h_database.h"
#include "store/h_nvram.h"
#include "store/lang.h"
#include "testing/t_fuzz_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string s_cwd;

void vWrite(const char* pcName, const uint8_t* p, size_t n)
{
    const std::string path = s_cwd + "/" + pcName;
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (n > 0 && fwrite(p, 1, n, f) != n)
        abort();
    fclose(f);
}

constexpr FOURCHARID fc(const char (&k)[5])
{
    return (U32)(U8)k[0] | (U32)(U8)k[1] << 8 | (U32)(U8)k[2] << 16 | (U32)(U8)k[3] << 24;
}

// Settings as their owners give them their types at start: at the
// defaults' writer priority, so a loaded value stays.
struct OWNED_KEY {
    FOURCHARID fcid;
    U32 u32Default;
    DATA_TYPE type;
};
const OWNED_KEY s_aOwned[] = {
    {fc("SUTE"), U_CELSIUS, D_UNITS},   {fc("SUSP"), U_KNOTS, D_UNITS},      {fc("SUDS"), U_NAUT_MILES, D_UNITS},
    {fc("SUHD"), U_DEG_TRUE, D_UNITS},  {fc("SUPR"), U_MILLIBAR, D_UNITS},   {fc("SUAT"), U_FEET, D_UNITS},
    {fc("SUDP"), U_FEET, D_UNITS},      {fc("SSMD"), 0, D_DEPTH},            {fc("SSSF"), fc("SSF4"), D_FCID},
    {fc("SSF4"), 462, D_UNSIGNED32},    {fc("SLNG"), 0, D_UNKNOWN},          {fc("SMSU"), 0, D_UNKNOWN},
    {fc("SCPA"), 0, D_DISTANCE},        {fc("STCP"), 0, D_TIME},             {fc("SNOS"), 2, D_SIGNED32},
};

// Every typed read a starting unit's tasks make of a setting.
void vReadLikeTheTasks(void)
{
    static const DATA_TYPE unitTypes[] = {D_TEMPERATURE, D_SPEED, D_DISTANCE, D_HEADING, D_DEPTH,
                                          D_PRESSURE,    D_ALTITUDE, D_TEMPERATURE_OFFSET};
    for (DATA_TYPE t : unitTypes) {
        const char* pc = H_DATABASE_pcUnitsString(H_DATABASE_CurrentUnits(t), nCurrentLanguage());
        if (pc == nullptr)
            abort();
    }
    for (const OWNED_KEY& k : s_aOwned) {
        DB_DATA_TYPE v;
        DB_ATTRIBUTES a;
        BOOLEAN bValid = FALSE;
        if (!H_DATABASE_bFetch(k.fcid, &v, &bValid, &a))
            abort(); // the owner wrote it, or the load did
        if (a.DataType != k.type)
            abort(); // the type is the owner's, whatever the files held
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    // Every save syncs its files: on a memory file system, when the host
    // has one, a sync costs nothing and the target runs many times faster.
    struct stat st;
    const bool bShm = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0;
    const std::string root = bShm ? vt::fuzzFolderIn("/dev/shm", "vondrel-nvram-fuzz")
                                  : vt::fuzzFolder("vondrel-nvram-fuzz");
    setenv("VONDREL_ROOT", root.c_str(), 1);
    s_cwd = root + "/usr/vondrel";
    setenv("VONDREL_CWD", s_cwd.c_str(), 1);
    if (std::string(L_UTILS_cpGetPathnamePtr()) != s_cwd)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    H_NVRAM_bScratchNVR(NVR_SCRATCH_CODE1, NVR_SCRATCH_CODE2);
    H_DATABASE_vInit();

    const U8 flags = data[0];
    size_t bitmapBytes = (size_t)data[1] | (size_t)data[2] << 8 | (size_t)data[3] << 16;
    data += 4;
    size -= 4;
    if (bitmapBytes > size)
        bitmapBytes = size;
    if (flags & 1)
        vWrite("nvr_statbit.dat", data, bitmapBytes);
    if (flags & 2)
        vWrite("nvr_entries.dat", data + bitmapBytes, size - bitmapBytes);
    const size_t rest = size - bitmapBytes;
    if (flags & 4)
        vWrite("sonar.dat", data + bitmapBytes, rest < SONAR_DATA_BYTES ? rest : SONAR_DATA_BYTES);
    if (flags & 8)
        vWrite("personal.dat", data + bitmapBytes, rest < PERSONALIZATION_DATA_BYTES ? rest : PERSONALIZATION_DATA_BYTES);

    // The start: the load, then the start-up task's model and state, then
    // the owners' defaults.
    T_NVRAM_vStart();
    H_DATABASE_bUpdateValueU32(fc("CCST"), STATE_NORMAL_RUN, P_NORMAL);
    for (const OWNED_KEY& k : s_aOwned)
        H_DATABASE_bUpdateEverythingU32(k.fcid, k.u32Default, P_DEFAULT_SETTING, k.type, nullptr, DB_TIMEOUT_NEVER);
    vReadLikeTheTasks();
    SONAR_DATA_BLOCK sonar;
    PERSONALIZATION_DATA_BLOCK personal;
    H_NVRAM_bReadSonarData(&sonar);
    H_NVRAM_bReadPersonalizationData(&personal);

    // The save pass writes every setting the store holds; the files then
    // hold each one as the store does.
    T_NVRAM_vHandleDataSave();
    MULTI_FETCH_CONTROL_STRUCTURE c = {};
    c.cMatch = 'S';
    while (H_DATABASE_bFetchNextBeginningWith(&c)) {
        NVR_ENTRY e = {c.id, {}};
        if (!H_NVRAM_bGetItemByID(&e) || e.data.RawData != c.data.RawData)
            abort();
    }
    T_NVRAM_vServeMailbox();
    return 0;
}
