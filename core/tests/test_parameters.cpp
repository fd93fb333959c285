// GCC 12 warns falsely of uninitialised members inside <regex> when the
// tests are built with the sanitizers.
#if defined( __GNUC__ ) && !defined( __clang__ )
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruvuzezezo/OptionProcessor.hpp"
#include "ruvuzezezo/OptionProcessorExceptions.hpp"
#include "core/parameters.hpp"
#include "CapturedStdout.hpp"
#include "CommandLine.hpp"

namespace {
	// Runs the option processor of a fresh record on the given arguments
	// (the program path is prepended).
	void process( core::parameters& params, std::vector< std::string > const& arguments ) {
		// A named object keeps the argument vector alive for the whole process() call. Exceptions
		// from process() are not caught here, so the rule tests below can examine them in their
		// own handlers.
		testing_support::CommandLine const command( arguments ) ;
		params.options.process( command.argc(), command.argv() ) ;
	}

	// The parts of one option's entry in the parameter specification that the
	// option table decides.
	struct SpecEntry {
		// The fields hold text exactly as the specification prints it, quotation marks and
		// brackets included, and nothing is converted to a number. A field that the specification
		// does not give stays empty.
		std::string group ;
		std::string required ;
		std::string min ;
		std::string max ;
		// Either a count, such as 4 for -prior_add, or the word untilNextOption in its quotation
		// marks.
		std::string values_per_use ;
		// The whole list as one string, such as [ "0", "1000" ] for -prior_cov, or [] for an
		// option without a default.
		std::string defaults ;
	} ;

	// Reads the specification text back into entries by option name. Only the
	// line layout is relied on, one field per line.
	std::map< std::string, SpecEntry > parse_spec( std::string const& spec ) {
		std::map< std::string, SpecEntry > result ;
		std::istringstream stream( spec ) ;
		std::string line ;
		// Empty until the first option line is met, which makes the loop ignore field-like lines
		// that come before it.
		std::string current ;
		std::smatch match ;
		// The indent must be exactly two spaces, so a more deeply nested line that opens a brace
		// is not taken for a new option.
		std::regex const name_line( "^  \"(-[^\"]+)\": \\{$" ) ;
		// The value is matched lazily so that a comma at the end of the line falls to ",?" and
		// stays out of it: "default": [ "NA" ], gives the key default and the value [ "NA" ].
		// Commas inside a list are kept.
		std::regex const field_line( "^ +\"([a-z_]+)\": (.*?),?$" ) ;
		while( std::getline( stream, line ) ) {
			if( std::regex_match( line, match, name_line ) ) {
				// The match points into line, which the next getline() overwrites, so the name has
				// to be copied out now.
				current = match[1] ;
				// Creates the entry even if no field follows, so the size of the map counts every
				// option line with a distinct name.
				result[ current ] ;
			} else if( !current.empty() && std::regex_match( line, match, field_line ) ) {
				SpecEntry& entry = result[ current ] ;
				std::string const key = match[1] ;
				std::string const value = match[2] ;
				// Other keys are passed over, so the specification can carry further fields
				// without upsetting this reader. If a key is repeated within one option, the last
				// value stays.
				if( key == "group" ) { entry.group = value ; }
				else if( key == "is_required" ) { entry.required = value ; }
				else if( key == "min" ) { entry.min = value ; }
				else if( key == "max" ) { entry.max = value ; }
				else if( key == "values_per_use" ) { entry.values_per_use = value ; }
				else if( key == "default" ) { entry.defaults = value ; }
			}
		}
		return result ;
	}
}

// No command line is processed here, so these are the values a record has straight after
// construction. They are kept apart from the defaults in the option table, and a field and its
// option need not start from the same number.
TEST( ParametersRecord, StartsWithTheInitialValueOfEveryField ) {
	core::parameters const p ;
	EXPECT_EQ( p.program_name, "taliven_v" + p.version ) ;
	EXPECT_EQ( p.version, TALIVEN_VERSION ) ;

	EXPECT_TRUE( p.data.empty() ) ;
	EXPECT_TRUE( p.sample_data.empty() ) ;
	EXPECT_TRUE( p.exclude_samples.empty() ) ;
	EXPECT_TRUE( p.exclude_snps.empty() ) ;
	EXPECT_EQ( p.genotype_field, ":genotypes:" ) ;
	EXPECT_EQ( p.genotype_probability_scale, "identity" ) ;
	EXPECT_EQ( p.missing_code, "NA" ) ;
	EXPECT_EQ( p.pheno, "NULL" ) ;
	EXPECT_TRUE( p.mpheno.empty() ) ;
	EXPECT_TRUE( p.cov_codes.empty() ) ;
	EXPECT_TRUE( p.cov_names.empty() ) ;
	EXPECT_TRUE( p.no_covariates ) ;
	EXPECT_TRUE( p.condition_on.empty() ) ;
	EXPECT_EQ( p.sex_column, "" ) ;
	EXPECT_TRUE( p.stratify_on.empty() ) ;
	EXPECT_FALSE( p.overlap ) ;
	EXPECT_FALSE( p.quantile_normalise_phenotypes ) ;
	EXPECT_FALSE( p.summary_stats_only ) ;
	EXPECT_FALSE( p.use_raw_phenotypes ) ;
	EXPECT_FALSE( p.use_raw_covariates ) ;
	EXPECT_TRUE( p.bayesian.empty() ) ;
	EXPECT_TRUE( p.frequentist.empty() ) ;
	EXPECT_EQ( p.method, core::no_method ) ;
	// A model can be given by number or by name, and both spellings lead to one code: "add" and
	// "1" both give 1. The parentheses round the map are needed because the preprocessor would
	// otherwise split the macro's arguments at the commas inside the braces.
	EXPECT_EQ(
		p.model_codes,
		( std::map< std::string, int >{
			{ "1", 1 }, { "add", 1 }, { "2", 2 }, { "dom", 2 }, { "3", 3 }, { "rec", 3 },
			{ "4", 4 }, { "gen", 4 }, { "5", 5 }, { "het", 5 }, { "6", 6 }, { "het+hom", 6 }
		} )
	) ;
	EXPECT_FALSE( p.t_prior ) ;
	EXPECT_FALSE( p.use_mean_bf ) ;
	EXPECT_EQ( p.t_df, 3.0 ) ;
	// Effect priors are stored as variances: 0.2 and 0.5 squared.
	EXPECT_EQ( p.prior_add, ( std::array< double, 4 >{ { 0, 1, 0, 0.04 } } ) ) ;
	EXPECT_EQ( p.prior_dom, ( std::array< double, 4 >{ { 0, 1, 0, 0.25 } } ) ) ;
	EXPECT_EQ( p.prior_rec, ( std::array< double, 4 >{ { 0, 1, 0, 0.25 } } ) ) ;
	EXPECT_EQ( p.prior_het, ( std::array< double, 4 >{ { 0, 1, 0, 0.25 } } ) ) ;
	// The option's defaults are 0 1 0 0.2 0 0.5; only the fourth and sixth are squared, giving
	// 0.04 and 0.25. The comparison is exact, and in double arithmetic 0.2 * 0.2 is not quite the
	// literal 0.04, so filling this field by squaring 0.2 at run time would fail the test.
	EXPECT_EQ( p.prior_gen, ( std::array< double, 6 >{ { 0, 1, 0, 0.04, 0, 0.25 } } ) ) ;
	// Unlike the effect priors above, the second number is the same as in the option's default,
	// 1000, and is not squared.
	EXPECT_EQ( p.prior_cov, ( std::array< double, 2 >{ { 0, 1000 } } ) ) ;
	// These eight start at an ordinary number, not at NaN, so is_missing() answers false for them;
	// OnlyNaNIsMissing checks that for -999.
	for( double const value: {
		p.prior_qt_mean_q, p.prior_qt_mean_b, p.prior_qt_V_q, p.prior_qt_V_b,
		p.prior_qt_a, p.prior_qt_b, p.prior_mqt_c, p.prior_mqt_Q
	} ) {
		EXPECT_EQ( value, -999 ) ;
	}
	EXPECT_TRUE( p.mean_bf_weights.empty() ) ;
	EXPECT_FALSE( p.onechunk ) ;
	EXPECT_EQ( p.info_limit, 0.1 ) ;
	// The field's own starting value. The default that the option table declares for
	// -max_iterations is 20, and the two are checked separately.
	EXPECT_EQ( p.max_iterations, 10 ) ;
	EXPECT_EQ( p.call_thresh, 0.9 ) ;
	// No chunk size given: the run reads at most the default 100 at a time.
	EXPECT_FALSE( p.chunk.has_value() ) ;
	EXPECT_EQ( p.chunk.value_or( core::parameters::default_chunk ), 100 ) ;
	EXPECT_TRUE( p.snpids.empty() ) ;
	EXPECT_TRUE( p.range.empty() ) ;
	EXPECT_FALSE( p.debugxq ) ;
	EXPECT_FALSE( p.debugxq2 ) ;
	EXPECT_FALSE( p.print_samples ) ;
	EXPECT_FALSE( p.printids ) ;
	EXPECT_FALSE( p.renorm ) ;
	EXPECT_FALSE( p.hwe ) ;
	// As with max_iterations, this is the field's value before any processing; -tolerance declares
	// 0.001 in the option table.
	EXPECT_EQ( p.tolerance, 0.01 ) ;
	EXPECT_EQ( p.total_prob_limit, 0.1 ) ;
	EXPECT_EQ( p.singular_value_limit, 1.0 ) ;
	EXPECT_EQ( p.lower_sample_limit, 100 ) ;
}

TEST( ParametersRecord, SwitchesNeverSetReadFalseAndAreIndependent ) {
	core::parameters p ;
	EXPECT_FALSE( p.use_raw_covariates ) ;
	EXPECT_FALSE( p.overlap ) ;
	p.overlap = true ;
	EXPECT_TRUE( p.overlap ) ;
	// Setting one switch leaves the others as they were.
	EXPECT_FALSE( p.use_raw_covariates ) ;
	// The three switches are joined in one check, so a failure says that at least one of them
	// changed but not which.
	EXPECT_FALSE( p.use_raw_phenotypes || p.quantile_normalise_phenotypes || p.summary_stats_only ) ;
}

// Large, tiny, negative and infinite values all count as present, -999 among them. Both signs of
// NaN are tried because the sign bit must not matter.
TEST( ParametersRecord, OnlyNaNIsMissing ) {
	double const inf = std::numeric_limits< double >::infinity() ;
	struct Case { double value ; bool missing ; } const cases[] = {
		{ 0.0, false }, { -999.0, false }, { 1e308, false }, { -1e-308, false },
		{ inf, false }, { -inf, false },
		{ std::numeric_limits< double >::quiet_NaN(), true },
		{ -std::numeric_limits< double >::quiet_NaN(), true },
		{ core::parameters::missing_code_value, true }
	} ;
	for( auto const& c: cases ) {
		// The value is printed on failure because the cases carry no names.
		EXPECT_EQ( core::parameters::is_missing( c.value ), c.missing ) << c.value ;
	}
	// Tested with isnan() because NaN compares unequal even to itself, so an equality check on
	// this constant could not succeed.
	EXPECT_TRUE( std::isnan( core::parameters::missing_code_value ) ) ;
}

TEST( ParametersRecord, BannerGoesToTheScreenStream ) {
	// Capturing starts before the record is built, and the record is gone before the text is read,
	// so anything printed while it is made or destroyed would show up in the comparison too.
	CapturedStdout captured ;
	{
		core::parameters p ;
		p.print_header() ;
	}
	std::string const text = captured.str() ;
	std::string const first = "Welcome to TALIVEN v" TALIVEN_VERSION " (revision " ;
	// This has to be an ASSERT: if the text were shorter than the expected beginning, substr(
	// first.size() ) below would throw std::out_of_range.
	ASSERT_EQ( text.substr( 0, first.size() ), first ) ;
	// The revision is whatever the build recorded; then two empty lines.
	EXPECT_TRUE( std::regex_match( text.substr( first.size() ), std::regex( "[^)\n]+\\)\n\n\n" ) ) ) << text ;
}

// The table below is compared with the specification in both directions: each row must be found,
// and the equal sizes rule out an option that has no row. A new option therefore needs a row here
// and a higher count, both here and in HiddenOptionsStayOutOfTheHelpText.
TEST( OptionTable, DeclaresEveryOptionWithItsGroupCountsAndDefaults ) {
	core::parameters const p ;
	auto const spec = parse_spec( p.options.format_spec() ) ;

	// The group names carry their own quotation marks because parse_spec() leaves them on the
	// values it reads.
	std::string const input = "\"INPUT OPTIONS\"" ;
	std::string const output = "\"OUTPUT OPTIONS\"" ;
	std::string const exclusion = "\"EXCLUSION OPTIONS\"" ;
	std::string const tests = "\"ASSOCIATION TESTS\"" ;
	std::string const covariates = "\"SPECIFY COVARIATES TO CONDITION ON IN ASSOCIATION TEST\"" ;
	std::string const conditioning = "\"SPECIFY SNPS TO CONDITION ON IN ASSOCIATION TEST\"" ;
	std::string const binary = "\"BAYESIAN BINARY TRAIT MODEL PRIORS\"" ;
	std::string const qt = "\"BAYESIAN QUANTITATIVE TRAIT MODEL PRIORS\"" ;
	std::string const averaging = "\"BAYESIAN MODEL AVERAGING OPTION\"" ;
	std::string const other = "\"OTHER OPTIONS\"" ;
	std::string const hidden = "\"HIDDEN OPTIONS\"" ;
	std::string const many = "\"untilNextOption\"" ;
	// This means that the option must have no default. An empty string in the defaults column
	// means something else: the default is not compared at all.
	std::string const none = "[]" ;

	// name, group, values per use, maximum uses, defaults
	struct Row { char const* name ; std::string group ; std::string values ; char const* max ; std::string defaults ; } ;
	// The two rows with empty defaults are -analysis_name and -analysis_description, whose
	// defaults contain the start time and are matched by pattern in the next test.
	std::vector< Row > const table = {
		{ "-data", input, many, "1", none },
		{ "-filetype", input, "1", "1", "[ \"guess\" ]" },
		{ "-missing_code", input, "1", "1", "[ \"NA\" ]" },
		{ "-genotype_field", input, "1", "1", none },
		{ "-genotype_probability_scale", input, "1", "1", "[ \"identity\" ]" },
		{ "-assume_chromosome", input, "1", "1", "[ \"NA\" ]" },
		{ "-total_prob_limit", input, "1", "1", "[ \"0.1\" ]" },
		{ "-haploid_genotype_coding", input, "1", "1", "[ \"hom\" ]" },
		{ "-o", output, "1", "1", none },
		{ "-odb", output, "1", "1", none },
		{ "-table_name", output, "1", "1", none },
		{ "-use_long_column_naming_scheme", output, "0", "1", none },
		{ "-log", output, "1", "1", none },
		{ "-list_input_files", output, "0", "1", none },
		{ "-exclude_samples", exclusion, many, "1", none },
		{ "-include_samples", exclusion, many, "1", none },
		{ "-exclude_samples_where", exclusion, "1", "100", none },
		{ "-include_samples_where", exclusion, "1", "100", none },
		{ "-exclude_snps", exclusion, "1", "1", none },
		{ "-frequentist", tests, many, "1", none },
		{ "-bayesian", tests, many, "1", none },
		{ "-pheno", tests, "1", "1", none },
		{ "-baseline_phenotype", tests, "1", "1", none },
		{ "-mpheno", tests, many, "1", none },
		{ "-method", tests, "1", "1", none },
		{ "-call_thresh", tests, "1", "1", "[ \"0.9\" ]" },
		{ "-summary_stats_only", tests, "0", "1", none },
		{ "-full_parameter_estimates", tests, "0", "1", none },
		{ "-cov_names", covariates, many, "1", none },
		{ "-cov_all", covariates, "0", "1", none },
		{ "-cov_all_discrete", covariates, "0", "1", none },
		{ "-cov_all_continuous", covariates, "0", "1", none },
		{ "-stratify_on", covariates, "1", "1", none },
		{ "-interaction", covariates, many, "1", none },
		{ "-sex_column", covariates, "1", "1", "[ \"sex\" ]" },
		{ "-condition_on", conditioning, many, "1", none },
		{ "-t_prior", binary, "0", "1", none },
		{ "-t_df", binary, "1", "1", "[ \"3\" ]" },
		{ "-prior", binary, many, "1", none },
		{ "-prior_sd", binary, many, "1", none },
		{ "-prior_mean", binary, many, "1", none },
		{ "-prior_add", binary, "4", "1", "[ \"0\", \"1\", \"0\", \"0.2\" ]" },
		{ "-prior_dom", binary, "4", "1", "[ \"0\", \"1\", \"0\", \"0.5\" ]" },
		{ "-prior_rec", binary, "4", "1", "[ \"0\", \"1\", \"0\", \"0.5\" ]" },
		{ "-prior_het", binary, "4", "1", "[ \"0\", \"1\", \"0\", \"0.5\" ]" },
		{ "-prior_gen", binary, "6", "1", "[ \"0\", \"1\", \"0\", \"0.2\", \"0\", \"0.5\" ]" },
		{ "-prior_cov", binary, "2", "1", "[ \"0\", \"1000\" ]" },
		{ "-prior_qt_mean_b", qt, "1", "1", none },
		{ "-prior_qt_mean_q", qt, "1", "1", none },
		{ "-prior_qt_V_b", qt, "1", "1", none },
		{ "-prior_qt_V_q", qt, "1", "1", none },
		{ "-prior_qt_a", qt, "1", "1", none },
		{ "-prior_qt_b", qt, "1", "1", none },
		{ "-prior_mqt_c", qt, "1", "1", none },
		{ "-prior_mqt_Q", qt, "1", "1", none },
		{ "-mean_bf", averaging, many, "1", none },
		{ "-debug", other, "0", "1", none },
		{ "-max_iterations", other, "1", "1", "[ \"20\" ]" },
		{ "-printids", other, "0", "1", none },
		{ "-chunk", other, "1", "1", none },
		{ "-hwe", other, "0", "1", none },
		{ "-snpid", other, many, "1", none },
		{ "-range", other, many, "1", none },
		{ "-overlap", other, "0", "1", none },
		{ "-lower_sample_limit", other, "1", "1", "[ \"100\" ]" },
		{ "-analysis_name", other, "1", "1", "" },
		{ "-analysis_description", other, "1", "1", "" },
		{ "-use_raw_phenotypes", other, "0", "1", none },
		{ "-use_raw_covariates", other, "0", "1", none },
		{ "-quantile_normalise_phenotypes", other, "0", "1", none },
		{ "-renorm", other, "0", "1", none },
		{ "-debugxq", hidden, "0", "1", none },
		{ "-debugxq2", hidden, "0", "1", none },
		{ "-print_samples", hidden, "0", "1", none },
		{ "-info_limit", hidden, "1", "1", none },
		{ "-minimum_predictor_count", hidden, "1", "1", "[ \"5\" ]" },
		{ "-tolerance", hidden, "1", "1", "[ \"0.001\" ]" },
		{ "-onechunk", hidden, "0", "1", none },
		{ "-singular_value_limit", hidden, "1", "1", none },
		{ "-no_clobber", hidden, "0", "1", none }
	} ;
	// Guards the table itself, so that a row lost in editing is noticed apart from any change in
	// the options.
	ASSERT_EQ( table.size(), 80u ) ;
	EXPECT_EQ( spec.size(), table.size() ) ;
	for( auto const& row: table ) {
		SCOPED_TRACE( row.name ) ;
		auto const where = spec.find( row.name ) ;
		// Stops the test here, since the iterator is dereferenced on the next line and must not be
		// the end of the map.
		ASSERT_NE( where, spec.end() ) ;
		SpecEntry const& entry = where->second ;
		// Of all the options only -data must be given, so its minimum number of uses is 1 and that
		// of the others 0.
		bool const required = ( std::string( row.name ) == "-data" ) ;
		EXPECT_EQ( entry.group, row.group ) ;
		EXPECT_EQ( entry.required, required ? "1" : "0" ) ;
		EXPECT_EQ( entry.min, required ? "1" : "0" ) ;
		EXPECT_EQ( entry.max, row.max ) ;
		EXPECT_EQ( entry.values_per_use, row.values ) ;
		if( !row.defaults.empty() ) {
			EXPECT_EQ( entry.defaults, row.defaults ) ;
		}
	}
}

// Only the shape of the time stamp is checked, four digits for the year and two for each other
// part, because its value differs from run to run. regex_match() must cover the whole default, so
// extra text before or after it fails.
TEST( OptionTable, AnalysisNameDefaultsCarryVersionAndStartTime ) {
	core::parameters const p ;
	std::string const stamp = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}" ;
	EXPECT_TRUE( std::regex_match(
		p.options.get_default_value( "-analysis_name" ),
		std::regex( "TALIVEN " TALIVEN_VERSION " analysis, started " + stamp )
	) ) << p.options.get_default_value( "-analysis_name" ) ;
	// The description differs from the name only in the "v" before the version.
	EXPECT_TRUE( std::regex_match(
		p.options.get_default_value( "-analysis_description" ),
		std::regex( "TALIVEN v" TALIVEN_VERSION " analysis, started " + stamp )
	) ) << p.options.get_default_value( "-analysis_description" ) ;
}

TEST( OptionTable, HiddenOptionsStayOutOfTheHelpText ) {
	core::parameters const p ;
	std::ostringstream help ;
	help << p.options ;
	std::set< std::string > listed ;
	// An option counts as listed when its name is the first thing on an indented line and is
	// followed by a space, a colon or "<". A name mentioned later in a description is not picked
	// up.
	std::regex const option_line( "^ +(-[A-Za-z0-9_]+)[ :<]" ) ;
	std::istringstream lines( help.str() ) ;
	std::string line ;
	std::smatch match ;
	while( std::getline( lines, line ) ) {
		if( std::regex_search( line, match, option_line ) ) {
			listed.insert( match[1] ) ;
		}
	}
	// Being hidden is not the same as belonging to the group HIDDEN OPTIONS. -mpheno and -prior
	// belong to other groups and are hidden, while -tolerance, -minimum_predictor_count and
	// -no_clobber are in that group and still appear in the help.
	std::set< std::string > const hidden = {
		"-mpheno", "-prior", "-debugxq", "-debugxq2", "-print_samples", "-info_limit",
		"-onechunk", "-singular_value_limit"
	} ;
	auto const spec = parse_spec( p.options.format_spec() ) ;
	for( auto const& entry: spec ) {
		// Works both ways: a hidden option must be absent from the help, and any other must be
		// present.
		EXPECT_EQ( listed.count( entry.first ), hidden.count( entry.first ) ? 0u : 1u ) << entry.first ;
	}
	// The loop above looks only at names in the specification. This count, 80 - 8 = 72, also
	// catches a name that the help lists and the specification does not have.
	EXPECT_EQ( listed.size(), 80u - hidden.size() ) ;
}

// The pair reported follows the rule and not the order of the arguments: "-odb y -o x" is reported
// as -o excluding -odb. Each case should break just the rule it names, which is why the cases that
// pair -summary_stats_only with -frequentist or -bayesian also give -method; without it the
// implication rule would be broken as well.
TEST( OptionTable, RulesBetweenOptions ) {
	using Exclusive = ruvuzezezo::OptionProcessorMutuallyExclusiveOptionsSuppliedException ;
	using Implied = ruvuzezezo::OptionProcessorImpliedOptionNotSuppliedException ;
	// Arguments after -data g s; the expected pair; true for an exclusion.
	struct Case { std::vector< std::string > arguments ; std::string first ; std::string second ; bool exclusive ; } const cases[] = {
		{ { "-odb", "y", "-o", "x" }, "-o", "-odb", true },
		{ { "-summary_stats_only", "-frequentist", "1", "-method", "ml" }, "-summary_stats_only", "-frequentist", true },
		{ { "-summary_stats_only", "-bayesian", "1", "-method", "ml" }, "-summary_stats_only", "-bayesian", true },
		{ { "-summary_stats_only", "-pheno", "p" }, "-summary_stats_only", "-pheno", true },
		{ { "-summary_stats_only", "-mpheno", "p", "q" }, "-summary_stats_only", "-mpheno", true },
		// Both groups are excluded as a whole, the column of sex included.
		{ { "-summary_stats_only", "-sex_column", "gender" }, "-summary_stats_only", "-sex_column", true },
		{ { "-summary_stats_only", "-interaction", "c" }, "-summary_stats_only", "-interaction", true },
		{ { "-summary_stats_only", "-stratify_on", "c" }, "-summary_stats_only", "-stratify_on", true },
		{ { "-summary_stats_only", "-cov_all" }, "-summary_stats_only", "-cov_all", true },
		{ { "-summary_stats_only", "-condition_on", "rs1" }, "-summary_stats_only", "-condition_on", true },
		{ { "-cov_all", "-cov_names", "a" }, "-cov_names", "-cov_all", true },
		{ { "-cov_names", "a", "-cov_all_discrete" }, "-cov_names", "-cov_all_discrete", true },
		{ { "-cov_names", "a", "-cov_all_continuous" }, "-cov_names", "-cov_all_continuous", true },
		{ { "-cov_all_discrete", "-cov_all" }, "-cov_all", "-cov_all_discrete", true },
		{ { "-cov_all", "-cov_all_continuous" }, "-cov_all", "-cov_all_continuous", true },
		{ { "-cov_all_continuous", "-cov_all_discrete" }, "-cov_all_discrete", "-cov_all_continuous", true },
		{ { "-frequentist", "1" }, "-frequentist", "-method", false },
		{ { "-bayesian", "1" }, "-bayesian", "-method", false },
		{ { "-full_parameter_estimates", "-method", "newml" }, "-full_parameter_estimates", "-frequentist", false },
		{ { "-prior_mean", "0" }, "-prior_mean", "-prior_sd", false }
	} ;
	for( auto const& c: cases ) {
		// The required -data comes first so that its absence cannot be the error raised. It takes
		// values up to the next option, so the arguments of each case must begin with an option
		// name.
		std::vector< std::string > arguments = { "-data", "g", "s" } ;
		arguments.insert( arguments.end(), c.arguments.begin(), c.arguments.end() ) ;
		SCOPED_TRACE( c.first + " " + c.second ) ;
		core::parameters p ;
		try {
			process( p, arguments ) ;
			// Reached only when process() returns normally. The failure is not fatal, so the
			// remaining cases still run.
			ADD_FAILURE() << "no rule fired" ;
		}
		catch( Exclusive const& e ) {
			// Catches a rule of the wrong kind: an exclusion raised where the case expects an
			// implication fails here, and the other handler does the reverse.
			EXPECT_TRUE( c.exclusive ) ;
			EXPECT_EQ( e.get_excluding_option(), c.first ) ;
			EXPECT_EQ( e.get_excluded_option(), c.second ) ;
		}
		catch( Implied const& e ) {
			EXPECT_FALSE( c.exclusive ) ;
			EXPECT_EQ( e.get_implying_option(), c.first ) ;
			EXPECT_EQ( e.get_implied_option(), c.second ) ;
		}
	}
}

// The counterpart of RulesBetweenOptions: here the implied options are supplied, -method with
// -frequentist and -bayesian, -frequentist with -full_parameter_estimates, and -prior_sd with
// -prior_mean. A rule made too strict would show up as an exception.
TEST( OptionTable, AcceptsTheCombinationsTheRulesAllow ) {
	std::vector< std::vector< std::string > > const accepted = {
		{ "-data", "g", "s" },
		{ "-data", "g1", "s1", "g2", "s2", "-summary_stats_only", "-o", "x" },
		{ "-data", "g", "s", "-frequentist", "add", "dom", "-bayesian", "1", "-method", "ml", "-pheno", "p", "-cov_names", "a", "b" },
		{ "-data", "g", "s", "-frequentist", "1", "-method", "newml", "-full_parameter_estimates", "-prior_sd", "1", "-prior_mean", "0" },
		{ "-data", "g", "s", "-exclude_samples_where", "a=1", "-exclude_samples_where", "b!=2", "-include_samples_where", "c=3" },
		{ "-data", "g", "s", "-prior_gen", "0", "1", "0", "1", "0", "1", "-prior_cov", "0", "2", "-mean_bf", "1", "2", "3" },
		{ "-data", "g", "s", "-no_clobber", "-tolerance", "0.1", "-minimum_predictor_count", "3", "-table_name", "t" }
	} ;
	for( auto const& arguments: accepted ) {
		core::parameters p ;
		// The number of arguments identifies the failing case, since the seven lists have
		// different lengths: 3, 8, 15, 12, 9, 17 and 10.
		EXPECT_NO_THROW( process( p, arguments ) ) << arguments.size() ;
	}
}

TEST( OptionTable, ConditionsMayBeGivenUpToAHundredTimes ) {
	for( std::string const option: { "-exclude_samples_where", "-include_samples_where" } ) {
		// The last number of uses allowed and the first one refused, matching the maximum of 100
		// in the option table.
		for( int const uses: { 100, 101 } ) {
			std::vector< std::string > arguments = { "-data", "g", "s" } ;
			for( int i = 0; i < uses; ++i ) {
				arguments.push_back( option ) ;
				// Each use gets its own value, c=0, c=1 and so on, so the count checked below does
				// not depend on how repeated values are treated.
				arguments.push_back( "c=" + std::to_string( i ) ) ;
			}
			// A fresh record for each round, so that uses from an earlier round cannot count
			// towards the limit.
			core::parameters p ;
			if( uses <= 100 ) {
				EXPECT_NO_THROW( process( p, arguments ) ) << option ;
				// One value per use, so 100 uses must leave 100 values; a later use adds to the
				// earlier ones and does not replace them.
				EXPECT_EQ( p.options.get_values( option ).size(), 100u ) ;
			} else {
				EXPECT_THROW( process( p, arguments ), ruvuzezezo::OptionValueInvalidException ) << option ;
			}
		}
	}
}
