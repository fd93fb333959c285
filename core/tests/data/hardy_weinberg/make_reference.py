#!/usr/bin/python3
"""Writes reference.tsv: exact Hardy-Weinberg p-values for a table of
genotype counts (heterozygotes h, homozygotes a and b).

Run once with Debian's interpreter:

    /usr/bin/python3 make_reference.py > reference.tsv

The p-value is the probability, given the allele counts, of a heterozygote
count no more likely than the observed one. Each probability comes from the
closed form N! 2^h nA! nB! / (nAA! h! nBB! (2N)!) in exact fractions, so ties
between equally likely counts are resolved exactly and no recurrence is
shared with the code under test. Written with 17 significant digits.

Cases: every (h, a, b) with h + a + b <= 12; 150 random ones with up to 4000
samples, some far from equilibrium (p-values down to the smallest doubles,
or 0 below them); and named edge cases.
"""
import random

from exact_hwe import exact_hwe

random.seed(7)


def cases():
    result = []
    for n in range(13):
        for h in range(n + 1):
            for a in range(n - h + 1):
                result.append((h, a, n - h - a))
    for _ in range(150):
        N = random.randint(20, 4000)
        frequency = random.uniform(0.001, 0.5)
        inbreeding = random.choice([0.0, 0.0, random.uniform(-0.5, 0.9)])
        p, q = frequency, 1 - frequency
        AA = q * q + inbreeding * p * q
        AB = 2 * p * q * (1 - inbreeding)
        counts = [0, 0, 0]
        for _ in range(N):
            u = random.random()
            counts[0 if u < AA else (1 if u < AA + AB else 2)] += 1
        result.append((counts[1], counts[0], counts[2]))
    result += [(0, 50, 50), (50, 25, 25), (100, 0, 0), (0, 1000, 1000), (2000, 0, 0), (1, 4999, 0),
               (0, 2500, 2500), (5000, 2500, 2500), (3, 9990, 7)]
    return result


def main():
    print("# h\ta\tb\tp (exact)")
    for h, a, b in cases():
        print("%d\t%d\t%d\t%.17g" % (h, a, b, float(exact_hwe(h, a, b))))


if __name__ == "__main__":
    main()
