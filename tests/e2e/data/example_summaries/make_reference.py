#!/usr/bin/python3
"""Writes expected.tsv: the per-variant summaries of the shipped example data
set (example/example_#.gen, every sample), computed from their definitions
with numpy and exact rational arithmetic.

Run once, in this folder, with Debian's interpreter (python3-numpy):

    /usr/bin/python3 make_reference.py ../../../../example

Columns, one line per variant in file order:
  rsid
  certainty  mean over samples of the largest of the three probabilities
  info       1 - V / (2 S t (1 - t)): S the probability mass, t the expected
             frequency of the second allele, V the sum over samples of the
             variance of the allele count (1 when t is 0 or 1)
  AA AB BB   expected genotype counts (sums of probabilities)
  NULL       number of samples minus the probability mass
  maf        the rarer allele's expected frequency
  missing    NULL / number of samples
  hwe        exact Hardy-Weinberg p-value of the counts truncated to whole
             numbers: the probability, given the allele counts, of a
             heterozygote count no more likely than the one observed,
             from the closed form N! 2^h nA! nB! / (nAA! h! nBB! (2N)!)
             evaluated in fractions (no recurrence)
Counts and frequencies below 0.0001 are reported as 0, as the results file
reports them. Values are written with 17 significant digits.
"""
import os
import sys

import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "core", "tests", "data", "hardy_weinberg"))
from exact_hwe import exact_hwe  # noqa: E402  (the unit tests' reference)


def floored(x):
    return 0.0 if x < 0.0001 else x


def main(example_folder):
    print("rsid\tcertainty\tinfo\tAA\tAB\tBB\tNULL\tmaf\tmissing\thwe")
    for chromosome in ("01", "02"):
        with open(f"{example_folder}/example_{chromosome}.gen") as f:
            for line in f:
                fields = line.split()
                p = numpy.array([float(x) for x in fields[6:]]).reshape(-1, 3)
                n = p.shape[0]
                mass = p.sum()
                dosage = p[:, 1] + 2 * p[:, 2]
                t = dosage.sum() / (2 * mass)
                variance = (p[:, 1] + 4 * p[:, 2] - dosage ** 2).sum()
                info = 1.0 if t in (0.0, 1.0) else 1 - variance / (2 * mass * t * (1 - t))
                AA, AB, BB = p.sum(axis=0)
                null = n - mass
                maf = min(t, 1 - t)
                hwe = float(exact_hwe(int(AB), int(AA), int(BB)))
                values = [p.max(axis=1).mean(), info, floored(AA), floored(AB), floored(BB), floored(null),
                          floored(maf), null / n, hwe]
                print(fields[2] + "\t" + "\t".join("%.17g" % v for v in values))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
