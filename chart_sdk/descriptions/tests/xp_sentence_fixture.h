// Object descriptions loaded from a scripted attribute source, and the
// object names of a chart's texts held in memory, for the sentence tests.
#pragma once

#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_store.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xpt {

struct STEP {
    ERRORCODE result;
    ATTRIBUTEINFO2 info;
};

STEP enumValue(UINT16 code, UCHAR v);
STEP listValue(UINT16 code, std::vector<UCHAR> values);
STEP floatValue(UINT16 code, double x, UCHAR unit = 0);
STEP nameValue(UINT16 code, ULONG id); // a text resource
STEP intValue(UINT16 code, SLONG v);

// A feature of the chart: its class, whether more of its group follow, and
// its attributes.
struct FEATURE {
    UINT16 cls;
    bool more;
    std::vector<STEP> steps;
};

// Object names by resource id: 20 "Kings", 21 "\"Quoted\" Rock", 22 a name
// of `longName` characters.
constexpr ULONG KINGS = 20, QUOTED = 21, LONG_NAME = 22;

class Sentences {
public:
    // Sets English and the chart texts up, and the scripted source.
    Sentences();
    ~Sentences();
    // Loads the features into a fresh list; the descriptions made.
    const XP_OBJSLIST_INFO& load(const std::vector<FEATURE>& features);
    // The sentence of description i of the last load (the text as left on
    // a failure, with the result).
    std::string sentence(int i = 0, ERRORCODE* pResult = nullptr);
    // The sentence of each language 0-4 for the first description.
    const RESOURCECONTEXT2* context() const { return context_.get(); }

    static constexpr int longName = 1100;

private:
    std::unique_ptr<RESOURCECONTEXT2> context_;
    std::unique_ptr<XP_OBJSLIST_CONTEXT> list_;
};

} // namespace xpt
