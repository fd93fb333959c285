#!/usr/bin/python3
"""Reference values for the tests of the prior-weighted likelihoods.

Run once with Debian's python3 (scipy); it writes prior_reference.hpp beside
itself. The unit tests read that header and never need scipy.

- log-F prior with parameters (nu1, nu2) at x: the change of the log density
  of log(F) + log(nu1 / nu2), F ~ F(nu1, nu2), between 0 and x, from
  scipy.stats.f.logpdf (the change of variable's Jacobian included); the
  prior term is defined to be 0 at x = 0.
- multivariate normal prior: scipy.stats.multivariate_normal.logpdf, with the
  log 2 pi the program uses for this prior (1.8378770665399184, the log of
  2 x 3.141592654) put in place of the exact one.
"""
import math
import os

import numpy as np
import scipy
from scipy.stats import f, multivariate_normal

HERE = os.path.dirname(os.path.abspath(__file__))


def log_f_density(x, nu1, nu2):
    # y = x - log(nu1 / nu2) is log F; density of y is f.pdf(e^y) e^y.
    y = x - math.log(nu1 / nu2)
    return f.logpdf(math.exp(y), nu1, nu2) + y


log_f_cases = []
for nu1, nu2 in [(1.0, 1.0), (2.0, 2.0), (1.0, 4.0), (5.0, 0.5)]:
    for x in [-3.0, -0.7, 0.0, 0.4, 2.0, 6.0]:
        value = log_f_density(x, nu1, nu2) - log_f_density(0.0, nu1, nu2)
        log_f_cases.append((nu1, nu2, x, value))

mean = np.array([0.1, -0.2, 0.5])
covariance = np.array([[2.0, 0.5, 0.1], [0.5, 1.0, -0.3], [0.1, -0.3, 0.8]])
points = [np.array([0.0, 0.0, 0.0]), np.array([1.0, -1.5, 0.25]), np.array([-2.0, 3.0, 1.0])]
shift = 0.5 * 3 * (math.log(2.0 * math.pi) - 1.8378770665399184)
mvn_cases = [(p, multivariate_normal.logpdf(p, mean, covariance) + shift) for p in points]

with open(os.path.join(HERE, "prior_reference.hpp"), "w") as out:
    out.write("// Made by make_prior_reference.py (scipy %s); do not edit.\n" % scipy.__version__)
    out.write("#ifndef RIDAR_TESTS_PRIOR_REFERENCE_HPP\n#define RIDAR_TESTS_PRIOR_REFERENCE_HPP\n\n")
    out.write("namespace prior_reference {\n")
    out.write("\tstruct LogFCase { double nu1 ; double nu2 ; double x ; double value ; } ;\n")
    out.write("\tLogFCase const log_f_cases[] = {\n")
    for nu1, nu2, x, value in log_f_cases:
        out.write("\t\t{ %r, %r, %r, %.17g },\n" % (nu1, nu2, x, value))
    out.write("\t} ;\n\n")
    out.write("\tdouble const mvn_mean[3] = { %s } ;\n" % ", ".join("%r" % v for v in mean))
    out.write("\t// Row by row.\n")
    out.write("\tdouble const mvn_covariance[9] = { %s } ;\n" % ", ".join("%r" % v for v in covariance.flatten()))
    out.write("\tstruct MvnCase { double point[3] ; double log_density ; } ;\n")
    out.write("\tMvnCase const mvn_cases[] = {\n")
    for p, value in mvn_cases:
        out.write("\t\t{ { %s }, %.17g },\n" % (", ".join("%r" % v for v in p), value))
    out.write("\t} ;\n}\n\n#endif\n")
