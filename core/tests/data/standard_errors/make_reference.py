#!/usr/bin/python3
"""Writes the data and reference values of the tests of the logistic fits'
standard errors: genotypes.txt (one line per variant, the three genotype
probabilities of every sample), samples.sample (three continuous covariates
"c1", "c2", "c3" and a case/control phenotype "cc") and reference.tsv.

The genotypes are written by plink2 (v2.00a3.5, `--dummy` with imputed-style
dosages, most genotypes uncertain, 1% missing), as a GEN file that this
script reads back; the covariates and phenotype are drawn here. Run once in
this folder with Debian's interpreter (python3-statsmodels, python3-scipy)
and plink2 on the path:

    /usr/bin/python3 make_reference.py

For every variant, with and without the covariates (used as written: the
tests run with -use_raw_covariates), under -method expected and the additive
(1) and general (4) models, reference.tsv holds the genetic estimates and
their standard errors of
  - "frequentist": the logistic regression fitted by statsmodels (Logit,
    Newton's method until the parameters change by less than 1e-12), whose
    standard errors are the square roots of the diagonal of the inverse
    information at the estimate;
  - "bayesian": the posterior mode of the logistic regression with the
    default independent normal priors (intercept N(0, 1), covariates
    N(0, 1000), additive effect N(0, 0.04), heterozygote effect N(0, 0.25)),
    found by Newton's method until the parameters change by less than 1e-12,
    and the square roots of the diagonal of the inverse of the negative
    Hessian of the log posterior there, X' W X + diag(1 / prior variance).

The genetic columns follow the program's coding, centred on their mean over
the samples in the fit: additive P(AB) + 2 P(BB), general the additive and
P(AB) columns; samples whose probabilities sum to less than 0.1 (plink2's
missing genotypes, written 0 0 0) take no part.
"""
import os
import subprocess
import sys
import tempfile

import numpy
import scipy
import statsmodels
import statsmodels.api as sm

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import fits_data  # noqa: E402  (beside this script's folder)

N = 400
VARIANTS = 8
rng = numpy.random.default_rng(20261215)


def plink2_genotypes():
    """The probabilities of the variants of a GEN file written by plink2."""
    with tempfile.TemporaryDirectory() as folder:
        prefix = os.path.join(folder, "dummy")
        subprocess.run(
            ["plink2", "--dummy", str(N), str(VARIANTS), "0.01", "dosage-freq=0.5", "--seed", "20261215",
             "--export", "oxford", "--out", prefix],
            check=True, stdout=subprocess.DEVNULL)
        variants = []
        for line in open(prefix + ".gen"):
            fields = line.split()
            variants.append(numpy.array([float(v) for v in fields[5:]]).reshape(-1, 3))
    assert len(variants) == VARIANTS and all(len(p) == N for p in variants)
    return variants


def genetic_columns(p, model):
    included = p.sum(axis=1) >= 0.1
    additive = p[:, 1] + 2 * p[:, 2]
    columns = [additive] if model == 1 else [additive, p[:, 1]]
    return included, numpy.column_stack(columns)


def posterior_mode(X, y, variances):
    """Newton's method on the log posterior of a logistic regression with
    independent N(0, variance) priors; the mode and the standard errors."""
    theta = numpy.zeros(X.shape[1])
    precision = numpy.diag(1.0 / numpy.array(variances))
    for _ in range(200):
        mu = 1 / (1 + numpy.exp(-(X @ theta)))
        score = X.T @ (y - mu) - precision @ theta
        information = X.T @ (X * (mu * (1 - mu))[:, None]) + precision
        step = numpy.linalg.solve(information, score)
        theta = theta + step
        if numpy.max(numpy.abs(step)) < 1e-12:
            break
    else:
        raise RuntimeError("no convergence")
    mu = 1 / (1 + numpy.exp(-(X @ theta)))
    information = X.T @ (X * (mu * (1 - mu))[:, None]) + precision
    return theta, numpy.sqrt(numpy.diag(numpy.linalg.inv(information)))


def reference(p, y, covariates, model, fit):
    included, G = genetic_columns(p, model)
    G = G[included]
    G = G - G.mean(axis=0)
    X = covariates[included]
    XG = numpy.column_stack([X, G])
    k, g = X.shape[1], G.shape[1]
    if fit == "frequentist":
        result = sm.Logit(y[included], XG).fit(method="newton", maxiter=200, tol=1e-12, disp=0)
        assert result.mle_retvals["converged"]
        estimates, ses = result.params, result.bse
    else:
        variances = [1.0] + [1000.0] * (k - 1) + [0.04, 0.25][:g]
        estimates, ses = posterior_mode(XG, y[included], variances)
    values = []
    for j in range(g):
        values += [estimates[k + j], ses[k + j]]
    return values


def main():
    variants = plink2_genotypes()
    c1 = rng.normal(0, 1, N).round(3)
    c2 = rng.normal(0, 1, N).round(3)
    c3 = rng.uniform(-1, 1, N).round(3)
    dosage = variants[0][:, 1] + 2 * variants[0][:, 2]
    eta = -0.2 + 0.5 * dosage + 0.6 * c1 - 0.4 * c2 + 0.3 * c3
    cc = (rng.random(N) < 1 / (1 + numpy.exp(-eta))).astype(int)
    fits_data.write_samples("c1 c2 c3 cc", "C C C B", "%.3f %.3f %.3f %d", [c1, c2, c3, cc])
    variants = fits_data.write_genotypes(variants)
    designs = {
        "none": numpy.ones((N, 1)),
        "c1_c2_c3": numpy.column_stack([numpy.ones(N), c1, c2, c3]),
    }
    with open("reference.tsv", "w") as out:
        out.write("# statsmodels %s, scipy %s, numpy %s\n" % (statsmodels.__version__, scipy.__version__, numpy.__version__))
        out.write("# variant fit covariates model beta_1 se_1 [beta_2 se_2]\n")
        for v, p in enumerate(variants):
            for fit in ("frequentist", "bayesian"):
                for name, covariates in designs.items():
                    for model in (1, 4):
                        values = reference(p, cc.astype(float), covariates, model, fit)
                        fields = ["%d" % (v + 1), fit, name, "%d" % model] + ["%.17g" % x for x in values]
                        out.write("\t".join(fields) + "\n")


main()
