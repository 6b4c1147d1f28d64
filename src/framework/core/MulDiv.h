#pragma once

// number × numerator / denominator with the product formed in 64 bits and the quotient
// rounded to the nearest integer, halves away from zero. -1 when the denominator is 0 or the
// result does not fit in 32 bits.
int MulDiv(int nNumber, int nNumerator, int nDenominator);
