#!/usr/bin/python3
"""Fixture and reference values of the end-to-end tests of the classic
fixed-genotype tests with discrete covariates that have rare levels.

Run once with Debian's python3 (python3-statsmodels), from any directory; it
reads the example data set (example/example.sample, example/example_0[12].gen)
and writes, under tests/e2e/data/level_coding/, levels.sample and
expected.csv, which the tests read. The tests never need Python.

levels.sample: the 300 samples of example.sample with their case/control
phenotype status, a continuous phenotype qt (random, independent of the
genotypes) and four discrete covariates, two codings each of two groupings
of the samples:
  batch        A (148 samples), B (149), C (3): the rare level sorts last,
               and the classic methods take the last level as the reference;
  batch_first  the same groups named so that the rare one sorts first: the
               3 samples A, batch's A B and batch's B C;
  site         17 levels s01 .. s17, of which the last five are rare (3, 3,
               4, 5 and 6 samples);
  site_first   the same groups with the names in reverse order (site's s17
               is s01 here), the rare ones first.
Every rare group holds cases and controls, so that no level separates the
case/control outcome.

expected.csv: for each grouping (batch, site), phenotype (status, qt),
method (expected: expected B allele counts of the probabilities; threshold:
the most probable genotype's B allele count, for samples whose largest
probability is at least 0.9) and variant, the additive test adjusted for the
grouping: for status the likelihood-ratio test of two statsmodels Logit fits
(with and without the genetic column; chi-square with 1 degree of freedom),
for qt the F test of two statsmodels OLS fits (compare_f_test), and the
genetic coefficient and standard error of the larger fit. The grouping
enters as indicators of all its levels but one; the script fits both choices
of the reference level (the first and the last) and checks that they agree,
so one row serves both codings.

status is "ok", or "singular" where the program must refuse the test: the
centred genetic column has a norm below 1 (the smallest singular value of
[genetic column, intercept] below -singular_value_limit 1), or what the
intercept and the grouping do not explain of it has (its least-squares
residual on them). Both are properties of the columns' span, the same
whatever level is the reference.
"""
import os

import numpy
import scipy.stats
import statsmodels
import statsmodels.api as sm

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
OUT = os.path.join(ROOT, "tests", "e2e", "data", "level_coding")


def read_samples():
    with open(os.path.join(ROOT, "example", "example.sample")) as f:
        lines = [line.split() for line in f]
    header = lines[0]
    rows = lines[2:]
    status = numpy.array([int(r[header.index("status")]) for r in rows])
    return [r[0] for r in rows], status


def read_variants():
    variants = []
    for chromosome in ("01", "02"):
        with open(os.path.join(ROOT, "example", "example_%s.gen" % chromosome)) as f:
            for line in f:
                fields = line.split()
                p = numpy.array([float(x) for x in fields[6:]]).reshape(-1, 3)
                variants.append((fields[2], p))
    return variants


def groupings(status):
    """Group numbers per sample: batch (0, 1, 2 with 2 rare) and site (0 ..
    16, the last five rare), chosen by a fixed rule so that each rare group
    holds both cases and controls."""
    n = len(status)
    cases = [i for i in range(n) if status[i] == 1]
    controls = [i for i in range(n) if status[i] == 0]
    batch = numpy.zeros(n, dtype=int)
    rare = [cases[10], controls[40], cases[90]]
    batch[rare] = 2
    others = [i for i in range(n) if i not in rare]
    for position, i in enumerate(others):
        batch[i] = 1 if position % 2 == 0 else 0
    site = numpy.full(n, -1)
    taken = set()
    sizes = [3, 3, 4, 5, 6]
    for g, size in enumerate(sizes):
        members = [cases[7 * g + 3 * j] for j in range((size + 1) // 2)] + [controls[11 * g + 2 * j + 60] for j in range(size // 2)]
        assert not taken & set(members)
        taken |= set(members)
        site[members] = 12 + g
    common = [i for i in range(n) if i not in taken]
    for position, i in enumerate(common):
        site[i] = position % 12
    return batch, site


def names(batch, site):
    batch_last = numpy.array(["A", "B", "C"])[batch]
    batch_first = numpy.array(["B", "C", "A"])[batch]
    site_last = numpy.array(["s%02d" % (g + 1) for g in range(17)])[site]
    site_first = numpy.array(["s%02d" % (17 - g) for g in range(17)])[site]
    return batch_last, batch_first, site_last, site_first


def indicators(groups, reference):
    levels = sorted(set(groups))
    return numpy.column_stack([(groups == level).astype(float) for level in levels if level != reference])


def genetic_column(p, method):
    if method == "threshold":
        included = p.max(axis=1) >= 0.9
        coded = p.argmax(axis=1).astype(float)
    else:
        included = p.sum(axis=1) >= 0.1
        coded = p[:, 1] + 2 * p[:, 2]
    return included, coded


def smallest_singular_value(m):
    return numpy.linalg.svd(m, compute_uv=False).min()


def fit(y, X, G, binary):
    XG = numpy.column_stack([X, G])
    if binary:
        null = sm.Logit(y, X).fit(method="newton", maxiter=200, tol=1e-12, disp=0)
        alternative = sm.Logit(y, XG).fit(method="newton", maxiter=200, tol=1e-12, disp=0)
        assert null.mle_retvals["converged"] and alternative.mle_retvals["converged"]
        pvalue = scipy.stats.chi2.sf(2 * (alternative.llf - null.llf), 1)
    else:
        null = sm.OLS(y, X).fit()
        alternative = sm.OLS(y, XG).fit()
        pvalue = alternative.compare_f_test(null)[1]
    return pvalue, alternative.params[-1], alternative.bse[-1]


def reference(p, y, groups, method, binary):
    included, G = genetic_column(p, method)
    G, y, groups = G[included], y[included], groups[included]
    n = len(y)
    G = G - G.mean()
    if n < 100 or smallest_singular_value(numpy.column_stack([G, numpy.ones(n)])) < 1:
        return ["singular"]
    if binary and any(len(set(y[groups == level])) < 2 for level in set(groups)):
        # A level of cases only, or of controls only: the outcome is
        # separated and no maximum likelihood estimate exists.
        return ["separated"]
    fits = []
    for reference_level in (min(groups), max(groups)):
        X = numpy.column_stack([numpy.ones(n), indicators(groups, reference_level)])
        residual = G - X @ numpy.linalg.lstsq(X, G, rcond=None)[0]
        if numpy.linalg.norm(residual) < 1:
            return ["singular"]
        fits.append(fit(y, X, G, binary))
    first, last = fits
    for a, b in zip(first, last):
        assert abs(a - b) <= 1e-9 * abs(b), (first, last)
    return ["ok"] + ["%.17g" % v for v in last]


def main():
    os.makedirs(OUT, exist_ok=True)
    ids, status = read_samples()
    batch, site = groupings(status)
    rng = numpy.random.default_rng(20261217)
    qt = numpy.round(rng.normal(10.0, 2.0, len(ids)), 4)
    batch_last, batch_first, site_last, site_first = names(batch, site)
    with open(os.path.join(OUT, "levels.sample"), "w") as out:
        out.write("ID_1 ID_2 missing status qt batch batch_first site site_first\n")
        out.write("0 0 0 B P D D D D\n")
        for i, sample in enumerate(ids):
            out.write("%s %s 0 %d %.4f %s %s %s %s\n" % (
                sample, sample, status[i], qt[i], batch_last[i], batch_first[i], site_last[i], site_first[i]))
    variants = read_variants()
    with open(os.path.join(OUT, "expected.csv"), "w") as out:
        out.write("# Generated by tests/reference/make_level_coding_reference.py (statsmodels %s); do not edit.\n" % statsmodels.__version__)
        out.write("grouping,phenotype,method,rsid,status,pvalue,beta,se\n")
        for grouping, groups in (("batch", batch), ("site", site)):
            for phenotype, y, binary in (("status", status.astype(float), True), ("qt", qt, False)):
                for method in ("expected", "threshold"):
                    for rsid, p in variants:
                        values = reference(p, y, groups, method, binary)
                        values += [""] * (4 - len(values))
                        out.write(",".join([grouping, phenotype, method, rsid] + values) + "\n")


if __name__ == "__main__":
    main()
