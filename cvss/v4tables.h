#pragma once

// FIRST's CVSS v4.0 scoring constants, generated into v4tables.cpp.
namespace cvss::v4 {

struct Level {
    const char *metric;
    char value;
    int steps; // severity position in steps of 0.1 (0 = most severe)
};

extern const double kLookup[3][2][3][3][3][2];
extern const char *const *const kEQ1Max[3];
extern const char *const *const kEQ2Max[2];
extern const char *const *const kEQ3EQ6Max[3][2];
extern const char *const *const kEQ4Max[3];
extern const char *const *const kEQ5Max[3];
extern const int kEQ1Depth[3];
extern const int kEQ2Depth[2];
extern const int kEQ3EQ6Depth[3][2];
extern const int kEQ4Depth[3];
extern const int kEQ5Depth[3];
extern const Level kLevels[];

} // namespace cvss::v4
