// Levels of a discrete covariate that the samples of a -method newml test do
// not carry: those that only the samples of strata left out at set-up carry,
// and those whose samples all lack one variant's genotype. Such a level is
// left out, as the run on the files without those samples would have it,
// instead of a column of zeros that leaves the information singular.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "VariantId.hpp"

using namespace testing_support ;

namespace {
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/covariate_levels/" ;

	double value( std::string const& text ) {
		return number_or_nan( text ) ;
	}

	// The index k of the column "<prefix>_beta_<k>:<name>", or "" where the
	// results have none.
	std::string beta_index( CsvTable const& table, std::string const& prefix, std::string const& name ) {
		std::string const start = prefix + "_beta_" ;
		std::string const end = ":" + name ;
		for( std::string const& column: table.columns ) {
			if( column.size() > start.size() + end.size() && column.compare( 0, start.size(), start ) == 0
				&& column.compare( column.size() - end.size(), end.size(), end ) == 0 ) {
				return column.substr( start.size(), column.size() - start.size() - end.size() ) ;
			}
		}
		return "" ;
	}

	// What a results row says of the strata and levels a variant leaves
	// out, as the comment column holds it.
	std::string expected_comment( std::string const& strata, std::string const& levels ) {
		std::vector< std::string > comments ;
		for( std::string const& stratum: split( strata, ',' ) ) {
			if( !stratum.empty() ) {
				comments.push_back( "stratum_left_out:phenotype_does_not_vary_in_stratum_site=" + stratum ) ;
			}
		}
		for( std::string const& level: split( levels, ',' ) ) {
			if( !level.empty() ) {
				comments.push_back( "covariate_level_left_out:no_sample_tested_carries_" + level ) ;
			}
		}
		return comments.empty() ? "NA" : join( comments, ";" ) ;
	}
}

// Against statsmodels' Logit and MNLogit on the samples tested
// (tests/reference/make_covariate_levels_reference.py), with an indicator for
// each level they carry but the first: levels that a variant's missing
// genotypes leave uncarried (a level but the reference, the reference, two
// levels, beside a stratum left out), without strata, with them, for a
// categorical phenotype; and levels only the strata left out at set-up carry
// (the reference among them, and every level of batch but one). The
// covariates' order, scale and the stratifying column named as a covariate
// change nothing.
TEST( CovariateLevels, LevelsTheSamplesTestedDoNotCarryAreLeftOutAsInARegressionWithoutThem ) {
	CsvTable const references = read_csv_table( read_file( data + "expected.csv" ) ) ;
	struct Case {
		std::string fixture ;
		std::string phenotype ;
		bool stratified ;
		std::string model ;
		char const* code ;
		std::vector< std::vector< std::string > > covariates ;
	} ;
	std::vector< std::vector< std::string > > const levels_covariates = {
		{ "-cov_names", "age", "grp" }, { "-cov_names", "grp", "age", "-use_raw_covariates" }
	} ;
	std::vector< std::vector< std::string > > const left_out_covariates = {
		{ "-cov_names", "age", "grp", "batch" }, { "-cov_names", "batch", "site", "grp", "age", "-use_raw_covariates" }
	} ;
	std::vector< Case > const cases = {
		{ "levels", "status", false, "add", "1", levels_covariates },
		{ "levels", "status", false, "gen", "4", levels_covariates },
		{ "levels", "status", true, "add", "1", levels_covariates },
		{ "levels", "status", true, "gen", "4", levels_covariates },
		{ "levels", "grade", false, "add", "1", levels_covariates },
		{ "left_out", "status", true, "add", "1", left_out_covariates },
		{ "left_out", "status", true, "gen", "4", left_out_covariates },
	} ;
	for( Case const& c: cases ) {
		for( std::vector< std::string > const& covariates: c.covariates ) {
			std::vector< std::string > arguments = {
				"-data", data + c.fixture + ".gen", data + c.fixture + ".sample", "-pheno", c.phenotype, "-method", "newml",
				"-frequentist", c.code, "-tolerance", "1e-12", "-lower_sample_limit", "20"
			} ;
			arguments.insert( arguments.end(), covariates.begin(), covariates.end() ) ;
			if( c.stratified ) {
				arguments.insert( arguments.end(), { "-stratify_on", "site" } ) ;
			}
			SCOPED_TRACE( join( arguments, " " ) ) ;
			CsvRun const run = run_taliven_to_csv( arguments ) ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			if( c.fixture == "left_out" ) {
				EXPECT_NE( run.log.find( "-stratify_on site: covariate levels that only the samples of the strata left out carry are left out with them: " ), std::string::npos ) << run.log ;
				for( std::string const level: { "grp=a", "grp=g", "batch=q" } ) {
					EXPECT_EQ( beta_index( run.table, "frequentist_" + c.model, level + "/status=1" ), "" ) << level ;
				}
			}
			std::string const prefix = "frequentist_" + c.model ;
			int compared = 0 ;
			for( CsvTable::Row const& reference: references.rows ) {
				if( reference.at( "fixture" ) != c.fixture || reference.at( "phenotype" ) != c.phenotype
					|| reference.at( "stratified" ) != ( c.stratified ? "1" : "0" ) || reference.at( "model" ) != c.model ) {
					continue ;
				}
				SCOPED_TRACE( reference.at( "rsid" ) ) ;
				CsvTable::Row const& row = run.row( reference.at( "rsid" ) ) ;
				EXPECT_EQ( row.at( "comment" ), expected_comment( reference.at( "left_out" ), reference.at( "uncarried" ) ) ) ;
				EXPECT_EQ( row.at( prefix + "_degrees_of_freedom" ), reference.at( "df" ) ) ;
				// Six significant digits; an estimate near 0 to 1e-6 (the fit
				// stops within its tolerance of the likelihood's maximum).
				auto const expect_close = [&row, &reference]( std::string const& column, std::string const& reference_column, double floor = 0 ) {
					double const expected = value( reference.at( reference_column ) ) ;
					EXPECT_NEAR( value( row.at( column ) ), expected, 1e-5 * std::abs( expected ) + floor ) << column ;
				} ;
				expect_close( prefix + "_lrt_pvalue", "lrt_pvalue" ) ;
				expect_close( "null_ll", "null_ll" ) ;
				expect_close( prefix + "_ll", "ll" ) ;
				for( int k = 1; k <= 6 && !reference.at( "name_" + std::to_string( k ) ).empty(); ++k ) {
					std::string const K = std::to_string( k ) ;
					std::string const index = beta_index( run.table, prefix, reference.at( "name_" + K ) ) ;
					ASSERT_NE( index, "" ) << reference.at( "name_" + K ) ;
					expect_close( prefix + "_beta_" + index + ":" + reference.at( "name_" + K ), "beta_" + K, 1e-6 ) ;
					expect_close( prefix + "_se_" + index, "se_" + K ) ;
					expect_close( prefix + "_wald_pvalue_" + index, "wald_pvalue_" + K ) ;
				}
				++compared ;
			}
			EXPECT_EQ( compared, c.fixture == "levels" ? 5 : 3 ) ;
		}
	}
}

// ---------------------------------------------------------------------------
// Data written here: samples with a site, age, a discrete covariate and a
// status; each sample is kept or dropped, so that a run can be compared with
// the run on the files without some samples.

namespace {
	struct Sample {
		std::string site ;
		std::string level ;
		int status ;
		std::vector< int > calls ; // per variant; -1 missing
	} ;

	// A number from 0 to 999 fixed by the sample and a salt.
	int draw( std::size_t i, std::size_t salt ) {
		std::size_t x = ( i + 1 ) * 2654435761u + salt * 40503u ;
		x ^= x >> 13 ;
		x *= 1274126177u ;
		x ^= x >> 16 ;
		return int( x % 1000 ) ;
	}

	int call( std::size_t i, std::size_t variant ) {
		int const u = draw( i, 100 + variant ) ;
		return u < 450 ? 0 : ( u < 880 ? 1 : 2 ) ;
	}

	// The genotype and sample files of the samples kept.
	std::pair< std::string, std::string > write_files( std::vector< Sample > const& samples, std::vector< bool > const& kept ) {
		std::size_t const variants = samples.front().calls.size() ;
		std::string gen ;
		for( std::size_t v = 0; v < variants; ++v ) {
			std::vector< Probabilities > row ;
			for( std::size_t i = 0; i < samples.size(); ++i ) {
				if( kept[i] ) {
					row.push_back( call_probabilities( samples[i].calls[v] ) ) ;
				}
			}
			gen += gen_line( VariantId{ "SNP" + std::to_string( v + 1 ), "rs" + std::to_string( v + 1 ), "01", uint32_t( 1000 * ( v + 1 ) ) }, row ) ;
		}
		std::vector< std::pair< std::string, std::string > > rows ;
		for( std::size_t i = 0; i < samples.size(); ++i ) {
			if( kept[i] ) {
				Sample const& s = samples[i] ;
				rows.push_back( { "s" + std::to_string( i ), std::to_string( 30 + ( 37 * i ) % 41 ) + " " + s.site + " " + s.level + " " + std::to_string( s.status ) } ) ;
			}
		}
		return { gen, sample_file( "age site grp status", "C D D B", rows ) } ;
	}

	CsvRun run_on( std::pair< std::string, std::string > const& files, std::vector< std::string > const& options ) {
		TempDir dir ;
		dir.write( "g.gen", files.first ) ;
		dir.write( "s.sample", files.second ) ;
		std::vector< std::string > arguments = {
			"-data", dir.path( "g.gen" ), dir.path( "s.sample" ), "-pheno", "status", "-method", "newml", "-tolerance", "1e-10"
		} ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		return run_taliven_to_csv( arguments ) ;
	}

	// Whether two values of a results column agree: the same text, or
	// numbers within `relative`.
	bool agree( std::string const& a, std::string const& b, double relative ) {
		if( a == b ) {
			return true ;
		}
		if( a == "NA" || b == "NA" ) {
			return false ;
		}
		double const x = std::stod( a ) ;
		double const y = std::stod( b ) ;
		return std::abs( x - y ) <= relative * std::abs( y ) + 1e-6 * relative ;
	}
}

// Strata where every sample is a case are left out at set-up; a level of
// grp that only their samples carry (r, 3 samples; in one design the
// reference a too) is left out with them, and every value is that of the run
// on the files without those strata's samples: 2, 12 and 30 strata, a rare
// level of 4 samples kept beside.
TEST( CovariateLevels, ALevelOnlyStrataLeftOutCarryIsLeftOutWithThem ) {
	struct Design {
		char const* name ;
		int strata ;
		int size ;
		std::vector< int > constant ; // strata of cases only
		bool reference_left_out ;     // grp=a only in those strata
		char const* said ;
	} ;
	std::vector< Design > const designs = {
		{ "2 strata, the reference level left out", 2, 200, { 1 }, true,
			"covariate levels that only the samples of the strata left out carry are left out with them: grp=a, grp=r.\n" },
		{ "12 strata", 12, 50, { 2, 8 }, false, "a covariate level that only the samples of the strata left out carry is left out with them: grp=r.\n" },
		{ "30 strata", 30, 24, { 4, 16, 28 }, false, "a covariate level that only the samples of the strata left out carry is left out with them: grp=r.\n" },
	} ;
	for( Design const& design: designs ) {
		SCOPED_TRACE( design.name ) ;
		std::vector< Sample > samples ;
		std::vector< bool > all ;
		std::vector< bool > informative ;
		for( int s = 0; s < design.strata; ++s ) {
			bool const constant = std::find( design.constant.begin(), design.constant.end(), s ) != design.constant.end() ;
			std::string const site = std::string( s < 9 ? "s0" : "s" ) + std::to_string( s + 1 ) ;
			for( int k = 0; k < design.size; ++k ) {
				std::size_t const i = samples.size() ;
				Sample sample{ site, draw( i, 1 ) < 500 ? "b" : "c", draw( i, 2 ) < 400 ? 1 : 0, {} } ;
				if( constant ) {
					sample.status = 1 ;
					if( k < 3 ) {
						sample.level = "r" ;
					} else if( k < 8 && design.reference_left_out ) {
						sample.level = "a" ;
					}
				} else {
					if( k < 2 ) {
						sample.status = k ;
					}
					if( s == 0 && k >= 2 && k < 6 ) {
						sample.level = "m" ;
						sample.status = k % 2 ;
					} else if( !design.reference_left_out && k == 6 + s % 3 ) {
						sample.level = "a" ;
					}
				}
				for( std::size_t v = 0; v < 2; ++v ) {
					sample.calls.push_back( call( i, v ) ) ;
				}
				samples.push_back( sample ) ;
				all.push_back( true ) ;
				informative.push_back( !constant ) ;
			}
		}
		std::vector< std::string > const options = {
			"-frequentist", "1", "-cov_names", "age", "grp", "-stratify_on", "site", "-lower_sample_limit", "5"
		} ;
		CsvRun const whole = run_on( write_files( samples, all ), options ) ;
		CsvRun const without = run_on( write_files( samples, informative ), options ) ;
		ASSERT_EQ( whole.result.status, 0 ) << whole.result.out << whole.result.err ;
		ASSERT_EQ( without.result.status, 0 ) << without.result.out << without.result.err ;
		EXPECT_NE( whole.log.find( std::string( "-stratify_on site: " ) + design.said ), std::string::npos ) << whole.log ;
		ASSERT_EQ( whole.table.columns, without.table.columns ) ;
		ASSERT_EQ( whole.table.rows.size(), 2u ) ;
		ASSERT_EQ( without.table.rows.size(), 2u ) ;
		for( std::size_t r = 0; r < 2; ++r ) {
			EXPECT_NE( without.table.rows[r].at( "frequentist_add_lrt_pvalue" ), "NA" ) ;
			for( std::string const& column: without.table.columns ) {
				if( column.find( "_fit_time" ) == std::string::npos ) {
					EXPECT_TRUE( agree( whole.table.rows[r].at( column ), without.table.rows[r].at( column ), 1e-5 ) )
						<< column << ": " << whole.table.rows[r].at( column ) << " and " << without.table.rows[r].at( column ) ;
				}
			}
		}
	}
}

// A variant whose missing genotypes leave a level of batch uncarried (rs1: w;
// rs2: p, the reference, whose place q then takes) is tested as the run on
// the files without that level's samples tests it: its log-likelihoods,
// test, degrees of freedom and the estimates of the parameters it has
// (those of the level have none), with the genetic effect's products with
// the levels (-interaction), under strata, and its Bayes factor and
// estimates.
TEST( CovariateLevels, AVariantWhoseSamplesLackALevelIsTestedAsTheRunWithoutThem ) {
	std::vector< Sample > samples ;
	for( std::size_t i = 0; i < 480; ++i ) {
		std::size_t const m = i % 8 ;
		Sample sample{ i < 240 ? "A" : "B", m < 3 ? "p" : ( m < 6 ? "q" : "w" ), draw( i, 3 ) < 350 + 100 * int( m >= 6 ) ? 1 : 0, {} } ;
		sample.calls = { sample.level == "w" ? -1 : call( i, 0 ), sample.level == "p" ? -1 : call( i, 1 ) } ;
		samples.push_back( sample ) ;
	}
	struct Case {
		char const* name ;
		std::vector< std::string > options ;
		std::string prefix ;
		double relative ;
	} ;
	std::vector< Case > const cases = {
		// Age is normalised over the samples of the files.
		{ "additive", { "-frequentist", "1", "-cov_names", "age", "grp" }, "frequentist_add", 1e-5 },
		{ "gen with the products", { "-frequentist", "4", "-cov_names", "grp", "-interaction", "grp" }, "frequentist_gen", 1e-5 },
		{ "stratified", { "-frequentist", "1", "-cov_names", "grp", "-stratify_on", "site" }, "frequentist_add", 1e-5 },
		{ "Bayesian", { "-bayesian", "1", "-prior_sd", "1", "0.2", "-cov_names", "grp" }, "bayesian_add", 1e-5 },
	} ;
	std::vector< bool > const all( samples.size(), true ) ;
	CsvRun whole[4] ;
	for( std::size_t c = 0; c < cases.size(); ++c ) {
		whole[c] = run_on( write_files( samples, all ), cases[c].options ) ;
	}
	struct Variant { char const* rsid ; char const* level ; } ;
	for( Variant const variant: { Variant{ "rs1", "w" }, Variant{ "rs2", "p" } } ) {
		std::vector< bool > kept ;
		for( Sample const& sample: samples ) {
			kept.push_back( sample.level != variant.level ) ;
		}
		for( std::size_t c = 0; c < cases.size(); ++c ) {
			SCOPED_TRACE( std::string( variant.rsid ) + ", " + cases[c].name ) ;
			CsvRun const without = run_on( write_files( samples, kept ), cases[c].options ) ;
			ASSERT_EQ( whole[c].result.status, 0 ) << whole[c].result.out << whole[c].result.err ;
			ASSERT_EQ( without.result.status, 0 ) << without.result.out << without.result.err ;
			CsvTable::Row const& a = whole[c].row( variant.rsid ) ;
			CsvTable::Row const& b = without.row( variant.rsid ) ;
			std::string const& prefix = cases[c].prefix ;
			EXPECT_EQ( a.at( "comment" ), std::string( "covariate_level_left_out:no_sample_tested_carries_grp=" ) + variant.level ) ;
			EXPECT_EQ( b.at( "comment" ), "NA" ) ;
			// A Bayesian fit's log-likelihoods hold the prior's density of
			// the level's parameter at 0, in both models: its Bayes factor
			// is the run's without them.
			bool const frequentist = prefix.compare( 0, 11, "frequentist" ) == 0 ;
			std::vector< std::string > compared = { prefix + "_degrees_of_freedom", prefix + ( frequentist ? "_lrt_pvalue" : "_log10_bf" ) } ;
			if( frequentist ) {
				compared.insert( compared.end(), { "null_ll", prefix + "_ll" } ) ;
			}
			for( std::string const& column: compared ) {
				EXPECT_NE( b.at( column ), "NA" ) << column ;
				EXPECT_TRUE( agree( a.at( column ), b.at( column ), cases[c].relative ) ) << column << ": " << a.at( column ) << " and " << b.at( column ) ;
			}
			// Each estimate by its parameter's name; the whole run's others
			// are those of the level left out (and, for rs2, of q).
			int estimates = 0 ;
			for( std::string const& column: whole[c].table.columns ) {
				if( column.compare( 0, prefix.size() + 6, prefix + "_beta_" ) != 0 ) {
					continue ;
				}
				std::string const name = column.substr( column.find( ':' ) + 1 ) ;
				std::string const index = beta_index( without.table, prefix, name ) ;
				if( index.empty() ) {
					EXPECT_NE( name.find( std::string( "grp=" ) + ( variant.level == std::string( "p" ) ? "q" : "w" ) ), std::string::npos ) << name ;
					EXPECT_EQ( a.at( column ), "NA" ) << column ;
					continue ;
				}
				EXPECT_TRUE( agree( a.at( column ), b.at( prefix + "_beta_" + index + ":" + name ), cases[c].relative ) )
					<< column << ": " << a.at( column ) << " and " << b.at( prefix + "_beta_" + index + ":" + name ) ;
				++estimates ;
			}
			EXPECT_GT( estimates, 0 ) ;
		}
	}
}

// batch's level q only the strata left out carry: with the strata left out,
// batch is constant and -interaction batch is refused, saying why, rather
// than told to add batch to -cov_names, which names it already.
TEST( CovariateLevels, AnInteractionWithACovariateTheStrataLeftOutMadeConstantIsRefused ) {
	CsvRun const run = run_taliven_to_csv( {
		"-data", data + "left_out.gen", data + "left_out.sample", "-pheno", "status", "-method", "newml", "-frequentist", "1",
		"-cov_names", "age", "grp", "batch", "-stratify_on", "site", "-interaction", "batch"
	} ) ;
	EXPECT_NE( run.result.status, 0 ) ;
	EXPECT_FALSE( run.wrote_results ) ;
	EXPECT_NE( ( run.result.out + run.result.err ).find(
		"-interaction: \"batch\" has one level among the samples analysed once the strata of -stratify_on site named in the log are left out,"
		" so that its product with the genetic effect is the genetic effect itself; leave it out of -interaction."
	), std::string::npos ) << run.result.out << run.result.err ;
}
