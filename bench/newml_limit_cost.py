#!/usr/bin/python3
"""What newml's checks for fits at a limit cost on ordinary data, and whether
they change any row: makes a data set shaped as users' imputed data are
(1,500 samples x 300 variants, half of them imputed, minor allele frequencies
from 0.002 to 0.5 drawn evenly on a log scale so that most variants are rare,
a tenth with missing genotypes; covariates age, bmi, inc, site (4 levels), grp
(10 levels, two of them rare) and sex; a binary phenotype `bin` and a
3-category one `cat`), runs the workloads below on one or two builds with
-odb, and compares the two builds' rows with bench/compare-results.

    /usr/bin/python3 bench/newml_limit_cost.py make DIR [SAMPLES VARIANTS]
    /usr/bin/python3 bench/newml_limit_cost.py commands BUILD DIR
    /usr/bin/python3 bench/newml_limit_cost.py compare BUILD_BEFORE BUILD_AFTER DIR

`make` writes DIR/data.bgen (SAMPLES x VARIANTS when given, else 1,500 x 300;
a larger set, such as 5,000 x 2,000, keeps start-up from hiding the per-variant
cost) (BGEN 1.2, 16 bits, zlib) and DIR/data.sample (seeded: the same files every
time); `commands` prints each workload's command line for BUILD (one per
line, after the workload's name and a tab; results into DIR/timed.*) for a
timer to run; `compare`
runs every workload on both builds into DIR/<workload>.<build number>.sqlite
and compares them, printing each workload's verdict and exiting with status 1
when some workload's rows differ beyond compare-results' bounds.

Workloads (-method newml):
  cat_gen_cov     3-category phenotype, gen, with the six covariates
  add_condition   binary, add, -condition_on rs1 (a common imputed variant)
  het_strata      binary, het, -stratify_on site
  bin_plain       binary, add
  bin_cov         binary, add, with the six covariates

Needs Debian's python3-numpy.
"""
import os
import struct
import subprocess
import sys
import zlib

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
COVARIATES = ["age", "bmi", "inc", "site", "grp", "sex"]
WORKLOADS = [
    ("cat_gen_cov", ["-pheno", "cat", "-frequentist", "4", "-cov_names"] + COVARIATES),
    ("add_condition", ["-pheno", "bin", "-frequentist", "1", "-condition_on", "rs1"]),
    ("het_strata", ["-pheno", "bin", "-frequentist", "5", "-stratify_on", "site"]),
    ("bin_plain", ["-pheno", "bin", "-frequentist", "1"]),
    ("bin_cov", ["-pheno", "bin", "-frequentist", "1", "-cov_names"] + COVARIATES),
]


def make_data(directory, seed=20261217, n=1500, variants=300):
    rng = np.random.default_rng(seed)
    age = np.round(rng.normal(50, 12, n), 1)
    bmi = np.round(rng.normal(27, 4, n), 1)
    inc = np.round(rng.lognormal(3.5, 0.6, n), 2)
    site = rng.choice(["A", "B", "C", "D"], size=n, p=[0.4, 0.3, 0.2, 0.1])
    levels = ["g%02d" % (k + 1) for k in range(10)]
    grp = rng.choice(levels[:8], size=n)
    # Two rare levels, as users' batches have.
    rare = rng.choice(n, 9, replace=False)
    grp[rare[:6]] = "g09"
    grp[rare[6:]] = "g10"
    sex = rng.choice(["1", "2"], size=n)

    q = np.exp(rng.uniform(np.log(0.002), np.log(0.5), variants))
    q[0] = 0.3
    probabilities = []
    dosage0 = None
    for v in range(variants):
        calls = rng.binomial(2, q[v], n)
        p = np.eye(3)[calls]
        if v % 2 == 0:
            # Imputed: each sample's call blurred toward the population's
            # genotype frequencies by an amount of its own.
            hwe = np.array([(1 - q[v]) ** 2, 2 * q[v] * (1 - q[v]), q[v] ** 2])
            w = rng.uniform(0.0, 0.6, n)[:, None]
            p = (1 - w) * p + w * hwe[None, :]
        p = np.round(p, 3)
        p[:, 0] = np.clip(1.0 - p[:, 1] - p[:, 2], 0.0, 1.0)
        if v % 10 == 5:
            p[rng.choice(n, 30, replace=False)] = np.nan
        if v == 0:
            dosage0 = p[:, 1] + 2 * p[:, 2]
        probabilities.append(p)

    site_effect = {"A": 0.0, "B": 0.3, "C": -0.2, "D": 0.5}
    eta = -0.8 + 0.02 * (age - 50) + 0.03 * (bmi - 27) + np.array([site_effect[s] for s in site]) + 0.2 * (sex == "2") + 0.15 * dosage0
    status = (rng.uniform(size=n) < 1 / (1 + np.exp(-eta))).astype(int)
    eta_mid = -0.3 + 0.01 * (age - 50) + np.array([site_effect[s] for s in site])
    eta_hi = -1.0 + 0.03 * (bmi - 27) - 0.2 * (sex == "2")
    e = np.stack([np.zeros(n), eta_mid, eta_hi], axis=1)
    e = np.exp(e - e.max(axis=1, keepdims=True))
    e /= e.sum(axis=1, keepdims=True)
    u = rng.uniform(size=n)
    category = np.where(u < e[:, 0], "lo", np.where(u < e[:, 0] + e[:, 1], "mid", "hi"))

    with open(os.path.join(directory, "data.sample"), "w") as f:
        f.write("ID_1 ID_2 missing age bmi inc site grp sex bin cat\n0 0 0 C C C D D D B D\n")
        for i in range(n):
            f.write("s%d s%d 0 %r %r %r %s %s %s %d %s\n" % (
                i + 1, i + 1, float(age[i]), float(bmi[i]), float(inc[i]), site[i], grp[i], sex[i], status[i], category[i]))
    write_bgen(os.path.join(directory, "data.bgen"), probabilities)


def write_bgen(path, probabilities, bits=16):
    """BGEN 1.2 (layout 2, zlib), diploid unphased, `bits` bits per
    probability, a sample whose row is NaN missing; variant v is rs<v+1>
    at position 10000 + 100 v of chromosome 1."""
    n = probabilities[0].shape[0]
    top = (1 << bits) - 1
    with open(path, "wb") as f:
        # The variants' offset, then the header block (its length, the
        # counts, the magic number, the flags: zlib, layout 2, no sample
        # identifiers).
        f.write(struct.pack("<IIII", 20, 20, len(probabilities), n) + b"bgen" + struct.pack("<I", 1 | (2 << 2)))
        for v, p in enumerate(probabilities):
            names = [b"SNP%d" % (v + 1), b"rs%d" % (v + 1), b"1"]
            record = b"".join(struct.pack("<H", len(x)) + x for x in names)
            record += struct.pack("<IH", 10000 + 100 * v, 2)
            record += b"".join(struct.pack("<I", 1) + a for a in (b"A", b"G"))
            missing = np.isnan(p[:, 0])
            q = np.where(missing[:, None], 0.0, p)
            # Each sample's first two probabilities in `bits` bits, rounded
            # so that they never sum past the whole.
            first = np.round(q[:, 0] * top).astype(np.int64)
            second = np.minimum(np.round(q[:, 1] * top).astype(np.int64), top - first)
            values = np.stack([first, second], axis=1).ravel()
            if bits == 8:
                packed = values.astype(np.uint8).tobytes()
            else:
                packed = values.astype("<u2").tobytes()
            ploidy = np.where(missing, 0x82, 0x02).astype(np.uint8).tobytes()
            data = struct.pack("<IHBB", n, 2, 2, 2) + ploidy + struct.pack("<BB", 0, bits) + packed
            compressed = zlib.compress(data)
            record += struct.pack("<II", len(compressed) + 4, len(data)) + compressed
            f.write(record)


def command(build, directory, options, out):
    """The workload's command line, its results into `out` (SQLite where it
    ends in .sqlite) and its log beside them."""
    result = [os.path.abspath(build), "-data", os.path.join(directory, "data.bgen"), os.path.join(directory, "data.sample"),
              "-method", "newml"] + options
    return result + ["-odb" if out.endswith(".sqlite") else "-o", out, "-log", out + ".log"]


def compare(before, after, directory):
    failed = False
    for name, options in WORKLOADS:
        outs = []
        for k, build in enumerate((before, after)):
            out = os.path.join(directory, "%s.%d.sqlite" % (name, k))
            for stale in (out, out + ".log"):
                if os.path.exists(stale):
                    os.remove(stale)
            subprocess.run(command(build, directory, options, out), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            outs.append(out)
        verdict = subprocess.run([os.path.join(HERE, "compare-results"), "-q", outs[0], outs[1]], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        failed = failed or verdict.returncode != 0
        print("%s: %s" % (name, "same rows" if verdict.returncode == 0 else "rows differ"))
        if verdict.returncode != 0:
            print(verdict.stdout)
    return 1 if failed else 0


def main(argv):
    if argv[1:2] == ["make"] and len(argv) in (3, 5):
        os.makedirs(argv[2], exist_ok=True)
        if len(argv) == 5:
            make_data(argv[2], n=int(argv[3]), variants=int(argv[4]))
        else:
            make_data(argv[2])
        return 0
    if len(argv) >= 4 and argv[1] == "commands":
        for name, options in WORKLOADS:
            out = os.path.join(os.path.abspath(argv[3]), "timed.%s.csv" % name)
            print("%s\t%s" % (name, " ".join(command(argv[2], argv[3], options, out))))
        return 0
    if len(argv) >= 5 and argv[1] == "compare":
        return compare(argv[2], argv[3], argv[4])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
