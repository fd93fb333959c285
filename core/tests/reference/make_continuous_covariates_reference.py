#!/usr/bin/python3
"""Reference values of the continuous-phenotype tests with covariates.

Run once with Debian's interpreter (python3-numpy, python3-scipy,
python3-statsmodels) in this folder:

    /usr/bin/python3 make_continuous_covariates_reference.py

It writes continuous_covariates/: samples.sample (400 samples: a continuous
phenotype qt, a case/control phenotype cc, a covariate pc correlated with the
genotype of rscorr (r about 0.7), a covariate orth exactly uncorrelated with
the genotype of rsorth, and a covariate dose equal to the genotype of
rsdup), genotypes.gen and reference.tsv, one line per variant, covariate
choice, method and model:

    rsid covariates method model pvalue beta_1 se_1 [beta_2 se_2]

Variants: rscorr, rsorth and rsdup hold hard calls; rsimp uncertain
genotypes (a fifth of the samples imputed poorly); rsslow genotypes of
which little information is left (each sample's probabilities a 35:65 blend
of its genotype and the population's frequencies) and a strong effect, on
which EM creeps.

Methods, for the additive (1) and general (4) codings of the program
(centred expected counts; the centring changes no genetic estimate):

Hard calls, from statsmodels OLS qt ~ covariates + genetic columns (k
design columns with the intercept, g genetic ones; RSS1 its residual sum of
squares, RSS0 that of the least squares on the covariates alone). Every
method reaches the least-squares estimates; the p-values and standard errors
are those of each method's test and variance:
"expected": the F test of the genetic columns, the standard errors of OLS
  (variance RSS1 / (n - k - g));
"em": the likelihood-ratio test (statsmodels compare_lr_test), standard
  errors of the maximum-likelihood variance RSS1 / n, that is OLS's times
  sqrt((n - k - g) / n);
"score": the score test (compare_lm_test, n (RSS0 - RSS1) / RSS0),
  standard errors of the null fit's variance RSS0 / n, that is OLS's times
  sqrt(RSS0 (n - k - g) / (n RSS1)).
"bayes" (hard calls, additive): the conjugate normal-inverse-gamma Bayes
  factor of the program's default priors (mean 0, variance 0.02, a = b = 2)
  of the phenotype's residuals on the covariates on the genetic column's
  residuals on them, with its posterior mean and standard error; checked
  against scipy's multivariate t densities. The pvalue field holds the
  log10 Bayes factor.
"em" (uncertain genotypes): the maximum of the missing-data likelihood
  sum_j P(i,j) N(y_i; x_i gamma + h_j theta, s2) over gamma, theta and s2
  (scipy BFGS, then Newton steps), the likelihood-ratio test against the
  least squares on the covariates, the standard errors from minus the
  Hessian in gamma and theta at the maximum, s2 held. Without covariates
  ("none") the intercept is held at the phenotype's mean, as the program
  holds it.
"""
import os

import numpy
import scipy
import scipy.optimize
import scipy.stats
import statsmodels
import statsmodels.api

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "continuous_covariates")
N = 400
rng = numpy.random.default_rng(20261216)


def hwe(frequency):
    q = 1 - frequency
    return numpy.array([q * q, 2 * q * frequency, frequency * frequency])


def hard(dosage):
    P = numpy.zeros((len(dosage), 3))
    P[numpy.arange(len(dosage)), dosage] = 1
    return P


def make_data():
    frequency = 0.3
    dosage = lambda: rng.binomial(2, frequency, N)
    corr, orth, dup, imp, slow = dosage(), dosage(), dosage(), dosage(), dosage()
    pc = numpy.round(0.7 * (corr - corr.mean()) / corr.std() + 0.7 * rng.normal(size=N), 4)
    # Exactly uncorrelated with rsorth's genotype (and its mean 0).
    z = rng.normal(size=N)
    D = numpy.column_stack([numpy.ones(N), orth])
    orth_covariate = z - D @ numpy.linalg.lstsq(D, z, rcond=None)[0]
    qt = numpy.round(0.3 * corr + 0.25 * orth + 0.2 * imp + 0.9 * slow + 0.5 * pc + rng.normal(size=N), 4)
    cc = (rng.uniform(size=N) < 1 / (1 + numpy.exp(-(-0.5 + 0.6 * (dup - 0.6))))).astype(int)
    P_imp = hard(imp)
    poor = rng.uniform(size=N) < 0.2
    P_imp[poor] = 0.5 * P_imp[poor] + 0.5 * hwe(frequency)
    P_slow = 0.35 * hard(slow) + 0.65 * hwe(frequency)
    variants = [("rscorr", hard(corr)), ("rsorth", hard(orth)), ("rsdup", hard(dup)), ("rsimp", P_imp), ("rsslow", P_slow)]
    return qt, cc, pc, orth_covariate, dup.astype(float), variants


def write_data(qt, cc, pc, orth, dose, variants):
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "samples.sample"), "w") as out:
        out.write("ID_1 ID_2 missing qt cc pc orth dose\n0 0 0 P B C C C\n")
        for i in range(N):
            out.write("s%d s%d 0 %.4f %d %.4f %.17g %d\n" % (i + 1, i + 1, qt[i], cc[i], pc[i], orth[i], dose[i]))
    with open(os.path.join(OUT, "genotypes.gen"), "w") as out:
        for number, (rsid, P) in enumerate(variants):
            out.write("SNP%d %s %d A G " % (number + 1, rsid, 1000 + number) + " ".join("%.17g" % v for v in P.flatten()) + "\n")


def codings(P, model):
    """The genetic rows of the three genotypes (3 x g), centred on the mean
    expected coding, and the expected coding of every sample (n x g)."""
    rows = {1: [[0], [1], [2]], 4: [[0, 0], [1, 1], [2, 0]]}[model]
    H = numpy.array(rows, dtype=float)
    expected = P @ H
    mean = expected.mean(axis=0)
    return H - mean, expected - mean


def ols(y, X, G):
    full = statsmodels.api.OLS(y, numpy.column_stack([X, G])).fit()
    restricted = statsmodels.api.OLS(y, X).fit()
    k, g = X.shape[1], G.shape[1]
    R = numpy.zeros((g, k + g))
    R[:, k:] = numpy.eye(g)
    f_pvalue = float(full.f_test(R).pvalue)
    lr_pvalue = full.compare_lr_test(restricted)[1]
    lm_pvalue = full.compare_lm_test(restricted)[1]
    # The score statistic is n (RSS0 - RSS1) / RSS0.
    lm = N * (restricted.ssr - full.ssr) / restricted.ssr
    assert abs(scipy.stats.chi2.sf(lm, g) - lm_pvalue) < 1e-12 * lm_pvalue
    ratio = (N - k - g) / N
    return [
        ("expected", f_pvalue, full.params[k:], full.bse[k:]),
        ("em", lr_pvalue, full.params[k:], full.bse[k:] * numpy.sqrt(ratio)),
        ("score", lm_pvalue, full.params[k:], full.bse[k:] * numpy.sqrt(ratio * restricted.ssr / full.ssr)),
    ]


def bayes(y, X, G, m0=0.0, V0=0.02, a=2.0, b=2.0):
    r = y - X @ numpy.linalg.solve(X.T @ X, X.T @ y)
    G = G - X @ numpy.linalg.solve(X.T @ X, X.T @ G)
    g = G[:, 0]
    M = g @ g + 1 / V0
    Vstar = 1 / M
    mstar = Vstar * (m0 / V0 + g @ r)
    astar = N / 2 + a
    bstar = b + 0.5 * (m0 * m0 / V0 + r @ r - mstar * M * mstar)
    log10_bf = 0.5 * (numpy.log10(Vstar) - numpy.log10(V0)) - astar * numpy.log10(bstar) + astar * numpy.log10(b + 0.5 * (r @ r))
    alternative = scipy.stats.multivariate_t(loc=g * m0, shape=(b / a) * (numpy.eye(N) + V0 * numpy.outer(g, g)), df=2 * a)
    null = scipy.stats.multivariate_t(loc=numpy.zeros(N), shape=(b / a) * numpy.eye(N), df=2 * a)
    check = (alternative.logpdf(r) - null.logpdf(r)) / numpy.log(10)
    assert abs(check - log10_bf) < 1e-8, (check, log10_bf)
    return log10_bf, mstar, numpy.sqrt(bstar * Vstar / (astar - 2))


def normal_parts(t, X, y, H, P, free_intercept):
    k, g = X.shape[1], H.shape[1]
    kx = k if free_intercept else 0
    gamma, theta, s2 = t[:kx], t[kx:kx + g], numpy.exp(t[kx + g])
    offset = X[:, :kx] @ gamma if kx else y.mean()
    d = (y - offset)[:, None] - (H @ theta)[None, :]
    q = P * numpy.exp(-0.5 * numpy.log(2 * s2 * numpy.pi) - d ** 2 / (2 * s2))
    return kx, d, s2, q


def loglik(t, *data):
    return numpy.log(normal_parts(t, *data)[3].sum(axis=1)).sum()


def gradient(t, X, y, H, P, free_intercept):
    kx, d, s2, q = normal_parts(t, X, y, H, P, free_intercept)
    W = q / q.sum(axis=1, keepdims=True)
    a = W * d / s2
    parts = [X[:, :kx].T @ a.sum(axis=1)] if kx else []
    return numpy.concatenate(parts + [(a @ H).sum(axis=0), [(W * (-0.5 + d ** 2 / (2 * s2))).sum()]])


def hessian(function, t, step=1e-5):
    result = numpy.zeros((len(t), len(t)))
    for j in range(len(t)):
        e = numpy.zeros(len(t))
        e[j] = step
        result[:, j] = (function(t + e) - function(t - e)) / (2 * step)
    return (result + result.T) / 2


def em(y, X, P, model):
    H, _ = codings(P, model)
    free = X.shape[1] > 1
    data = (X, y, H, P, free)
    gamma = numpy.linalg.solve(X.T @ X, X.T @ y)
    r = y - X @ gamma
    g = H.shape[1]
    start = numpy.concatenate([gamma if free else [], numpy.zeros(g), [numpy.log(r @ r / N)]])
    fit = scipy.optimize.minimize(lambda t: -loglik(t, *data), start, jac=lambda t: -gradient(t, *data), method="BFGS", options={"gtol": 1e-10, "maxiter": 10000})
    t = fit.x
    for _ in range(20):
        t = t - numpy.linalg.solve(hessian(lambda u: gradient(u, *data), t), gradient(t, *data))
    assert numpy.abs(gradient(t, *data)).max() < 1e-8
    mean = lambda m: gradient(numpy.concatenate([m, t[-1:]]), *data)[:-1]
    cov = numpy.linalg.inv(-hessian(mean, t[:-1]))
    c = len(t) - 1 - g
    statistic = 2 * (loglik(t, *data) - loglik(start, *data))
    return scipy.stats.chi2.sf(statistic, g), t[c:c + g], numpy.sqrt(numpy.diag(cov)[c:])


def main():
    qt, cc, pc, orth, dose, variants = make_data()
    write_data(qt, cc, pc, orth, dose, variants)
    ones = numpy.ones((N, 1))
    standardised = lambda v: (v - v.mean()) / v.std(ddof=1)
    designs = {"none": ones, "pc": numpy.column_stack([ones, standardised(pc)]), "orth": numpy.column_stack([ones, standardised(orth)])}
    lines = []

    def add(rsid, covariates, method, model, pvalue, betas, ses):
        fields = [rsid, covariates, method, "%d" % model, "%.17g" % pvalue]
        for b, s in zip(betas, ses):
            fields += ["%.17g" % b, "%.17g" % s]
        lines.append("\t".join(fields))

    P = dict(variants)
    for rsid, covariates in (("rscorr", "pc"), ("rscorr", "none"), ("rsorth", "orth")):
        X = designs[covariates]
        for model in (1, 4):
            _, G = codings(P[rsid], model)
            tests = ols(qt, X, G)
            for method, pvalue, betas, ses in tests:
                add(rsid, covariates, method, model, pvalue, betas, ses)
            betas = tests[0][2]
            if covariates == "orth" and model == 1:
                # Uncorrelated: the phenotype's residuals regressed on the
                # genotype alone give the same estimates.
                r = qt - X @ numpy.linalg.solve(X.T @ X, X.T @ qt)
                two_stage = numpy.linalg.lstsq(G - G.mean(axis=0), r, rcond=None)[0]
                assert numpy.abs(two_stage - betas).max() < 1e-10, (two_stage, betas)
        _, G = codings(P[rsid], 1)
        value, mstar, se = bayes(qt, X, G)
        add(rsid, covariates, "bayes", 1, value, [mstar], [se])
    for rsid in ("rsimp", "rsslow"):
        for covariates in ("pc", "none"):
            for model in (1, 4):
                pvalue, betas, ses = em(qt, designs[covariates], P[rsid], model)
                add(rsid, covariates, "em", model, pvalue, betas, ses)
    with open(os.path.join(OUT, "reference.tsv"), "w") as out:
        out.write("# numpy %s, scipy %s, statsmodels %s\n" % (numpy.__version__, scipy.__version__, statsmodels.__version__))
        out.write("# rsid covariates method model pvalue beta_1 se_1 [beta_2 se_2]\n")
        out.write("\n".join(lines) + "\n")


main()
