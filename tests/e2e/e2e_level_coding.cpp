// The fixed-genotype tests (-method expected and threshold) adjusted for a
// discrete covariate with rare levels, on the example data set: whether a
// test is refused as singular, and its results, must not depend on which
// level is the reference (the classic methods take the last). With a level
// of 3 samples last, the design's smallest singular value fell below 1 and
// every variant was refused; named to sort first, each gave the results of
// statsmodels. Checked against statsmodels Logit and OLS fits
// (tests/e2e/data/level_coding, made with
// tests/reference/make_level_coding_reference.py) in both namings of a
// three-level and of a 17-level covariate.

#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvRun ;
	using testing_support::CsvTable ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/level_coding/" ;
	std::string const example = TALIVEN_SOURCE_DIR "/example/example_#.gen" ;

	CsvTable const& reference() {
		static CsvTable const table = testing_support::read_csv_table( testing_support::read_file( data + "expected.csv" ) ) ;
		return table ;
	}

	CsvRun analyse( std::string const& covariate, std::string const& phenotype, std::string const& method ) {
		return testing_support::run_taliven_to_csv( {
			"-data", example, data + "levels.sample", "-pheno", phenotype, "-cov_names", covariate,
			"-method", method, "-frequentist", "1", "-use_raw_phenotypes"
		} ) ;
	}

	double number( std::string const& text ) {
		return testing_support::number_or_nan( text ) ;
	}

	void expect_relative( std::string const& actual, std::string const& expected, double tolerance, char const* what ) {
		double const a = number( actual ), e = number( expected ) ;
		EXPECT_LE( std::fabs( a - e ), tolerance * std::fabs( e ) ) << what << ": " << actual << " vs " << expected ;
	}

	std::vector< std::string > const columns = { "frequentist_add_pvalue", "frequentist_add_beta_1", "frequentist_add_se_1" } ;
}

TEST( LevelCoding, TheReferenceLevelChangesNeitherTheRefusalNorTheResults ) {
	struct Grouping {
		std::string rare_last ;
		std::string rare_first ;
	} ;
	std::vector< Grouping > const groupings = { { "batch", "batch_first" }, { "site", "site_first" } } ;
	int fitted = 0 ;
	for( Grouping const& grouping: groupings ) {
		for( std::string const phenotype: { "status", "qt" } ) {
			for( std::string const method: { "expected", "threshold" } ) {
				SCOPED_TRACE( grouping.rare_last + ", " + phenotype + ", " + method ) ;
				CsvRun const last = analyse( grouping.rare_last, phenotype, method ) ;
				CsvRun const first = analyse( grouping.rare_first, phenotype, method ) ;
				ASSERT_EQ( last.result.status, 0 ) << last.result.out << last.result.err ;
				ASSERT_EQ( first.result.status, 0 ) << first.result.out << first.result.err ;
				ASSERT_EQ( last.table.rows.size(), 50u ) ;
				for( auto const& row: last.table.rows ) {
					std::string const& rsid = row.at( "rsid" ) ;
					SCOPED_TRACE( rsid ) ;
					auto const& other = first.row( rsid ) ;
					CsvTable::Row const* expected = nullptr ;
					for( auto const& candidate: reference().rows ) {
						if( candidate.at( "grouping" ) == grouping.rare_last && candidate.at( "phenotype" ) == phenotype
							&& candidate.at( "method" ) == method && candidate.at( "rsid" ) == rsid ) {
							expected = &candidate ;
						}
					}
					ASSERT_TRUE( expected ) ;
					EXPECT_EQ( row.at( "comment" ).find( "singular_value" ), std::string::npos ) << row.at( "comment" ) ;
					EXPECT_EQ( other.at( "comment" ).find( "singular_value" ), std::string::npos ) << other.at( "comment" ) ;
					if( expected->at( "status" ) != "ok" ) {
						// A level of cases only or of controls only among the
						// samples called: no estimate exists, which is the
						// separation check's to say.
						ASSERT_EQ( expected->at( "status" ), "separated" ) ;
						continue ;
					}
					// Both codings alike, to the 6 significant digits written.
					EXPECT_EQ( row.at( "comment" ), "NA" ) ;
					EXPECT_EQ( other.at( "comment" ), "NA" ) ;
					for( std::string const& column: columns ) {
						expect_relative( other.at( column ), row.at( column ), 2e-5, column.c_str() ) ;
					}
					expect_relative( row.at( "frequentist_add_pvalue" ), expected->at( "pvalue" ), 1e-4, "p-value" ) ;
					expect_relative( row.at( "frequentist_add_beta_1" ), expected->at( "beta" ), 1e-4, "beta" ) ;
					expect_relative( row.at( "frequentist_add_se_1" ), expected->at( "se" ), 1e-4, "se" ) ;
					++fitted ;
				}
			}
		}
	}
	// The reference's fits: 365 of 8 x 50 rows, the others separated.
	EXPECT_EQ( fitted, 365 ) ;
}
