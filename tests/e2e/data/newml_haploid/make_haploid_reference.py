#!/usr/bin/python3
"""Data and reference counts for the end-to-end tests of haploid calls and of
the sample limit under -method newml.

Run once with Debian's python3 and plink2 on the PATH, from any directory; it
writes beside itself:

  haploid.sample        120 samples s1 .. s120: sex (D, m for the first 60,
                        f for the others), pheno (B, cases and controls
                        interleaved)
  haploid.vcf           GT calls of alleles A and G:
                          hx1, hx2, hx3 on "X": every male's call haploid
                            ("0", "1", "." for a few), every female's
                            diploid ("0/0", "0/1", "1/1", "./." for a few)
                          sparse on "1": diploid calls for 20 samples (10
                            cases, 10 controls), "./." for the other 100
  haploid.bgen          BGEN 1.2 (layout 2, uncompressed, 8 bits): the calls
                        of hx1, hx2 and hx3 as probabilities, the males with
                        ploidy 1, missing calls marked missing
  expected_counts.csv   plink2 --geno-counts / --freq of hx1 .. hx3 for the
                        sets all, cases and controls, with the sexes given
                        to plink2; "missing" counts the set's samples
                        without a call; checked to be the same read from
                        haploid.vcf and from haploid.bgen

The end-to-end tests read these files and never need plink2.
"""
import csv
import os
import random
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import plink2_counts  # noqa: E402  (beside this script's folder)

rng = random.Random(20261216)
N = 120
MALES = 60
samples = list(range(N))
is_male = [i < MALES for i in samples]
pheno = [i % 2 for i in samples]

with open(os.path.join(HERE, "haploid.sample"), "w") as f:
    f.write("ID_1 ID_2 missing sex pheno\n0 0 0 D B\n")
    for i in samples:
        f.write("s%d s%d 0 %s %d\n" % (i + 1, i + 1, "m" if is_male[i] else "f", pheno[i]))

# A call: None (missing), or the number of B alleles (0 or 1 for a male,
# 0, 1 or 2 for a female).
def x_calls(frequency, missing):
    calls = []
    for i in samples:
        if rng.random() < missing:
            calls.append(None)
        elif is_male[i]:
            calls.append(int(rng.random() < frequency))
        else:
            calls.append(int(rng.random() < frequency) + int(rng.random() < frequency))
    return calls

x_variants = [("hx1", 1000, x_calls(0.3, 0.05)), ("hx2", 2000, x_calls(0.5, 0.1)), ("hx3", 3000, x_calls(0.15, 0.0))]

# The sparse variant: 10 cases and 10 controls called, genotypes 8 AA, 8 AB,
# 4 BB in turn.
called = [i for i in samples if pheno[i] == 1][:10] + [i for i in samples if pheno[i] == 0][:10]
sparse = [None] * N
for k, i in enumerate(sorted(called)):
    sparse[i] = [0, 1, 0, 1, 2][k % 5]


def gt(call, haploid):
    if call is None:
        return "." if haploid else "./."
    if haploid:
        return str(call)
    return ["0/0", "0/1", "1/1"][call]


records = [("1", 500, "sparse", [gt(c, False) for c in sparse])]
records += [("X", position, name, [gt(c, is_male[i]) for i, c in enumerate(calls)]) for name, position, calls in x_variants]
vcf = os.path.join(HERE, "haploid.vcf")
plink2_counts.write_vcf(vcf, ["1", "X"], samples, records)


# ---------------------------------------------------------------- BGEN 1.2
def bgen_variant(name, position, calls):
    identifying = struct.pack("<H", len(name)) + name.encode() + struct.pack("<H", len(name)) + name.encode()
    identifying += struct.pack("<H", 1) + b"X" + struct.pack("<IH", position, 2)
    for allele in (b"A", b"G"):
        identifying += struct.pack("<I", len(allele)) + allele
    ploidy = []
    values = b""
    for i, call in enumerate(calls):
        if is_male[i]:
            # Haploid: P(A) stored, P(B) implied.
            ploidy.append(1 | (0x80 if call is None else 0))
            values += bytes([0 if call is None else 255 * (1 - call)])
        else:
            ploidy.append(2 | (0x80 if call is None else 0))
            aa, ab = (0, 0) if call is None else ([255, 0, 0][call], [0, 255, 0][call])
            values += bytes([aa, ab])
    payload = struct.pack("<IHBB", N, 2, 1, 2) + bytes(ploidy) + struct.pack("<BB", 0, 8) + values
    # Uncompressed: the block's length, then the data.
    return identifying + struct.pack("<I", len(payload)) + payload


header = struct.pack("<III", 20, len(x_variants), N) + b"bgen" + struct.pack("<I", 2 << 2)
blocks = b"".join(bgen_variant(name, position, calls) for name, position, calls in x_variants)
with open(os.path.join(HERE, "haploid.bgen"), "wb") as f:
    f.write(struct.pack("<I", len(header)) + header + blocks)

# ---------------------------------------------------------------- plink2 counts
sets = {
    "all": samples,
    "cases": [i for i in samples if pheno[i] == 1],
    "controls": [i for i in samples if pheno[i] == 0],
}
calls_of = dict((name, calls) for name, _, calls in x_variants)


def genotype_counts(tmp, input_arguments, extra_arguments, fid):
    """As plink2_counts.genotype_counts, for any input plink2 reads (`fid`:
    whether its samples have family identifiers, equal to theirs)."""
    for name, rows in sets.items():
        keep = os.path.join(tmp, "keep.txt")
        with open(keep, "w") as f:
            f.write("".join(("s%d\ts%d\n" if fid else "s%d\n") % ((i + 1, i + 1) if fid else (i + 1)) for i in rows))
        out = os.path.join(tmp, "out")
        subprocess.run(
            ["plink2"] + input_arguments + extra_arguments + ["--keep", keep, "--geno-counts", "--freq", "--out", out],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        )
        with open(out + ".gcount") as f:
            counts = list(csv.DictReader(f, delimiter="\t"))
        with open(out + ".afreq") as f:
            frequencies = list(csv.DictReader(f, delimiter="\t"))
        for gc, fr in zip(counts, frequencies):
            assert gc["ID"] == fr["ID"]
            yield name, rows, gc, fr


def counts_of(tmp, input_arguments, extra_arguments, fid):
    result = []
    for set_name, rows, gc, fr in genotype_counts(tmp, input_arguments, extra_arguments, fid):
        if gc["ID"] not in calls_of:
            continue
        alt = float(fr["ALT_FREQS"])
        result.append({
            "set": set_name, "rsid": gc["ID"],
            "A": gc["HAP_REF_CT"], "B": gc["HAP_ALT_CTS"],
            "AA": gc["HOM_REF_CT"], "AB": gc["HET_REF_ALT_CTS"], "BB": gc["TWO_ALT_GENO_CTS"],
            "missing": sum(1 for i in rows if calls_of[gc["ID"]][i] is None),
            "total": len(rows),
            "maf": repr(min(alt, 1 - alt)),
        })
    return result


with tempfile.TemporaryDirectory() as tmp:
    sexes = os.path.join(tmp, "sexes.txt")
    with open(sexes, "w") as f:
        f.write("#IID\tSEX\n" + "".join("s%d\t%s\n" % (i + 1, "1" if is_male[i] else "2") for i in samples))
    # plink2 takes the BGEN samples' sexes from its sample file.
    plink_sample = os.path.join(tmp, "plink.sample")
    with open(plink_sample, "w") as f:
        f.write("ID_1 ID_2 missing sex\n0 0 0 D\n" + "".join("s%d s%d 0 %d\n" % (i + 1, i + 1, 1 if is_male[i] else 2) for i in samples))
    from_vcf = counts_of(tmp, ["--vcf", vcf], ["--update-sex", sexes], False)
    from_bgen = counts_of(
        tmp, ["--bgen", os.path.join(HERE, "haploid.bgen"), "ref-first", "--sample", plink_sample], [], True
    )
    assert from_vcf == from_bgen, (from_vcf, from_bgen)

with open(os.path.join(HERE, "expected_counts.csv"), "w", newline="") as f:
    f.write("# plink2 " + plink2_counts.version() + "\n")
    writer = csv.DictWriter(f, fieldnames=["set", "rsid", "A", "B", "AA", "AB", "BB", "missing", "total", "maf"], lineterminator="\n")
    writer.writeheader()
    writer.writerows(from_vcf)
