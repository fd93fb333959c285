#!/usr/bin/python3
"""Reference values of the tests on the missing-data likelihood, for the data
set of the fixed-genotype tests (../fixed_genotype_fits: samples.sample and
genotypes.txt, 150 samples, four variants of which the second holds hard
calls). Run once with Debian's interpreter (python3-numpy, python3-scipy):

    /usr/bin/python3 make_reference.py

writes reference.tsv, one line per variant, phenotype, covariate choice,
test and genetic model:

    variant phenotype covariates test model statistic pvalue beta_1 se_1 [beta_2 se_2]

The genetic columns are the program's expected coding of a hypothesised
genotype j (additive j, dominant j > 0, recessive j > 1, heterozygote j = 1,
general additive and heterozygote), centred on the mean over the samples of
the expected coding P(AB) + 2 P(BB), P(AB) + P(BB), P(BB) or P(AB). The
covariate choices are "none" (intercept only) and "age_grp" (intercept, the
normalised age, indicators of groups a and b).

Tests:

"ml": a sample's likelihood is sum_j P(i,j) pi(y_i | x_i, j), pi the logistic
probability (case/control phenotype "cc"); its log summed over the samples is
maximised directly over all parameters by scipy.optimize (BFGS, then Newton
steps on a finite-difference Hessian of the analytic gradient). statistic =
2 (maximum - null maximum), the null being the ordinary logistic regression
on the covariates; the estimates are the genetic parameters at the maximum,
their standard errors the square roots of the diagonal of the inverse of
minus the Hessian there.

"em": the same for the continuous phenotype "qt". With covariates the
likelihood is sum_j P(i,j) N(y_i; x_i gamma + h_j theta, s2), maximised over
gamma, theta and s2 together; the null is theta = 0 with the least squares
gamma and s2 = residual sum of squares / n. Without covariates the
phenotype's residuals r on its mean have the likelihood sum_j P(i,j) N(r_i;
h_j theta, s2), maximised over theta and s2 (the intercept held at the mean).
Standard errors from minus the Hessian in the mean parameters at the maximum
(s2 held at its maximum).

"score": the score test at the null fit. For the case/control phenotype U is
the gradient of the log-likelihood at the null estimates and the information
minus its Hessian (finite differences of the analytic gradient); the
statistic is U_g S^-1 U_g with S the genetic block given the covariate
parameters (Schur complement). With hard calls (variant 2) this is the
textbook score test of the logistic regression: U = G'(y - mu),
S = G'WG - G'WX (X'WX)^-1 X'WG, and without covariates U^2 / I with
U = sum (g - gbar)(y - ybar), I = ybar (1 - ybar) sum (g - gbar)^2. For the
continuous phenotype s2 is held at the residual sum of squares / n; without
covariates the residuals' model has the genetic columns alone, with them
the model has gamma and theta and S is the genetic block given gamma (as
for the case/control phenotype). With hard calls U = G'r / s2 and
S = G~'G~ / s2 with G~ the genetic columns' residuals on the covariates,
which without covariates is n R^2 of y on the genetic columns. The estimates are one Newton step from the null estimates,
beta = the genetic entries of I^-1 U (I the whole information), and their
standard errors the square roots of the diagonal of I^-1.
"""
import os
import sys

import numpy
import scipy
import scipy.optimize
import scipy.stats

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import fits_data  # noqa: E402  (beside this script's folder)

DATA = "../fixed_genotype_fits/"


def read_data():
    names = None
    rows = []
    for number, line in enumerate(open(DATA + "samples.sample")):
        fields = line.split()
        if number == 0:
            names = fields
        elif number > 1:
            rows.append(dict(zip(names, fields)))
    age = numpy.array([float(r["age"]) for r in rows])
    grp = numpy.array([r["grp"] for r in rows])
    cc = numpy.array([float(r["cc"]) for r in rows])
    qt = numpy.array([float(r["qt"]) for r in rows])
    variants = fits_data.read_genotypes(DATA)
    return age, grp, cc, qt, variants


def codings(P, model):
    """The genetic rows of the three genotypes (3 x g), centred."""
    AB, BB = P[:, 1], P[:, 2]
    expected = {1: [AB + 2 * BB], 2: [AB + BB], 3: [BB], 4: [AB + 2 * BB, AB], 5: [AB]}[model]
    means = numpy.array([e.mean() for e in expected])
    rows = {
        1: [[0], [1], [2]], 2: [[0], [1], [1]], 3: [[0], [0], [1]],
        4: [[0, 0], [1, 1], [2, 0]], 5: [[0], [1], [0]],
    }[model]
    return numpy.array(rows, dtype=float) - means


def logistic_parts(theta, X, H, y):
    k = X.shape[1]
    eta = (X @ theta[:k])[:, None] + (H @ theta[k:])[None, :]
    mu = 1 / (1 + numpy.exp(-eta))
    lik = numpy.where(y[:, None] == 1, mu, 1 - mu)
    return mu, lik


def logistic_loglik(theta, X, H, y, P):
    mu, lik = logistic_parts(theta, X, H, y)
    return numpy.log((P * lik).sum(axis=1)).sum()


def logistic_gradient(theta, X, H, y, P):
    k = X.shape[1]
    mu, lik = logistic_parts(theta, X, H, y)
    q = P * lik
    W = q / q.sum(axis=1, keepdims=True)
    a = W * (y[:, None] - mu)
    return numpy.concatenate([X.T @ a.sum(axis=1), (a @ H).sum(axis=0)])


def hessian(gradient, theta, step=1e-5):
    p = len(theta)
    result = numpy.zeros((p, p))
    for j in range(p):
        e = numpy.zeros(p)
        e[j] = step
        result[:, j] = (gradient(theta + e) - gradient(theta - e)) / (2 * step)
    return (result + result.T) / 2


def maximise(f, gradient, start):
    fit = scipy.optimize.minimize(lambda t: -f(t), start, jac=lambda t: -gradient(t), method="BFGS", options={"gtol": 1e-10, "maxiter": 10000})
    theta = fit.x
    for _ in range(20):
        theta = theta - numpy.linalg.solve(hessian(gradient, theta), gradient(theta))
    assert numpy.abs(gradient(theta)).max() < 1e-8, gradient(theta)
    return theta


def null_logistic(X, y):
    theta = numpy.zeros(X.shape[1])
    for _ in range(100):
        mu = 1 / (1 + numpy.exp(-X @ theta))
        theta = theta + numpy.linalg.solve(X.T @ (X * (mu * (1 - mu))[:, None]), X.T @ (y - mu))
    return theta


def schur(M, k):
    return M[k:, k:] - M[k:, :k] @ numpy.linalg.solve(M[:k, :k], M[:k, k:])


def normal_loglik(theta, log_s2, r, H, P):
    s2 = numpy.exp(log_s2)
    mean = H @ theta
    dens = numpy.exp(-0.5 * numpy.log(2 * s2 * numpy.pi) - (r[:, None] - mean[None, :]) ** 2 / (2 * s2))
    return numpy.log((P * dens).sum(axis=1)).sum()


def normal_gradient(theta, s2, r, H, P):
    """Gradient in theta, s2 held."""
    mean = H @ theta
    d = r[:, None] - mean[None, :]
    dens = numpy.exp(-d ** 2 / (2 * s2))
    q = P * dens
    W = q / q.sum(axis=1, keepdims=True)
    return ((W * d / s2) @ H).sum(axis=0)


def normal_gradient_full(t, r, H, P):
    g = H.shape[1]
    theta, log_s2 = t[:g], t[g]
    s2 = numpy.exp(log_s2)
    mean = H @ theta
    d = r[:, None] - mean[None, :]
    dens = numpy.exp(-d ** 2 / (2 * s2))
    q = P * dens
    W = q / q.sum(axis=1, keepdims=True)
    d_theta = ((W * d / s2) @ H).sum(axis=0)
    d_log_s2 = (W * (-0.5 + d ** 2 / (2 * s2))).sum()
    return numpy.concatenate([d_theta, [d_log_s2]])


def joint_normal_parts(t, X, y, H, P):
    k, g = X.shape[1], H.shape[1]
    gamma, theta, s2 = t[:k], t[k:k + g], numpy.exp(t[k + g])
    d = (y - X @ gamma)[:, None] - (H @ theta)[None, :]
    dens = numpy.exp(-0.5 * numpy.log(2 * s2 * numpy.pi) - d ** 2 / (2 * s2))
    return d, s2, P * dens


def joint_normal_loglik(t, X, y, H, P):
    d, s2, q = joint_normal_parts(t, X, y, H, P)
    return numpy.log(q.sum(axis=1)).sum()


def joint_normal_gradient(t, X, y, H, P):
    """Gradient in gamma, theta and log s2."""
    d, s2, q = joint_normal_parts(t, X, y, H, P)
    W = q / q.sum(axis=1, keepdims=True)
    a = W * d / s2
    return numpy.concatenate([X.T @ a.sum(axis=1), (a @ H).sum(axis=0), [(W * (-0.5 + d ** 2 / (2 * s2))).sum()]])


def joint_normal_mean_gradient(mean_parameters, log_s2, X, y, H, P):
    """Gradient in gamma and theta, s2 held."""
    return joint_normal_gradient(numpy.concatenate([mean_parameters, [log_s2]]), X, y, H, P)[:-1]


def result(statistic, g, theta_g, se_g):
    values = [statistic, scipy.stats.chi2.sf(statistic, g)]
    for b, s in zip(theta_g, se_g):
        values += [b, s]
    return values


def ml(P, X, y, model):
    H = codings(P, model)
    k, g = X.shape[1], H.shape[1]
    null = null_logistic(X, y)
    mu = 1 / (1 + numpy.exp(-X @ null))
    ll0 = numpy.log(numpy.where(y == 1, mu, 1 - mu)).sum()
    f = lambda t: logistic_loglik(t, X, H, y, P)
    gradient = lambda t: logistic_gradient(t, X, H, y, P)
    theta = maximise(f, gradient, numpy.concatenate([null, numpy.zeros(g)]))
    cov = numpy.linalg.inv(-hessian(gradient, theta))
    return result(2 * (f(theta) - ll0), g, theta[k:], numpy.sqrt(numpy.diag(cov)[k:]))


def residuals(X, y):
    gamma = numpy.linalg.solve(X.T @ X, X.T @ y)
    return y - X @ gamma


def em(P, X, y, model):
    H = codings(P, model)
    g = H.shape[1]
    k = X.shape[1]
    if k > 1:
        gamma = numpy.linalg.solve(X.T @ X, X.T @ y)
        r = y - X @ gamma
        log_s2_0 = numpy.log((r @ r) / len(r))
        start = numpy.concatenate([gamma, numpy.zeros(g), [log_s2_0]])
        f = lambda t: joint_normal_loglik(t, X, y, H, P)
        gradient = lambda t: joint_normal_gradient(t, X, y, H, P)
        ll0 = f(start)
        t = maximise(f, gradient, start)
        information = -hessian(lambda m: joint_normal_mean_gradient(m, t[-1], X, y, H, P), t[:-1])
        cov = numpy.linalg.inv(information)
        return result(2 * (f(t) - ll0), g, t[k:k + g], numpy.sqrt(numpy.diag(cov)[k:]))
    r = residuals(X, y)
    s2_0 = (r @ r) / len(r)
    ll0 = normal_loglik(numpy.zeros(g), numpy.log(s2_0), r, H, P)
    f = lambda t: normal_loglik(t[:g], t[g], r, H, P)
    gradient = lambda t: normal_gradient_full(t, r, H, P)
    t = maximise(f, gradient, numpy.concatenate([numpy.zeros(g), [numpy.log(s2_0)]]))
    theta, s2 = t[:g], numpy.exp(t[g])
    information = -hessian(lambda th: normal_gradient(th, s2, r, H, P), theta)
    cov = numpy.linalg.inv(information)
    return result(2 * (f(t) - ll0), g, theta, numpy.sqrt(numpy.diag(cov)))


def score(P, X, y, model, binary):
    H = codings(P, model)
    k, g = X.shape[1], H.shape[1]
    if binary:
        null = null_logistic(X, y)
        theta = numpy.concatenate([null, numpy.zeros(g)])
        gradient = lambda t: logistic_gradient(t, X, H, y, P)
        U = gradient(theta)
        information = -hessian(gradient, theta)
        S = schur(information, k)
        c = k
    elif k > 1:
        gamma = numpy.linalg.solve(X.T @ X, X.T @ y)
        r = y - X @ gamma
        log_s2 = numpy.log((r @ r) / len(r))
        theta = numpy.concatenate([gamma, numpy.zeros(g)])
        gradient = lambda m: joint_normal_mean_gradient(m, log_s2, X, y, H, P)
        U = gradient(theta)
        information = -hessian(gradient, theta)
        S = schur(information, k)
        c = k
    else:
        r = residuals(X, y)
        s2 = (r @ r) / len(r)
        theta = numpy.zeros(g)
        gradient = lambda th: normal_gradient(th, s2, r, H, P)
        U = gradient(theta)
        information = -hessian(gradient, theta)
        S = information
        c = 0
    Ug = U[c:]
    statistic = Ug @ numpy.linalg.solve(S, Ug)
    cov = numpy.linalg.inv(information)
    step = theta + cov @ U
    return result(statistic, g, step[c:], numpy.sqrt(numpy.diag(cov)[c:]))


def hard_call_score(P, X, y, model, binary):
    """The textbook score tests with fixed genotypes (variant 2)."""
    H = codings(P, model)
    G = P @ H  # each row is the genotype's row: the probabilities are 0/1
    n, k, g = len(y), X.shape[1], H.shape[1]
    if binary:
        if k == 1:
            Gc = G - G.mean(axis=0)
            U = Gc.T @ (y - y.mean())
            S = y.mean() * (1 - y.mean()) * (Gc.T @ Gc)
            if g == 1:
                statistic = U[0] ** 2 / S[0, 0]
            else:
                statistic = U @ numpy.linalg.solve(S, U)
        null = null_logistic(X, y)
        mu = 1 / (1 + numpy.exp(-X @ null))
        w = mu * (1 - mu)
        Z = numpy.column_stack([X, G])
        information = Z.T @ (Z * w[:, None])
        U_all = Z.T @ (y - mu)
        S2 = schur(information, k)
        statistic2 = U_all[k:] @ numpy.linalg.solve(S2, U_all[k:])
        if k == 1:
            assert abs(statistic - statistic2) < 1e-9 * statistic2
        cov = numpy.linalg.inv(information)
        step = cov @ U_all
        return result(statistic2, g, step[k:], numpy.sqrt(numpy.diag(cov)[k:]))
    r = residuals(X, y)
    s2 = (r @ r) / n
    # The genetic columns given the covariates (centred: the intercept alone
    # leaves them as they are).
    G = G - X @ numpy.linalg.solve(X.T @ X, X.T @ G)
    statistic = (G.T @ r) @ numpy.linalg.solve(G.T @ G, G.T @ r) / s2
    if k == 1:
        # n R^2 of y on the genetic columns (with an intercept).
        design = numpy.column_stack([numpy.ones(n), G])
        fitted = design @ numpy.linalg.lstsq(design, y, rcond=None)[0]
        R2 = 1 - ((y - fitted) @ (y - fitted)) / ((y - y.mean()) @ (y - y.mean()))
        assert abs(statistic - n * R2) < 1e-9 * statistic
    cov = numpy.linalg.inv(G.T @ G / s2)
    step = cov @ (G.T @ r / s2)
    return result(statistic, g, step, numpy.sqrt(numpy.diag(cov)))


def main():
    age, grp, cc, qt, variants = read_data()
    covariate_choices = fits_data.age_group_designs(age, grp)
    with open("reference.tsv", "w") as out:
        out.write("# numpy %s, scipy %s\n" % (numpy.__version__, scipy.__version__))
        out.write("# variant phenotype covariates test model statistic pvalue beta_1 se_1 [beta_2 se_2]\n")
        for v in (1, 2, 4):
            P = variants[v - 1]
            for name, X in covariate_choices.items():
                for model in (1, 2, 3, 4, 5):
                    lines = []
                    if v == 2:
                        lines.append(("cc", "score", hard_call_score(P, X, cc, model, True)))
                        lines.append(("qt", "score", hard_call_score(P, X, qt, model, False)))
                    else:
                        lines.append(("cc", "ml", ml(P, X, cc, model)))
                        lines.append(("qt", "em", em(P, X, qt, model)))
                        lines.append(("cc", "score", score(P, X, cc, model, True)))
                        lines.append(("qt", "score", score(P, X, qt, model, False)))
                    for phenotype, test, values in lines:
                        fields = ["%d" % v, phenotype, name, test, "%d" % model] + ["%.17g" % x for x in values]
                        out.write("\t".join(fields) + "\n")


main()
