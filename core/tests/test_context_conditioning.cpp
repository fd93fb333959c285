// Conditioning on variants in the analysis: every cohort's sample source gains
// the dosage columns of the chosen variants, read from its own genotype file,
// before samples and variants are selected; the columns join the covariates,
// and the genotype files are read again from their start by the analysis.

#include <cmath>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruzerev/WithSNPDosagesCohortIndividualSource.hpp"
#include "core/context.hpp"
#include "test_context_support.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

using namespace context_testing ;
using core::ContextTestAccess ;

namespace {
	using testing_support::read_file ;

	// A sample of a cohort: its identifier, its values of grp (D) and age
	// (C), and its probabilities at rs2. At rs1 and rs3 sample k of the file
	// has (k / 100, 0, 1 - k / 100), which tells which sample a genotype row
	// came from.
	struct Sample {
		std::string id, grp, age, rs2 ;
	} ;

	std::vector< Sample > const first_cohort = {
		{ "a1", "x", "40", "0.1 0.2 0.3" },
		{ "a2", "y", "41", "0 0 0" },
		{ "a3", "x", "NA", "0 0 1" },
		{ "a4", "y", "43", "0.5 0.5 0" },
		{ "a5", "x", "44", "1 0 0" },
	} ;
	std::vector< Sample > const second_cohort = {
		{ "b1", "x", "50", "0 1 0" },
		{ "b2", "y", "51", "0.25 0.5 0.25" },
		{ "b3", "x", "52", "0.2 0.2 0.6" },
	} ;

	std::string sample_file( std::vector< Sample > const& samples, std::string const& extra_column = "" ) {
		std::string result = "ID_1 ID_2 missing grp age" + ( extra_column.empty() ? "" : " " + extra_column ) + "\n0 0 0 D C" + ( extra_column.empty() ? "" : " C" ) + "\n" ;
		for( Sample const& s: samples ) {
			result += s.id + " " + s.id + " 0 " + s.grp + " " + s.age + ( extra_column.empty() ? "" : " 1" ) + "\n" ;
		}
		return result ;
	}

	// The variants' lines in the given order of rsids ("rs1", "rs2", "rs3").
	std::string gen_file( std::vector< Sample > const& samples, std::vector< std::string > const& order = { "rs1", "rs2", "rs3" } ) {
		std::string result ;
		for( std::string const& rsid: order ) {
			std::string const number = rsid.substr( 2 ) ;
			result += "SNP" + number + " " + rsid + " " + std::to_string( 1000 + std::stoi( number ) ) + " A G" ;
			for( std::size_t k = 0; k < samples.size(); ++k ) {
				std::ostringstream probabilities ;
				if( rsid == "rs2" ) {
					probabilities << " " << samples[k].rs2 ;
				} else {
					probabilities << " " << double( k ) / 100 << " 0 " << 1.0 - double( k ) / 100 ;
				}
				result += probabilities.str() ;
			}
			result += "\n" ;
		}
		return result ;
	}

	struct Cohort {
		std::string gen ;
		std::string sample ;
	} ;

	struct ConditioningRun: public Settings {
		TempDir dir ;

		// Writes the cohorts' files and processes the command line, with the
		// conditioning request built from `request`.
		void set_up(
			std::vector< Cohort > const& cohorts,
			std::vector< std::pair< std::string, std::set< std::string > > > const& request,
			std::vector< std::string > arguments = {}
		) {
			std::vector< std::pair< std::string, std::string > > files ;
			for( Cohort const& cohort: cohorts ) {
				files.emplace_back( cohort.gen, cohort.sample ) ;
			}
			set_up_summary_run_by_hand( write_cohort_files( dir, files ), arguments ) ;
			for( auto const& entry: request ) {
				params().condition_on.emplace_back(
					ruzerev::WithSNPDosagesCohortIndividualSource::create_snp_matcher( entry.first, "=" ), entry.second
				) ;
			}
		}

		// The entry point's hand-over: returns the status of the run.
		int run() {
			try {
				core::context context( params() ) ;
				context.send_results_to( params().get_results_sink() ) ;
				context.process() ;
				context.storage().finalise( 1 ) ;
			}
			catch( ruvuzezezo::HaltProgramWithReturnCode const& e ) {
				return e.return_code() ;
			}
			return 0 ;
		}
	} ;

	struct Conditioning: public ::testing::Test, public ConditioningRun {} ;

	// A column's values for the samples of a source, "NA" for missing.
	std::string column( ruzerev::CohortIndividualSource const& source, std::string const& name ) {
		std::ostringstream out ;
		for( std::size_t i = 0; i < source.get_number_of_individuals(); ++i ) {
			out << ( i > 0 ? " " : "" ) << source.get_entry( i, name ) ;
		}
		return out.str() ;
	}

	// Which sample of its file each genotype row came from (see Sample).
	std::string genotype_origins( core::PerSnpData::GenotypeMatrix const& genotypes, std::vector< Sample > const& file ) {
		std::string result ;
		for( Eigen::Index row = 0; row < genotypes.rows(); ++row ) {
			long const k = std::lround( genotypes( row, 0 ) * 100 ) ;
			result += ( row > 0 ? " " : "" ) + ( k >= 0 && std::size_t( k ) < file.size() ? file[ std::size_t( k ) ].id : "?" ) ;
		}
		return result ;
	}

	std::vector< std::string > chosen_covariates( core::context const& context ) {
		std::vector< std::string > result ;
		for( std::size_t i = 0; i < context.chosen_covariates().size(); ++i ) {
			result.push_back( context.get_covariate_name( unsigned( i ) ) ) ;
		}
		return result ;
	}
}

TEST_F( Conditioning, DosageColumnsComeBeforeSampleAndVariantSelection ) {
	// The sample condition names a dosage column, and the variant selection
	// leaves out the conditioning variant, which is found nonetheless.
	set_up(
		{ { gen_file( first_cohort ), sample_file( first_cohort ) }, { gen_file( second_cohort ), sample_file( second_cohort ) } },
		{ { "rs2", { "dom", "add" } } },
		{ "-exclude_samples_where", "rsid~rs2:dom=1", "-snpid", "rs3", "-cov_names", "age" }
	) ;
	params().snpids = { "rs3" } ;
	params().cov_names = { "age" } ;
	core::context context( params() ) ;
	ASSERT_TRUE( ContextTestAccess::set_up_analysis( context ) ) << screen() ;

	struct Expected { std::string ids, add, dom ; } const expected[] = {
		{ "a1 a2 a4 a5", "0.8 NA 0.5 0", "0.5 NA 0.5 0" },
		{ "b2 b3", "1 1.4", "0.75 0.8" }
	} ;
	auto const& sample_sources = ContextTestAccess::sample_sources( context ) ;
	for( std::size_t c = 0; c < 2; ++c ) {
		SCOPED_TRACE( c ) ;
		ruzerev::CohortIndividualSource const& source = *sample_sources[c] ;
		EXPECT_EQ( source.get_source_spec(), "sample-filtered:with-snp-dosages:file://" + params().sample_data[c] ) ;
		EXPECT_EQ( column( source, "ID_1" ), expected[c].ids ) ;
		EXPECT_EQ( column( source, "rsid~rs2:add" ), expected[c].add ) ;
		EXPECT_EQ( column( source, "rsid~rs2:dom" ), expected[c].dom ) ;
		EXPECT_EQ( source.get_column_spec().get_names(), ( std::vector< std::string >{
			"ID_1", "ID_2", "missing", "grp", "age", "rsid~rs2:add", "rsid~rs2:dom"
		} ) ) ;
	}
	EXPECT_EQ( context.requested_covariate_names(), ( std::vector< std::string >{ "age", "rsid~rs2:add", "rsid~rs2:dom" } ) ) ;
	EXPECT_EQ( chosen_covariates( context ), context.requested_covariate_names() ) ;
	// The settings keep the covariates the command line named.
	EXPECT_EQ( params().cov_names, std::vector< std::string >{ "age" } ) ;
	EXPECT_NE( screen().find( "\nYou have specified the following model:\n   ~ (baseline) + (genotype) + age + rsid~rs2:add + rsid~rs2:dom\n" ), std::string::npos ) << screen() ;

	// The genotype files are read from their start again: rs3, the one
	// variant selected, for the samples kept.
	context.set_storage() ;
	ASSERT_EQ( context.read_chunk(), 1 ) ;
	core::PerSnpData const& record = ContextTestAccess::records( context )[0] ;
	EXPECT_EQ( std::string( record.snp.get_primary_id() ), "rs3" ) ;
	EXPECT_EQ( genotype_origins( record.genotype_probabilities[0], first_cohort ), expected[0].ids ) ;
	EXPECT_EQ( genotype_origins( record.genotype_probabilities[1], second_cohort ), expected[1].ids ) ;
}

// A later cohort's record is cohort 1's variant by the join's rules, not by
// the request: one that names it otherwise, or holds its alleles the other
// way round, gives it, the latter read the other way round.
TEST_F( Conditioning, LaterCohortsGiveCohortOnesVariantWhateverItsName ) {
	std::string renamed = gen_file( second_cohort ) ;
	renamed.replace( renamed.find( "SNP2 rs2 1002 A G" ), 17, "var2 other 1002 A G" ) ;
	std::string swapped = gen_file( second_cohort ) ;
	swapped.replace( swapped.find( "SNP2 rs2 1002 A G" ), 17, "SNP2 rs2 1002 G A" ) ;
	struct Case { std::string name ; std::string gen ; std::string add ; } const cases[] = {
		{ "named otherwise", renamed, "1 1 1.4" },
		{ "its alleles swapped", swapped, "1 1 0.6" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		ConditioningRun run ;
		run.set_up( { { gen_file( first_cohort ), sample_file( first_cohort ) }, { c.gen, sample_file( second_cohort ) } }, { { "rs2", { "add" } } } ) ;
		core::context context( run.params() ) ;
		ASSERT_TRUE( ContextTestAccess::set_up_analysis( context ) ) << run.screen() ;
		EXPECT_EQ( column( *ContextTestAccess::sample_sources( context )[1], "rsid~rs2:add" ), c.add ) ;
	}
}

TEST_F( Conditioning, EveryVariantIsAnalysedAfterwards ) {
	set_up( { { gen_file( first_cohort ), sample_file( first_cohort ) } }, { { "rs3", { "add" } } } ) ;
	core::context context( params() ) ;
	ASSERT_TRUE( ContextTestAccess::set_up_analysis( context ) ) << screen() ;
	context.set_storage() ;
	ASSERT_EQ( context.read_chunk(), 3 ) ;
	for( std::size_t v = 0; v < 3; ++v ) {
		core::PerSnpData const& record = ContextTestAccess::records( context )[v] ;
		EXPECT_EQ( std::string( record.snp.get_primary_id() ), "rs" + std::to_string( v + 1 ) ) ;
	}
	EXPECT_EQ( column( *ContextTestAccess::sample_sources( context )[0], "rsid~rs3:add" ), "2 1.98 1.96 1.94 1.92" ) ;
}

TEST_F( Conditioning, DosageColumnsJoinTheCovariatesChosen ) {
	struct Case {
		std::vector< std::string > arguments ;
		std::vector< std::string > cov_names ;
		std::vector< int > cov_codes ;
		std::vector< std::string > covariates ;
		std::vector< std::string > cov_names_after ;
	} const cases[] = {
		{ {}, {}, {}, { "rsid~rs2:add" }, { "rsid~rs2:add" } },
		{ { "-cov_names", "age" }, { "age" }, {}, { "age", "rsid~rs2:add" }, { "age", "rsid~rs2:add" } },
		// Named already: not added a second time.
		{ { "-cov_names", "rsid~rs2:add", "age" }, { "rsid~rs2:add", "age" }, {}, { "rsid~rs2:add", "age" }, { "rsid~rs2:add", "age" } },
		// A choice by type stays in force, the dosages after its covariates.
		{ { "-cov_all" }, {}, { -1 }, { "grp", "age", "rsid~rs2:add" }, { "rsid~rs2:add" } },
		{ { "-cov_all_discrete" }, {}, { -2 }, { "grp", "rsid~rs2:add" }, { "rsid~rs2:add" } },
		{ { "-cov_all_continuous" }, {}, { -3 }, { "age", "rsid~rs2:add" }, { "rsid~rs2:add" } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ) ) ;
		ConditioningRun fixture ;
		fixture.set_up( { { gen_file( first_cohort ), sample_file( first_cohort ) } }, { { "rs2", { "add" } } }, c.arguments ) ;
		fixture.params().cov_names = c.cov_names ;
		fixture.params().cov_codes = c.cov_codes ;
		core::context context( fixture.params() ) ;
		ASSERT_TRUE( ContextTestAccess::set_up_analysis( context ) ) << fixture.screen() ;
		EXPECT_EQ( chosen_covariates( context ), c.covariates ) ;
		EXPECT_EQ( context.requested_covariate_names(), c.cov_names_after ) ;
		EXPECT_EQ( fixture.params().cov_names, c.cov_names ) ;
		EXPECT_EQ( fixture.params().cov_codes, c.cov_codes ) ;
	}
}

TEST_F( Conditioning, ConditioningErrorsEndTheRun ) {
	std::vector< Sample > const rs1_twice = { { "c1", "x", "1", "0 1 0" } } ;
	std::vector< Sample > const no_rs2_genotypes = { { "d1", "x", "1", "0 0 0" }, { "d2", "y", "2", "0 0 0" } } ;
	std::string const twice = gen_file( rs1_twice, { "rs1", "rs2", "rs1" } ) ;
	// rs2's position holds A/C in the second cohort; rs1's a second record,
	// A/T, named rs1b, in the first.
	std::string other_alleles = gen_file( second_cohort ) ;
	other_alleles.replace( other_alleles.find( " 1002 A G" ), 9, " 1002 A C" ) ;
	std::string two_names = gen_file( rs1_twice, { "rs1", "rs1", "rs2" } ) ;
	two_names.replace( two_names.find( "SNP1 rs1 1001 A G", 1 ), 17, "SNP1 rs1b 1001 A T" ) ;
	std::string two_alleles = gen_file( rs1_twice, { "rs1", "rs1", "rs2" } ) ;
	two_alleles.replace( two_alleles.find( "SNP1 rs1 1001 A G", 1 ), 17, "SNP1 rs1 1001 A T" ) ;
	// "<dir>" stands for the run's directory; a genotype source names itself
	// as the chain of its files.
	struct Case {
		std::string name ;
		std::vector< Cohort > cohorts ;
		std::vector< std::pair< std::string, std::set< std::string > > > request ;
		std::string screen ;
	} const cases[] = {
		{ "absent from the second cohort",
			{ { gen_file( first_cohort ), sample_file( first_cohort ) }, { gen_file( second_cohort, { "rs1", "rs3" } ), sample_file( second_cohort ) } },
			{ { "rs1", { "add" } }, { "rs2", { "dom" } } },
			"!! Error: could not condition on SNP \"rsid~rs2\" because cohort 2 (\"<dir>/cohort2.gen\") has no record of cohort 1's rs2 [SNP2] at 1002, alleles A/G.\n"
				"!! The variant is taken in every cohort by the join's rules: the same chromosome, position and alleles (in either order); identifiers are not compared.\n" },
		{ "at its position with other alleles in the second cohort",
			{ { gen_file( first_cohort ), sample_file( first_cohort ) }, { other_alleles, sample_file( second_cohort ) } },
			{ { "pos=1002", { "add" } } },
			"!! Error: could not condition on SNP \"position=1002\" because cohort 2 (\"<dir>/cohort2.gen\") has no record of cohort 1's rs2 [SNP2] at 1002, alleles A/G.\n"
				"!! The variant is taken in every cohort by the join's rules: the same chromosome, position and alleles (in either order); identifiers are not compared.\n"
				"!! Its record at that position:\n!!   rs2 [SNP2] at 1002, alleles A/C\n" },
		// The requests are checked in the order given.
		{ "two absent",
			{ { gen_file( first_cohort ), sample_file( first_cohort ) } },
			{ { "rs9", { "add" } }, { "rs1", { "dom" } }, { "rs8", { "dom" } } },
			"!! Error (ruzerev::KeyNotFoundError): could not condition on SNP \"rsid~rs9\" because it was not found in the source \"chain:<dir>/cohort1.gen\".\n" },
		{ "twice in a file",
			{ { gen_file( first_cohort ), sample_file( first_cohort ) }, { twice, sample_file( rs1_twice ) } },
			{ { "rs1", { "add" } } },
			"!! Error: could not condition on SNP \"rsid~rs1\" because cohort 2 (\"<dir>/cohort2.gen\") has more than one record of cohort 1's"
				" rs1 [SNP1] at 1001, alleles A/G (the same chromosome, position and alleles, in either order):\n"
				"!!   rs1 [SNP1] at 1001, alleles A/G\n!!   rs1 [SNP1] at 1001, alleles A/G\n!! A cohort must hold the conditioning variant once.\n" },
		// Records a request names together in cohort 1 are named, with how to
		// name each alone: no identifier does here, and a GEN file has no
		// command to give them their own.
		{ "twice in the first cohort's file",
			{ { twice, sample_file( rs1_twice ) } },
			{ { "rs1", { "add" } } },
			"!! Error: could not condition on SNP \"rsid~rs1\" because it names more than one record of cohort 1 (\"<dir>/cohort1.gen\"):\n"
				"!!   rs1 [SNP1] at 1001, alleles A/G\n!!   rs1 [SNP1] at 1001, alleles A/G\n"
				"!! The file holds the variant rs1 [SNP1] at 1001, alleles A/G more than once, and no identifier names each record alone:"
				" keep one of its records.\n" },
		{ "twice in the first cohort's file, by position, another record beside",
			{ { two_alleles, sample_file( rs1_twice ) } },
			{ { "pos=1001", { "add" } } },
			"!! Error: could not condition on SNP \"position=1001\" because it names more than one record of cohort 1 (\"<dir>/cohort1.gen\"):\n"
				"!!   rs1 [SNP1] at 1001, alleles A/G\n!!   rs1 [SNP1] at 1001, alleles A/T\n"
				"!! No identifier names each of them alone in the file: give its records identifiers of their own, and name the one to"
				" condition on by its identifier.\n" },
		{ "twice in the first cohort's file, with identifiers of their own",
			{ { two_names, sample_file( rs1_twice ) } },
			{ { "pos=1001", { "add" } } },
			"!! Error: could not condition on SNP \"position=1001\" because it names more than one record of cohort 1 (\"<dir>/cohort1.gen\"):\n"
				"!!   rs1 [SNP1] at 1001, alleles A/G\n!!   rs1b [SNP1] at 1001, alleles A/T\n"
				"!! Name the one to condition on by an identifier that no other record of the file has, in place of position=1001:\n"
				"!!   -condition_on 'rsid=rs1'   (alleles A/G)\n!!   -condition_on 'rsid=rs1b'   (alleles A/T)\n" },
		{ "a column of that name",
			{ { gen_file( first_cohort ), sample_file( first_cohort, "rsid~rs1:add" ) } },
			{ { "rs1", { "dom", "add" } } },
			"!! Error (ruzerev::ColumnAlreadyExistsError): could not condition on SNP \"rsid~rs1:add\" because a column called \"rsid~rs1:add\"\n"
				"!! was already found in source \"with-snp-dosages:file://<dir>/cohort1.sample\".\n" },
		// A variant without a genotype for any sample of a cohort would leave
		// that cohort without a sample to analyse.
		{ "no genotype in a cohort",
			{ { gen_file( first_cohort ), sample_file( first_cohort ) }, { gen_file( no_rs2_genotypes ), sample_file( no_rs2_genotypes ) } },
			{ { "rs1", { "add" } }, { "rs2", { "dom", "het" } } },
			"!! Error: could not condition on SNP \"rsid~rs2\" because no sample of the cohort in the source \"chain:<dir>/cohort2.gen\" has a genotype for it\n"
				"!! (all its genotype probabilities are 0), so no sample of that cohort would be left to analyse.\n" },
		{ "no genotype at all",
			{ { gen_file( no_rs2_genotypes ), sample_file( no_rs2_genotypes ) } },
			{ { "rs2", { "add" } } },
			"!! Error: could not condition on SNP \"rsid~rs2\" because no sample in the source \"chain:<dir>/cohort1.gen\" has a genotype for it\n"
				"!! (all its genotype probabilities are 0), so no sample would be left to analyse.\n" },
		// The columns come in the order of each file: different orders give
		// different columns.
		{ "cohorts with different columns",
			{ { gen_file( first_cohort ), sample_file( first_cohort ) }, { gen_file( second_cohort, { "rs2", "rs1", "rs3" } ), sample_file( second_cohort ) } },
			{ { "rs1", { "add" } }, { "rs2", { "add" } } },
			"!! Error conditioning on SNPs.  Could this be due to multiple SNPs with the same RSID in one or more cohorts?\n" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		ConditioningRun run ;
		run.set_up( c.cohorts, c.request, { "-o", run.dir.path( "out.txt" ) } ) ;
		EXPECT_EQ( run.run(), -1 ) ;
		std::string expected = c.screen ;
		std::string const directory = run.dir.path( "" ) ;
		for( std::size_t at = expected.find( "<dir>/" ); at != std::string::npos; at = expected.find( "<dir>/" ) ) {
			expected.replace( at, 6, directory ) ;
		}
		EXPECT_EQ( run.screen(), "\nInspecting data (this may take some time)...\n" + expected ) ;
		EXPECT_EQ( run.log(), run.screen() ) ;
		// Stopped before any result: the results file is not marked complete.
		EXPECT_EQ( read_file( run.dir.path( "out.txt" ) ).find( "Completed" ), std::string::npos ) ;
	}
}
