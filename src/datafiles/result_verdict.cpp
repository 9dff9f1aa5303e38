// The verdict of a test from its detecting rule and its residual noise.
#include "datafiles/result_verdict.h"

#include <cmath>
#include <cstdio>

#include "base/text_field.h"

// Reduces the outcome of a test to a small stored verdict and turns that verdict into one line of
// text. A rule that is neither null nor empty decides alone, whatever the noise; otherwise the
// noise is compared with its limit. The text is built from the stored fields, not from the
// original arguments.
result_verdict verdict_of(const char* rule, int sweeps, double rn_nv, double rn_absent) {
    result_verdict v{};
    // A value that is not finite becomes 0, which fails the above-zero tests below, so without a
    // rule the verdict is inconclusive.
    v.rn_nv = std::isfinite(rn_nv) ? static_cast<float>(rn_nv) : 0.0f;
    v.rn_absent = std::isfinite(rn_absent) ? static_cast<float>(rn_absent) : 0.0f;
    if (rule && rule[0]) {
        v.kind = VERDICT_RESPONSE;
        copy_text(v.rule, rule);
        v.sweeps = sweeps > 0 ? sweeps : 0;
    } else if (v.rn_nv > 0 && v.rn_absent > 0 && v.rn_nv <= v.rn_absent) {
        v.kind = VERDICT_NO_RESPONSE;
    } else {
        v.kind = VERDICT_INCONCLUSIVE;
    }
    return v;
}

void verdict_text(const result_verdict& v, char* out, std::size_t out_size) {
    if (out_size == 0) return;
    // Covers VERDICT_NONE and unknown kinds, for which the switch writes nothing.
    out[0] = 0;
    char rule[verdict_rule_bytes + 1];
    switch (v.kind) {
        case VERDICT_RESPONSE:
            // The precision stops the read after 24 bytes, so a field filled to its end without a
            // terminating zero does not run on into the sweeps.
            std::snprintf(rule, sizeof rule, "%.*s", verdict_rule_bytes, v.rule);
            std::snprintf(out, out_size, "Response present (%s, at %d sweeps)", rule,
                          static_cast<int>(v.sweeps));
            break;
        case VERDICT_NO_RESPONSE:
            std::snprintf(out, out_size, "No response: residual noise %.1f nV <= %.1f nV", v.rn_nv,
                          v.rn_absent);
            break;
        case VERDICT_INCONCLUSIVE:
            std::snprintf(out, out_size, "Inconclusive: residual noise %.1f nV above %.1f nV",
                          v.rn_nv, v.rn_absent);
            break;
        default: break;
    }
}
