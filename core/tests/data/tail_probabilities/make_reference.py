#!/usr/bin/python3
"""Writes reference.tsv: upper tail probabilities of the chi-square and F
distributions at a grid of points.

Run once with Debian's interpreter (python3-scipy, python3-mpmath):

    /usr/bin/python3 make_reference.py > reference.tsv

Each line holds: function, first and second degrees of freedom (the second
is 0 for chdtrc), x, the value of scipy.special.chdtrc / scipy.special.fdtrc,
and the same function evaluated with 50 significant digits by mpmath on the
same double-precision arguments (for the F tail: at the double-precision
w = df2 / (df2 + df1 x), as any implementation computes it). The second
value shows where scipy's own double-precision result is less accurate than
the comparison needs (the F tail with df2 = 100000). Both are written with
17 significant digits.
"""
import sys

import mpmath
import scipy
import scipy.special

mpmath.mp.dps = 50

CHI_SQUARE_DF = [1, 1.5, 2, 3, 4, 5, 7.25, 10, 30, 100, 1000]
CHI_SQUARE_X = [1e-12, 1e-6, 1e-3, 0.01, 0.1, 0.5, 1, 2, 3.841458820694124,
                5, 6.5, 10, 15.5, 20, 35, 50, 75, 100, 150, 200, 300, 500,
                750, 1000, 1200, 1400, 1410, 1415, 1420, 1421, 1423, 1424,
                1425, 1430, 1500, 2000, 1e4]

F_DF1 = [1, 2, 3, 5, 10, 50, 400]
F_DF2 = [1, 2, 5, 10, 30, 100, 1000, 100000]
F_X = [1e-10, 1e-4, 0.01, 0.25, 0.5, 1, 1.5, 2, 3, 4, 10, 50, 100, 1e3,
       1e4, 1e6, 1e8]


def precise_chdtrc(df, x):
    return mpmath.gammainc(mpmath.mpf(df) / 2, mpmath.mpf(x) / 2, mpmath.inf,
                           regularized=True)


def precise_fdtrc(df1, df2, x):
    w = mpmath.mpf(float(df2) / (float(df2) + float(df1) * x))
    # mpmath sums a hypergeometric series that cancels heavily where the tail
    # is far below the double range; more working digits let it converge.
    for digits in (60, 150, 600):
        try:
            with mpmath.workdps(digits):
                return +mpmath.betainc(mpmath.mpf(df2) / 2, mpmath.mpf(df1) / 2, 0, w,
                                       regularized=True)
        except (ValueError, mpmath.libmp.NoConvergence):
            pass
    raise RuntimeError("no precise value for fdtrc(%r, %r, %r)" % (df1, df2, x))


def text(value):
    return mpmath.nstr(value, 17, min_fixed=1, max_fixed=0)


def main():
    out = sys.stdout
    out.write("# scipy %s: scipy.special.chdtrc(df, x), scipy.special.fdtrc(df1, df2, x);"
              " mpmath %s with 50 digits\n" % (scipy.__version__, mpmath.__version__))
    out.write("# function\tdf1\tdf2\tx\tscipy\tmpmath\n")
    for df in CHI_SQUARE_DF:
        for x in CHI_SQUARE_X:
            p = scipy.special.chdtrc(df, x)
            out.write("chdtrc\t%r\t0\t%r\t%.17g\t%s\n" % (df, x, p, text(precise_chdtrc(df, x))))
    for df1 in F_DF1:
        for df2 in F_DF2:
            for x in F_X:
                p = scipy.special.fdtrc(df1, df2, x)
                out.write("fdtrc\t%d\t%d\t%r\t%.17g\t%s\n" % (df1, df2, x, p, text(precise_fdtrc(df1, df2, x))))


if __name__ == "__main__":
    main()
