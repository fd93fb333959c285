#ifndef CORE_PARAMETERS_HPP
#define CORE_PARAMETERS_HPP

#include <array>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "ruvuzezezo/OptionProcessor.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/GenomePositionRange.hpp"
#include "ruzerev/VariantIdentifyingDataTest.hpp"
#include "ruzerev/WithSNPDosagesCohortIndividualSource.hpp"
#include "tabulo/Storage.hpp"
#include "core/method.hpp"

namespace core {
	// Raised by parameters::process_options for a command line without a
	// single argument; the entry point answers it with a short usage.
	struct NoArgumentsError: public std::exception {
		char const* what() const throw() override { return "NoArgumentsError" ; }
	} ;

	// The settings of one run: the declared command-line options, the values
	// derived from them and the output tee that every message goes through.
	// The entry point builds exactly one, processes the command line into it
	// and hands it to the analysis, which reads the fields as plain data.
	//
	// Every option is read and checked here, once, into a typed field; the
	// analysis never looks an option up by name. After processing the
	// record does not change: the analysis holds it by const reference and
	// keeps what it works out from the sample files (the covariates chosen
	// by class, the dosage columns of -condition_on) in its own members. The
	// one thing written through it is `ostream_tee`, which is mutable.
	struct parameters {
	public:
		// Conditioning variants: the test that recognises each one, and the
		// dosage kinds ("add", "dom", "het", "rec") to condition on, in the
		// order of the command line.
		typedef ruzerev::WithSNPDosagesCohortIndividualSource::Request SNPConditioningSpec ;

		// One -prior specification of the likelihood-based fits,
		// "<parameter name>~<family>(<value>,<value>)", the family "gaussian"
		// (mean, variance) or "logF" (nu1, nu2) in any case.
		struct PriorSpecification {
			enum Family { gaussian, logF } ;
			// As given, for the messages.
			std::string text ;
			std::string parameter ;
			Family family = gaussian ;
			double first = 0 ;
			double second = 0 ;
			// Set when the spec is well formed but its family or values are
			// not sound (an unknown family, a wrong number of values, values
			// that are not numbers or out of range): the error to raise if the
			// spec names a parameter of a model. A spec that names no
			// parameter of a model is skipped whatever it holds, so that one
			// list serves the null and the alternative model.
			std::exception_ptr refusal ;
		} ;
		typedef std::vector< PriorSpecification > PriorSpecifications ;

		// Reads the -prior values. Raises ruzerev::BadArgumentError, naming
		// this function and the spec, for a spec that is not of the form
		// above and for a second spec of one name, whatever the names of the
		// models' parameters; the other faults are kept in `refusal`.
		static PriorSpecifications parse_prior_specifications( std::vector< std::string > const& specs ) ;

		// Reads the blank-separated -range values, each range once. A
		// malformed one is reported to the tee ("!! ERROR: The range
		// specification ... is malformed.") and its error passes out:
		// ruzerev::BadArgumentError, or StringConversionError for a bound
		// that is not a number.
		static std::set< ruzerev::GenomePositionRange > parse_position_ranges( std::string const& spec, ruvuzezezo::OstreamTee& tee ) ;

		// Raises ruzerev::BadArgumentError, naming the condition, the option
		// and the form expected, for a sample-selection condition
		// (-include_samples_where, -exclude_samples_where) that is not of the
		// form <column>=<value> or <column>!=<value>. Whether the column
		// exists depends on the sample files and is not checked here.
		static void check_sample_condition_form( std::string const& option, std::string const& condition ) ;

		// The value stored for a missing covariate or phenotype value.
		static constexpr double missing_code_value = std::numeric_limits< double >::quiet_NaN() ;
		static bool is_missing( double value ) ;

	public:
		parameters() ;
		parameters( parameters const& ) = delete ;
		parameters& operator=( parameters const& ) = delete ;

		// Declares the program's whole option vocabulary on the given processor.
		// The constructor calls it on `options`.
		void declare_options( ruvuzezezo::OptionProcessor& options ) const ;

		// Parses and checks the command line and reads it into the fields.
		// Raises NoArgumentsError when there is no argument at all. When the
		// results are to go to standard output (-o -), every message goes to
		// standard error instead (the tee's "screen" stream), from the
		// reports of a faulty command line on.
		void process_options( int argc, char const* const* argv ) ;

		// Writes the start-up banner to the tee.
		void print_header() ;

		// Writes the settings summary (data files, tests, method, covariates)
		// to the tee.
		void print() ;

		// Builds the results sink the options ask for: a delimited file for
		// -o, the SQLite database for -odb (its table named by -table_name
		// when given). Raises ruvuzezezo::OptionProcessingException when
		// neither is given, and ruvuzezezo::HaltProgramWithReturnCode with 0
		// when -no_clobber finds the output path taken.
		tabulo::Storage::UniquePtr get_results_sink() ;

	public:
		ruvuzezezo::OptionProcessor options ;
		std::string program_name ;
		// The program as the user invoked it (the base name of its path), as
		// usage hints name it; "taliven" until a command line is processed.
		std::string command_name ;
		std::string version ;
		// The -o path, "-" for standard output; not given when the results go
		// to a database (-odb).
		std::optional< std::string > results_file ;
		std::vector< std::string > data ;
		std::vector< std::string > sample_data ;
		// Files of sample identifiers; empty: not given.
		std::vector< std::string > exclude_samples ;
		std::vector< std::string > include_samples ;
		// Conditions on sample-file columns, in command-line order, each of
		// the form <column>=<value> or <column>!=<value>.
		std::vector< std::string > include_samples_where ;
		std::vector< std::string > exclude_samples_where ;
		std::vector< std::string > exclude_snps ;
		// The -filetype keyword, one of the readable types or "bed".
		std::string filetype ;
		// The chromosome of variants whose file does not say, when given.
		std::optional< std::string > assume_chromosome ;
		// The analysis writes its messages here; the one part of the record
		// written after processing.
		mutable ruvuzezezo::OstreamTee ostream_tee ;
		std::string genotype_field ;
		std::string genotype_probability_scale ;
		std::string missing_code ;
		std::string pheno ;
		std::vector< std::string > mpheno ;
		// -1: all covariates, -2: all discrete ones, -3: all continuous ones.
		std::vector< int > cov_codes ;
		std::vector< std::string > cov_names ;
		bool no_covariates ;
		SNPConditioningSpec condition_on ;
		std::string sex_column ;
		// Whether -sex_column was given (the column named is then required
		// under -method newml).
		bool sex_column_given ;
		// The outcome level of the -pheno phenotype taken as the baseline.
		std::optional< std::string > baseline_phenotype ;
		bool use_long_column_naming_scheme ;
		// "hom", "het" or "guess"; under -method newml, which reads it, any
		// other value is refused.
		std::string haploid_genotype_coding ;
		std::vector< std::string > stratify_on ;
		// -summary_stats_only: summarise the samples and variants, fit nothing.
		bool summary_stats_only ;
		// -use_raw_phenotypes, -use_raw_covariates: continuous values are
		// used as given instead of normalised.
		bool use_raw_phenotypes ;
		bool use_raw_covariates ;
		// -quantile_normalise_phenotypes: continuous phenotypes are mapped to
		// normal quantiles instead (unless -use_raw_phenotypes).
		bool quantile_normalise_phenotypes ;
		// -overlap: keep only the variants that every cohort holds.
		bool overlap ;
		// Model codes: 1 add, 2 dom, 3 rec, 4 gen, 5 het, 6 het+hom.
		std::vector< int > bayesian ;
		std::vector< int > frequentist ;
		method_code method ;
		std::map< std::string, int > model_codes ;
		bool t_prior ;
		bool use_mean_bf ;
		double t_df ;
		// Binary-trait priors: intercept mean and variance, then the mean and
		// variance of each genetic effect; covariates: mean and variance.
		std::array< double, 4 > prior_add ;
		std::array< double, 4 > prior_dom ;
		std::array< double, 4 > prior_rec ;
		std::array< double, 4 > prior_het ;
		std::array< double, 6 > prior_gen ;
		std::array< double, 2 > prior_cov ;
		// Quantitative-trait priors; -999 means "not given".
		double prior_qt_mean_q ;
		double prior_qt_mean_b ;
		double prior_qt_V_q ;
		double prior_qt_V_b ;
		double prior_qt_a ;
		double prior_qt_b ;
		double prior_mqt_c ;
		double prior_mqt_Q ;
		std::vector< int > mean_bf_weights ;
		bool onechunk ;
		double info_limit ;
		int max_iterations ;
		double call_thresh ;
		// The -chunk size; without it the run chooses the chunk size
		// (default_chunk variants at most).
		std::optional< int > chunk ;
		static constexpr int default_chunk = 100 ;
		std::set< std::string > snpids ;
		// The -range values, each once; empty: not given.
		std::set< ruzerev::GenomePositionRange > range ;
		bool debugxq ;
		bool debugxq2 ;
		bool print_samples ;
		bool printids ;
		bool renorm ;
		bool hwe ;
		double tolerance ;
		double total_prob_limit ;
		double singular_value_limit ;
		int lower_sample_limit ;
		// Whether -lower_sample_limit was given: the likelihood-based fits
		// keep their own limit otherwise.
		bool lower_sample_limit_given ;

		// The likelihood-based fits (-method newml).
		//
		// The covariates given an interaction term with the genetic effect.
		std::vector< std::string > interaction ;
		bool full_parameter_estimates ;
		double minimum_predictor_count ;
		// The iteration limit as the option table declares it (20 when
		// -max_iterations is absent), which these fits read.
		int likelihood_max_iterations ;
		// -debug: the fits write their steps to the log.
		bool debug ;
		// -prior, for frequentist models.
		PriorSpecifications priors ;
		// -prior_sd and -prior_mean of Bayesian models; empty: not given.
		std::vector< double > prior_sd ;
		std::vector< double > prior_mean ;
		// -prior_cov as given, (mean, standard deviation), or as the option
		// table declares it, (0, 1000); `prior_cov` above holds the variance
		// instead and another default, for the classic Bayesian tests.
		std::array< double, 2 > likelihood_prior_cov ;

	private:
		void send_messages_away_from_standard_output_if_results_go_there() ;
		// Warns of options given that only the other family of methods reads
		// (-t_prior or -prior_add under -method newml, -prior_sd under -method
		// ml, ...), naming what this run's method reads instead.
		void note_values_ending_in_a_carriage_return() ;
		void note_options_the_method_does_not_read() ;
	} ;
}

#endif
