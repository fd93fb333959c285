/*
 * Writes the opening banner and a summary of the input files, tests, method and covariates to
 * ostream_tee, which also feeds the log once -log has opened one. print reads settings that
 * process_options fills in, so it must run after it; frequentist models cleared there for -mpheno
 * no longer appear.
 */
#include <ostream>
#include <string>
#include <vector>
#include "core/parameters.hpp"

#ifndef TALIVEN_REVISION
// Stands in when the build defines no revision; a build that does must define it as a quoted
// string.
#define TALIVEN_REVISION "unknown"
#endif

namespace core {
	namespace {
		// The codes separated by one blank.
		void write_codes( ruvuzezezo::OstreamTee& tee, std::vector< int > const& codes ) {
			for( std::size_t i = 0; i < codes.size(); ++i ) {
				// The blank goes before every code but the first, so 1 and 4 print as "1 4".
				tee << ( i > 0 ? " " : "" ) << codes[i] ;
			}
		}

		// Each entry followed by one blank.
		void write_entries( ruvuzezezo::OstreamTee& tee, std::vector< std::string > const& entries ) {
			for( std::string const& entry: entries ) {
				tee << entry << " " ;
			}
		}

		char const* printed_method_name( method_code method ) {
			// The method switches renormalisation on itself; say so.
			if( method == expected_method ) {
				return "expected [Automatically turning on renormalization of genotype probabilities]" ;
			}
			return method_name( method ) ;
		}

		// Takes the codes process_options stores for the -cov_all options. Any other code gives a
		// null pointer, which the caller must test before printing.
		char const* covariate_class_text( int code ) {
			switch( code ) {
				case -1: return " -cov_all : conditioning on all covariates" ;
				case -2: return " -cov_all_discrete : conditioning on all discrete covariates" ;
				case -3: return " -cov_all_continuous : conditioning on all continuous covariates" ;
				default: return nullptr ;
			}
		}
	}

	void parameters::print_header() {
		ostream_tee << "Welcome to TALIVEN v" << version << " (revision " << TALIVEN_REVISION << ")\n" ;
		ostream_tee << std::endl << std::endl ;
	}

	// The method name ends without a line break: a covariate line, when there
	// is one, continues it, and the closing newline ends it otherwise.
	void parameters::print() {
		ruvuzezezo::OstreamTee& tee = ostream_tee ;
		tee << "==============" << std::endl << std::endl ;

		tee << "Data Files : " << std::endl ;
		tee << " -gen files : " ;
		write_entries( tee, data ) ;
		tee << std::endl ;
		tee << " -sample files : " ;
		write_entries( tee, sample_data ) ;
		tee << std::endl ;
		tee << std::endl ;

		tee << "Tests : " << std::endl ;
		if( !frequentist.empty() ) {
			tee << " -frequentist : " ;
			write_codes( tee, frequentist ) ;
			tee << std::endl ;
		}
		if( !bayesian.empty() ) {
			tee << " -bayesian : " ;
			write_codes( tee, bayesian ) ;
			tee << std::endl ;
		}
		if( use_mean_bf ) {
			tee << " -mean_bf " ;
			write_codes( tee, mean_bf_weights ) ;
			tee << std::endl ;
		}
		// Expected with -summary_stats_only: process_options halts any other run that has no
		// model.
		if( frequentist.empty() && bayesian.empty() && !use_mean_bf ) {
			tee << " (no tests specified)\n" ;
		}

		tee << " -method " << printed_method_name( method ) ;
		if( !cov_codes.empty() ) {
			// One code is enough, since the options that add codes exclude one another.
			char const* const text = covariate_class_text( cov_codes.front() ) ;
			if( text ) {
				tee << text << std::endl ;
			}
		}
		if( !cov_names.empty() ) {
			tee << " -cov " ;
			write_entries( tee, cov_names ) ;
			tee << std::endl ;
		}
		tee << "\n" ;
	}
}
