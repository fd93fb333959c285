#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruvuzezezo/OptionProcessorExceptions.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/GenomePositionRange.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/SampleFilter.hpp"
#include "ruzerev/WithSNPDosagesCohortIndividualSource.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "core/parameters.hpp"
#include "context/context_error_reporting.hpp"
#include "context/hash_path_matches.hpp"
#include "ruvuzezezo/halt_run.hpp"
#include "settings/output_paths.hpp"
#include "settings/refuse_to_overwrite.hpp"

namespace core {
	namespace {
		std::vector< int > read_models(
			ruvuzezezo::OptionProcessor const& options,
			std::string const& option,
			std::map< std::string, int > const& model_codes,
			std::string const& kind
		) {
			std::vector< std::string > const values = options.get_values( option ) ;
			std::vector< int > result ;
			for( std::string const& value: values ) {
				auto const where = model_codes.find( ruzerev::string_utils::to_lower( value ) ) ;
				if( where == model_codes.end() ) {
					throw ruvuzezezo::OptionProcessingException(
						option, values,
						kind + " models must be 1 (or 'add'), 2 (or 'dom'), 3 (or 'rec'), 4 (or 'gen'), 5 (or 'het'), or 6 (or 'het+hom')."
					) ;
				}
				result.push_back( where->second ) ;
			}
			return result ;
		}

		method_code read_method( ruvuzezezo::OstreamTee& tee, std::string const& value, bool* renorm ) {
			// Method names are case-sensitive.
			for( method_code const method: { threshold_method, score_method, expected_method, ml_method, newml_method, em_method } ) {
				if( value == method_name( method ) ) {
					// Expected dosages need probabilities that sum to one.
					if( method == expected_method ) {
						*renorm = true ;
					}
					return method ;
				}
			}
			ruvuzezezo::flush_and_halt( tee, "\"" + value + "\" is not a valid method.  Options are: score, em, ml, newml, expected, or threshold.\n" ) ;
		}

		// Variant specs each followed by the dosages to condition on; a variant
		// with no dosage of its own gets the additive one.
		parameters::SNPConditioningSpec read_conditioning_variants(
			ruvuzezezo::OstreamTee& tee,
			std::vector< std::string > const& values
		) {
			parameters::SNPConditioningSpec result ;
			for( std::string const& value: values ) {
				if( value == "add" || value == "gen" || value == "dom" || value == "het" || value == "rec" ) {
					if( result.empty() ) {
						ruvuzezezo::flush_and_halt( tee, "COMPUTER SAYS NO!!!!! When using -condition_on, specify an rsid, snpid or position before any dosages to condition on.\n" ) ;
					}
					std::set< std::string >& current = result.back().second ;
					if( value == "gen" ) {
						current.insert( "add" ) ;
						current.insert( "het" ) ;
					} else {
						current.insert( value ) ;
					}
				} else {
					std::shared_ptr< ruzerev::VariantIdentifyingDataTest > const test(
						ruzerev::WithSNPDosagesCohortIndividualSource::create_snp_matcher( value, "=" )
					) ;
					result.emplace_back( test, std::set< std::string >() ) ;
				}
			}
			for( auto& entry: result ) {
				if( entry.second.empty() ) {
					entry.second.insert( "add" ) ;
				}
			}
			return result ;
		}

		// Refuses a value that reads as a number but that the option's meaning
		// excludes, naming the option, the value as typed and what is allowed.
		[[noreturn]] void refuse_value(
			ruvuzezezo::OptionProcessor const& options,
			std::string const& option,
			std::string const& value,
			std::string const& allowed
		) {
			throw ruvuzezezo::OptionValueInvalidException(
				option, options.get_values( option ),
				ruvuzezezo::describe_option_value( option, value ) + " is out of range: " + allowed
			) ;
		}

		void require_above_zero( ruvuzezezo::OptionProcessor const& options, std::string const& option, double value ) {
			if( !( value > 0 && std::isfinite( value ) ) ) {
				refuse_value( options, option, options.get_value( option ), "it must be a number above 0" ) ;
			}
		}

		void require_at_least( ruvuzezezo::OptionProcessor const& options, std::string const& option, double value, int limit ) {
			if( !( value >= limit && std::isfinite( value ) ) ) {
				refuse_value( options, option, options.get_value( option ), "it must be a number of at least " + std::to_string( limit ) ) ;
			}
		}

		// `text` is the value as typed, of which `value` was read.
		void require_whole_number_of_at_least(
			ruvuzezezo::OptionProcessor const& options,
			std::string const& option,
			std::string const& text,
			int value,
			int limit,
			std::string const& context = ""
		) {
			if( value < limit ) {
				refuse_value( options, option, text, context + "it must be a whole number of at least " + std::to_string( limit ) ) ;
			}
		}

		// Why a prior of n values refuses a standard deviation: "the 2nd
		// value is a standard deviation, ...", "the 2nd and 4th values are
		// standard deviations, ...", "the 2nd, 4th and 6th values are ...".
		std::string why_standard_deviations_must_be_positive( std::size_t n ) {
			std::string positions ;
			for( std::size_t position = 2; position <= n; position += 2 ) {
				if( position > 2 ) {
					positions += ( position == n ) ? " and " : ", " ;
				}
				positions += std::to_string( position ) + ( position == 2 ? "nd" : "th" ) ;
			}
			return "the " + positions + ( n > 2 ? " values are standard deviations" : " value is a standard deviation" )
				+ ", which must be above 0" ;
		}

		// Each prior's standard deviations (every second value, from the
		// second) are stored squared, as variances.
		template< std::size_t N >
		void read_prior( ruvuzezezo::OptionProcessor const& options, std::string const& option, std::array< double, N >* prior ) {
			if( !options.check_if_option_was_supplied( option ) ) {
				return ;
			}
			std::vector< double > const values = options.get_values< double >( option ) ;
			// The option table fixes the number of values.
			RUZ_CHECK( values.size() == N ) ;
			for( std::size_t i = 0; i < N; ++i ) {
				// A standard deviation of 0 gives a variance of 0, by which the
				// fits divide.
				if( i % 2 == 1 && !( values[i] > 0 && std::isfinite( values[i] ) ) ) {
					refuse_value(
						options, option, options.get_values( option )[i],
						why_standard_deviations_must_be_positive( N )
					) ;
				}
				( *prior )[i] = ( i % 2 == 1 ) ? values[i] * values[i] : values[i] ;
			}
		}

		void read_double_if_supplied( ruvuzezezo::OptionProcessor const& options, std::string const& option, double* value ) {
			if( options.check_if_option_was_supplied( option ) ) {
				*value = options.get_value< double >( option ) ;
			}
		}

		// The keywords of -filetype, "bed" (the PLINK binary fileset, read as
		// "binary_ped") after the three most used.
		std::vector< std::string > accepted_file_types() {
			std::vector< std::string > result = ruzerev::get_readable_file_types() ;
			result.insert( result.begin() + std::min< std::ptrdiff_t >( 3, std::ptrdiff_t( result.size() ) ), "bed" ) ;
			return result ;
		}

		// A model code as the user may write it: "2 (dom)".
		std::string describe_model( int code ) {
			char const* const names[] = { "add", "dom", "rec", "gen", "het", "het+hom" } ;
			RUZ_CHECK( code >= 1 && code <= 6 ) ;
			return std::to_string( code ) + " (" + names[ code - 1 ] + ")" ;
		}

		// The likelihood-based fits run one model: the first frequentist one,
		// or the first Bayesian one when no frequentist model is given. The
		// others would silently give no columns, so the run says which are
		// left out and how to get them.
		std::string describe_models_not_run( std::vector< int > const& frequentist, std::vector< int > const& bayesian ) {
			bool const runs_frequentist = !frequentist.empty() ;
			std::vector< int > const& run_list = runs_frequentist ? frequentist : bayesian ;
			std::string const run_model = std::string( runs_frequentist ? "-frequentist " : "-bayesian " ) + std::to_string( run_list.front() ) ;
			std::vector< std::string > left_out ;
			std::vector< std::string > ways ;
			// Each model once, and not the one that is run.
			auto leave_out = [&]( std::string const& option, int code ) {
				std::string const way = option + " " + std::to_string( code ) ;
				if( way != run_model && std::find( ways.begin(), ways.end(), way ) == ways.end() ) {
					left_out.push_back( option + " " + describe_model( code ) ) ;
					ways.push_back( way ) ;
				}
			} ;
			for( int const code: frequentist ) {
				leave_out( "-frequentist", code ) ;
			}
			for( int const code: bayesian ) {
				leave_out( "-bayesian", code ) ;
			}
			if( left_out.empty() ) {
				return "" ;
			}
			return "WARNING : -method newml fits one model per run, here " + std::string( runs_frequentist ? "-frequentist " : "-bayesian " )
				+ describe_model( run_list.front() ) + ". These models are not run: "
				+ ruzerev::string_utils::join( left_out, ", " ) + ". To get their results, run each in a run of its own ("
				+ ruzerev::string_utils::join( ways, "; " ) + ").\n" ;
		}
	}

	void parameters::process_options( int argc, char const* const* argv ) {
		// Usage hints name the program as the user typed it.
		if( argc >= 1 && argv[0] != nullptr ) {
			std::string const name = std::filesystem::path( argv[0] ).filename().string() ;
			if( !name.empty() ) {
				command_name = name ;
			}
		}
		if( argc <= 1 ) {
			throw NoArgumentsError() ;
		}
		try {
			options.process( argc, argv ) ;
		}
		catch( ruvuzezezo::OptionProcessorHelpRequestedException const& ) {
			// The text asked for goes to standard output in any case.
			throw ;
		}
		catch( ruvuzezezo::OptionProcessorSpecRequestedException const& ) {
			throw ;
		}
		catch( std::exception const& ) {
			// The report of a command line that asked for its results on
			// standard output must not land among them.
			send_messages_away_from_standard_output_if_results_go_there() ;
			throw ;
		}
		send_messages_away_from_standard_output_if_results_go_there() ;

		// The files a run of this command line would read, as its results
		// file would record them, for a workflow that reruns a job when one
		// of them changes: found by the run's own rules (a "#" expanded, the
		// .bim and .fam of a .bed in whatever letter case), before any output
		// is checked or opened, since none is written.
		if( options.check_if_option_was_supplied( "-list_input_files" ) ) {
			// A genotype path whose files the run would refuse (a "#" that
			// would take in more than the chromosome, two files of one
			// chromosome, a path that names none) is refused in the run's
			// words, by the run's own function, so that no job is listed
			// that could only fail.
			impl::run_reporting_data_errors( ostream_tee, [this]() {
				if( !options.check_if_option_was_supplied( "-data" ) ) {
					return ;
				}
				std::vector< std::string > const values = options.get_values( "-data" ) ;
				for( std::size_t i = 0; i < values.size(); i += 2 ) {
					impl::find_genotype_files( values[i], i + 1 < values.size() ? values[ i + 1 ] : std::string() ) ;
				}
			} ) ;
			std::cout << tabulo::FlatFileOutputter::describe_inputs( impl::inputs_of_the_run( options ) ) << std::flush ;
			if( !std::cout ) {
				std::cerr << "ERROR : could not write the list of input files to the standard output.\n" ;
				throw ruvuzezezo::HaltProgramWithReturnCode( -1 ) ;
			}
			throw ruvuzezezo::HaltProgramWithReturnCode( 0 ) ;
		}

		note_values_ending_in_a_carriage_return() ;

		if( options.check_if_option_was_supplied( "-o" ) ) {
			results_file = options.get_value( "-o" ) ;
		}

		// Before the log file is opened, so that -log and -o naming the same
		// existing file is refused before the log truncates it.
		if( options.check_if_option_was_supplied( "-no_clobber" ) ) {
			// "-o -" writes to standard output, never to a file named "-".
			if( results_file && *results_file != "-" ) {
				impl::refuse_to_overwrite( ostream_tee, *results_file ) ;
			}
			if( options.check_if_option_was_supplied( "-odb" ) ) {
				impl::refuse_to_overwrite( ostream_tee, options.get_value( "-odb" ) ) ;
			}
		}

		// Before any output is opened (the log truncates its file at once):
		// each output must be writable and none may be another output or one
		// of the run's inputs.
		{
			std::string const problem = impl::check_output_paths( options ) ;
			if( !problem.empty() ) {
				ruvuzezezo::flush_and_halt( ostream_tee, problem ) ;
			}
		}

		if( options.check_if_option_was_supplied( "-log" ) ) {
			std::string const path = options.get_value( "-log" ) ;
			errno = 0 ;
			std::unique_ptr< std::ofstream > log( new std::ofstream( path.c_str(), std::ios::out | std::ios::trunc ) ) ;
			if( !log->is_open() ) {
				std::string const reason = ( errno != 0 ) ? ( " (" + std::string( std::strerror( errno ) ) + ")" ) : std::string() ;
				ruvuzezezo::flush_and_halt( ostream_tee, "ERROR : could not open the log file \"" + path + "\"" + reason + ".\n" ) ;
			}
			// A log that cannot be written ends the run (the tee checks it at
			// every flush and when it is closed).
			ostream_tee.add_checked_file( "log", std::move( log ), path ) ;
		}

		{
			std::vector< std::string > const values = options.get_values( "-data" ) ;
			if( values.size() % 2 != 0 ) {
				ruvuzezezo::flush_and_halt( ostream_tee, "ERROR: -data must be supplied an even number of values.\n" ) ;
			}
			for( std::size_t i = 0; i < values.size(); i += 2 ) {
				data.push_back( values[i] ) ;
				sample_data.push_back( values[i+1] ) ;
			}
		}
		// Before any input is read, and after the log is opened, so that
		// the log says why the run did not start.
		{
			std::string const problem = impl::check_genotype_files_read_once( options ) ;
			if( !problem.empty() ) {
				ruvuzezezo::flush_and_halt( ostream_tee, problem ) ;
			}
		}

		missing_code = options.get_value( "-missing_code" ) ;
		if( options.check_if_option_was_supplied( "-exclude_samples" ) ) {
			exclude_samples = options.get_values( "-exclude_samples" ) ;
		}
		for( auto const& list: {
			std::make_pair( "-include_samples", &include_samples ),
			std::make_pair( "-include_samples_where", &include_samples_where ),
			std::make_pair( "-exclude_samples_where", &exclude_samples_where )
		} ) {
			if( options.check_if_option_was_supplied( list.first ) ) {
				*list.second = options.get_values( list.first ) ;
			}
		}
		// The form alone: whether the columns exist is for the sample files
		// to say.
		for( auto const& conditions: {
			std::make_pair( "-include_samples_where", &include_samples_where ),
			std::make_pair( "-exclude_samples_where", &exclude_samples_where )
		} ) {
			for( std::string const& condition: *conditions.second ) {
				check_sample_condition_form( conditions.first, condition ) ;
			}
		}
		if( options.check_if_option_was_supplied( "-exclude_snps" ) ) {
			exclude_snps = options.get_values( "-exclude_snps" ) ;
		}
		if( options.check_if_option_was_supplied( "-frequentist" ) ) {
			frequentist = read_models( options, "-frequentist", model_codes, "Frequentist" ) ;
		}
		if( options.check_if_option_was_supplied( "-bayesian" ) ) {
			bayesian = read_models( options, "-bayesian", model_codes, "Bayesian" ) ;
		}
		if( options.check_if_option_was_supplied( "-renorm" ) ) {
			renorm = true ;
		}
		if( options.check_if_option_was_supplied( "-pheno" ) ) {
			pheno = options.get_value( "-pheno" ) ;
		}
		summary_stats_only = options.check_if_option_was_supplied( "-summary_stats_only" ) ;
		use_raw_phenotypes = options.check_if_option_was_supplied( "-use_raw_phenotypes" ) ;
		use_raw_covariates = options.check_if_option_was_supplied( "-use_raw_covariates" ) ;
		quantile_normalise_phenotypes = options.check_if_option_was_supplied( "-quantile_normalise_phenotypes" ) ;
		if( options.check_if_option_was_supplied( "-mpheno" ) ) {
			mpheno = options.get_values( "-mpheno" ) ;
		}
		if( options.check_if_option_was_supplied( "-method" ) ) {
			method = read_method( ostream_tee, options.get_value( "-method" ), &renorm ) ;
		}
		// Refused before any input is opened: an unknown type would read the
		// files as GEN.
		{
			filetype = options.get_value( "-filetype" ) ;
			std::vector< std::string > const accepted = accepted_file_types() ;
			if( std::find( accepted.begin(), accepted.end(), filetype ) == accepted.end() ) {
				throw ruvuzezezo::OptionValueInvalidException(
					"-filetype", options.get_values( "-filetype" ),
					ruvuzezezo::describe_option_value( "-filetype", filetype ) + " is not a file type: the types accepted are "
					+ ruzerev::string_utils::join( accepted, ", " ) + " (\"guess\" chooses by the file name)"
				) ;
			}
		}
		if( options.check_if_option_was_supplied( "-assume_chromosome" ) ) {
			// Read as a chromosome name is read from a file: blanks around it
			// are no part of it, and a name of none ("NA", the option's default
			// and the way a variant without chromosome prints) gives none.
			std::string const value = options.get_value( "-assume_chromosome" ) ;
			std::size_t const first = value.find_first_not_of( " \t\r\n\v\f" ) ;
			std::string const name = ( first == std::string::npos ) ? std::string()
				: value.substr( first, value.find_last_not_of( " \t\r\n\v\f" ) + 1 - first ) ;
			if( name.empty() ) {
				throw ruvuzezezo::OptionValueInvalidException(
					"-assume_chromosome", options.get_values( "-assume_chromosome" ),
					ruvuzezezo::describe_option_value( "-assume_chromosome", value ) + " names no chromosome: give one (1-22, X, Y, XY, MT or a contig's name)"
				) ;
			}
			if( !ruzerev::names_no_chromosome( name ) ) {
				assume_chromosome = name ;
			}
		}

		// The likelihood-based run reports its counts and information
		// measures beside its test, for the sample sets of its phenotype:
		// without a phenotype it has neither.
		if( summary_stats_only && method == newml_method ) {
			throw ruvuzezezo::OptionProcessingException(
				"-method", options.get_values( "-method" ),
				"-method newml cannot run with -summary_stats_only, which asks for no test: newml reports its summaries"
				" (counts, frequencies and information per sample set) beside its test. For the summary statistics alone"
				" leave out -method newml; for newml's, leave out -summary_stats_only and give -pheno with -frequentist or -bayesian"
			) ;
		}
		// Only the likelihood-based fits know the model het+hom.
		if( method != newml_method ) {
			for( auto const& models: { std::make_pair( "-frequentist", &frequentist ), std::make_pair( "-bayesian", &bayesian ) } ) {
				std::vector< std::string > const values = options.check_if_option_was_supplied( models.first )
					? options.get_values( models.first ) : std::vector< std::string >() ;
				for( std::size_t i = 0; i < models.second->size() && i < values.size(); ++i ) {
					if( ( *models.second )[i] == 6 ) {
						throw ruvuzezezo::OptionValueInvalidException(
							models.first, values,
							ruvuzezezo::describe_option_value( models.first, values[i] ) + " asks for the model het+hom (6), which needs -method newml;"
							" -method " + std::string( method_name( method ) ) + " fits the models 1 (add), 2 (dom), 3 (rec), 4 (gen) and 5 (het)"
						) ;
					}
				}
			}
		}

		if( frequentist.empty() && bayesian.empty() ) {
			if( !summary_stats_only ) {
				ruvuzezezo::flush_and_halt( ostream_tee, "ERROR : you must specify either a frequentist or bayesian test to perform, or the -summary_stats_only option.\n" ) ;
			}
		} else {
			if( pheno == "NULL" && mpheno.empty() ) {
				ruvuzezezo::flush_and_halt( ostream_tee, "ERROR : you need to specify at least one phenotype to test using the -pheno or -mpheno options.\n" ) ;
			}
			if( pheno != "NULL" && !mpheno.empty() ) {
				ruvuzezezo::flush_and_halt( ostream_tee, "ERROR : you cannot use both the -pheno and -mpheno flags at the same time.\n" ) ;
			}
			if( pheno == "NULL" && mpheno.size() == 1 ) {
				ruvuzezezo::flush_and_halt(
					ostream_tee,
					"ERROR : you have selected only one phenotype with the -mpheno option. In this case you should use the -pheno option. The -mpheno option is for at least 2 quantitative phenotypes.\n"
				) ;
			}
			if( mpheno.size() > 25 ) {
				ruvuzezezo::flush_and_halt(
					ostream_tee,
					"ERROR :  there is currently an upper limit of 25 quantitative phenotypes when using the -mpheno option. If this is a problem for you ask the developers.\n"
				) ;
			}
			if( mpheno.size() >= 2 ) {
				// Several phenotypes are tested together by Bayesian tests
				// alone, of continuous phenotypes: without a Bayesian model, or
				// under a method that runs none, the run would test nothing.
				// Said before any prior is asked for or warned about.
				if( bayesian.empty() ) {
					ruvuzezezo::flush_and_halt(
						ostream_tee,
						"ERROR : -mpheno runs Bayesian tests only (of its 2 to 25 continuous phenotypes together), and this run asks for"
						" no -bayesian model: you can't currently do frequentist tests with the -mpheno option. Give -bayesian with the"
						" models to fit, under -method expected or -method threshold, with the priors they need (-prior_qt_mean_b,"
						" -prior_qt_V_b, -prior_mqt_c and -prior_mqt_Q; -bayesian 5 adds -prior_qt_mean_q, -bayesian 4 -prior_qt_mean_q"
						" and -prior_qt_V_q); or, for frequentist tests, test each phenotype in a run of its own with -pheno.\n"
					) ;
				}
				if( !runs_bayesian_tests_of_continuous_phenotypes( method ) ) {
					ruvuzezezo::flush_and_halt(
						ostream_tee,
						// (-bayesian needs -method.)
						std::string( continuous_bayesian_refusal() ) + ", and -mpheno tests continuous phenotypes: this run uses -method "
						+ method_name( method ) + ". Give -method expected or -method threshold.\n"
					) ;
				}
				// Said only to a command line that asked for them.
				if( !frequentist.empty() ) {
					ostream_tee << "WARNING : you can't currently do frequentist tests with the -mpheno option so the -frequentist tests you specified have been turned off\n" ;
				}
				frequentist.clear() ;
			}
			if( method == newml_method ) {
				ostream_tee << describe_models_not_run( frequentist, bayesian ) ;
			}
		}

		if( options.check_if_option_was_supplied( "-cov_names" ) ) {
			cov_names = options.get_values( "-cov_names" ) ;
			no_covariates = false ;
		}
		if( options.check_if_option_was_supplied( "-cov_all" ) ) {
			cov_codes.push_back( -1 ) ;
			no_covariates = false ;
		}
		if( options.check_if_option_was_supplied( "-cov_all_discrete" ) ) {
			cov_codes.push_back( -2 ) ;
			no_covariates = false ;
		}
		if( options.check_if_option_was_supplied( "-cov_all_continuous" ) ) {
			cov_codes.push_back( -3 ) ;
			no_covariates = false ;
		}
		if( options.check_if_option_was_supplied( "-stratify_on" ) ) {
			stratify_on.push_back( options.get_value( "-stratify_on" ) ) ;
		}
		if( options.check_if_option_was_supplied( "-condition_on" ) ) {
			condition_on = read_conditioning_variants( ostream_tee, options.get_values( "-condition_on" ) ) ;
		}
		sex_column = options.get_value( "-sex_column" ) ;
		sex_column_given = options.check_if_option_was_supplied( "-sex_column" ) ;
		// Only the likelihood-based fits read the sexes (for the X and Y chromosomes).
		if( sex_column_given && method != newml_method ) {
			ostream_tee << "WARNING : -sex_column is read only under -method newml (for the sexes of samples on X and Y); this run"
				<< ( method == no_method ? " fits no model" : " uses -method " + std::string( method_name( method ) ) )
				<< ", so it has no effect.\n" ;
		}
		if( options.check_if_option_was_supplied( "-baseline_phenotype" ) ) {
			baseline_phenotype = options.get_value( "-baseline_phenotype" ) ;
		}
		use_long_column_naming_scheme = options.check_if_option_was_supplied( "-use_long_column_naming_scheme" ) ;
		haploid_genotype_coding = options.get_value( "-haploid_genotype_coding" ) ;
		bool const known_coding = haploid_genotype_coding == "hom" || haploid_genotype_coding == "het" || haploid_genotype_coding == "guess" ;
		// Only the likelihood-based test reads the coding; under any other
		// method the run says that the value given has no effect (and, where
		// it is no coding, that too) and goes on, as for the other options
		// one method alone reads.
		if( method != newml_method && options.check_if_option_was_supplied( "-haploid_genotype_coding" ) ) {
			ostream_tee << "WARNING : -haploid_genotype_coding is read only under -method newml (for males' calls on X and Y); this run"
				<< ( method == no_method ? " fits no model" : " uses -method " + std::string( method_name( method ) ) )
				<< ", so it has no effect"
				<< ( known_coding ? std::string() : " (and \"" + haploid_genotype_coding + "\" is none of its values hom, het and guess)" )
				<< ".\n" ;
		}
		// The error and its text are those the test's construction raised
		// when it made this check, so that what a user or a script sees of
		// the refusal stays the same.
		if( method == newml_method && !known_coding ) {
			throw ruzerev::BadArgumentError(
				"parameters::process_options()",
				"haploid_genotype_coding=\"" + haploid_genotype_coding + "\", expected \"hom\", \"het\" or \"guess\".",
				""
			) ;
		}
		debugxq = options.check_if_option_was_supplied( "-debugxq" ) ;
		debugxq2 = options.check_if_option_was_supplied( "-debugxq2" ) ;
		if( options.check_if_option_was_supplied( "-snpid" ) ) {
			std::vector< std::string > const values = options.get_values( "-snpid" ) ;
			snpids.insert( values.begin(), values.end() ) ;
		}
		// Refused here, before any input is opened.
		if( options.check_if_option_was_supplied( "-range" ) ) {
			range = parse_position_ranges( ruzerev::string_utils::join( options.get_values( "-range" ), " " ), ostream_tee ) ;
		}
		overlap = options.check_if_option_was_supplied( "-overlap" ) ;
		print_samples = options.check_if_option_was_supplied( "-print_samples" ) ;
		printids = options.check_if_option_was_supplied( "-printids" ) ;

		// The numbers below are refused where their meaning excludes them:
		// every fit or test would otherwise fail, or read a limit that cannot
		// be one, and the run would end "successfully" with nothing but NA.
		read_double_if_supplied( options, "-info_limit", &info_limit ) ;
		tolerance = options.get_value< double >( "-tolerance" ) ;
		require_above_zero( options, "-tolerance", tolerance ) ;
		read_double_if_supplied( options, "-total_prob_limit", &total_prob_limit ) ;
		// A limit on a sum of probabilities: above 1 every genotype would be
		// missing, below 0 the limit would be none.
		if( !( total_prob_limit >= 0 && total_prob_limit <= 1 ) ) {
			refuse_value( options, "-total_prob_limit", options.get_value( "-total_prob_limit" ), "it must be a number from 0 to 1 (a sum of genotype probabilities)" ) ;
		}
		// The largest of three probabilities summing to at most 1 is the
		// only one above 0.5: at or below 0.5 two genotypes could tie and pass
		// as a call, and at or below 1/3 every genotype would be called.
		call_thresh = options.get_value< double >( "-call_thresh" ) ;
		if( !( call_thresh > 0.5 && call_thresh <= 1 ) ) {
			refuse_value(
				options, "-call_thresh", options.get_value( "-call_thresh" ),
				"it must be a number above 0.5 and at most 1 (a genotype is called when its probability reaches the threshold,"
				" and only above 0.5 can no other genotype be as probable)"
			) ;
		}
		if( options.check_if_option_was_supplied( "-call_thresh" ) && method != threshold_method ) {
			ostream_tee << "WARNING : -call_thresh sets the genotype-calling threshold of -method threshold only; this run"
				<< ( method == no_method ? " calls no genotypes" : " uses -method " + std::string( method_name( method ) ) )
				<< ", so it has no effect.\n" ;
		}
		// The likelihood-based test and its summaries take a genotype whose
		// probabilities sum below 0.1 as missing whatever the option; only the
		// rescaling of -renorm, which comes first, reads the limit there.
		if( options.check_if_option_was_supplied( "-total_prob_limit" ) && method == newml_method && !renorm ) {
			ostream_tee << "WARNING : -total_prob_limit sets the probability mass below which a genotype is missing under -method"
				" expected, threshold, ml, em and score and under -renorm; -method newml takes a genotype whose probabilities sum"
				" below 0.1 as missing, so without -renorm it has no effect in this run.\n" ;
		}
		read_double_if_supplied( options, "-singular_value_limit", &singular_value_limit ) ;
		// Read only when supplied: the setting stays 10 otherwise, whatever
		// the help text shows as the default.
		if( options.check_if_option_was_supplied( "-max_iterations" ) ) {
			max_iterations = options.get_value< int >( "-max_iterations" ) ;
			require_whole_number_of_at_least( options, "-max_iterations", options.get_value( "-max_iterations" ), max_iterations, 1 ) ;
		}
		lower_sample_limit = options.get_value< int >( "-lower_sample_limit" ) ;
		lower_sample_limit_given = options.check_if_option_was_supplied( "-lower_sample_limit" ) ;
		// A count: no limit is 0, except for the likelihood-based fits, which
		// need at least one sample.
		if( method == newml_method ) {
			require_whole_number_of_at_least( options, "-lower_sample_limit", options.get_value( "-lower_sample_limit" ), lower_sample_limit, 1, "with -method newml " ) ;
		} else {
			require_whole_number_of_at_least( options, "-lower_sample_limit", options.get_value( "-lower_sample_limit" ), lower_sample_limit, 0 ) ;
		}
		// Read by the likelihood-based fits only; a count too.
		minimum_predictor_count = options.get_value< double >( "-minimum_predictor_count" ) ;
		if( options.check_if_option_was_supplied( "-minimum_predictor_count" ) ) {
			require_at_least( options, "-minimum_predictor_count", minimum_predictor_count, 0 ) ;
		}
		likelihood_max_iterations = options.get_value< int >( "-max_iterations" ) ;
		if( options.check_if_option_was_supplied( "-interaction" ) ) {
			interaction = options.get_values( "-interaction" ) ;
			// The other methods fit no interaction term: a run would end
			// "successfully" with the main effect alone.
			if( method != newml_method ) {
				throw ruvuzezezo::OptionProcessingException(
					"-interaction", interaction,
					"-interaction adds interaction terms to the fits of -method newml only; this run"
					+ ( method == no_method ? std::string( " fits no model" ) : " uses -method " + std::string( method_name( method ) ) )
					+ ", which would leave them out. Give -method newml, or leave out -interaction"
				) ;
			}
			for( std::size_t i = 0; i < interaction.size(); ++i ) {
				if( std::find( interaction.begin(), interaction.begin() + std::ptrdiff_t( i ), interaction[i] ) != interaction.begin() + std::ptrdiff_t( i ) ) {
					throw ruvuzezezo::OptionProcessingException(
						"-interaction", interaction,
						"the covariate \"" + interaction[i] + "\" is given to -interaction twice: each covariate has one interaction term. Give it once"
					) ;
				}
			}
		}
		full_parameter_estimates = options.check_if_option_was_supplied( "-full_parameter_estimates" ) ;
		debug = options.check_if_option_was_supplied( "-debug" ) ;
		hwe = options.check_if_option_was_supplied( "-hwe" ) ;
		if( options.check_if_option_was_supplied( "-chunk" ) ) {
			chunk = options.get_value< int >( "-chunk" ) ;
			require_whole_number_of_at_least( options, "-chunk", options.get_value( "-chunk" ), *chunk, 1 ) ;
		}
		onechunk = options.check_if_option_was_supplied( "-onechunk" ) ;
		if( options.check_if_option_was_supplied( "-genotype_field" ) ) {
			genotype_field = options.get_value( "-genotype_field" ) ;
		}
		genotype_probability_scale = options.get_value( "-genotype_probability_scale" ) ;
		t_prior = options.check_if_option_was_supplied( "-t_prior" ) ;
		if( options.check_if_option_was_supplied( "-t_df" ) ) {
			t_df = options.get_value< double >( "-t_df" ) ;
			require_above_zero( options, "-t_df", t_df ) ;
		}

		if( options.check_if_option_was_supplied( "-mean_bf" ) ) {
			// A weight must be a whole number: one such as 0.5 is refused as a
			// type error rather than quietly read as 0.
			std::vector< int > const weights = options.get_values< int >( "-mean_bf" ) ;
			if( weights.size() != bayesian.size() ) {
				throw ruvuzezezo::OptionProcessingException(
					"-mean_bf", options.get_values( "-mean_bf" ),
					"You need to give exactly one prior weight for each Bayesian model you have chosen to fit"
				) ;
			}
			// The mean is the weighted sum over the sum of the weights.
			std::vector< std::string > const values = options.get_values( "-mean_bf" ) ;
			bool some_weight = false ;
			for( std::size_t i = 0; i < weights.size(); ++i ) {
				require_whole_number_of_at_least( options, "-mean_bf", values[i], weights[i], 0 ) ;
				some_weight = some_weight || weights[i] > 0 ;
			}
			if( !some_weight ) {
				throw ruvuzezezo::OptionValueInvalidException(
					"-mean_bf", values,
					"the weights of option -mean_bf are all 0: at least one must be above 0"
				) ;
			}
			use_mean_bf = true ;
			mean_bf_weights = weights ;
		}

		read_prior( options, "-prior_add", &prior_add ) ;
		read_prior( options, "-prior_dom", &prior_dom ) ;
		read_prior( options, "-prior_rec", &prior_rec ) ;
		read_prior( options, "-prior_het", &prior_het ) ;
		read_prior( options, "-prior_gen", &prior_gen ) ;
		read_prior( options, "-prior_cov", &prior_cov ) ;
		{
			std::vector< double > const values = options.get_values< double >( "-prior_cov" ) ;
			// The option table fixes the number of values.
			RUZ_CHECK( values.size() == 2 ) ;
			likelihood_prior_cov = { { values[0], values[1] } } ;
		}

		// The analysis checks that the ones its models use are given, and that
		// the variances and scales among them are above 0.
		read_double_if_supplied( options, "-prior_qt_mean_b", &prior_qt_mean_b ) ;
		read_double_if_supplied( options, "-prior_qt_mean_q", &prior_qt_mean_q ) ;
		read_double_if_supplied( options, "-prior_qt_V_b", &prior_qt_V_b ) ;
		read_double_if_supplied( options, "-prior_qt_V_q", &prior_qt_V_q ) ;
		read_double_if_supplied( options, "-prior_qt_a", &prior_qt_a ) ;
		read_double_if_supplied( options, "-prior_qt_b", &prior_qt_b ) ;
		read_double_if_supplied( options, "-prior_mqt_c", &prior_mqt_c ) ;
		read_double_if_supplied( options, "-prior_mqt_Q", &prior_mqt_Q ) ;

		// The likelihood-based fits apply these once the data are in; refused
		// here, a mistake costs no reading.
		if( options.check_if_option_was_supplied( "-prior_sd" ) ) {
			prior_sd = options.get_values< double >( "-prior_sd" ) ;
			for( std::size_t i = 0; i < prior_sd.size(); ++i ) {
				if( !( prior_sd[i] > 0 && std::isfinite( prior_sd[i] ) ) ) {
					refuse_value( options, "-prior_sd", options.get_values( "-prior_sd" )[i], "a standard deviation must be a number above 0" ) ;
				}
			}
		}
		if( options.check_if_option_was_supplied( "-prior_mean" ) ) {
			prior_mean = options.get_values< double >( "-prior_mean" ) ;
		}
		// The likelihood-based fit of one phenotype fits a Bayesian model
		// when no -frequentist model is given, and needs its prior for that.
		// (Several phenotypes are never fitted by this method; the run refuses
		// them with its own message.) The error and its text are those the
		// fit's set-up raised when it made this check.
		if( method == newml_method && mpheno.empty() && frequentist.empty() && !bayesian.empty() && prior_sd.empty() ) {
			throw ruzerev::BadArgumentError(
				"parameters::process_options()", "-prior_sd",
				"You must specify -prior_sd when using -method newml and bayesian tests. (They test a binary (B) or categorical (D) phenotype; the Bayesian tests of a continuous one (P, C) are those of -method expected and threshold, with the -prior_qt_ options.)"
			) ;
		}
		// Only the likelihood-based fits of a frequentist model read -prior.
		if( options.check_if_option_was_supplied( "-prior" ) && method == newml_method && !frequentist.empty() ) {
			priors = parse_prior_specifications( options.get_values( "-prior" ) ) ;
		}
		note_options_the_method_does_not_read() ;
	}

	// A value read from a file with Windows line ends by $(cat FILE) keeps
	// the carriage return of its line, which then matches no name and
	// converts to no number, and shows in no message as it is. Said first,
	// before whatever the value makes go wrong. -snpid's values are named
	// with the identifiers that matched no variant.
	void parameters::note_values_ending_in_a_carriage_return() {
		ruvuzezezo::OptionProcessor::OptionValueMap const given = options.get_values_as_map( 1 ) ;
		for( auto const& option: given ) {
			if( option.first == "-snpid" ) {
				continue ;
			}
			std::vector< std::string > values ;
			for( std::string const& value: option.second.first ) {
				if( !value.empty() && value.back() == '\r' ) {
					values.push_back( ruzerev::string_utils::quote_for_message( value ) ) ;
				}
			}
			if( !values.empty() ) {
				ostream_tee << "WARNING : the " << option.first << ( values.size() == 1 ? " value " : " values " )
					<< ruzerev::string_utils::join_as_list( values ) << ( values.size() == 1 ? " ends" : " end" ) << " in a carriage return (\\r),"
					" as words read with $(cat FILE) from a file with Windows line ends (CR LF) do: give "
					<< ( values.size() == 1 ? "it" : "them" ) << " without it, e.g. read the file with $(tr -d '\\r' < FILE).\n" ;
			}
		}
	}

	// The two families of methods take their priors (and a few other
	// settings) from options of their own. One of the other family's options
	// changes nothing in this run; refusing it would break scripts that pass
	// a fixed set of options to runs of either kind, so the run says so, on
	// the screen and in the log, and goes on.
	void parameters::note_options_the_method_does_not_read() {
		using ruzerev::string_utils::join_as_list ;
		auto given = [this]( std::vector< std::string > const& names ) {
			std::vector< std::string > result ;
			for( std::string const& name: names ) {
				if( options.check_if_option_was_supplied( name ) ) {
					result.push_back( name ) ;
				}
			}
			return result ;
		} ;
		auto they = []( std::vector< std::string > const& names ) {
			return names.size() == 1 ? std::string( "it has" ) : std::string( "they have" ) ;
		} ;
		if( method == newml_method ) {
			// The priors of continuous phenotypes are warned about once the
			// sample files tell the phenotype's type (a continuous one is
			// refused for the method, which is said first).
			std::vector< std::string > const classic = given( {
				"-t_prior", "-t_df", "-prior_add", "-prior_dom", "-prior_rec", "-prior_het", "-prior_gen", "-mean_bf"
			} ) ;
			if( !classic.empty() ) {
				ostream_tee << "WARNING : " << join_as_list( classic ) << ( classic.size() == 1 ? " is" : " are" )
					<< " read by the Bayesian tests of -method score, ml, em, expected and threshold only; -method newml takes the priors"
					" of its Bayesian model from -prior_sd and -prior_mean (and -prior_cov for covariate effects) and gives no mean Bayes"
					" factor, so " << they( classic ) << " no effect in this run.\n" ;
			}
		} else if( method != no_method ) {
			std::vector< std::string > const likelihood = given( { "-prior_sd", "-prior_mean", "-prior" } ) ;
			if( !likelihood.empty() ) {
				ostream_tee << "WARNING : " << join_as_list( likelihood ) << ( likelihood.size() == 1 ? " is" : " are" )
					<< " read by -method newml only; this run uses -method " << method_name( method )
					<< ", whose Bayesian tests take their priors from -prior_add, -prior_dom, -prior_rec, -prior_het, -prior_gen,"
					" -prior_cov and -t_prior"
					// Only these methods run Bayesian tests of continuous phenotypes.
					<< ( runs_bayesian_tests_of_continuous_phenotypes( method )
						? " (binary phenotypes) and the -prior_qt_ and -prior_mqt_ options (continuous ones)"
						: " (binary phenotypes only: the Bayesian tests of continuous phenotypes are those of -method expected and threshold)" )
					<< ", so " << they( likelihood ) << " no effect.\n" ;
			}
			if( full_parameter_estimates ) {
				ostream_tee << "WARNING : -full_parameter_estimates adds the estimates of -method newml only; this run uses -method "
					<< method_name( method ) << ", so it has no effect.\n" ;
			}
			if( options.check_if_option_was_supplied( "-stratify_on" ) ) {
				ostream_tee << "WARNING : -stratify_on is read by -method newml only; this run uses -method " << method_name( method )
					<< ", whose tests are not stratified, so it has no effect.\n" ;
			}
		}
	}

	namespace {
		// The bound of a range "<chromosome>:<start>-<end>" (or "<start>-<end>")
		// written as a whole number too large for a position, or empty.
		std::string position_too_large( std::string const& piece ) {
			std::string const bounds = piece.substr( piece.find( ':' ) == std::string::npos ? 0 : piece.find( ':' ) + 1 ) ;
			std::size_t const hyphen = bounds.find( '-' ) ;
			if( hyphen == std::string::npos ) {
				return "" ;
			}
			for( std::string const& bound: { bounds.substr( 0, hyphen ), bounds.substr( hyphen + 1 ) } ) {
				if( bound.empty() || bound.find_first_not_of( "0123456789" ) != std::string::npos ) {
					continue ;
				}
				std::string const digits = bound.substr( std::min( bound.find_first_not_of( '0' ), bound.size() ) ) ;
				std::string const largest = std::to_string( std::numeric_limits< ruzerev::GenomePositionRange::Position >::max() ) ;
				if( digits.size() > largest.size() || ( digits.size() == largest.size() && digits > largest ) ) {
					return bound ;
				}
			}
			return "" ;
		}
	}

	std::set< ruzerev::GenomePositionRange > parameters::parse_position_ranges( std::string const& spec, ruvuzezezo::OstreamTee& tee ) {
		std::set< ruzerev::GenomePositionRange > result ;
		auto const range_form = []( std::string const& piece ) {
			return "the range \"" + piece + "\" given to -range is not of the form <chromosome>:<start>-<end>"
				" (for example 1:100000-130000), with whole-number positions" ;
		} ;
		for( std::string const& piece: ruzerev::string_utils::split_and_strip_discarding_empty_entries( spec, " \t\n", " \t\n" ) ) {
			try {
				result.insert( ruzerev::GenomePositionRange::parse( piece ) ) ;
			}
			catch( ruzerev::BadArgumentError const& e ) {
				tee << "!! ERROR: The range specification \"" << piece << "\" is malformed.\n" << std::flush ;
				// A range of the wrong shape comes without words of its own;
				// one of the right shape whose bounds do not fit says why.
				if( e.get_message().empty() ) {
					throw ruzerev::BadArgumentError( e.get_function(), e.get_arguments(), range_form( piece ) ) ;
				}
				throw ;
			}
			catch( ruzerev::string_utils::StringConversionError const& ) {
				// A bound that is not a number is no less malformed; the error
				// itself carries no text that would tell which value it was.
				tee << "!! ERROR: The range specification \"" << piece << "\" is malformed.\n" << std::flush ;
				std::string const too_large = position_too_large( piece ) ;
				if( !too_large.empty() ) {
					throw ruzerev::string_utils::StringConversionError(
						"the range \"" + piece + "\" given to -range has the position " + too_large
						+ ", which is too large: the largest position allowed is "
						+ std::to_string( std::numeric_limits< ruzerev::GenomePositionRange::Position >::max() )
						+ " (leave the end out, as in 1:100000-, for a range to the end of the chromosome)"
					) ;
				}
				throw ruzerev::string_utils::StringConversionError( range_form( piece ) ) ;
			}
		}
		return result ;
	}

	void parameters::check_sample_condition_form( std::string const& option, std::string const& condition ) {
		try {
			// The missing-value codes change what a value stands for, not
			// whether the condition is of the form.
			ruzerev::SampleFilter::create( condition, std::vector< std::string >() ) ;
		}
		catch( ruzerev::BadArgumentError const& e ) {
			std::string const said = e.get_message().empty() ? std::string() : ( e.get_message() + "; " ) ;
			throw ruzerev::BadArgumentError(
				e.get_function(), e.get_arguments(),
				said + "the condition \"" + condition + "\" given to " + option
				+ " is not of the form <column>=<value> or <column>!=<value> (for example sex=F)"
			) ;
		}
	}

	void parameters::send_messages_away_from_standard_output_if_results_go_there() {
		if( !options.check_if_option_was_supplied( "-o" ) ) {
			return ;
		}
		for( std::string const& value: options.get_values( "-o" ) ) {
			if( value == "-" ) {
				ostream_tee.add_stream( "screen", std::cerr ) ;
				return ;
			}
		}
	}
}
