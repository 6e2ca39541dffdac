/*
 * Computes CVSS scores from a parsed Vector: score() dispatches by version to the 2.0, 3.x or 4.0
 * routine. Each routine reads value positions through pick(), which falls back to a metric's
 * not-defined value when the vector leaves the metric out. 2.0 and 3.x multiply weight tables
 * indexed by those positions, and add temporal and environmental scores only when a metric of that
 * group is defined. 4.0 sorts the vector into a MacroVector and looks up that MacroVector's score
 * in the v4 tables. It then lowers the score by the vector's severity distance from the
 * MacroVector's highest-severity partial vectors, which are parsed into levels once, on first use.
 */
#include "cvss/cvss.h"
#include "cvss/v4tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cvss {

namespace {

// The value index chosen for a metric, its "not defined" value where absent.
int pick(const Vector &vector, int metric)
{
    // A negative choice means the metric is absent; for a mandatory base metric notDefined is -1,
    // so base metrics must be set before scoring.
    const int chosen = vector.choice[metric];
    return chosen >= 0 ? chosen : metrics(vector.version).at(metric).notDefined;
}

bool defined(const Vector &vector, int metric)
{
    // Choosing the not-defined value explicitly counts the same as leaving the metric out, so E:X
    // alone adds no temporal score.
    const int chosen = vector.choice[metric];
    return chosen >= 0 && chosen != metrics(vector.version).at(metric).notDefined;
}

bool anyDefined(const Vector &vector, int first, int last)
{
    // The range is inclusive: kE2..kRc2 covers E, RL and RC.
    for (int i = first; i <= last; ++i)
        if (defined(vector, i))
            return true;
    return false;
}

// ---- 2.0 ----------------------------------------------------------------
// Metric order: AV AC Au C I A | E RL RC | CDP TD CR IR AR.
enum { kAv2, kAc2, kAu2, kC2, kI2, kA2, kE2, kRl2, kRc2, kCdp2, kTd2, kCr2, kIr2, kAr2 };

// Each weight table is indexed by the value position that pick() returns for its metric.
const double kAv2W[] = {0.395, 0.646, 1.0};
const double kAc2W[] = {0.35, 0.61, 0.71};
const double kAu2W[] = {0.45, 0.56, 0.704};
const double kImpact2W[] = {0.0, 0.275, 0.660};
const double kE2W[] = {0.85, 0.9, 0.95, 1.0, 1.0};
const double kRl2W[] = {0.87, 0.90, 0.95, 1.0, 1.0};
const double kRc2W[] = {0.90, 0.95, 1.0, 1.0};
const double kCdp2W[] = {0.0, 0.1, 0.3, 0.4, 0.5, 0.0};
const double kTd2W[] = {0.0, 0.25, 0.75, 1.0, 1.0};
const double kReq2W[] = {0.5, 1.0, 1.51, 1.0};

double round1(double value)
{
    // Half-up to one decimal: 6.45 gives floor(64.5 + 0.5) / 10 = 6.5, subject to floating-point
    // representation.
    return std::floor(value * 10.0 + 0.5) / 10.0;
}

double base2(double impact, double exploitability)
{
    // A zero impact forces the score to 0 whatever the exploitability.
    const double f = impact == 0.0 ? 0.0 : 1.176;
    return round1(((0.6 * impact) + (0.4 * exploitability) - 1.5) * f);
}

Scores score2(const Vector &v)
{
    const double c = kImpact2W[pick(v, kC2)];
    const double i = kImpact2W[pick(v, kI2)];
    const double a = kImpact2W[pick(v, kA2)];
    // With weights 1.0, 0.71 and 0.704 this is about 9.997; three impacts of 0.660 give impact
    // 10.41 × (1 − 0.34³) ≈ 10.001, and base2 then rounds 8.499 × 1.176 ≈ 9.995 to 10.0.
    const double exploitability =
        20.0 * kAv2W[pick(v, kAv2)] * kAc2W[pick(v, kAc2)] * kAu2W[pick(v, kAu2)];
    const double impact = 10.41 * (1.0 - (1.0 - c) * (1.0 - i) * (1.0 - a));
    const double temporalFactor = kE2W[pick(v, kE2)] * kRl2W[pick(v, kRl2)] * kRc2W[pick(v, kRc2)];

    Scores scores;
    scores.base = base2(impact, exploitability);
    // With no E, RL or RC defined, temporal stays empty and Scores::score() falls back to base.
    if (anyDefined(v, kE2, kRc2))
        scores.temporal = round1(scores.base * temporalFactor);
    // Impact is recomputed with requirement weights and capped at 10, then the temporal factor is
    // reapplied. The result is pulled toward 10 by CDP and finally scaled by TD.
    if (anyDefined(v, kCdp2, kAr2)) {
        const double adjustedImpact =
            std::min(10.0, 10.41 * (1.0 - (1.0 - c * kReq2W[pick(v, kCr2)]) *
                                              (1.0 - i * kReq2W[pick(v, kIr2)]) *
                                              (1.0 - a * kReq2W[pick(v, kAr2)])));
        const double adjustedTemporal =
            round1(base2(adjustedImpact, exploitability) * temporalFactor);
        const double cdp = kCdp2W[pick(v, kCdp2)];
        scores.environmental =
            round1((adjustedTemporal + (10.0 - adjustedTemporal) * cdp) * kTd2W[pick(v, kTd2)]);
    }
    return scores;
}

// ---- 3.0 and 3.1 --------------------------------------------------------
// Metric order: AV AC PR UI S C I A | E RL RC | CR IR AR MAV MAC MPR MUI MS MC MI MA.
enum { kAv3, kAc3, kPr3, kUi3, kS3, kC3, kI3, kA3, kE3, kRl3, kRc3, kCr3, kIr3, kAr3, kMav3 };
// kMav3 − kAv3 = 14, so MC sits at kC3 + 14 = 19.
constexpr int kModifiedOffset = kMav3 - kAv3; // MAV..MA follow AV..A in the same order

const double kAv3W[] = {0.85, 0.62, 0.55, 0.2};
const double kAc3W[] = {0.77, 0.44};
const double kPr3W[2][3] = {{0.85, 0.62, 0.27}, {0.85, 0.68, 0.5}}; // [scope changed]
const double kUi3W[] = {0.85, 0.62};
const double kImpact3W[] = {0.56, 0.22, 0.0};
const double kE3W[] = {1.0, 0.91, 0.94, 0.97, 1.0};
const double kRl3W[] = {1.0, 0.95, 0.96, 0.97, 1.0};
const double kRc3W[] = {1.0, 0.92, 0.96, 1.0};
const double kReq3W[] = {1.0, 0.5, 1.0, 1.5};

// The effective value of a base metric: its modified metric where that is
// defined (the modified values are X followed by the base values).
int effective3(const Vector &v, int base)
{
    // MAV at position 2 yields base position 1; MAV at position 0 falls back to AV's own choice.
    const int modified = pick(v, base + kModifiedOffset);
    return modified > 0 ? modified - 1 : pick(v, base);
}

Scores score3(const Vector &v)
{
    const Version version = v.version;
    const double temporalFactor = kE3W[pick(v, kE3)] * kRl3W[pick(v, kRl3)] * kRc3W[pick(v, kRc3)];

    Scores scores;
    {
        // Scope at position 1 selects the changed-impact formula, the second privileges row and
        // the 1.08 multiplier.
        const bool changed = pick(v, kS3) == 1;
        const double iss = 1.0 - (1.0 - kImpact3W[pick(v, kC3)]) * (1.0 - kImpact3W[pick(v, kI3)]) *
                                     (1.0 - kImpact3W[pick(v, kA3)]);
        // With all three impacts at 0.56 and scope unchanged, iss ≈ 0.9148 and impact ≈ 5.873. The
        // highest exploitability weights give 8.22 × 0.85 × 0.77 × 0.85 × 0.85 ≈ 3.887, so base =
        // roundUp(9.760) = 9.8.
        const double impact =
            changed ? 7.52 * (iss - 0.029) - 3.25 * std::pow(iss - 0.02, 15) : 6.42 * iss;
        const double exploitability = 8.22 * kAv3W[pick(v, kAv3)] * kAc3W[pick(v, kAc3)] *
                                      kPr3W[changed][pick(v, kPr3)] * kUi3W[pick(v, kUi3)];
        // A non-positive impact leaves base at its initial 0.
        if (impact > 0)
            scores.base = roundUp(
                std::min((changed ? 1.08 : 1.0) * (impact + exploitability), 10.0), version);
    }
    if (anyDefined(v, kE3, kRc3))
        scores.temporal = roundUp(scores.base * temporalFactor, version);
    // kMav3 + 7 is MA, so this range covers CR through MA.
    if (anyDefined(v, kCr3, kMav3 + 7)) {
        // The environmental formula uses the effective scope, so MS overrides S here.
        const bool changed = effective3(v, kS3) == 1;
        const double miss =
            std::min(1.0 - (1.0 - kReq3W[pick(v, kCr3)] * kImpact3W[effective3(v, kC3)]) *
                               (1.0 - kReq3W[pick(v, kIr3)] * kImpact3W[effective3(v, kI3)]) *
                               (1.0 - kReq3W[pick(v, kAr3)] * kImpact3W[effective3(v, kA3)]),
                     0.915);
        double impact = 6.42 * miss;
        // This changed-scope formula is the only place where the 3.0 and 3.1 environmental paths
        // differ.
        if (changed)
            impact = version == Version::V3_1
                         ? 7.52 * (miss - 0.029) - 3.25 * std::pow(miss * 0.9731 - 0.02, 13)
                         : 7.52 * (miss - 0.029) - 3.25 * std::pow(miss - 0.02, 15);
        const double exploitability =
            8.22 * kAv3W[effective3(v, kAv3)] * kAc3W[effective3(v, kAc3)] *
            kPr3W[changed][effective3(v, kPr3)] * kUi3W[effective3(v, kUi3)];
        // The modified base is rounded up once before the temporal factor is applied and again
        // after it.
        double environmental = 0;
        if (impact > 0)
            environmental =
                roundUp(roundUp(std::min((changed ? 1.08 : 1.0) * (impact + exploitability), 10.0),
                                version) *
                            temporalFactor,
                        version);
        scores.environmental = environmental;
    }
    return scores;
}

// ---- 4.0 ----------------------------------------------------------------
// Metric order: AV AC AT PR UI VC VI VA SC SI SA | E | CR IR AR | MAV .. MSA | supplemental.
enum {
    kAv4,
    kAc4,
    kAt4,
    kPr4,
    kUi4,
    kVc4,
    kVi4,
    kVa4,
    kSc4,
    kSi4,
    kSa4,
    kE4,
    kCr4,
    kIr4,
    kAr4,
    kMav4
};
// kMav4 − kAv4 = 15: the eleven base metrics, E, CR, IR and AR all come before MAV.
constexpr int kModifiedOffset4 = kMav4 - kAv4;

// The metrics a severity distance is taken over, in a fixed order.
enum { dAV, dPR, dUI, dAC, dAT, dVC, dVI, dVA, dSC, dSI, dSA, dCR, dIR, dAR, kDistanceMetrics };
// levelOf matches these strings against v4::kLevels, and partials() matches them against the
// partial-vector keys, so both must use the same spelling.
const char *const kDistanceKeys[kDistanceMetrics] = {"AV", "PR", "UI", "AC", "AT", "VC", "VI",
                                                     "VA", "SC", "SI", "SA", "CR", "IR", "AR"};

int distanceSlot(const char *key, int length)
{
    // Comparing lengths first stops a key from matching a longer key that it is a prefix of.
    for (int i = 0; i < kDistanceMetrics; ++i)
        if (static_cast<int>(std::strlen(kDistanceKeys[i])) == length &&
            std::strncmp(kDistanceKeys[i], key, length) == 0)
            return i;
    return -1;
}

int levelOf(int slot, char value)
{
    // The scan stops at the entry whose metric is null; a metric and value pair that is not listed
    // gets level 0.
    for (const v4::Level *level = v4::kLevels; level->metric; ++level)
        if (level->value == value && std::strcmp(level->metric, kDistanceKeys[slot]) == 0)
            return level->steps;
    return 0;
}

// A highest-severity partial vector as levels per distance metric (-1 where
// the partial vector leaves the metric out).
struct Partial
{
    std::array<int, kDistanceMetrics> level;
};

std::vector<Partial> partials(const char *const *texts)
{
    std::vector<Partial> result;
    // The list of texts ends with a null pointer. Each text is KEY:V pairs, and only the character
    // right after a colon is read as the value. Every pair, the last included, must end in '/',
    // because the scan jumps past the next slash.
    for (; texts && *texts; ++texts) {
        Partial partial;
        partial.level.fill(-1);
        const char *p = *texts;
        while (*p) {
            const char *colon = std::strchr(p, ':');
            const int slot = distanceSlot(p, static_cast<int>(colon - p));
            // Keys outside the distance set, such as E, are skipped.
            if (slot >= 0)
                partial.level[slot] = levelOf(slot, colon[1]);
            p = std::strchr(colon, '/') + 1;
        }
        result.push_back(partial);
    }
    return result;
}

// The tables turned into levels once.
struct Maxima
{
    // Each array holds one list per EQ level; EQ3 and EQ6 share one table indexed [eq3][eq6].
    std::vector<Partial> eq1[3], eq2[2], eq3eq6[3][2], eq4[3], eq5[3];
    Maxima()
    {
        for (int i = 0; i < 3; ++i) {
            eq1[i] = partials(v4::kEQ1Max[i]);
            eq4[i] = partials(v4::kEQ4Max[i]);
            eq5[i] = partials(v4::kEQ5Max[i]);
            for (int j = 0; j < 2; ++j)
                eq3eq6[i][j] = partials(v4::kEQ3EQ6Max[i][j]);
        }
        for (int i = 0; i < 2; ++i)
            eq2[i] = partials(v4::kEQ2Max[i]);
    }
};

const Maxima &maxima()
{
    static const Maxima tables;
    return tables;
}

double lookup(int eq1, int eq2, int eq3, int eq4, int eq5, int eq6)
{
    // An index past a class's last level means there is no lower MacroVector; step() skips the -1
    // returned here.
    if (eq1 > 2 || eq2 > 1 || eq3 > 2 || eq4 > 2 || eq5 > 2 || eq6 > 1)
        return -1;
    return v4::kLookup[eq1][eq2][eq3][eq4][eq5][eq6];
}

double score4(const Vector &v)
{
    const QList<Metric> &list = metrics(Version::V4_0);
    // Effective value codes: the modified metric where defined, else the base.
    auto code = [&](int base) -> char {
        const int modified = pick(v, base + kModifiedOffset4);
        if (modified > 0)
            return list.at(base + kModifiedOffset4).values.at(modified).code.at(0).toLatin1();
        return list.at(base).values.at(pick(v, base)).code.at(0).toLatin1();
    };
    auto requirement = [&](int metric) -> char {
        const int chosen = pick(v, metric);
        // Position 0 counts as 'H'.
        return chosen == 0 ? 'H' : list.at(metric).values.at(chosen).code.at(0).toLatin1();
    };
    const char av = code(kAv4), ac = code(kAc4), at = code(kAt4), pr = code(kPr4), ui = code(kUi4);
    const char vc = code(kVc4), vi = code(kVi4), va = code(kVa4);
    const char sc = code(kSc4), si = code(kSi4), sa = code(kSa4);
    const char cr = requirement(kCr4), ir = requirement(kIr4), ar = requirement(kAr4);
    const int exploit = pick(v, kE4); // X, A, P, U

    // With no impact on any system the score is 0, before any table lookup.
    if (vc == 'N' && vi == 'N' && va == 'N' && sc == 'N' && si == 'N' && sa == 'N')
        return 0.0;

    const bool allN = av == 'N' && pr == 'N' && ui == 'N';
    // AV:N/PR:N/UI:N gives 0; AV:N/PR:L/UI:R gives 1; AV:P/PR:N gives 2, because AV:P always rules
    // out 1.
    const int eq1 = allN ? 0 : ((av == 'N' || pr == 'N' || ui == 'N') && av != 'P') ? 1 : 2;
    const int eq2 = ac == 'L' && at == 'N' ? 0 : 1;
    const int eq3 = vc == 'H' && vi == 'H' ? 0 : (vc == 'H' || vi == 'H' || va == 'H') ? 1 : 2;
    const int eq4 = si == 'S' || sa == 'S' ? 0 : (sc == 'H' || si == 'H' || sa == 'H') ? 1 : 2;
    // E positions X, A, P, U map to 0, 0, 1, 2, so an undefined E scores like A.
    const int eq5 = exploit <= 1 ? 0 : exploit - 1;
    // The value is 0 when any requirement at H meets its matching impact at H.
    const int eq6 =
        (cr == 'H' && vc == 'H') || (ir == 'H' && vi == 'H') || (ar == 'H' && va == 'H') ? 0 : 1;

    const double value = lookup(eq1, eq2, eq3, eq4, eq5, eq6);

    // The next lower MacroVector of each class (EQ3 and EQ6 move together).
    const double lowerEq1 = lookup(eq1 + 1, eq2, eq3, eq4, eq5, eq6);
    const double lowerEq2 = lookup(eq1, eq2 + 1, eq3, eq4, eq5, eq6);
    // With both at 0, the larger of the two neighbouring scores is taken; eq3 == 2 has no lower
    // step and keeps -1.
    double lowerEq3Eq6 = -1;
    if (eq3 == 1 && eq6 == 1)
        lowerEq3Eq6 = lookup(eq1, eq2, 2, eq4, eq5, 1);
    else if (eq3 == 0 && eq6 == 1)
        lowerEq3Eq6 = lookup(eq1, eq2, 1, eq4, eq5, 1);
    else if (eq3 == 1 && eq6 == 0)
        lowerEq3Eq6 = lookup(eq1, eq2, 1, eq4, eq5, 1);
    else if (eq3 == 0 && eq6 == 0)
        lowerEq3Eq6 = std::max(lookup(eq1, eq2, 0, eq4, eq5, 1), lookup(eq1, eq2, 1, eq4, eq5, 0));
    const double lowerEq4 = lookup(eq1, eq2, eq3, eq4 + 1, eq5, eq6);
    const double lowerEq5 = lookup(eq1, eq2, eq3, eq4, eq5 + 1, eq6);

    // The vector's severity levels, against the first highest-severity vector
    // of its MacroVector that is at least as severe in every metric.
    std::array<int, kDistanceMetrics> mine{};
    // The order matches kDistanceKeys, so values[i] is looked up under slot i.
    const char values[kDistanceMetrics] = {av, pr, ui, ac, at, vc, vi, va, sc, si, sa, cr, ir, ar};
    for (int i = 0; i < kDistanceMetrics; ++i)
        mine[i] = levelOf(i, values[i]);

    const Maxima &m = maxima();
    std::array<int, kDistanceMetrics> distance{};
    bool found = false;
    // The first combination of the five lists where the vector is at least as severe as the
    // combined partial in every metric is kept. Once 'found' is set, the remaining iterations do
    // nothing.
    for (const Partial &p1 : m.eq1[eq1])
        for (const Partial &p2 : m.eq2[eq2])
            for (const Partial &p3 : m.eq3eq6[eq3][eq6])
                for (const Partial &p4 : m.eq4[eq4])
                    for (const Partial &p5 : m.eq5[eq5]) {
                        if (found)
                            continue;
                        bool fits = true;
                        for (int i = 0; i < kDistanceMetrics && fits; ++i) {
                            int level = -1;
                            // A later partial overrides an earlier one for the same metric, and a
                            // metric that none of them names counts as level 0.
                            for (const Partial *p : {&p1, &p2, &p3, &p4, &p5})
                                if (p->level[i] >= 0)
                                    level = p->level[i];
                            distance[i] = mine[i] - std::max(level, 0);
                            fits = distance[i] >= 0;
                        }
                        found = fits;
                    }

    // Each class distance sums its metrics' step differences; CR, IR and AR count toward EQ3/EQ6.
    const int distEq1 = distance[dAV] + distance[dPR] + distance[dUI];
    const int distEq2 = distance[dAC] + distance[dAT];
    const int distEq3Eq6 = distance[dVC] + distance[dVI] + distance[dVA] + distance[dCR] +
                           distance[dIR] + distance[dAR];
    const int distEq4 = distance[dSC] + distance[dSI] + distance[dSA];

    int lowerCount = 0;
    double sum = 0;
    // Each available lower MacroVector adds the score gap scaled by distance over depth. With
    // value 9.0, lower 8.0, distance 1 and depth 4, the step adds 0.25.
    auto step = [&](double lower, int dist, int depth) {
        if (lower < 0)
            return;
        ++lowerCount;
        sum += (value - lower) * (static_cast<double>(dist) / depth);
    };
    step(lowerEq1, distEq1, v4::kEQ1Depth[eq1]);
    step(lowerEq2, distEq2, v4::kEQ2Depth[eq2]);
    step(lowerEq3Eq6, distEq3Eq6, v4::kEQ3EQ6Depth[eq3][eq6]);
    step(lowerEq4, distEq4, v4::kEQ4Depth[eq4]);
    // EQ5 always adds a zero proportion but still counts toward the mean when its lower
    // MacroVector exists.
    step(lowerEq5, 0, v4::kEQ5Depth[eq5]);

    // Without any lower MacroVector, the MacroVector score stands unchanged.
    const double mean = lowerCount ? sum / lowerCount : 0.0;
    const double result = std::clamp(value - mean, 0.0, 10.0);
    // The 1e-6 nudge keeps a value held just below a .x5 boundary from rounding down.
    return std::floor((result + 1e-6) * 10.0 + 0.5) / 10.0;
}

} // namespace

double roundUp(double value, Version version)
{
    // 3.0 uses the plain ceiling: 4.02 becomes ceil(40.2) = 41, which is 4.1.
    if (version == Version::V3_0)
        return std::ceil(value * 10.0) / 10.0;
    // Works in integers so that 4.000001 (4.0 plus floating-point noise)
    // stays 4.0 instead of becoming 4.1.
    const long long whole = std::llround(value * 100000.0);
    // 4.02 gives whole = 402000 with remainder 2000, so the result is (40 + 1) / 10 = 4.1; 9.76
    // likewise becomes 9.8.
    if (whole % 10000 == 0)
        return whole / 100000.0;
    return (std::floor(whole / 10000.0) + 1.0) / 10.0;
}

Scores score(const Vector &vector)
{
    Scores scores;
    // For 4.0 only base is filled, so Scores::score() returns it; 2.0 and 3.x build their own
    // Scores.
    switch (vector.version) {
    case Version::V2_0:
        return score2(vector);
    case Version::V3_0:
    case Version::V3_1:
        return score3(vector);
    case Version::V4_0:
        scores.base = score4(vector);
        break;
    }
    return scores;
}

} // namespace cvss
