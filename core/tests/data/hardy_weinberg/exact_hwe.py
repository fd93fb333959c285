"""The exact Hardy-Weinberg p-value, for the scripts that make reference values.

The p-value is the probability, given the allele counts, of a heterozygote
count no more likely than the observed one. Each probability comes from the
closed form N! 2^h nA! nB! / (nAA! h! nBB! (2N)!) in exact fractions, so ties
between equally likely counts are resolved exactly.
"""
import math
from fractions import Fraction


def exact_hwe(h, a, b):
    """The p-value (a fraction) of h heterozygotes and a and b homozygotes."""
    N = h + a + b
    if N == 0:
        return Fraction(1)
    nA = 2 * a + h
    nB = 2 * b + h
    denominator = math.factorial(2 * N)
    numerator_common = math.factorial(N) * math.factorial(nA) * math.factorial(nB)

    def probability(x):
        return Fraction(numerator_common * 2 ** x,
                        math.factorial((nA - x) // 2) * math.factorial(x) * math.factorial((nB - x) // 2) * denominator)

    observed = probability(h)
    total = Fraction(0)
    for x in range(nA % 2, min(nA, nB) + 1, 2):
        p = probability(x)
        if p <= observed:
            total += p
    return min(total, Fraction(1))
