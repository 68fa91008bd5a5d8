// The software update's pieces that need no running unit: the trailer
// reader, the model table and the version texts.
#include "media/t_mmc_update.h"
#include "media/u_mmc_trailer.h"

#include "system/model.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// A literal's bytes, its NULs included.
template <size_t N> std::string raw(const char (&s)[N]) { return std::string(s, N - 1); }

std::string trailer(const std::string& entries)
{
    std::string t = entries;
    t.resize(MMC_UPDATE_TRAILER_BYTES, '\0');
    return t;
}

TEST(UpdateTrailer, TheFirstModelAndVersionEntriesCount)
{
    using std::string;
    const struct {
        const char* name;
        string bytes;
        bool model;
        const char* modelName;
        bool version;
        U32 number;
        const char* refusal;
    } cases[] = {
        {"model and version", trailer(raw("model=all\0version=7800\0")), true, "all", true, 7800, nullptr},
        {"other entries first", trailer(raw("date=2016\0model=Tarn-410C\0version=7700\0")), true,
         "Tarn-410C", true, 7700, nullptr},
        {"the name ends at a blank", trailer(raw("model=Tarn 410C\0version=7700\0")), true, "Tarn", true, 7700,
         nullptr},
        {"first of each kind", trailer(raw("version=1\0model=a\0version=2\0model=b\0")), true, "a", true, 1,
         nullptr},
        {"an empty entry ends them", trailer(raw("model=all\0\0version=7800\0")), true, "all", false, 0,
         "no version in its trailer"},
        {"no model", trailer(raw("version=7800\0")), false, "", true, 7800, "no model in its trailer"},
        {"version 0", trailer(raw("model=all\0version=0\0")), true, "all", true, 0, "no version in its trailer"},
        {"version not a number", trailer(raw("model=all\0version=x1\0")), true, "all", true, 0,
         "no version in its trailer"},
        {"version too large", trailer(raw("model=all\0version=99999999999\0")), true, "all", true, 0,
         "no version in its trailer"},
        {"model= without a name", trailer(raw("model=\0model=all\0version=5\0")), true, "all", true, 5,
         nullptr},
        {"a body's bytes", string(MMC_UPDATE_TRAILER_BYTES, 'x'), false, "", false, 0, "no model in its trailer"},
        {"last entry without its NUL", raw("model=all\0note=") + string(MMC_UPDATE_TRAILER_BYTES - 15, 'z'),
         true, "all", false, 0, "no version in its trailer"},
        {"model name cut at 63", trailer("model=" + string(70, 'm') + raw("\0version=9\0")), true, nullptr,
         true, 9, nullptr},
    };
    for (const auto& c : cases) {
        MMC_UPDATE_TRAILER t{};
        U_MMC_TRAILER_vRead(reinterpret_cast<const U8*>(c.bytes.data()), c.bytes.size(), &t);
        EXPECT_EQ(t.bModel != FALSE, c.model) << c.name;
        if (c.modelName != nullptr)
            EXPECT_STREQ(t.acModel, c.modelName) << c.name;
        else
            EXPECT_EQ(std::string(t.acModel), string(63, 'm')) << c.name;
        EXPECT_EQ(t.bVersion != FALSE, c.version) << c.name;
        EXPECT_EQ(t.u32Version, c.number) << c.name;
        const char* why = U_MMC_TRAILER_pcRefusal(c.bytes.size(), &t);
        EXPECT_STREQ(why != nullptr ? why : "", c.refusal != nullptr ? c.refusal : "") << c.name;
    }
    MMC_UPDATE_TRAILER t{};
    EXPECT_STREQ(U_MMC_TRAILER_pcRefusal(300, &t), "too short for its trailer");
}

TEST(UpdateModels, NinetyEightDistinctModelsWithTheUnitsOwnAmongThem)
{
    std::set<U32> numbers;
    std::set<std::string> names;
    for (size_t i = 0; i < MMC_UPDATE_MODELS; ++i) {
        numbers.insert(T_MMC_UPDATE_psModels()[i].u32Model);
        names.insert(T_MMC_UPDATE_psModels()[i].pcName);
        // A trailer's name ends at a blank and holds at most 63 characters.
        const std::string name = T_MMC_UPDATE_psModels()[i].pcName;
        EXPECT_EQ(name.find_first_of(" \t"), std::string::npos) << name;
        EXPECT_LT(name.size(), 64u) << name;
    }
    EXPECT_EQ(numbers.size(), MMC_UPDATE_MODELS);
    EXPECT_EQ(names.size(), MMC_UPDATE_MODELS);
    EXPECT_NE(T_MMC_UPDATE_pcModelName(MODEL_DOMESTIC), nullptr);
    EXPECT_NE(T_MMC_UPDATE_pcModelName(MODEL_DEFAULT), nullptr);
    EXPECT_EQ(T_MMC_UPDATE_pcModelName(MODEL_UNKNOWN), nullptr);
}

TEST(UpdateVersions, TheRunningVersionAndItsText)
{
    EXPECT_EQ(T_MMC_UPDATE_u32CurrentVersion(), 7790u);
    char ac[16];
    for (const auto& [v, text] : {std::pair<U32, const char*>{7800, "7.800"}, {7005, "7.005"}, {12000, "12.000"}}) {
        T_MMC_UPDATE_vVersionText(v, ac, sizeof ac);
        EXPECT_STREQ(ac, text);
    }
}

} // namespace
