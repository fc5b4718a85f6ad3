#pragma once

#include <vector>

// One merchant industry: MCC code, name, fee rate in percent and fee cap (0 for none).
struct PosIndustry
{
    const char16_t *code;
    const char16_t *name;
    double ratePercent;
    int topCost;
};

const std::vector<PosIndustry> &posIndustries();
