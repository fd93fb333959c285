// A sample without genotype mass (a VCF "./.", a BGEN sample of ploidy 0, a
// dosage NA, a GEN row of zeros) is a missing genotype under every method,
// whatever -total_prob_limit: with the limit 0 its row of zeros once passed
// the limit, and the expected-dosage fits took it for genotype AA while the
// row counted it missing; ml and em failed on it and score moved. Each
// method's results must be those of the run without the sample, and under
// expected those of statsmodels (tests/e2e/data/missing_genotype, made with
// tests/reference/make_missing_genotype_reference.py, whose fixture the
// files below repeat).

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "BgenWriter.hpp"
#include "CsvRun.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"

namespace {
	using testing_support::CsvRun ;
	using testing_support::CsvTable ;
	using testing_support::VariantId ;

	int const samples = 160 ;
	// s18, without a genotype in every variant.
	int const without_genotype = 17 ;
	int const variants = 3 ;

	// The fixture of the reference script: cc, qt, qt2 and the discrete
	// covariate grp per sample; three variants of hard calls.
	struct Fixture {
		TempDir directory ;
		std::vector< std::string > names ;
		std::vector< VariantId > ids ;
		std::vector< std::vector< int > > calls ;

		Fixture() {
			std::string sample_file = "ID_1 ID_2 missing cc qt qt2 grp\n0 0 0 B P P D\n" ;
			for( int i = 0; i < samples; ++i ) {
				names.push_back( "s" + std::to_string( i + 1 ) ) ;
				sample_file += names.back() + " " + names.back() + " 0 " + ( ( 7 * i ) % 10 < 5 ? "1" : "0" )
					+ " " + std::to_string( ( 37 * i ) % 101 - 50 ) + " " + std::to_string( ( 53 * i ) % 97 - 48 )
					+ " " + std::string( 1, char( 'a' + i % 3 ) ) + "\n" ;
			}
			int const pattern[8] = { 0, 0, 0, 1, 1, 1, 2, 0 } ;
			for( int v = 0; v < variants; ++v ) {
				VariantId id ;
				id.chromosome = "01" ;
				id.position = uint32_t( 1000 * ( v + 1 ) ) ;
				id.rsid = "rs" + std::to_string( v + 1 ) ;
				id.snpid = "SNP" + std::to_string( v + 1 ) ;
				ids.push_back( id ) ;
				std::vector< int > row ;
				for( int i = 0; i < samples; ++i ) {
					row.push_back( ( i == without_genotype ) ? -1 : pattern[ ( i * ( 2 * v + 3 ) + v ) % 8 ] ) ;
				}
				calls.push_back( row ) ;
			}
			directory.write( "s.sample", sample_file ) ;
			directory.write( "excluded.txt", names[ without_genotype ] + "\n" ) ;
			directory.write( "calls.vcf", testing_support::vcf_of_calls( names, ids, calls ) ) ;
			directory.write( "calls.dosage", testing_support::dosage_file( names, ids, calls ) ) ;
			std::string gen ;
			for( int v = 0; v < variants; ++v ) {
				// A sample's missing call is written 0 0 0.
				gen += testing_support::gen_line( ids[v], testing_support::call_probabilities( calls[v] ) ) ;
			}
			directory.write( "calls.gen", gen ) ;
			directory.write( "calls.bgen", bgen() ) ;
		}

		// Layout 2, 8 bits: P(AA) and P(AB) of each called sample; the
		// sample without a genotype has ploidy 0 and no values.
		std::string bgen() const {
			testing_support::BgenFile file ;
			file.layout = 2 ;
			file.compression = testing_support::eBgenZlib ;
			file.number_of_samples = samples ;
			file.sample_ids = names ;
			for( int v = 0; v < variants; ++v ) {
				std::vector< uint8_t > ploidy ;
				std::vector< uint64_t > values ;
				for( int call: calls[v] ) {
					ploidy.push_back( ( call < 0 ) ? 0 : 2 ) ;
					if( call >= 0 ) {
						values.push_back( ( call == 0 ) ? 255 : 0 ) ;
						values.push_back( ( call == 1 ) ? 255 : 0 ) ;
					}
				}
				file.add_variant( ids[v], testing_support::bgen_v12_payload( ploidy, 2, false, 8, values ) ) ;
			}
			return file.contents() ;
		}

		CsvRun run( std::string const& genotypes, std::vector< std::string > const& options, bool exclude ) const {
			std::vector< std::string > arguments = {
				"-data", directory.path( genotypes ), directory.path( "s.sample" ), "-total_prob_limit", "0", "-cov_names", "grp"
			} ;
			arguments.insert( arguments.end(), options.begin(), options.end() ) ;
			if( exclude ) {
				arguments.insert( arguments.end(), { "-exclude_samples", directory.path( "excluded.txt" ) } ) ;
			}
			return testing_support::run_taliven_to_csv( arguments ) ;
		}
	} ;

	// The columns of the tests' results (not the counts, which the sample
	// left out changes, nor the time a fit took).
	bool is_result_column( std::string const& name ) {
		if( name.find( "fit_time" ) != std::string::npos ) {
			return false ;
		}
		for( char const* stem: { "frequentist_", "bayesian_", "mpheno" } ) {
			if( name.rfind( stem, 0 ) == 0 ) {
				return true ;
			}
		}
		return name == "comment" ;
	}

	void expect_same_results( CsvTable const& with_sample, CsvTable const& without_sample ) {
		ASSERT_EQ( with_sample.columns, without_sample.columns ) ;
		ASSERT_EQ( with_sample.rows.size(), std::size_t( variants ) ) ;
		ASSERT_EQ( without_sample.rows.size(), std::size_t( variants ) ) ;
		int compared = 0 ;
		for( std::size_t r = 0; r < with_sample.rows.size(); ++r ) {
			for( std::string const& column: with_sample.columns ) {
				if( !is_result_column( column ) ) {
					continue ;
				}
				std::string const& a = with_sample.rows[r].at( column ) ;
				std::string const& b = without_sample.rows[r].at( column ) ;
				SCOPED_TRACE( with_sample.rows[r].at( "rsid" ) + " " + column + ": " + a + " and " + b ) ;
				if( column == "comment" || a == "NA" || b == "NA" ) {
					EXPECT_EQ( a, b ) ;
					continue ;
				}
				// Written to 6 significant digits: a unit in the last of
				// them, where the two runs' rounding differs at a boundary.
				double const x = std::stod( a ), y = std::stod( b ) ;
				EXPECT_NEAR( x, y, 2e-5 * std::fabs( y ) + 1e-300 ) ;
				++compared ;
			}
		}
		EXPECT_GT( compared, 0 ) ;
	}
}

TEST( SamplesWithoutGenotype, AreMissingUnderEveryMethodWhateverTheLimit ) {
	Fixture const fixture ;
	struct Case {
		std::string name ;
		std::vector< std::string > options ;
	} ;
	std::vector< Case > const cases = {
		{ "expected", { "-pheno", "cc", "-method", "expected", "-frequentist", "1", "4", "-bayesian", "1" } },
		{ "expected, continuous", { "-pheno", "qt", "-method", "expected", "-frequentist", "1", "-bayesian", "1", "-use_raw_phenotypes",
			"-prior_qt_mean_b", "0", "-prior_qt_V_b", "0.2", "-prior_qt_a", "3", "-prior_qt_b", "2" } },
		{ "threshold", { "-pheno", "cc", "-method", "threshold", "-frequentist", "1", "-bayesian", "1" } },
		{ "ml", { "-pheno", "cc", "-method", "ml", "-frequentist", "1", "4" } },
		{ "em", { "-pheno", "cc", "-method", "em", "-frequentist", "1" } },
		{ "em, continuous", { "-pheno", "qt", "-method", "em", "-frequentist", "1", "-use_raw_phenotypes" } },
		{ "score", { "-pheno", "cc", "-method", "score", "-frequentist", "1", "-bayesian", "1" } },
		{ "score, continuous", { "-pheno", "qt", "-method", "score", "-frequentist", "1", "-use_raw_phenotypes" } },
		{ "newml", { "-pheno", "cc", "-method", "newml", "-frequentist", "1" } },
		{ "-mpheno", { "-mpheno", "qt", "qt2", "-method", "expected", "-bayesian", "1", "-use_raw_phenotypes",
			"-prior_qt_mean_b", "0.05", "-prior_qt_V_b", "0.5", "-prior_qt_mean_q", "-0.1", "-prior_qt_V_q", "0.25",
			"-prior_mqt_c", "3", "-prior_mqt_Q", "1.5" } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		CsvRun const with_sample = fixture.run( "calls.vcf", c.options, false ) ;
		CsvRun const without_sample = fixture.run( "calls.vcf", c.options, true ) ;
		ASSERT_EQ( with_sample.result.status, 0 ) << with_sample.result.out << with_sample.result.err ;
		ASSERT_EQ( without_sample.result.status, 0 ) << without_sample.result.out << without_sample.result.err ;
		expect_same_results( with_sample.table, without_sample.table ) ;
		if( c.name != "newml" ) {
			// The sample is counted as one without a genotype.
			for( auto const& row: with_sample.table.rows ) {
				EXPECT_EQ( row.at( "all_NULL" ), "1" ) ;
				EXPECT_EQ( row.at( "all_total" ), std::to_string( samples ) ) ;
			}
		}
	}
}

TEST( SamplesWithoutGenotype, ExpectedDosagesAgreeWithStatsmodelsInEveryFormat ) {
	Fixture const fixture ;
	CsvTable const expected = testing_support::read_csv_table(
		testing_support::read_file( TALIVEN_SOURCE_DIR "/tests/e2e/data/missing_genotype/expected.csv" )
	) ;
	ASSERT_EQ( expected.rows.size(), 2u * variants ) ;
	for( std::string const genotypes: { "calls.vcf", "calls.bgen", "calls.dosage", "calls.gen" } ) {
		for( std::string const phenotype: { "cc", "qt" } ) {
			SCOPED_TRACE( genotypes + ", " + phenotype ) ;
			CsvRun const run = fixture.run( genotypes, { "-pheno", phenotype, "-method", "expected", "-frequentist", "1", "-use_raw_phenotypes" }, false ) ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			for( int v = 1; v <= variants; ++v ) {
				std::string const rsid = "rs" + std::to_string( v ) ;
				SCOPED_TRACE( rsid ) ;
				CsvTable::Row const* reference = expected.find( "rsid", rsid, "phenotype", phenotype ) ;
				ASSERT_TRUE( reference ) ;
				auto const& row = run.row( rsid ) ;
				for( auto const& column: { std::array< std::string, 2 >{ "frequentist_add_pvalue", "pvalue" },
					std::array< std::string, 2 >{ "frequentist_add_beta_1", "beta" }, std::array< std::string, 2 >{ "frequentist_add_se_1", "se" } } ) {
					double const wanted = std::stod( reference->at( column[1] ) ) ;
					EXPECT_NEAR( std::stod( row.at( column[0] ) ), wanted, 1e-4 * std::fabs( wanted ) ) << column[0] ;
				}
				EXPECT_EQ( row.at( "all_NULL" ), "1" ) ;
			}
		}
	}
}
