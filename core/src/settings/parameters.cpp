/*
 * Builds the settings record in its starting state, before any command line is processed. The
 * initialiser list gives the members their values, partly from the shared defaults; the body then
 * declares the options, connects the message stream to the screen and fills the table of model
 * codes.
 */
#include <cmath>
#include <iostream>
#include <string>
#include "core/parameters.hpp"
#include "settings/parameter_defaults.hpp"

#ifndef TALIVEN_VERSION
#error "TALIVEN_VERSION must be defined by the build"
#endif

namespace core {
	// A missing number is held as NaN, which compares unequal even to itself, so a test with ==
	// would never find it. Other markers do not count: is_missing( -999 ) is false.
	bool parameters::is_missing( double value ) {
		return std::isnan( value ) ;
	}

	// The two iteration limits start apart: max_iterations at 10, likelihood_max_iterations at the
	// declared 20.
	parameters::parameters():
		program_name( std::string( "taliven_v" ) + TALIVEN_VERSION ),
		command_name( "taliven" ),
		version( TALIVEN_VERSION ),
		filetype( defaults::filetype ),
		genotype_field( ":genotypes:" ),
		genotype_probability_scale( defaults::genotype_probability_scale ),
		missing_code( defaults::missing_code ),
		pheno( "NULL" ),
		no_covariates( true ),
		sex_column_given( false ),
		use_long_column_naming_scheme( false ),
		haploid_genotype_coding( defaults::haploid_genotype_coding ),
		summary_stats_only( false ),
		use_raw_phenotypes( false ),
		use_raw_covariates( false ),
		quantile_normalise_phenotypes( false ),
		overlap( false ),
		method( no_method ),
		t_prior( false ),
		use_mean_bf( false ),
		t_df( defaults::t_df ),
		prior_add{ { 0, 1, 0, 0.04 } },
		prior_dom{ { 0, 1, 0, 0.25 } },
		prior_rec{ { 0, 1, 0, 0.25 } },
		prior_het{ { 0, 1, 0, 0.25 } },
		prior_gen{ { 0, 1, 0, 0.04, 0, 0.25 } },
		prior_cov{ { 0, 1000 } },
		prior_qt_mean_q( -999 ),
		prior_qt_mean_b( -999 ),
		prior_qt_V_q( -999 ),
		prior_qt_V_b( -999 ),
		prior_qt_a( -999 ),
		prior_qt_b( -999 ),
		prior_mqt_c( -999 ),
		prior_mqt_Q( -999 ),
		onechunk( false ),
		info_limit( 0.1 ),
		max_iterations( defaults::max_iterations ),
		call_thresh( defaults::call_thresh ),
		debugxq( false ),
		debugxq2( false ),
		print_samples( false ),
		printids( false ),
		renorm( false ),
		hwe( false ),
		tolerance( defaults::initial_tolerance ),
		total_prob_limit( defaults::total_prob_limit ),
		singular_value_limit( 1.0 ),
		lower_sample_limit( defaults::lower_sample_limit ),
		lower_sample_limit_given( false ),
		full_parameter_estimates( false ),
		minimum_predictor_count( defaults::minimum_predictor_count ),
		likelihood_max_iterations( defaults::declared_max_iterations ),
		debug( false ),
		likelihood_prior_cov{ { 0, 1000 } }
	{
		declare_options( options ) ;
		// Messages written to the tee, such as those of report_failure(), reach standard output
		// through this stream.
		ostream_tee.add_stream( "screen", std::cout ) ;

		// Each model has two spellings, a digit and a name, that must share one code: "4" and
		// "gen" both give 4.
		model_codes = {
			{ "1", 1 }, { "add", 1 },
			{ "2", 2 }, { "dom", 2 },
			{ "3", 3 }, { "rec", 3 },
			{ "4", 4 }, { "gen", 4 },
			{ "5", 5 }, { "het", 5 },
			{ "6", 6 }, { "het+hom", 6 }
		} ;
	}
}
