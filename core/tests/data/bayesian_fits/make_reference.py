#!/usr/bin/python3
"""Writes the data and reference values of the Bayesian single-phenotype
tests: samples.sample (300 samples: a continuous covariate "cv", a discrete
covariate "grp" with three levels, a case/control phenotype "cc" and a
continuous phenotype "qt"), genotypes.txt (one line per variant, the three
genotype probabilities of every sample), continuous.tsv and binary.tsv.

Run once with Debian's interpreter (python3-scipy, python3-statsmodels):

    /usr/bin/python3 make_reference.py

The tests run with -use_raw_phenotypes and -use_raw_covariates, so the
values below are used as written.

Genetic columns follow the program's coding, centred on the mean over the
samples in the fit: additive P(AB) + 2 P(BB), dominant P(AB) + P(BB),
recessive P(BB), heterozygote P(AB), general the additive and heterozygote
columns; under -method threshold the most probable genotype, only samples
whose largest probability is at least 0.9 taking part.

continuous.tsv: the log10 Bayes factor of the conjugate linear model as the
ratio of two multivariate t densities of the residuals r of the phenotype on
the covariate design (scipy.stats.multivariate_t):
    alternative  r ~ t_2a( G m0, (b/a) (I + G V0 G') ),
    null         r ~ t_2a( 0, (b/a) I ),
and the posterior means and standard errors of the genetic effects from an
augmented least-squares fit ( [G; V0^-1/2] on [r; V0^-1/2 m0] ): the mean m*,
V* = (G'G + V0^-1)^-1, b* = b + (residual sum of squares of that fit) / 2,
a* = n/2 + a and the standard error sqrt( b* V*(j,j) / (a* - 2) ).

binary.tsv: for logistic models with independent priors (intercept and
covariates normal, genetic effects normal or Student t), the log10 of the
ratio of the two marginal likelihoods, each the integral of
exp( log-likelihood + log prior ) over the model's 1 to 3 parameters,
computed on a grid (Simpson's rule, +-8 posterior standard deviations along
the axes of the posterior's curvature at its mode). The likelihood is either
that of known genotypes (the coded genetic columns) or, for the ml method, the
missing-data likelihood prod_i sum_c P(i,c) f(y_i | genotype c). Also the
Laplace approximation of the same ratio (log posterior at the mode plus
d/2 log 2 pi minus half the log determinant of the negative Hessian), the
posterior mode of the genetic effects and the square roots of the
corresponding diagonal elements of the inverse negative Hessian.
"""
import math
import os
import sys

import numpy
import scipy
import scipy.integrate
import scipy.optimize
import scipy.special
import scipy.stats
import statsmodels
from statsmodels.tools.numdiff import approx_hess3

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import fits_data  # noqa: E402  (beside this script's folder)

rng = numpy.random.default_rng(20240612)
N = 300
LOG10 = math.log(10.0)


def samples():
    cv = rng.normal(0, 1, N).round(3)
    grp = rng.choice(["a", "b", "c"], N, p=[0.3, 0.3, 0.4])
    return cv, grp


def genotypes():
    """Four variants: uncertain probabilities, hard calls, a rarer uncertain
    variant and hard calls of a commoner one."""
    variants = []
    for v, (f, uncertain) in enumerate([(0.3, True), (0.25, False), (0.15, True), (0.4, False)]):
        rows = []
        for i in range(N):
            g = int(rng.random() < f) + int(rng.random() < f)
            truth = numpy.zeros(3)
            truth[g] = 1.0
            if uncertain:
                noise = rng.dirichlet([1, 1, 1])
                weight = rng.choice([0.0, 0.05, 0.3, 0.6], p=[0.4, 0.3, 0.2, 0.1])
                row = (1 - weight) * truth + weight * noise
            else:
                row = truth
            rows.append(row)
        variants.append(numpy.array(rows))
    return variants


def phenotypes(cv, grp, variants):
    d1 = variants[0][:, 1] + 2 * variants[0][:, 2]
    d2 = variants[1][:, 1] + 2 * variants[1][:, 2]
    eta = -0.3 + 0.45 * d1 + 0.35 * d2 + 0.5 * cv + numpy.where(grp == "b", 0.3, 0.0)
    cc = (rng.random(N) < 1 / (1 + numpy.exp(-eta))).astype(int)
    qt = 1.0 + 0.3 * d1 + 0.25 * d2 + 0.4 * cv - numpy.where(grp == "a", 0.5, 0.0) + rng.normal(0, 1, N)
    return cc, qt.round(4)


def coding(model):
    """Per genotype 0, 1, 2: the model's genetic values."""
    return {
        1: [[0.0], [1.0], [2.0]], 2: [[0.0], [1.0], [1.0]], 3: [[0.0], [0.0], [1.0]],
        4: [[0.0, 0.0], [1.0, 1.0], [2.0, 0.0]], 5: [[0.0], [1.0], [0.0]]
    }[model]


def genetic_columns(p, method, model):
    code = numpy.array(coding(model))
    if method == "threshold":
        included = p.max(axis=1) >= 0.9
        calls = numpy.zeros_like(p)
        calls[numpy.arange(len(p)), p.argmax(axis=1)] = 1.0
        G = calls @ code
    else:
        included = p.sum(axis=1) >= 0.1
        G = p @ code
    return included, G


# ---------------------------------------------------------------- continuous

def linear_reference(p, y, C, method, model, prior):
    included, G = genetic_columns(p, method, model)
    G, C, y = G[included], C[included], y[included]
    G = G - G.mean(axis=0)
    if C.shape[1] > 1:
        # The genetic columns given the covariates: their residuals on them.
        G = G - C @ numpy.linalg.lstsq(C, G, rcond=None)[0]
    n, g = G.shape
    m0 = numpy.array([prior["mean_b"], prior["mean_q"]][:g])
    V0 = numpy.diag([prior["V_b"], prior["V_q"]][:g])
    a, b = prior["a"], prior["b"]
    r = y - C @ numpy.linalg.lstsq(C, y, rcond=None)[0]
    alternative = scipy.stats.multivariate_t(loc=G @ m0, shape=(b / a) * (numpy.eye(n) + G @ V0 @ G.T), df=2 * a)
    null = scipy.stats.multivariate_t(loc=numpy.zeros(n), shape=(b / a) * numpy.eye(n), df=2 * a)
    log10_bf = (alternative.logpdf(r) - null.logpdf(r)) / LOG10
    root = numpy.diag(1 / numpy.sqrt(numpy.diag(V0)))
    A = numpy.vstack([G, root])
    z = numpy.concatenate([r, root @ m0])
    mstar, rss = numpy.linalg.lstsq(A, z, rcond=None)[:2]
    Vstar = numpy.linalg.inv(A.T @ A)
    bstar = b + float(rss[0]) / 2
    astar = n / 2 + a
    ses = numpy.sqrt(bstar * numpy.diag(Vstar) / (astar - 2))
    values = [log10_bf]
    for j in range(g):
        values += [mstar[j], ses[j]]
    return values


# ------------------------------------------------------------------- binary

def log_normal(x, m, v):
    return -0.5 * (x - m) ** 2 / v - 0.5 * numpy.log(2 * math.pi * v)


def log_t(x, m, s, nu):
    return (scipy.special.gammaln((nu + 1) / 2) - scipy.special.gammaln(nu / 2) - 0.5 * numpy.log(nu * math.pi * s)
            - (nu + 1) / 2 * numpy.log1p((x - m) ** 2 / (nu * s)))


def log_sigmoid(eta):
    return -numpy.logaddexp(0.0, -eta)


class Posterior:
    """Log posterior of a logistic model over theta (points by parameters).
    X holds the base design; for the missing-data likelihood Gc[c] holds the
    genetic values of genotype c (centred) and P the probabilities."""

    def __init__(self, X, y, priors, G=None, Gc=None, P=None):
        self.X, self.y, self.priors, self.G, self.Gc, self.P = X, y, priors, G, Gc, P

    def log_prior(self, theta):
        total = 0.0
        for j, prior in enumerate(self.priors):
            if prior[0] == "normal":
                total = total + log_normal(theta[:, j], prior[1], prior[2])
            else:
                total = total + log_t(theta[:, j], prior[1], prior[2], prior[3])
        return total

    def log_likelihood(self, theta):
        k = self.X.shape[1]
        base = theta[:, :k] @ self.X.T
        y = self.y[None, :]
        if self.Gc is None:
            if self.G is not None:
                base = base + theta[:, k:] @ self.G.T
            return numpy.sum(y * log_sigmoid(base) + (1 - y) * log_sigmoid(-base), axis=1)
        terms = []
        for c in range(3):
            eta = base + (theta[:, k:] @ self.Gc[c])[:, None]
            # A genotype of probability 0 adds nothing (log 0 = -inf).
            with numpy.errstate(divide="ignore"):
                log_probability = numpy.log(self.P[:, c])
            terms.append(log_probability[None, :] + y * log_sigmoid(eta) + (1 - y) * log_sigmoid(-eta))
        with numpy.errstate(divide="ignore"):
            return numpy.sum(numpy.logaddexp.reduce(numpy.stack(terms), axis=0), axis=1)

    def __call__(self, theta):
        theta = numpy.atleast_2d(theta)
        return self.log_likelihood(theta) + self.log_prior(theta)


def integrate(posterior, d):
    """The log of the integral of exp(posterior) over d parameters, the
    Laplace approximation of it, the mode and the standard errors."""
    result = scipy.optimize.minimize(lambda t: -posterior(t)[0], numpy.zeros(d), method="BFGS", options={"gtol": 1e-10})
    mode = scipy.optimize.minimize(lambda t: -posterior(t)[0], result.x, method="Nelder-Mead",
                                   options={"xatol": 1e-10, "fatol": 1e-13, "maxiter": 20000}).x
    hessian = -approx_hess3(mode, lambda t: posterior(t)[0])
    covariance = numpy.linalg.inv(hessian)
    top = posterior(mode)[0]
    laplace = top + d / 2 * math.log(2 * math.pi) - 0.5 * math.log(numpy.linalg.det(hessian))
    root = numpy.linalg.cholesky(covariance)
    points = 65 if d < 3 else 57
    z = numpy.linspace(-8, 8, points)
    grids = numpy.meshgrid(*([z] * d), indexing="ij")
    zs = numpy.stack([grid.ravel() for grid in grids], axis=1)
    values = numpy.empty(len(zs))
    for start in range(0, len(zs), 4000):
        theta = mode[None, :] + zs[start:start + 4000] @ root.T
        values[start:start + 4000] = posterior(theta) - top
    values = numpy.exp(values).reshape([points] * d)
    for axis in range(d):
        values = scipy.integrate.simpson(values, x=z, axis=0)
    log_integral = top + math.log(values) + math.log(numpy.linalg.det(root))
    return log_integral, laplace, mode, numpy.sqrt(numpy.diag(covariance))


DEFAULT_PRIORS = {
    1: (0.0, 1.0, [(0.0, 0.04)]), 2: (0.0, 1.0, [(0.0, 0.25)]), 3: (0.0, 1.0, [(0.0, 0.25)]),
    5: (0.0, 1.0, [(0.0, 0.25)]), 4: (0.0, 1.0, [(0.0, 0.04), (0.0, 0.25)])
}


def binary_reference(p, y, X, method, model, t_df=None, intercept=None, genetic=None, covariate=(0.0, 1000.0)):
    m0, V0, genetic_priors = DEFAULT_PRIORS[model]
    if intercept is not None:
        m0, V0 = intercept
    if genetic is not None:
        genetic_priors = genetic
    fit_method = "expected" if method == "ml" else method
    included, G = genetic_columns(p, fit_method, model)
    X, y, P = X[included], y[included], p[included]
    means = G[included].mean(axis=0)
    G = G[included] - means
    k, g = X.shape[1], G.shape[1]
    base = [("normal", m0, V0)] + [("normal", covariate[0], covariate[1])] * (k - 1)
    genetic_terms = [("normal", m, v) if t_df is None else ("t", m, v, t_df) for (m, v) in genetic_priors]
    null = Posterior(X, y, base)
    if method == "ml":
        Gc = [numpy.array(coding(model)[c]) - means for c in range(3)]
        alternative = Posterior(X, y, base + genetic_terms, Gc=Gc, P=P)
    else:
        alternative = Posterior(X, y, base + genetic_terms, G=G)
    null_integral, null_laplace, _, _ = integrate(null, k)
    alternative_integral, alternative_laplace, mode, ses = integrate(alternative, k + g)
    values = [(alternative_integral - null_integral) / LOG10, (alternative_laplace - null_laplace) / LOG10]
    for j in range(g):
        values += [mode[k + j], ses[k + j]]
    return values


def main():
    cv, grp = samples()
    variants = genotypes()
    cc, qt = phenotypes(cv, grp, variants)
    fits_data.write_samples("cv grp cc qt", "C D B P", "%.3f %s %d %.4f", [cv, grp, cc, qt])
    variants = fits_data.write_genotypes(variants)
    cv = numpy.array([float(line.split()[3]) for line in open("samples.sample").readlines()[2:]])

    designs = {
        "none": numpy.ones((N, 1)),
        "cv": numpy.column_stack([numpy.ones(N), cv]),
        "cv_grp": numpy.column_stack([numpy.ones(N), cv, grp == "a", grp == "b"]).astype(float),
    }
    versions = "# scipy %s, numpy %s, statsmodels %s\n" % (scipy.__version__, numpy.__version__, statsmodels.__version__)

    # Priors of the linear model: -prior_qt_mean_b, -prior_qt_V_b, -prior_qt_mean_q,
    # -prior_qt_V_q, -prior_qt_a, -prior_qt_b.
    linear_priors = {
        "A": {"mean_b": 0.0, "V_b": 0.2, "mean_q": 0.1, "V_q": 0.1, "a": 3.0, "b": 2.0},
        "B": {"mean_b": 0.3, "V_b": 1.5, "mean_q": -0.2, "V_q": 0.5, "a": 1.0, "b": 0.5},
    }
    with open("continuous.tsv", "w") as out:
        out.write(versions)
        out.write("# variant covariates method model prior log10_bf beta_1 se_1 [beta_2 se_2]\n")
        cases = []
        for v in range(4):
            for covariates in ("none", "cv_grp"):
                for model in (1, 2, 3, 4, 5):
                    cases.append((v, covariates, "expected", model, "A"))
        for model in (1, 4):
            cases.append((0, "cv_grp", "threshold", model, "A"))
            cases.append((1, "none", "expected", model, "B"))
            cases.append((2, "cv_grp", "expected", model, "B"))
        for v, covariates, method, model, prior in cases:
            values = linear_reference(variants[v], qt, designs[covariates], method, model, linear_priors[prior])
            fields = ["%d" % (v + 1), covariates, method, "%d" % model, prior] + ["%.17g" % x for x in values]
            out.write("\t".join(fields) + "\n")

    # Binary cases: variant, covariates, method, model, prior choice.
    with open("binary.tsv", "w") as out:
        out.write(versions)
        out.write("# variant covariates method model prior log10_bf_integral log10_bf_laplace beta_1 se_1 [beta_2 se_2]\n")
        cases = []
        for v in range(4):
            for model in (1, 2, 3, 4, 5):
                cases.append((v, "none", "expected", model, "default"))
            for model in (1, 2, 3, 5):
                cases.append((v, "cv", "expected", model, "default"))
        for v in (0, 2):
            for model in (1, 2, 3, 4, 5):
                cases.append((v, "none", "ml", model, "default"))
            for model in (1, 3):
                cases.append((v, "cv", "ml", model, "default"))
        cases += [
            (0, "none", "threshold", 1, "default"),
            (0, "cv", "threshold", 2, "default"),
            (0, "none", "expected", 1, "t"),
            (0, "none", "expected", 4, "t"),
            (2, "none", "ml", 1, "t"),
            (1, "cv", "expected", 1, "custom"),
            (0, "cv", "ml", 1, "custom"),
        ]
        for v, covariates, method, model, prior in cases:
            options = {}
            if prior == "t":
                options["t_df"] = 3.0
            elif prior == "custom":
                # -prior_add 0.1 1.5 0.05 0.3 -prior_cov 0.2 2: means and
                # standard deviations.
                options["intercept"] = (0.1, 1.5 ** 2)
                options["genetic"] = [(0.05, 0.3 ** 2)]
                options["covariate"] = (0.2, 2.0 ** 2)
            values = binary_reference(variants[v], cc.astype(float), designs[covariates], method, model, **options)
            fields = ["%d" % (v + 1), covariates, method, "%d" % model, prior] + ["%.17g" % x for x in values]
            out.write("\t".join(fields) + "\n")
            out.flush()


main()
