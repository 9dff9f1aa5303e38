// The verdict that ends every test: a stop rule detected a response, or none did and the
// residual noise at the end says whether the response can be called absent. Stored with the
// result and shown in the summary panel, the termination line and the inspection tool. Functions
// of their arguments only; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

enum verdict_kind {
    VERDICT_NONE = 0,  // no verdict (files written before verdicts were kept)
    VERDICT_RESPONSE = 1,
    VERDICT_NO_RESPONSE = 2,
    VERDICT_INCONCLUSIVE = 3,
};

inline constexpr int verdict_rule_bytes = 24;

struct result_verdict {
    int16_t kind;                   // verdict_kind
    char rule[verdict_rule_bytes];  // the detecting rule, "Fmp >= 3 on B"; "" without one
    int32_t sweeps;                 // sweeps accepted up to the detection; 0 without one
    float rn_nv;                    // residual noise at the end, nV at the electrodes
    float rn_absent;                // the residual noise at or below which a response is absent
};

// rule: the rule that detected, nullptr or "" when none did. A detection gives "response";
// otherwise a residual noise above 0 and at or below rn_absent gives "no response" and
// anything else (rn_absent not above 0, no noise measured) "inconclusive".
result_verdict verdict_of(const char* rule, int sweeps, double rn_nv, double rn_absent);

// "Response present (Fmp >= 3 on B, at 1200 sweeps)", "No response: residual noise 21.4 nV <=
// 25.0 nV", "Inconclusive: residual noise 31.0 nV above 25.0 nV", "" for VERDICT_NONE (always
// terminated).
void verdict_text(const result_verdict& v, char* out, std::size_t out_size);
