#include "dsp/Band.h"

// STUB: the dynamic step lands with the dynamic EQ.
void Band::designSideChainFilter() noexcept {}
void Band::dynamicStep (double, double) noexcept {}
