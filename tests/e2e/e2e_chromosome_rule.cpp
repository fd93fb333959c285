// One rule says which chromosome names spell one chromosome (1, 01, chr1
// and Chr1; X, 23 and chrX; MT, M and 26) and orders them. The cohort join,
// -overlap, -range and -condition_on follow it, so cohorts whose files
// spell their chromosomes differently are analysed as if they spelt them
// alike; and a conditioning variant counts one allele in every cohort.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "VariantId.hpp"

using namespace testing_support ;

namespace {
	// Shared by gen_file and samples_file, so the genotype columns and the sample rows of a cohort
	// describe the same twelve people in the same order.
	std::size_t const samples_per_cohort = 12 ;

	// A variant at chromosome:position named rsid (SNPID "S" + rsid), with
	// alleles A/G unless given.
	VariantId at( std::string const& chromosome, uint32_t position, std::string const& rsid, std::vector< std::string > alleles = { "A", "G" } ) {
		// The SNPID is made to differ from the rsid so that expected messages can show both: at(
		// "1", 3000, "rsC" ) is printed as "rsC [SrsC] at 1:3000, alleles A/G".
		return VariantId{ "S" + rsid, rsid, chromosome, position, alleles } ;
	}

	// Hard calls that vary with the sample and the variant.
	std::string gen_file( std::vector< VariantId > const& variants ) {
		// Records are written in the order of the vector without sorting, which lets a case put
		// variants out of order or repeat a position on purpose.
		std::string result ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			std::vector< Probabilities > samples ;
			for( std::size_t i = 0; i < samples_per_cohort; ++i ) {
				// The call is 0, 1 or 2 and depends on the variant's index in this cohort's list,
				// not on its identity. For v = 0 the samples get 0, 2, 1, 0, 2, 1 and so on. The
				// same variant can therefore carry different calls in two cohorts, which is fine
				// because the cases compare only which variants are analysed and what is printed.
				samples.push_back( call_probabilities( int( ( i * ( v + 2 ) + v ) % 3 ) ) ) ;
			}
			result += gen_line( variants[v], samples, true ) ;
		}
		return result ;
	}

	// The cohort argument counts from 0, while the sample names count from 1. The cohort number in
	// the name keeps samples of different cohorts apart, as in c1_0 and c2_0.
	std::string samples_file( std::size_t cohort ) {
		std::vector< std::pair< std::string, std::string > > rows ;
		for( std::size_t i = 0; i < samples_per_cohort; ++i ) {
			// The modulus mixes both phenotype values into each cohort, so a case-control test has
			// both groups to compare. In cohort 0, samples 0, 3, 6, 7 and 10 get 1 (sample 3 gives
			// 15 % 7 = 1) and the other seven get 0; in cohort 1 six samples get 1.
			rows.push_back( { "c" + std::to_string( cohort + 1 ) + "_" + std::to_string( i ), std::to_string( ( 5 * i + cohort ) % 7 < 3 ? 1 : 0 ) } ) ;
		}
		return sample_file( "pheno", "B", rows ) ;
	}

	// The rsid column of a results file, in order.
	std::vector< std::string > rsids( std::string const& path ) {
		ResultsTable const table = read_results_table( path ) ;
		std::vector< std::string > header ;
		{
			std::string field ;
			// The added comma closes the last column name, which would otherwise never be pushed.
			// Quotes are not treated specially, so a comma inside a column name would split it.
			for( char ch: table.header + "," ) {
				if( ch == ',' ) {
					header.push_back( field ) ;
					field.clear() ;
				} else {
					field += ch ;
				}
			}
		}
		// If there is no rsid column, find returns the end and column equals the number of header
		// fields.
		std::size_t const column = std::size_t( std::find( header.begin(), header.end(), "rsid" ) - header.begin() ) ;
		std::vector< std::string > result ;
		for( auto const& row: table.rows ) {
			// The bound check turns a missing column or a short row into a readable mismatch in
			// the test's list comparison rather than a read past the end of the row.
			result.push_back( column < row.size() ? row[ column ] : "(no rsid)" ) ;
		}
		return result ;
	}

	// One run of the program: the cohorts to write, the options to add and the outcome to check.
	// Whether the run should succeed is not a separate field but follows from whether analysed is
	// empty, so a run that succeeds with no variants cannot be expressed here.
	struct Case {
		std::string name ;
		// The outer index is the cohort, so element 0 becomes g1.gen and is "cohort 1" in
		// messages. The inner order is the order of records in the file.
		std::vector< std::vector< VariantId > > cohorts ;
		// Added after the -data and -o arguments, which the test supplies itself.
		std::vector< std::string > options ;
		// Empty for a run that must be refused (status 255).
		std::vector< std::string > analysed ;
		// Each must appear in what the run prints.
		std::vector< std::string > printed ;
	} ;

	// The message names cohort 2, so the cases that use it put the faulty order in their second
	// cohort. This and the two option lists below must stay above cases: objects at namespace
	// scope are initialised in order of definition, and the initialiser of cases reads them.
	std::string const unordered =
		"!! Error - you are using the overlap feature, but the SNPs in cohort 2 are not in strictly increasing order of position.\n" ;
	std::vector< std::string > const summary = { "-summary_stats_only" } ;
	std::vector< std::string > const test_on_pheno = { "-pheno", "pheno", "-method", "expected", "-frequentist", "1" } ;

	// Takes options by value, so the shared base list is extended in a copy and stays the same for
	// the next case.
	std::vector< std::string > with( std::vector< std::string > options, std::vector< std::string > const& more ) {
		options.insert( options.end(), more.begin(), more.end() ) ;
		return options ;
	}

	// Expected lists follow from positions once spellings are set aside. Range 1:1000-3000
	// includes both ends, so rsA and rsC stay and rsD at 4000 goes. chr2:-4000 has no lower bound:
	// it keeps rsB at 1000 and drops rsC at 5000, and rsA because it is on chromosome 1. In the XY
	// and M case, positions 5 and 6 have no partner, so each cohort loses one variant. Messages
	// keep the spelling they were given: a variant its file's, a conditioning position that of the
	// option. The variant conditioned on is still listed among the analysed ones.
	std::vector< Case > const cases = {
		// The walk of -overlap met the second cohort's chromosomes in an
		// order the first cohort's spelling does not share.
		{ "overlap across chromosomes spelt Chr1 Chr2 Chr3 and 1 3",
			{ { at( "Chr1", 100, "rsA" ), at( "Chr1", 200, "rsB" ), at( "Chr2", 150, "rsX" ), at( "Chr3", 100, "rsC" ), at( "Chr3", 300, "rsD" ) },
			  { at( "1", 100, "rsA" ), at( "1", 200, "rsB" ), at( "3", 100, "rsC" ), at( "3", 300, "rsD" ) } },
			with( summary, { "-overlap" } ), { "rsA", "rsB", "rsC", "rsD" },
			{ "-overlap leaves out 1 variant at a chromosome and position that not every cohort has: 1 of cohort 1 (rsX [SrsX] at Chr2:150, alleles A/G).\n",
			  "-overlap keeps 4 variants, at a chromosome and position that every cohort has, with the same alleles.\n" } },
		{ "overlap across chromosomes spelt 23 24 26 and X MT",
			{ { at( "23", 100, "rsA" ), at( "23", 200, "rsB" ), at( "24", 50, "rsY" ), at( "26", 100, "rsC" ), at( "26", 200, "rsD" ) },
			  { at( "X", 100, "rsA" ), at( "X", 200, "rsB" ), at( "MT", 100, "rsC" ), at( "MT", 200, "rsD" ) } },
			with( summary, { "-overlap" } ), { "rsA", "rsB", "rsC", "rsD" },
			{ "-overlap leaves out 1 variant at a chromosome and position that not every cohort has: 1 of cohort 1 (rsY [SrsY] at 24:50, alleles A/G).\n",
			  "-overlap keeps 4 variants, at a chromosome and position that every cohort has, with the same alleles.\n" } },
		{ "overlap across XY and M against 25 26 and chrMT",
			{ { at( "XY", 10, "rsA" ), at( "M", 5, "rsB" ), at( "M", 7, "rsC" ) },
			  { at( "25", 10, "rsA" ), at( "26", 6, "rsZ" ), at( "chrMT", 7, "rsC" ) } },
			with( summary, { "-overlap" } ), { "rsA", "rsC" },
			{ "-overlap leaves out 2 variants at a chromosome and position that not every cohort has: "
			  "1 of cohort 1 (rsB [SrsB] at M:5, alleles A/G), 1 of cohort 2 (rsZ [SrsZ] at 26:6, alleles A/G).\n" } },
		{ "range on chromosome 1 over cohorts spelling it 1 and 01",
			{ { at( "1", 1000, "rsA" ), at( "1", 2000, "rsB" ), at( "1", 3000, "rsC" ), at( "1", 4000, "rsD" ) },
			  { at( "01", 1000, "rsA" ), at( "01", 2000, "rsB" ), at( "01", 3000, "rsC" ), at( "01", 4000, "rsD" ) } },
			with( summary, { "-range", "1:1000-3000" } ), { "rsA", "rsB", "rsC" }, {} },
		{ "range on chr2 over cohorts spelling it 2 and Chr2",
			{ { at( "1", 1000, "rsA" ), at( "2", 1000, "rsB" ), at( "2", 5000, "rsC" ) },
			  { at( "1", 1000, "rsA" ), at( "Chr2", 1000, "rsB" ), at( "Chr2", 5000, "rsC" ) } },
			with( summary, { "-range", "chr2:-4000" } ), { "rsB" }, {} },
		{ "condition on a position on chromosome 1 over data spelling it 01",
			{ { at( "01", 1000, "rsA" ), at( "01", 2000, "rsB" ), at( "01", 3000, "rsC" ) },
			  { at( "01", 1000, "rsA" ), at( "01", 2000, "rsB" ), at( "01", 3000, "rsC" ) } },
			with( test_on_pheno, { "-condition_on", "pos=1:3000" } ), { "rsA", "rsB", "rsC" },
			{ "position=1:3000:add" } },
		{ "condition on a position spelt chr1 over cohorts spelling it 1 and 01",
			{ { at( "1", 1000, "rsA" ), at( "1", 3000, "rsC" ) },
			  { at( "01", 1000, "rsA" ), at( "01", 3000, "rsC" ) } },
			with( test_on_pheno, { "-condition_on", "pos=chr1:3000" } ), { "rsA", "rsC" },
			{ "position=chr1:3000:add" } },

		// Refusals.
		{ "overlap over a multi-allelic site split into two records",
			{ { at( "1", 1000, "rsA" ), at( "1", 3000, "rsC" ), at( "1", 4000, "rsD" ) },
			  { at( "1", 1000, "rsA" ), at( "1", 3000, "rsC" ), at( "1", 3000, "rsC2", { "A", "T" } ), at( "1", 4000, "rsD" ) } },
			with( summary, { "-overlap" } ), {},
			{ unordered,
			  "   Please remove or exclude SNPs as appropriate.\n"
			  "   Cohort 2 has 2 variants at 1:3000: rsC [SrsC] at 1:3000, alleles A/G; rsC2 [SrsC2] at 1:3000, alleles A/T.\n"
			  "   -overlap needs one variant per position: keep one of them (for example exclude the others with -exclude_snps),"
			  " or join the records of a multi-allelic site into one before the run.\n",
			  "its variants are not in strictly increasing order of position, which -overlap needs;"
			  " it has 2 variants at 1:3000, and -overlap needs one variant per position.\n" } },
		{ "overlap over one position spelt two ways in one cohort",
			{ { at( "1", 1000, "rsA" ), at( "1", 3000, "rsC" ) },
			  { at( "1", 1000, "rsA" ), at( "1", 3000, "rsC" ), at( "chr1", 3000, "rsC" ) } },
			with( summary, { "-overlap" } ), {},
			{ unordered, "   Cohort 2 has 2 variants at chr1:3000: rsC [SrsC] at 1:3000, alleles A/G; rsC [SrsC] at chr1:3000, alleles A/G.\n" } },
		{ "overlap over a cohort whose spellings go back in position",
			{ { at( "1", 1000, "rsA" ), at( "1", 3000, "rsC" ) },
			  { at( "1", 3000, "rsC" ), at( "01", 1000, "rsA" ) } },
			with( summary, { "-overlap" } ), {},
			{ unordered, "   - rsC [SrsC] 1 3000 A G...\n   - rsA [SrsA] 01 1000 A G...\n   Please remove or exclude SNPs as appropriate.\n!! Error detected" } },
		{ "condition on a variant whose alleles differ in cohort 2",
			{ { at( "1", 1000, "rsA" ), at( "1", 3000, "rsC" ) },
			  { at( "1", 1000, "rsA" ), at( "1", 3000, "rsC", { "A", "T" } ) } },
			with( test_on_pheno, { "-condition_on", "rsC" } ), {},
			{ "!! Error: could not condition on SNP \"rsid~rsC\" because cohort 2 (\"g2.gen\") has no record of cohort 1's rsC [SrsC] at 1:3000,"
			  " alleles A/G.\n!! The variant is taken in every cohort by the join's rules: the same chromosome, position and alleles (in either"
			  " order); identifiers are not compared.\n!! Its record at that position:\n!!   rsC [SrsC] at 1:3000, alleles A/T\n" } },
		{ "condition on a variant at another position in cohort 2",
			{ { at( "1", 1000, "rsA" ), at( "1", 3000, "rsC" ) },
			  { at( "1", 1000, "rsA" ), at( "2", 3000, "rsC", { "G", "A" } ) } },
			with( test_on_pheno, { "-condition_on", "rsC" } ), {},
			{ "because cohort 2 (\"g2.gen\") has no record of cohort 1's rsC [SrsC] at 1:3000, alleles A/G.\n",
			  "!! Its record that \"rsid~rsC\" names elsewhere:\n!!   rsC [SrsC] at 2:3000, alleles G/A\n" } },
	} ;

	// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
	// Case. Without it a failure would show the parameter as raw bytes instead of its name.
	void PrintTo( Case const& c, std::ostream* out ) {
		*out << c.name ;
	}

	class ChromosomeRule: public ::testing::TestWithParam< Case > {} ;

	// GoogleTest accepts only letters, digits and underscores in these names and requires them to
	// be unique. Two cases whose names differ only in punctuation or spaces would collide.
	std::string name_of( ::testing::TestParamInfo< Case > const& info ) {
		std::string result ;
		for( char ch: info.param.name ) {
			// The cast matters because isalnum is undefined for negative values, which a plain
			// char can hold.
			result += std::isalnum( static_cast< unsigned char >( ch ) ) ? ch : '_' ;
		}
		return result ;
	}
}

TEST_P( ChromosomeRule, RunsAsIfTheCohortsSpeltTheirChromosomesAlike ) {
	Case const& c = GetParam() ;
	TempDir dir ;
	std::vector< std::string > arguments ;
	for( std::size_t i = 0; i < c.cohorts.size(); ++i ) {
		std::string const number = std::to_string( i + 1 ) ;
		// Some expected messages quote "g2.gen", so changing this naming means changing those
		// cases too.
		dir.write( "g" + number + ".gen", gen_file( c.cohorts[i] ) ) ;
		dir.write( "s" + number + ".sample", samples_file( i ) ) ;
		arguments.insert( arguments.end(), { "-data", "g" + number + ".gen", "s" + number + ".sample" } ) ;
	}
	arguments.insert( arguments.end(), { "-o", "out.csv" } ) ;
	arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
	Result const run = run_taliven( dir, arguments ) ;
	// Both streams are joined so that a case need not say which one carries its fragment.
	std::string const printed = run.out + run.err ;
	// A refused run is checked by EXPECT, so its messages are still compared when the status is
	// wrong. A run that should succeed is checked by ASSERT, because without success there may be
	// no out.csv to read.
	if( c.analysed.empty() ) {
		EXPECT_EQ( run.status, 255 ) << printed ;
	} else {
		ASSERT_EQ( run.status, 0 ) << printed ;
		EXPECT_EQ( rsids( dir.path( "out.csv" ) ), c.analysed ) << printed ;
		EXPECT_TRUE( read_results_table( dir.path( "out.csv" ) ).complete ) ;
	}
	for( std::string const& fragment: c.printed ) {
		// Fragments are looked for independently, so their order in the output is not checked.
		EXPECT_NE( printed.find( fragment ), std::string::npos ) << "expected\n" << fragment << "\nin\n" << printed ;
	}
}

INSTANTIATE_TEST_SUITE_P( Cases, ChromosomeRule, ::testing::ValuesIn( cases ), name_of ) ;

// Conditioning on a variant whose alleles cohort 2 writes the other way
// round (G/A where cohort 1 has A/G, the same genotypes): the dosage counts
// G in both cohorts, and the test of each variant is that of logistic
// regression on the pooled samples adjusted for the count of G. Each
// cohort counting its own second allele instead gives the values of the
// reference's "own_second_allele" rows, which the run must not give.
TEST( ChromosomeRuleConditioning, SwappedAllelesCountOneAlleleInEveryCohort ) {
	// The macro must expand to a string literal, since it is joined to the path by literal
	// concatenation.
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/chromosome_rule/" ;
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	TempDir dir ;
	Result const run = run_taliven( dir, {
		"-data", data + "c1.gen", data + "c1.sample", "-data", data + "c2.gen", data + "c2.sample",
		"-pheno", "pheno", "-method", "newml", "-frequentist", "1", "-tolerance", "1e-12",
		"-condition_on", "rsC", "-snpid", "rsT", "rsN", "-o", "out.csv"
	} ) ;
	ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
	CsvTable const results = read_csv_table( read_file( dir.path( "out.csv" ) ) ) ;
	// -snpid limits the analysis to rsT and rsN, so rsC is conditioned on without getting a row of
	// its own.
	ASSERT_EQ( results.rows.size(), 2u ) ;
	for( char const* rsid: { "rsT", "rsN" } ) {
		SCOPED_TRACE( rsid ) ;
		auto const* row = results.find( "rsid", rsid ) ;
		auto const* reference = expected.find( "run", "one_allele", "rsid", rsid ) ;
		auto const* wrong = expected.find( "run", "own_second_allele", "rsid", rsid ) ;
		// Stops the test before a null pointer is dereferenced below.
		ASSERT_TRUE( row && reference && wrong ) ;
		// Pairs each results column with the column of the reference table that holds the same
		// quantity.
		struct Value { char const* column ; char const* reference ; } const values[] = {
			{ "frequentist_add_beta_1:add/pheno=1", "beta" },
			{ "frequentist_add_se_1", "se" },
			{ "frequentist_add_wald_pvalue_1", "wald_pvalue" },
			{ "frequentist_add_lrt_pvalue", "lrt_pvalue" }
		} ;
		for( Value const& value: values ) {
			ASSERT_TRUE( row->count( value.column ) ) << value.column ;
			double const actual = std::stod( row->at( value.column ) ) ;
			double const right = std::stod( reference->at( value.reference ) ) ;
			// The tolerance is absolute up to size 1 and relative above it: 1e-5 for a value of
			// 0.5, 2e-4 for a value of 20.
			EXPECT_NEAR( actual, right, 1e-5 * std::max( 1.0, std::abs( right ) ) ) << value.column ;
			// The distance from the other row is relative to the right value: for 0.5 it must
			// exceed 5e-4, far more than the 1e-5 allowed above. The data must therefore keep the
			// two reference rows apart in all four quantities, for both variants.
			EXPECT_GT( std::abs( actual - std::stod( wrong->at( value.reference ) ) ), 1e-3 * std::abs( right ) ) << value.column ;
		}
	}
}
