// The minor allele frequencies of the classic summaries for variants with a
// copy or two of an allele among 6,000 samples: reported as computed (one
// heterozygote is 1 / 12,000 = 8.3e-05, not 0, the value of a monomorphic
// variant), 0 only where the counts that carry the allele are reported as 0;
// against plink2 --freq on the same calls (tests/e2e/data/rare_frequencies,
// made with tests/reference/make_rare_frequency_reference.py).

#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"

namespace {
	using testing_support::CsvRun ;
	using testing_support::VariantId ;

	int const samples = 6000 ;

	// The fixture of the reference script: s<i+1> a case for even i; rs1 one
	// heterozygote (s1, a case) among AA, rs2 one heterozygote (s2, a
	// control) among GG, rs3 one GG (s3, a case) among AA, rs4 all AA.
	struct Fixture {
		TempDir directory ;

		Fixture() {
			std::vector< std::string > names ;
			std::string sample_file = "ID_1 ID_2 missing cc\n0 0 0 B\n" ;
			for( int i = 0; i < samples; ++i ) {
				names.push_back( "s" + std::to_string( i + 1 ) ) ;
				sample_file += names.back() + " " + names.back() + " 0 " + ( ( i % 2 == 0 ) ? "1" : "0" ) + "\n" ;
			}
			std::vector< VariantId > variants ;
			std::vector< std::vector< int > > calls ;
			struct Variant { char const* rsid ; int others ; int sample ; int call ; } const made[] = {
				{ "rs1", 0, 0, 1 }, { "rs2", 2, 1, 1 }, { "rs3", 0, 2, 2 }, { "rs4", 0, 0, 0 }
			} ;
			for( Variant const& v: made ) {
				VariantId id ;
				id.chromosome = "1" ;
				id.position = uint32_t( 1000 * ( variants.size() + 1 ) ) ;
				id.snpid = id.rsid = v.rsid ;
				variants.push_back( id ) ;
				calls.push_back( std::vector< int >( samples, v.others ) ) ;
				calls.back()[ std::size_t( v.sample ) ] = v.call ;
			}
			directory.write( "rare.vcf", testing_support::vcf_of_calls( names, variants, calls ) ) ;
			directory.write( "rare.sample", sample_file ) ;
		}
	} ;

	std::string const expected_file = TALIVEN_SOURCE_DIR "/tests/e2e/data/rare_frequencies/expected.tsv" ;
}

TEST( RareFrequencies, AreReportedAsComputedAndAgreeWithPlink2 ) {
	Fixture const fixture ;
	testing_support::CsvTable const expected = testing_support::read_csv_table( testing_support::read_file( expected_file ), '\t' ) ;
	ASSERT_EQ( expected.rows.size(), 4u ) ;
	struct Case {
		std::string name ;
		std::vector< std::string > options ;
		bool case_control ;
	} ;
	std::vector< Case > const cases = {
		{ "summaries only", { "-summary_stats_only" }, false },
		{ "expected", { "-pheno", "cc", "-method", "expected", "-frequentist", "1" }, true },
		{ "threshold", { "-pheno", "cc", "-method", "threshold", "-frequentist", "1" }, true },
		{ "em", { "-pheno", "cc", "-method", "em", "-frequentist", "1" }, true },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::vector< std::string > arguments = {
			"-data", fixture.directory.path( "rare.vcf" ), fixture.directory.path( "rare.sample" )
		} ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		CsvRun const run = testing_support::run_taliven_to_csv( arguments ) ;
		ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
		for( auto const& reference: expected.rows ) {
			std::string const& rsid = reference.at( "rsid" ) ;
			SCOPED_TRACE( rsid ) ;
			auto const& row = run.row( rsid ) ;
			std::vector< std::string > columns = { "all_maf" } ;
			if( c.case_control ) {
				columns.insert( columns.end(), { "cases_maf", "controls_maf" } ) ;
			}
			for( std::string const& column: columns ) {
				double const value = testing_support::number_or_nan( row.at( column ) ) ;
				double const wanted = std::stod( reference.at( column ) ) ;
				// As written, to 6 significant digits.
				EXPECT_NEAR( value, wanted, 1e-5 * wanted ) << column ;
				// 0 exactly where the allele has no copy.
				EXPECT_EQ( value == 0.0, wanted == 0.0 ) << column ;
			}
		}
	}
}
