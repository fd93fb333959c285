"""plink2's genotype counts and allele frequencies of sets of samples, for the
scripts that make the end-to-end tests' reference values."""
import csv
import os
import subprocess


def write_vcf(path, contigs, samples, records):
    """A VCF file of GT calls of alleles A and G: its header names the contigs
    and the samples s<i+1> for i in `samples`; each record is (chromosome,
    position, identifier, the samples' calls)."""
    with open(path, "w") as f:
        f.write("##fileformat=VCFv4.2\n" + "".join("##contig=<ID=%s>\n" % contig for contig in contigs))
        f.write('##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n')
        f.write("#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t" + "\t".join("s%d" % (i + 1) for i in samples) + "\n")
        for chromosome, position, name, gts in records:
            f.write("%s\t%d\t%s\tA\tG\t.\tPASS\t.\tGT\t%s\n" % (chromosome, position, name, "\t".join(gts)))


def genotype_counts(tmp, vcf, subsets, extra_arguments=()):
    """Runs plink2 --geno-counts --freq on the VCF file once per subset of its
    samples (sample i is named s<i+1>; `subsets` maps a name to the sample
    numbers) and yields (name, sample numbers, .gcount row, .afreq row) per
    variant of each subset. `extra_arguments` follow the --vcf option."""
    for name, rows in subsets.items():
        keep = os.path.join(tmp, "keep.txt")
        with open(keep, "w") as f:
            f.write("".join("s%d\n" % (i + 1) for i in rows))
        out = os.path.join(tmp, "out")
        subprocess.run(
            ["plink2", "--vcf", vcf] + list(extra_arguments) + ["--keep", keep, "--geno-counts", "--freq", "--out", out],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        )
        with open(out + ".gcount") as f:
            counts = list(csv.DictReader(f, delimiter="\t"))
        with open(out + ".afreq") as f:
            frequencies = list(csv.DictReader(f, delimiter="\t"))
        for gc, fr in zip(counts, frequencies):
            assert gc["ID"] == fr["ID"]
            yield name, rows, gc, fr


def version():
    return subprocess.run(["plink2", "--version"], capture_output=True, text=True).stdout.strip()
