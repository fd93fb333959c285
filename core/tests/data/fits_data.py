"""The files of the fits' reference data sets, for the scripts that make them:
the sample file samples.sample and genotypes.txt (one line per variant: the
three genotype probabilities of every sample), both in the current folder
unless another is named."""
import os

import numpy


def write_samples(names, types, row_format, columns):
    """samples.sample: the identifier columns, then `names` of `types`; the
    values of sample i are `row_format` applied to the i-th of each column."""
    with open("samples.sample", "w") as out:
        out.write("ID_1 ID_2 missing %s\n0 0 0 %s\n" % (names, types))
        for i in range(len(columns[0])):
            out.write("s%d s%d 0 " % (i + 1, i + 1) + row_format % tuple(column[i] for column in columns) + "\n")


def write_genotypes(variants):
    """genotypes.txt; returns the variants as read back (as the tests read them)."""
    with open("genotypes.txt", "w") as out:
        for p in variants:
            out.write(" ".join("%.17g" % value for value in p.flatten()) + "\n")
    return read_genotypes()


def read_genotypes(folder="."):
    """Each variant of genotypes.txt as a samples x 3 array."""
    return [numpy.array([float(v) for v in line.split()]).reshape(-1, 3) for line in open(os.path.join(folder, "genotypes.txt"))]


def age_group_designs(age, grp):
    """The covariate designs of the fixed-genotype data set: the intercept
    alone, and with the normalised age and the indicators of groups a and b."""
    N = len(age)
    age_normalised = (age - age.mean()) / age.std(ddof=1)
    return {
        "none": numpy.ones((N, 1)),
        "age_grp": numpy.column_stack([numpy.ones(N), age_normalised, grp == "a", grp == "b"]).astype(float),
    }
