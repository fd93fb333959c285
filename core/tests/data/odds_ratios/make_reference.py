#!/usr/bin/python3
"""Writes reference.tsv: odds ratios with their 95% bounds for a table of
case and control genotype counts, computed with statsmodels' Table2x2.

Run once with Debian's interpreter (python3-statsmodels, python3-scipy):

    /usr/bin/python3 make_reference.py > reference.tsv

Each line holds the case counts (AA, AB, BB), the control counts, then for
the heterozygote (AB against AA), homozygote (BB against AA) and allelic (B
against A) odds ratio the estimate and its lower and upper bound, with 17
significant digits. Each 2x2 table is [[case risk, case reference],
[control risk, control reference]]; the allelic cells count alleles
(2 BB + AB against 2 AA + AB). The bounds are Woolf's (the normal interval of
the log odds ratio, standard error the square root of the summed reciprocal
cells) at exactly 1.96 standard errors: alpha is chosen so that the normal
quantile Table2x2 uses is 1.96 rather than 1.959964.
"""
import random

import numpy
import scipy.stats
import statsmodels
from statsmodels.stats.contingency_tables import Table2x2

random.seed(11)
ALPHA = 2 * scipy.stats.norm.sf(1.96)


def ratio(a, b, c, d):
    table = Table2x2(numpy.array([[a, b], [c, d]], dtype=float), shift_zeros=False)
    lower, upper = table.oddsratio_confint(alpha=ALPHA, method="normal")
    return [table.oddsratio, lower, upper]


def cases():
    result = [((10, 20, 10), (20, 20, 5)), ((1, 1, 1), (1, 1, 1)), ((500, 300, 50), (700, 250, 30))]
    def count(scale):
        # Whole counts (calls) or sums of probabilities; never 0, which has
        # no odds ratio.
        return max(round(random.uniform(0.05, 1) * scale, random.choice([0, 3])), 1)

    for _ in range(40):
        scale = random.choice([1, 10, 100, 5000])
        result.append((tuple(count(scale) for _ in range(3)), tuple(count(scale) for _ in range(3))))
    return result


def main():
    print("# statsmodels %s, Table2x2(shift_zeros=False).oddsratio and oddsratio_confint(alpha=%.17g, method='normal')"
          % (statsmodels.__version__, ALPHA))
    print("# case_AA case_AB case_BB control_AA control_AB control_BB het het_lower het_upper hom hom_lower hom_upper all all_lower all_upper")
    for (c0, c1, c2), (d0, d1, d2) in cases():
        values = [c0, c1, c2, d0, d1, d2]
        values += ratio(c1, c0, d1, d0)
        values += ratio(c2, c0, d2, d0)
        values += ratio(2 * c2 + c1, 2 * c0 + c1, 2 * d2 + d1, 2 * d0 + d1)
        print("\t".join("%.17g" % v for v in values))


if __name__ == "__main__":
    main()
