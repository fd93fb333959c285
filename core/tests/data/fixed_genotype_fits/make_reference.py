#!/usr/bin/python3
"""Writes the data and reference values of the fixed-genotype regression
tests: samples.sample (150 samples: a continuous covariate "age", a discrete
covariate "grp" with three levels, a case/control phenotype "cc" and a
continuous phenotype "qt"), genotypes.txt (one line per variant, the three
genotype probabilities of every sample) and reference.tsv.

Run once with Debian's interpreter (python3-statsmodels, python3-scipy):

    /usr/bin/python3 make_reference.py

For every variant, phenotype, covariate choice, method (expected dosages or
calls) and genetic model reference.tsv holds what the test must give:
"ok" with the p-value and the genetic coefficients and standard errors, or
the failure expected before any fit ("samples", "singular", "determinant").

Case/control phenotype: the likelihood-ratio test of two logistic regressions
fitted by statsmodels (Logit, Newton's method until the parameters change by less than 1e-12), with
and without the genetic columns, against a chi-square with as many degrees of
freedom as genetic columns; the estimates and standard errors are those of
the larger model. Continuous phenotype: statsmodels' F test of the nested
least-squares fits (compare_f_test) and the larger fit's estimates and
standard errors. The phenotype is used as it is (the tests run with
-use_raw_phenotypes); the continuous covariate is normalised, which changes
no genetic estimate.

The genetic columns follow the program's coding: additive P(AB) + 2 P(BB),
dominant P(AB) + P(BB), recessive P(BB), heterozygote P(AB), general the
additive and heterozygote columns; for calls the most probable genotype,
only samples whose largest probability is at least 0.9 taking part. The
failures are judged from their definitions: fewer than 100 samples, a
singular value below 1 of [genetic columns, 1] or of what the covariates
leave of the genetic columns (their least-squares residuals on the
covariate design, which no coding of the covariates changes), a
determinant of X'X / 4 below 0.001 for either design.
"""
import os
import sys

import numpy
import scipy.stats
import statsmodels
import statsmodels.api as sm

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import fits_data  # noqa: E402  (beside this script's folder)

rng = numpy.random.default_rng(20240611)
N = 150


def samples():
    age = rng.normal(50, 10, N).round(1)
    grp = rng.choice(["a", "b", "c"], N, p=[0.3, 0.3, 0.4])
    return age, grp


def genotypes(age, grp):
    """Four variants: dosage-like probabilities (all distinct), hard calls,
    probabilities on a grid of twentieths, and a rarer variant with an
    effect on both phenotypes."""
    variants = []
    frequencies = [0.35, 0.3, 0.25, 0.2]
    for v, f in enumerate(frequencies):
        rows = []
        for i in range(N):
            g = int(rng.random() < f) + int(rng.random() < f)
            truth = numpy.zeros(3)
            truth[g] = 1.0
            if v == 1:
                row = truth
            else:
                noise = rng.dirichlet([1, 1, 1])
                weight = rng.choice([0.0, 0.05, 0.3, 0.7], p=[0.4, 0.3, 0.2, 0.1])
                row = (1 - weight) * truth + weight * noise
                if v == 2:
                    row = numpy.round(row * 20) / 20
                    row[2] = max(0.0, 1.0 - row[0] - row[1])
            rows.append(row)
        variants.append(numpy.array(rows))
    return variants


def phenotypes(age, grp, variants):
    dosage = variants[0][:, 1] + 2 * variants[0][:, 2]
    rare = variants[3][:, 1] + 2 * variants[3][:, 2]
    eta = -0.4 + 0.5 * dosage + 0.3 * rare + 0.03 * (age - 50) + numpy.where(grp == "b", 0.4, 0.0)
    cc = (rng.random(N) < 1 / (1 + numpy.exp(-eta))).astype(int)
    qt = 2.0 + 0.4 * dosage + 0.6 * rare + 0.02 * age - numpy.where(grp == "a", 0.5, 0.0) + rng.normal(0, 1, N)
    return cc, qt.round(4)


def genetic_columns(p, method, model):
    if method == "threshold":
        included = p.max(axis=1) >= 0.9
        call = p.argmax(axis=1)
        AB = (call == 1).astype(float)
        BB = (call == 2).astype(float)
        additive = call.astype(float)
    else:
        included = p.sum(axis=1) >= 0.1
        AB, BB = p[:, 1], p[:, 2]
        additive = AB + 2 * BB
    columns = {
        1: [additive], 2: [AB + BB], 3: [BB], 4: [additive, AB], 5: [AB]
    }[model]
    return included, numpy.column_stack(columns)


def smallest_singular_value(m):
    return numpy.linalg.svd(m, compute_uv=False).min()


def reference(p, y, covariates, method, model, binary):
    included, G = genetic_columns(p, method, model)
    G = G[included]
    G = G - G.mean(axis=0)
    X = covariates[included]
    y = y[included]
    n, k, g = len(y), X.shape[1], G.shape[1]
    if n < 100:
        return ["samples"]
    if smallest_singular_value(numpy.column_stack([G, numpy.ones(n)])) < 1:
        return ["singular"]
    XG = numpy.column_stack([X, G])
    residual = G - X @ numpy.linalg.lstsq(X, G, rcond=None)[0]
    if smallest_singular_value(residual) < 1:
        return ["singular"]
    for design in (X, XG):
        if binary and numpy.linalg.det(design.T @ design / 4) < 0.001:
            return ["determinant"]
    if binary:
        null = sm.Logit(y, X).fit(method="newton", maxiter=200, tol=1e-12, disp=0)
        alternative = sm.Logit(y, XG).fit(method="newton", maxiter=200, tol=1e-12, disp=0)
        assert null.mle_retvals["converged"] and alternative.mle_retvals["converged"]
        statistic = 2 * (alternative.llf - null.llf)
        pvalue = scipy.stats.chi2.sf(statistic, g)
    else:
        null = sm.OLS(y, X).fit()
        alternative = sm.OLS(y, XG).fit()
        F, pvalue, df = alternative.compare_f_test(null)
    values = []
    for j in range(g):
        values += [alternative.params[k + j], alternative.bse[k + j]]
    return ["ok", pvalue] + values


def main():
    age, grp = samples()
    variants = genotypes(age, grp)
    cc, qt = phenotypes(age, grp, variants)
    fits_data.write_samples("age grp cc qt", "C D B P", "%.1f %s %d %.4f", [age, grp, cc, qt])
    variants = fits_data.write_genotypes(variants)
    covariate_choices = fits_data.age_group_designs(age, grp)
    with open("reference.tsv", "w") as out:
        out.write("# statsmodels %s, scipy %s, numpy %s\n" % (statsmodels.__version__, scipy.__version__, numpy.__version__))
        out.write("# variant phenotype covariates method model result [pvalue beta_1 se_1 [beta_2 se_2]]\n")
        for v, p in enumerate(variants):
            for phenotype, y, binary in (("cc", cc.astype(float), True), ("qt", qt, False)):
                for name, covariates in covariate_choices.items():
                    for method in ("expected", "threshold"):
                        for model in (1, 2, 3, 4, 5):
                            values = reference(p, y, covariates, method, model, binary)
                            fields = ["%d" % (v + 1), phenotype, name, method, "%d" % model, values[0]]
                            fields += ["%.17g" % value for value in values[1:]]
                            out.write("\t".join(fields) + "\n")


main()
