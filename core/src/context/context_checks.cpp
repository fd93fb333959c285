#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>
#include "ruvuzezezo/halt_run.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "core/context.hpp"
#include "core/method.hpp"

namespace core {
	namespace {
		// The label of the cohort table; the other row labels are aligned to it.
		std::string const cohort_table_label = " - Number of individuals in" ;
		std::size_t const cohort_table_cell_width = 11 ;

		char const* ordinal_suffix( unsigned int count ) {
			switch( count % 10 ) {
				case 1: return "st" ;
				case 2: return "nd" ;
				case 3: return "rd" ;
				default: return "th" ;
			}
		}

		// One row of the cohort table: the label right-aligned to the width of
		// the table's label, the separator, then the cells, each left-aligned
		// in its field and two blanks apart. Built as text so that no
		// alignment setting is left behind on the tee's streams.
		template< typename Cell >
		std::string cohort_table_row( std::string const& label, std::string const& separator, std::vector< Cell > const& cells ) {
			std::ostringstream row ;
			row.width( static_cast< std::streamsize >( cohort_table_label.size() ) ) ;
			row << std::right << label << separator << std::left ;
			for( std::size_t i = 0; i < cells.size(); ++i ) {
				if( i > 0 ) {
					row << "  " ;
				}
				row.width( static_cast< std::streamsize >( cohort_table_cell_width ) ) ;
				row << cells[i] ;
			}
			row << "\n" ;
			return row.str() ;
		}

		// Why a named -sex_column cannot give the samples' sexes, or "" when
		// it can: the sample file has no column of exactly that name, or one
		// that is not of type D. The columns of type D are named, as the ones
		// that could.
		std::string why_no_sex_column(
			ruzerev::CohortIndividualSource::ColumnSpec const& spec,
			std::string const& name,
			std::string const& sample_file
		) {
			typedef ruzerev::CohortIndividualSource::ColumnType ColumnType ;
			std::size_t column = 0 ;
			std::vector< std::string > discrete ;
			for( std::size_t c = 0; c < spec.size(); ++c ) {
				if( spec[c].name() == name && column == 0 ) {
					column = c + 1 ;
				}
				if( spec[c].type() == ColumnType::eDiscreteCovariate ) {
					discrete.push_back( spec[c].name() ) ;
				}
			}
			// A binary column (B) is discrete too, but holds numbers, which
			// are no sex texts.
			if( column > 0 && spec[ column - 1 ].type() == ColumnType::eDiscreteCovariate ) {
				return "" ;
			}
			std::ostringstream out ;
			out << "ERROR : -sex_column \"" << name << "\": the sample file \"" << sample_file << "\" " ;
			if( column == 0 ) {
				out << "has no column of that name (names must match exactly)" ;
			} else {
				out << "has it as type " << spec[ column - 1 ].type() << ", but the sexes must be in a column of type D" ;
			}
			out << ". The sexes (m, male, 1, f, female or 2) are read from a column of type D; " ;
			if( discrete.empty() ) {
				out << "the file has none.\n" ;
			} else {
				out << "those of the file are: " ;
				for( std::size_t i = 0; i < discrete.size(); ++i ) {
					out << ( i == 0 ? "" : ", " ) << discrete[i] ;
				}
				out << ".\n" ;
			}
			return out.str() ;
		}
	}

	void context::print_cohort_summary() const {
		std::vector< std::string > headers ;
		std::vector< unsigned int > base_counts ;
		std::vector< unsigned int > counts ;
		for( std::size_t i = 0; i < m_genotype_sources.size(); ++i ) {
			headers.push_back( "(cohort " + std::to_string( i + 1 ) + ")" ) ;
			base_counts.push_back( m_genotype_sources[i]->get_base_source().number_of_samples() ) ;
			counts.push_back( m_genotype_sources[i]->number_of_samples() ) ;
		}

		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		out << "Sample and exclusions summary :\n"
			<< cohort_table_row( cohort_table_label, " : ", headers ) ;
		if( !params.exclude_samples.empty() ) {
			out << cohort_table_row( "...before exclusions", " : ", base_counts )
				<< cohort_table_row( "...after exclusions", " : ", counts ) ;
		} else {
			out << cohort_table_row( "", "   ", base_counts ) ;
		}
		out << "\n" ;
	}

	void context::sanity_check_data() const {
		uint64_t number_of_samples = 0 ;
		for( auto const& source: m_sample_sources ) {
			number_of_samples += source->get_number_of_individuals() ;
		}
		int64_t const limit = params.lower_sample_limit ;
		if( limit > 0 && number_of_samples < static_cast< uint64_t >( limit ) && !params.summary_stats_only ) {
			params.ostream_tee << "\n"
				<< "!! WARNING: The number of samples (after exclusions) is less than the built-in limit of " << limit << ".\n"
				<< "!! TALIVEN will run, but association test results will be missing (NA).\n"
				<< "\n" ;
		}
	}

	int context::check_options() {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		if( params.debugxq ) {
			out << "check_options()" << std::flush ;
		}
		int result = 1 ;
		bool const fits_quantitative_bayesian = runs_bayesian_tests_of_continuous_phenotypes( params.method ) ;
		if( params.summary_stats_only ) {
			// Nothing is tested, so any method will do.
		} else if( params.pheno == "NULL" ) {
			// Several phenotypes, which are all quantitative.
			if( !fits_quantitative_bayesian ) {
				out << continuous_bayesian_refusal() << "\n" << std::flush ;
				result = 0 ;
			}
		} else {
			RUZ_CHECK( !m_sample_sources.empty() ) ;
			bool const quantitative = m_sample_sources[0]->get_column_spec()[ params.pheno ].type()
				== ruzerev::CohortIndividualSource::eContinuousPhenotype ;
			// The methods named are those that run every test asked for:
			// -method em runs no Bayesian test of a continuous phenotype.
			std::string const continuous_methods = params.bayesian.empty() ? "-method expected or -method em"
				: "-method expected or -method threshold (with the -prior_qt_ options)" ;
			// Both checks are made, so both messages can appear.
			if( !params.frequentist.empty() && quantitative && params.method == ml_method ) {
				out << "ERROR : -method ml is not implemented for Quantitative Phenotype. Use "
					<< ( params.bayesian.empty() ? std::string( "-method em" ) : continuous_methods ) << "." << "\n" << std::flush ;
				result = 0 ;
			}
			// The likelihood-based test models the odds of a phenotype's
			// levels; refused here rather than by the test's own set-up,
			// after every file has been read.
			if( params.method == newml_method && quantitative ) {
				out << "ERROR : -method newml tests binary (type B) and categorical (type D) phenotypes, and the phenotype \""
					<< params.pheno << "\" is continuous (type P). Use " << continuous_methods << " to test a continuous phenotype"
					<< ( params.bayesian.empty() ? "" : " by the Bayesian tests asked for" ) << "." << "\n" << std::flush ;
				result = 0 ;
			}
			if( !params.bayesian.empty() ) {
				if( quantitative && !fits_quantitative_bayesian ) {
					out << continuous_bayesian_refusal() << "\n" << std::flush ;
					result = 0 ;
				} else if( !quantitative && params.method == em_method ) {
					out << "ERROR : -method em for Bayesian tests for Binary Traits isn't an option. Use -method ml." << "\n" << std::flush ;
					result = 0 ;
				}
			}
		}
		// The classic tests have their own, lower, limit on the design's
		// columns (see Taliven2Base); the likelihood-based test's fit grows
		// with the levels until the samples cannot determine it.
		if( params.method == newml_method && !params.summary_stats_only && result == 1 ) {
			std::string const problem = covariate_with_too_many_levels() ;
			if( !problem.empty() ) {
				out << problem << std::flush ;
				result = 0 ;
			}
		}
		// The likelihood-based test reads the sexes for X and Y; a column
		// named on the command line that cannot give them would leave every
		// genotype there missing. (Without -sex_column a sample file without
		// the "sex" column is only warned about: the run may have no variant
		// on those chromosomes.)
		if( params.method == newml_method && params.sex_column_given ) {
			RUZ_CHECK( m_sample_sources.size() <= params.sample_data.size() ) ;
			for( std::size_t i = 0; i < m_sample_sources.size(); ++i ) {
				std::string const problem = why_no_sex_column( m_sample_sources[i]->get_column_spec(), params.sex_column, params.sample_data[i] ) ;
				if( !problem.empty() ) {
					out << problem << std::flush ;
					result = 0 ;
					break ;
				}
			}
		}
		if( params.debugxq ) {
			out << "...done" << "\n" ;
		}
		if( result == 0 ) {
			// A run that tests nothing is not a successful one: it ends with
			// an error status, and its results are not marked complete.
			ruvuzezezo::flush_and_halt( out ) ;
		}
		return result ;
	}

	std::string context::covariate_with_too_many_levels() const {
		RUZ_CHECK( !m_sample_sources.empty() ) ;
		std::uint64_t samples = 0 ;
		for( auto const& source: m_sample_sources ) {
			samples += source->get_number_of_individuals() ;
		}
		ruzerev::CohortIndividualSource::ColumnSpec const spec = m_sample_sources[0]->get_column_spec() ;
		// The columns of the fit: the baseline, up to two genetic ones, one
		// per continuous covariate and one per level but the first of each
		// discrete one.
		std::uint64_t columns = 3 ;
		std::string widest ;
		std::uint64_t widest_levels = 0 ;
		for( std::size_t i = 0; i < m_chosen_covariates.size(); ++i ) {
			std::string const name = get_covariate_name( static_cast< unsigned int >( i ) ) ;
			if( !spec[ spec.find_column( name ) ].is_discrete() ) {
				++columns ;
				continue ;
			}
			std::uint64_t const levels = value_mapping( name ).get_number_of_distinct_mapped_values() ;
			columns += ( levels > 0 ) ? levels - 1 : 0 ;
			if( levels > widest_levels ) {
				widest = name ;
				widest_levels = levels ;
			}
		}
		if( widest.empty() || columns < samples ) {
			return "" ;
		}
		std::ostringstream out ;
		out << "ERROR : The covariate \"" << widest << "\" (type D) has " << widest_levels << " levels among the "
			<< samples << " samples, and each level but the first is a column of the fit: with the other columns, "
			<< columns << " parameters, which " << samples << " samples cannot determine. "
			<< "A column with about a level per sample is usually an identifier, not a covariate; "
			<< "name the covariates to use with -cov_names, leaving this one out.\n" ;
		return out.str() ;
	}

	std::string context::pretty_print( unsigned int count ) {
		return std::to_string( count ) + ordinal_suffix( count ) ;
	}

	std::string context::format_count( unsigned int count ) const {
		if( count >= 4 && count <= 20 ) {
			return std::to_string( count ) + "th " ;
		}
		return pretty_print( count ) ;
	}

	std::string context::get_association_test_column_name_prefix( std::string const& test_name ) const {
		if( !params.use_long_column_naming_scheme ) {
			return test_name ;
		}
		std::string result ;
		if( m_phenotype_indices.size() > 1 ) {
			for( int index: m_phenotype_indices ) {
				RUZ_CHECK( index >= 0 && std::size_t( index ) < phenotype_names.size() ) ;
				result += phenotype_names[ index ] ;
			}
		} else if( m_phenotype_index >= 0 ) {
			RUZ_CHECK( std::size_t( m_phenotype_index ) < phenotype_names.size() ) ;
			result += phenotype_names[ m_phenotype_index ] ;
		} else {
			// A run without a phenotype of the sample files (a -method threshold
			// or expected run without -pheno, for one) has nothing to name
			// the columns after.
			throw ruzerev::BadArgumentError(
				"core::context::get_association_test_column_name_prefix()",
				"test_name=\"" + test_name + "\"",
				"no phenotype of the sample files was chosen to name the result columns after"
			) ;
		}
		result += "_" ;
		for( std::size_t i = 0; i < m_chosen_covariates.size(); ++i ) {
			result += get_covariate_name( static_cast< unsigned int >( i ) ) + "_" ;
		}
		char const* const method_names[] = { "thresh", "score", "expected", "ml", "newml", "em" } ;
		// A run without a method never asks for a prefix.
		RUZ_CHECK( params.method >= threshold_method && params.method <= em_method ) ;
		return result + test_name + "_" + method_names[ params.method - 1 ] ;
	}

	std::string context::get_risk_model_name( int model ) const {
		switch( model ) {
			case 1: return "add" ;
			case 2: return "dom" ;
			case 3: return "rec" ;
			case 4: return "gen" ;
			case 5: return "het" ;
			default:
				// Code 6 (het+hom) is accepted on the command line but is no
				// model of the classic tests.
				throw ruzerev::BadArgumentError(
					"core::context::get_risk_model_name()",
					"model=" + std::to_string( model ),
					"the classic tests know the models 1 (add), 2 (dom), 3 (rec), 4 (gen) and 5 (het) only"
				) ;
		}
	}

	std::string context::get_phenotype_name( unsigned int i ) const {
		if( !params.mpheno.empty() ) {
			RUZ_CHECK( i < params.mpheno.size() ) ;
			return params.mpheno[i] ;
		}
		if( params.pheno != "NULL" ) {
			RUZ_CHECK( i == 0 ) ;
			return params.pheno ;
		}
		throw ruzerev::BadArgumentError(
			"core::context::get_phenotype_name()",
			"i=" + std::to_string( i ),
			"no phenotype was given (-pheno or -mpheno)"
		) ;
	}

	std::string context::get_covariate_name( unsigned int i ) const {
		RUZ_CHECK( i < m_chosen_covariates.size() ) ;
		int const place = m_chosen_covariates[i] ;
		RUZ_CHECK( place >= 1 && std::size_t( place ) <= covariate_names.size() ) ;
		return covariate_names[ place - 1 ] ;
	}

	ruzerev::CrossCohortCovariateValueMapping const& context::value_mapping( std::string const& column_name ) const {
		RUZ_CHECK( !m_sample_sources.empty() ) ;
		std::size_t const column = m_sample_sources[0]->get_column_spec().find_column( column_name ) ;
		RUZ_CHECK( column < m_value_mappings.size() && m_value_mappings[ column ] ) ;
		return *m_value_mappings[ column ] ;
	}
}
