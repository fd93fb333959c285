#!/usr/bin/python3
"""Reference values for the logistic likelihood and its maximum.

Run once with Debian's python3 (numpy, scipy, statsmodels); it writes
logistic_reference.hpp beside itself. The unit tests include that header and
never need Python.

Data: 60 samples with a hard-called genotype g (0, 1, 2), a continuous
covariate c1 and a binary covariate c2, and an outcome drawn from a logistic
model. Values:
  - statsmodels Logit log-likelihood, score and Hessian of y on (1, g, c1, c2)
    at three points, and of y on (1, c1, c2) at one point;
  - at a point with linear predictors of -800, 0 and 800 (where e^eta
    overflows), the same three quantities from scipy's log_expit and expit;
  - for a small mixture over three genotype levels at linear predictors of
    -400, 50 and 500, the value and gradient in the log scale (logsumexp);
  - the maximum-likelihood fits of both models (statsmodels Newton, tight
    tolerance): estimates, standard errors, covariance and log-likelihood.
"""
import os
import numpy as np
import scipy.special as sp
import statsmodels.api as sm

import cpp_reference

rng = np.random.default_rng(31415)
N = 60
g = rng.choice([0, 1, 2], size=N, p=[0.45, 0.4, 0.15]).astype(float)
c1 = np.round(rng.normal(0.0, 1.0, size=N), 2)
c2 = rng.integers(0, 2, size=N).astype(float)
eta = -0.4 + 0.5 * g + 0.3 * c1 - 0.6 * c2
y = (rng.uniform(size=N) < sp.expit(eta)).astype(float)

X_alt = np.column_stack([np.ones(N), g, c1, c2])
X_null = np.column_stack([np.ones(N), c1, c2])
alt = sm.Logit(y, X_alt)
null = sm.Logit(y, X_null)

points_alt = [
    np.array([0.0, 0.0, 0.0, 0.0]),
    np.array([-0.3, 0.4, 0.2, -0.5]),
    np.array([0.7, -1.1, 0.9, 0.25]),
]
points_null = [np.array([0.2, -0.3, 0.6])]


def stable(X, beta):
    eta = X @ beta
    s = 2 * y - 1
    value = np.sum(sp.log_expit(s * eta))
    pi = sp.expit(eta)
    score = X.T @ (y - pi)
    hessian = -(X * (pi * (1 - pi))[:, None]).T @ X
    return value, score, hessian


extreme = np.array([-800.0, 800.0, 0.0, 0.0])

# Mixture: 6 samples, levels 0, 1, 2 with uncertain probabilities, design
# (1, level); outcome and probabilities fixed by hand.
mix_y = np.array([1.0, 0.0, 1.0, 0.0, 1.0, 0.0])
mix_p = np.array([
    [0.9, 0.1, 0.0],
    [0.2, 0.5, 0.3],
    [0.0, 0.0, 1.0],
    [1.0, 0.0, 0.0],
    [0.3, 0.3, 0.4],
    [0.0, 0.6, 0.4],
])
mix_beta = np.array([-400.0, 450.0])


def mixture(beta):
    levels = np.array([0.0, 1.0, 2.0])
    eta = beta[0] + beta[1] * levels  # per level
    s = 2 * mix_y - 1
    with np.errstate(divide="ignore"):
        logv = np.log(mix_p) + sp.log_expit(s[:, None] * eta[None, :])
    logtot = sp.logsumexp(logv, axis=1)
    w = np.exp(logv - logtot[:, None])
    pi = sp.expit(eta)[None, :]
    resid = w * (mix_y[:, None] - pi)
    grad = np.array([resid.sum(), (resid * levels[None, :]).sum()])
    return logtot.sum(), grad


fit_alt = alt.fit(method="newton", tol=1e-14, maxiter=100, disp=False)
fit_null = null.fit(method="newton", tol=1e-14, maxiter=100, disp=False)


def arr(values):
    return ", ".join(repr(float(v)) for v in np.ravel(values))


lines = []
out = lines.append
out("\tint const N = %d ;" % N)
out("\tdouble const genotype[] = { %s } ;" % arr(g))
out("\tdouble const c1[] = { %s } ;" % arr(c1))
out("\tdouble const c2[] = { %s } ;" % arr(c2))
out("\tdouble const outcome[] = { %s } ;" % arr(y))
out("")
out("\t// A point, then the value, score and Hessian (row by row) there.")
out("\tstruct Evaluation { double point[4] ; double value ; double score[4] ; double hessian[16] ; } ;")
out("\t// Design (1, genotype, c1, c2): statsmodels Logit.")
out("\tEvaluation const alternative[] = {")
for b in points_alt:
    out("\t\t{ { %s }, %r, { %s }, { %s } }," % (arr(b), float(alt.loglike(b)), arr(alt.score(b)), arr(alt.hessian(b))))
out("\t} ;")
out("\t// Design (1, c1, c2): statsmodels Logit (only the first three entries used).")
out("\tEvaluation const null[] = {")
for b in points_null:
    out("\t\t{ { %s, 0 }, %r, { %s, 0 }, { %s } }," % (arr(b), float(null.loglike(b)), arr(null.score(b)),
                                                       arr(np.pad(null.hessian(b), ((0, 1), (0, 1))).ravel()[:16])))
out("\t} ;")
v, s_, h = stable(X_alt, extreme)
out("\t// Design (1, genotype, c1, c2) at linear predictors -800, 0, 800: scipy log_expit / expit.")
out("\tEvaluation const extreme = { { %s }, %r, { %s }, { %s } } ;" % (arr(extreme), float(v), arr(s_), arr(h)))
out("")
mv, mg = mixture(mix_beta)
out("\t// Mixture over levels 0, 1, 2 with design (1, level), at linear predictors -400, 50, 500:")
out("\t// value and gradient in the log scale (scipy logsumexp, log_expit).")
out("\tint const mixture_N = %d ;" % len(mix_y))
out("\tdouble const mixture_outcome[] = { %s } ;" % arr(mix_y))
out("\tdouble const mixture_probabilities[] = { %s } ; // row by row" % arr(mix_p))
out("\tdouble const mixture_point[] = { %s } ;" % arr(mix_beta))
out("\tdouble const mixture_value = %r ;" % float(mv))
out("\tdouble const mixture_gradient[] = { %s } ;" % arr(mg))
out("")
out("\t// Maximum-likelihood fits (statsmodels Logit, Newton, tol 1e-14).")
out("\tdouble const alternative_mle[] = { %s } ;" % arr(fit_alt.params))
out("\tdouble const alternative_se[] = { %s } ;" % arr(fit_alt.bse))
out("\tdouble const alternative_covariance[] = { %s } ; // row by row" % arr(fit_alt.cov_params()))
out("\tdouble const alternative_loglikelihood = %r ;" % float(fit_alt.llf))
out("\tdouble const alternative_wald_pvalues[] = { %s } ;" % arr(fit_alt.pvalues))
out("\tdouble const null_mle[] = { %s } ;" % arr(fit_null.params))
out("\tdouble const null_loglikelihood = %r ;" % float(fit_null.llf))
lr = 2 * (fit_alt.llf - fit_null.llf)
from scipy.stats import chi2
out("\t// Likelihood-ratio test of the genotype term: scipy chi2.sf(2 (ll1 - ll0), 1).")
out("\tdouble const lrt_pvalue = %r ;" % float(chi2.sf(lr, 1)))

cpp_reference.write_header(
    cpp_reference.beside(__file__, "logistic_reference.hpp"),
    "// Generated by make_logistic_reference.py (numpy %s, scipy %s, statsmodels %s); do not edit."
    % (np.__version__, __import__("scipy").__version__, sm.__version__),
    "RIDAR_TESTS_LOGISTIC_REFERENCE_HPP", "logistic_reference", lines
)
print("alt mle", fit_alt.params, "llf", fit_alt.llf, "null llf", fit_null.llf, "lr", lr)
