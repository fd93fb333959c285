#include <algorithm>
#include <cstddef>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "ruvuzezezo/halt_run.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/CategoricalCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/ContinuousVariableCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/CrossCohortBaselineRemapping.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/FirstLevelsCache.hpp"
#include "ruzerev/NormalisingCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/QuantileNormalisingCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/SampleFilter.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "core/context.hpp"
#include "core/method.hpp"

namespace core {
	namespace {
		// The categorical mapping of an identifier (or missingness) column, counted only when
		// first asked for: nothing in an analysis asks for it, and with
		// hundreds of thousands of samples its count of every identifier
		// would be one of the largest things a run holds. The sources it is
		// given must outlive it, as the context's own sample sources do.
		class DeferredCategoricalMapping final: public ruzerev::CrossCohortCovariateValueMapping {
		public:
			explicit DeferredCategoricalMapping( std::string const& column_name ): m_column_name( column_name ) {}
			void add_source( ruzerev::CohortIndividualSource const& source ) override {
				RUZ_CHECK( !m_mapping ) ;
				m_sources.push_back( &source ) ;
			}
			Histogram const& histogram() const override { return mapping().histogram() ; }
			std::size_t get_number_of_unmapped_values() const override { return mapping().get_number_of_unmapped_values() ; }
			std::size_t get_number_of_distinct_unmapped_values() const override { return mapping().get_number_of_distinct_unmapped_values() ; }
			std::size_t get_number_of_distinct_mapped_values() const override { return mapping().get_number_of_distinct_mapped_values() ; }
			std::size_t get_number_of_missing_values() const override { return mapping().get_number_of_missing_values() ; }
			Entry get_mapped_value( Entry const& value ) const override { return mapping().get_mapped_value( value ) ; }
			Entry get_unmapped_value( Entry const& value ) const override { return mapping().get_unmapped_value( value ) ; }
			std::string get_summary( std::string const& prefix ) const override { return mapping().get_summary( prefix ) ; }
		private:
			std::string const m_column_name ;
			std::vector< ruzerev::CohortIndividualSource const* > m_sources ;
			mutable std::unique_ptr< ruzerev::CategoricalCrossCohortCovariateValueMapping > m_mapping ;

			ruzerev::CrossCohortCovariateValueMapping const& mapping() const {
				if( !m_mapping ) {
					std::unique_ptr< ruzerev::CategoricalCrossCohortCovariateValueMapping > made(
						new ruzerev::CategoricalCrossCohortCovariateValueMapping( m_column_name )
					) ;
					for( ruzerev::CohortIndividualSource const* source: m_sources ) {
						made->add_source( *source ) ;
					}
					m_mapping = std::move( made ) ;
				}
				return *m_mapping ;
			}
		} ;

		typedef ruzerev::CohortIndividualSource::ColumnSpec ColumnSpec ;
		typedef ruzerev::CohortIndividualSource::SingleColumnSpec SingleColumnSpec ;
		typedef ruzerev::CohortIndividualSource::ColumnType ColumnType ;
		typedef ruzerev::CohortIndividualSource::Entry Entry ;

		int const general_model = 4 ;
		int const heterozygote_model = 5 ;
		double const unset_prior = -999 ;

		std::string type_letter( ColumnType type ) {
			std::ostringstream out ;
			out << type ;
			return out.str() ;
		}

		// The first column of exactly this name (letter case included), or
		// spec.size() when there is none.
		std::size_t column_named( ColumnSpec const& spec, std::string const& name ) {
			std::size_t column = 0 ;
			while( column < spec.size() && spec[ column ].name() != name ) {
				++column ;
			}
			return column ;
		}

		// What a column's type code makes of it, in words.
		std::string kind_of_column( ColumnType type ) {
			switch( type ) {
				case ColumnType::eIdentifyingColumn: return "an identifier column" ;
				case ColumnType::eMissingnessColumn: return "the missingness column" ;
				case ColumnType::eDiscreteCovariate: return "a discrete covariate" ;
				case ColumnType::eContinuousCovariate: return "a continuous covariate" ;
				case ColumnType::eBinaryPhenotype: return "a binary phenotype" ;
				case ColumnType::eContinuousPhenotype: return "a continuous phenotype" ;
			}
			return "a column of another kind" ;
		}

		// Indented lines that say what the named column of the sample files is
		// by its type code, for a name given where a column of another kind is
		// wanted (`wanted` says which).
		std::string column_of_another_kind( SingleColumnSpec const& column, std::string const& wanted ) {
			return "        The column " + column.name() + " has type " + type_letter( column.type() )
				+ " on the sample file's line of types, which marks " + kind_of_column( column.type() ) + ";\n"
				+ "        " + wanted + "\n" ;
		}

		std::string const phenotypes_are = "phenotypes are the columns of type B (binary) or P (continuous)." ;

		// Indented lines that say why a name given for a phenotype is not one:
		// the column of that name is of another kind, or there is none, and
		// then which the phenotypes are.
		std::string why_not_a_phenotype(
			ColumnSpec const& spec,
			std::string const& name,
			std::vector< std::string > const& phenotype_names,
			std::vector< std::string > const& phenotype_types
		) {
			std::size_t const column = column_named( spec, name ) ;
			if( column < spec.size() ) {
				return column_of_another_kind( spec[ column ], phenotypes_are ) ;
			}
			if( phenotype_names.empty() ) {
				return "        The sample files have no phenotype: " + phenotypes_are + "\n" ;
			}
			std::string list ;
			for( std::size_t i = 0; i < phenotype_names.size(); ++i ) {
				list += ( i == 0 ? "" : ( i + 1 == phenotype_names.size() ? " and " : ", " ) )
					+ phenotype_names[i] + " (" + phenotype_types[i] + ")" ;
			}
			return "        The phenotypes in the sample files are " + list + "; names must match exactly.\n" ;
		}

		std::string const covariates_are = "covariates are the columns of type D (discrete) or C (continuous)." ;

		// An indented line naming the covariates of the sample files, for a
		// covariate name that names no column.
		std::string covariates_available( std::vector< std::string > const& names, std::vector< std::string > const& types ) {
			RUZ_CHECK( names.size() == types.size() ) ;
			if( names.empty() ) {
				return "        The sample files have no covariate: " + covariates_are + "\n" ;
			}
			std::string list ;
			for( std::size_t i = 0; i < names.size(); ++i ) {
				list += ( i == 0 ? "" : ( i + 1 == names.size() ? " and " : ", " ) ) + names[i] + " (" + types[i] + ")" ;
			}
			return "        The covariates in the sample files are " + list + "; names must match exactly.\n" ;
		}

		std::string right_aligned( std::string const& text, std::size_t width ) {
			return std::string( width > text.size() ? width - text.size() : 0, ' ' ) + text ;
		}

		// One prior setting as the checks see it.
		struct Prior {
			char const* option ;
			double value ;
		} ;

		bool is_set( Prior const& prior ) {
			return prior.value != unset_prior ;
		}

		// A value of each prior option for the example in the message that
		// asks for them: no effect expected, effects of about a fifth of the
		// phenotype's standard deviation, and a residual variance of about 1,
		// which suit a normalised phenotype.
		char const* prior_example( char const* option ) {
			std::string const name = option ;
			if( name == "-prior_qt_mean_b" || name == "-prior_qt_mean_q" ) {
				return "0" ;
			} else if( name == "-prior_qt_V_b" || name == "-prior_qt_V_q" ) {
				return "0.04" ;
			} else if( name == "-prior_qt_a" || name == "-prior_mqt_c" ) {
				return "3" ;
			} else if( name == "-prior_qt_b" ) {
				return "2" ;
			}
			return "1" ;
		}

		// The quantitative-trait priors must be able to define a prior: the
		// ones the chosen models use must be given, and the variances and
		// scales among them strictly positive (a zero variance or scale makes
		// the prior degenerate). Returns false after writing the reason.
		bool check_priors( parameters const& params, bool multiple_phenotypes ) {
			ruvuzezezo::OstreamTee& out = params.ostream_tee ;
			bool const general = std::find( params.bayesian.begin(), params.bayesian.end(), general_model ) != params.bayesian.end() ;
			bool const heterozygote = std::find( params.bayesian.begin(), params.bayesian.end(), heterozygote_model ) != params.bayesian.end() ;

			Prior const mean_b = { "-prior_qt_mean_b", params.prior_qt_mean_b } ;
			Prior const mean_q = { "-prior_qt_mean_q", params.prior_qt_mean_q } ;
			Prior const V_b = { "-prior_qt_V_b", params.prior_qt_V_b } ;
			Prior const V_q = { "-prior_qt_V_q", params.prior_qt_V_q } ;
			Prior const a = { "-prior_qt_a", params.prior_qt_a } ;
			Prior const b = { "-prior_qt_b", params.prior_qt_b } ;
			Prior const c = { "-prior_mqt_c", params.prior_mqt_c } ;
			Prior const Q = { "-prior_mqt_Q", params.prior_mqt_Q } ;

			std::vector< Prior > required ;
			std::vector< Prior > positive ;
			if( multiple_phenotypes ) {
				required = general ? std::vector< Prior >{ mean_b, mean_q, V_b, V_q, c, Q } : std::vector< Prior >{ mean_b, V_b, c, Q } ;
				positive = general ? std::vector< Prior >{ V_b, V_q, c, Q } : std::vector< Prior >{ V_b, c, Q } ;
			} else {
				required = general ? std::vector< Prior >{ mean_b, mean_q, V_b, V_q, a, b } : std::vector< Prior >{ mean_b, V_b, a, b } ;
				positive = general ? std::vector< Prior >{ V_b, V_q, a, b } : std::vector< Prior >{ V_b, a, b } ;
			}

			// Names the options the models need, those not given, and an
			// example of a whole set with the values given kept: an unset
			// value is a placeholder, not a value to show.
			std::string needed, unset, example ;
			for( std::size_t i = 0; i < required.size(); ++i ) {
				Prior const& prior = required[i] ;
				needed += std::string( i == 0 ? "" : ( i + 1 == required.size() ? " and " : ", " ) ) + prior.option ;
				if( !is_set( prior ) ) {
					unset += std::string( unset.empty() ? "" : ", " ) + prior.option ;
				}
				std::ostringstream value ;
				if( is_set( prior ) ) {
					value << prior.value ;
				} else {
					value << prior_example( prior.option ) ;
				}
				example += std::string( i == 0 ? "" : " " ) + prior.option + " " + value.str() ;
			}
			if( !unset.empty() ) {
				out << "ERROR : if you want to fit "
					<< ( general ? "-bayesian 4" : "any of the -bayesian 1, 2, 3 or 5 models" )
					<< " for " << ( multiple_phenotypes ? "multiple quantitative phenotypes" : "a quantitative phenotype" )
					<< " then you must set the prior parameters " << needed << " (not set: " << unset << ")." << "\n"
					<< "        For example: " << example << "\n" ;
				return false ;
			}
			// The heterozygote model of several phenotypes uses the mean of the
			// heterozygote effect too; unset, -999 would be taken as its mean.
			if( multiple_phenotypes && heterozygote && !general && !is_set( mean_q ) ) {
				out << "ERROR : if you want to fit -bayesian 5 for multiple quantitative phenotypes then you must set -prior_qt_mean_q." << "\n" ;
				return false ;
			}
			for( Prior const& prior: positive ) {
				if( !( prior.value > 0.0 ) ) {
					out << "ERROR : " << prior.option << " must specify a positive value." << "\n" ;
					return false ;
				}
			}
			return true ;
		}
	}

	int context::read_sample_files() {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		out << "\n" << "Reading sample files :" << "\n" ;
		RUZ_CHECK( !m_sample_sources.empty() ) ;
		RUZ_CHECK( m_sample_sources.size() == params.data.size() ) ;

		ColumnSpec const spec = check_sample_file_columns() ;
		get_available_covariate_and_phenotype_names_and_types( spec ) ;
		choose_covariates( spec ) ;
		create_value_mappings( spec ) ;
		read_sample_values( spec ) ;

		// Every covariate asked for is summarised; the model printed is the
		// one fitted, and the covariates left out are named after it.
		std::vector< int > const requested = m_chosen_covariates ;
		std::vector< std::string > const left_out = leave_out_covariates_without_information() ;
		print_covariate_and_phenotype_summaries( spec, m_value_mappings, requested ) ;
		for( std::string const& message: left_out ) {
			out << "\n" << message << "\n" ;
		}

		if( params.no_covariates ) {
			m_number_of_covariates = 0 ;
		}

		choose_phenotypes( spec ) ;
		check_quantitative_priors() ;
		return 1 ;
	}

	ruzerev::CohortIndividualSource::ColumnSpec context::check_sample_file_columns() const {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		ColumnSpec const spec = m_sample_sources[0]->get_column_spec() ;
		for( std::size_t i = 1; i < m_sample_sources.size(); ++i ) {
			if( m_sample_sources[i]->get_column_spec() != spec ) {
				out << "COMPUTER SAYS NO!!!!! The sample file for the "
					<< format_count( static_cast< unsigned int >( i + 1 ) )
					<< " cohort has a different set of columns than the 1st." << "\n" ;
				ruvuzezezo::flush_and_halt( out ) ;
			}
		}
		return spec ;
	}

	void context::choose_covariates( ColumnSpec const& spec ) {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		// The covariate choice becomes 1-based places in covariate_names, in
		// the order the covariates were chosen. A choice by type (-cov_all and
		// the like) comes first; the -cov_names list can then only hold the
		// dosage columns of conditioning variants, which are added after the
		// type's covariates unless already among them.
		m_requested_covariate_names = params.cov_names ;
		// A stratified test of -method newml has a baseline per stratum: a
		// discrete covariate given to -stratify_on enters the fit as if
		// -cov_names named it there, once. (The test's set-up refuses a
		// continuous column and gives a binary phenotype column its
		// baselines itself.)
		if( params.method == newml_method && !params.stratify_on.empty() ) {
			std::string const& name = params.stratify_on.front() ;
			// The strata are the levels of a discrete column: one that is not
			// there, or a continuous one, is refused saying which columns
			// would do.
			std::vector< std::string > discrete ;
			for( std::size_t c = 0; c < spec.size(); ++c ) {
				if( spec[c].type() == ColumnType::eDiscreteCovariate || spec[c].type() == ColumnType::eBinaryPhenotype ) {
					discrete.push_back( "\"" + spec[c].name() + "\"" ) ;
				}
			}
			std::string const choices = discrete.empty()
				? std::string( "the sample files have none" )
				: "those of the sample files are " + ruzerev::string_utils::join( discrete, ", " ) + " (names must match exactly)" ;
			if( !spec.check_for_column( name ) ) {
				out << "COMPUTER SAYS NO!!!!!! -stratify_on " << name << ": the sample files have no column \"" << name << "\"."
					<< " -stratify_on takes a discrete column (type D or B), whose levels are the strata: " << choices << ".\n" ;
				ruvuzezezo::flush_and_halt( out ) ;
			}
			ColumnType const type = spec[ spec.find_column( name ) ].type() ;
			if( type != ColumnType::eDiscreteCovariate && type != ColumnType::eBinaryPhenotype ) {
				char const* const kind = ( type == ColumnType::eContinuousCovariate ) ? "a continuous covariate (type C)"
					: ( type == ColumnType::eContinuousPhenotype ) ? "a continuous phenotype (type P)"
					: "no covariate or phenotype" ;
				out << "COMPUTER SAYS NO!!!!!! -stratify_on " << name << ": the column \"" << name << "\" is " << kind << "."
					<< " -stratify_on takes a discrete column (type D or B), whose levels are the strata: " << choices << ".\n" ;
				ruvuzezezo::flush_and_halt( out ) ;
			}
			bool const discrete_covariate = spec.check_for_column( name ) && spec[ spec.find_column( name ) ].type() == ColumnType::eDiscreteCovariate ;
			if( discrete_covariate && std::find( m_requested_covariate_names.begin(), m_requested_covariate_names.end(), name ) == m_requested_covariate_names.end() ) {
				m_requested_covariate_names.push_back( name ) ;
			}
		}
		for( std::string const& name: m_conditioning_covariate_names ) {
			if( std::find( m_requested_covariate_names.begin(), m_requested_covariate_names.end(), name ) == m_requested_covariate_names.end() ) {
				m_requested_covariate_names.push_back( name ) ;
			}
		}
		m_chosen_covariates = params.cov_codes ;
		std::vector< int >& chosen = m_chosen_covariates ;
		int const type_code = ( !chosen.empty() && chosen.front() < 0 ) ? chosen.front() : 0 ;
		if( type_code != 0 ) {
			chosen.clear() ;
			for( std::size_t i = 0; i < covariate_types.size(); ++i ) {
				bool const wanted = ( type_code == -1 )
					|| ( type_code == -2 && covariate_types[i] == "D" )
					|| ( type_code == -3 && covariate_types[i] == "C" ) ;
				if( wanted ) {
					chosen.push_back( static_cast< int >( i + 1 ) ) ;
				}
			}
		} else if( !m_requested_covariate_names.empty() ) {
			chosen.clear() ;
		}
		for( std::string const& name: m_requested_covariate_names ) {
			std::size_t column = 0 ;
			while( column < spec.size() && spec[ column ].name() != name ) {
				++column ;
			}
			if( column == spec.size() ) {
				out << "COMPUTER SAYS NO!!!!!! The covariate name \"" << name << "\" you have specified is not found in the sample files" << "\n" ;
				// "-cov_names age,sex" is one name to the command line.
				if( name.find( ',' ) != std::string::npos ) {
					out << "        -cov_names takes names separated by blanks, not commas: write -cov_names "
						<< ruzerev::string_utils::join( ruzerev::string_utils::split_and_strip_discarding_empty_entries( name, ",", " \t" ), " " ) << ".\n" ;
				}
				out << covariates_available( covariate_names, covariate_types ) ;
				ruvuzezezo::flush_and_halt( out ) ;
			}
			if( !spec[ column ].is_covariate() ) {
				out << "COMPUTER SAYS NO!!!!!! The covariate name \"" << name << "\" you have specified is not listed as a covariate" << "\n"
					<< column_of_another_kind( spec[ column ], covariates_are ) ;
				ruvuzezezo::flush_and_halt( out ) ;
			}
			int const place = static_cast< int >( std::find(
				m_covariate_column_indices.begin(), m_covariate_column_indices.end(), column
			) - m_covariate_column_indices.begin() ) + 1 ;
			if( type_code == 0 || std::find( chosen.begin(), chosen.end(), place ) == chosen.end() ) {
				chosen.push_back( place ) ;
			}
		}
	}

	void context::refuse_baseline_of( SingleColumnSpec const& phenotype ) const {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		out << "\nERROR : -baseline_phenotype chooses the baseline level of a categorical phenotype (type D), and the phenotype \""
			<< phenotype.name() << "\" is of type " << phenotype.type() << ". " ;
		if( phenotype.type() == ruzerev::CohortIndividualSource::eBinaryPhenotype ) {
			out << "A binary phenotype's baseline is always its controls (0); leave out -baseline_phenotype." ;
		} else {
			out << "Leave out -baseline_phenotype." ;
		}
		out << "\n" ;
		ruvuzezezo::flush_and_halt( out ) ;
	}

	void context::refuse_baseline_not_among_levels(
		SingleColumnSpec const& phenotype,
		ruzerev::CrossCohortCovariateValueMapping::Histogram const& levels
	) const {
		RUZ_CHECK( params.baseline_phenotype.has_value() ) ;
		Entry const baseline( *params.baseline_phenotype ) ;
		for( auto const& level: levels ) {
			if( level.first == baseline ) {
				return ;
			}
		}
		// The levels as the sample files spell them, the first few of them.
		std::size_t const most_named = 10 ;
		std::string named ;
		std::size_t const shown = std::min( levels.size(), most_named ) ;
		for( std::size_t i = 0; i < shown; ++i ) {
			if( i > 0 ) {
				named += ( i + 1 == shown && shown == levels.size() ) ? " and " : ", " ;
			}
			named += ruzerev::string_utils::quote_for_message( ruzerev::string_utils::to_string( levels[i].first ) ) ;
		}
		if( shown < levels.size() ) {
			named += " and " + std::to_string( levels.size() - shown ) + " more" ;
		}
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		out << "!! Error: Baseline level is not found in the source: -baseline_phenotype "
			<< ruzerev::string_utils::quote_for_message( *params.baseline_phenotype ) << " is not a level of the phenotype \""
			<< phenotype.name() << "\" in the sample files, " ;
		if( levels.empty() ) {
			out << "which holds no value but missing ones (-missing_code) there.\n" ;
		} else {
			out << "whose levels are " << named << " (matched exactly, letter case counting); give one of them.\n" ;
		}
		out << "!! Quitting.\n" ;
		ruvuzezezo::flush_and_halt( out ) ;
	}

	void context::create_value_mappings( ColumnSpec const& spec ) {
		RUZ_CHECK( m_value_mappings.empty() ) ;
		bool const baseline_given = params.baseline_phenotype.has_value() && params.pheno != "NULL" ;
		for( std::size_t column = 0; column < spec.size(); ++column ) {
			SingleColumnSpec const column_spec = spec[ column ] ;
			m_value_mappings.push_back( create_value_mapping( column_spec ) ) ;
			for( auto const& source: m_sample_sources ) {
				m_value_mappings.back()->add_source( *source ) ;
			}
			if( baseline_given && column_spec.name() == params.pheno ) {
				if( column_spec.type() != ruzerev::CohortIndividualSource::eDiscreteCovariate ) {
					refuse_baseline_of( column_spec ) ;
				}
				refuse_baseline_not_among_levels( column_spec, m_value_mappings.back()->histogram() ) ;
				m_value_mappings.back() = ruzerev::CrossCohortBaselineRemapping::create(
					std::move( m_value_mappings.back() ),
					Entry( *params.baseline_phenotype )
				) ;
			}
		}
	}

	void context::read_sample_values( ColumnSpec const& spec ) {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		// The values of every sample, by column index: each cohort's columns
		// were checked above to be those of the first cohort.
		bool const print_samples = params.debugxq && params.print_samples ;
		std::size_t const number_of_columns = static_cast< std::size_t >( m_number_of_covariates ) ;
		std::size_t const first_column = spec.size() - number_of_columns ;
		std::vector< ColumnType > types ;
		for( std::size_t column = 0; column < spec.size(); ++column ) {
			types.push_back( spec[ column ].type() ) ;
		}
		m_cohort_sample_counts.clear() ;
		m_covariates.clear() ;
		m_phenotypes.clear() ;
		// The mapped values of the first levels of each discrete covariate met,
		// found by equality (cheaper than the mapping's own lookup): a column
		// of a few levels is then mapped once per level rather than searched
		// once per sample.
		std::vector< ruzerev::FirstLevelsCache< Entry, double > > level_values( spec.size() ) ;
		// The same by their text, where the source lends it in place: no
		// entry is then made of the sample's value.
		std::vector< ruzerev::FirstLevelsCache< std::string, double > > level_texts( spec.size() ) ;
		for( auto const& source: m_sample_sources ) {
			std::size_t const number_of_samples = source->get_number_of_individuals() ;
			std::vector< std::vector< double > > covariates( number_of_samples, std::vector< double >( covariate_names.size() + 1, 0.0 ) ) ;
			std::vector< std::vector< double > > phenotypes( number_of_samples, std::vector< double >( phenotype_names.size(), 0.0 ) ) ;
			bool const has_id_2 = source->check_for_column( "ID_2" ) ;
			for( std::size_t i = 0; i < number_of_samples; ++i ) {
				std::vector< double >& covariate_row = covariates[i] ;
				std::vector< double >& phenotype_row = phenotypes[i] ;
				covariate_row[0] = 1.0 ;
				if( print_samples ) {
					out << i << " " << source->get_entry( i, "ID_1" ) << " "
						<< ( has_id_2 ? source->get_entry( i, "ID_2" ) : Entry() ) << " " ;
				}
				std::size_t next_covariate = 1 ;
				std::size_t next_phenotype = 0 ;
				for( std::size_t column = first_column; column < spec.size(); ++column ) {
					ColumnType const type = types[ column ] ;
					ruzerev::CrossCohortCovariateValueMapping const& mapping = *m_value_mappings[ column ] ;
					double value = parameters::missing_code_value ;
					double* target = nullptr ;
					std::string_view text ;
					if( type == ColumnType::eDiscreteCovariate && source->get_text( i, column, &text ) ) {
						value = level_texts[ column ].get( text, [&]() {
							return double( mapping.get_mapped_value( Entry( std::string( text ) ) ).as< int >() ) ;
						} ) ;
						covariate_row[ next_covariate++ ] = value ;
						if( print_samples ) {
							out << value << " " ;
						}
						continue ;
					}
					Entry const entry = source->get_entry( i, column ) ;
					if( type == ColumnType::eDiscreteCovariate || type == ColumnType::eContinuousCovariate ) {
						target = &covariate_row[ next_covariate++ ] ;
						if( entry.is_missing() ) {
						} else if( type == ColumnType::eDiscreteCovariate ) {
							value = level_values[ column ].get( entry, [&]() {
								return double( mapping.get_mapped_value( entry ).as< int >() ) ;
							} ) ;
						} else {
							value = mapping.get_mapped_value( entry ).as< double >() ;
						}
					} else {
						target = &phenotype_row[ next_phenotype++ ] ;
						if( !entry.is_missing() ) {
							// A binary phenotype is its own 0/1 outcome.
							value = ( type == ColumnType::eContinuousPhenotype )
								? mapping.get_mapped_value( entry ).as< double >()
								: double( entry.as< int >() ) ;
						}
					}
					*target = value ;
					if( print_samples ) {
						out << value << " " ;
					}
				}
				if( print_samples ) {
					out << "\n" ;
				}
			}
			m_cohort_sample_counts.push_back( static_cast< int >( number_of_samples ) ) ;
			m_covariates.push_back( std::move( covariates ) ) ;
			m_phenotypes.push_back( std::move( phenotypes ) ) ;
		}
	}

	void context::choose_phenotypes( ColumnSpec const& spec ) {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		if( params.pheno != "NULL" ) {
			std::vector< std::string >::const_iterator const where = std::find( phenotype_names.begin(), phenotype_names.end(), params.pheno ) ;
			if( where != phenotype_names.end() ) {
				m_phenotype_index = static_cast< int >( where - phenotype_names.begin() ) ;
				out << "\n" << "Phenotype being used : " << params.pheno << "\n" ;
			} else if( params.method == newml_method ) {
				// The likelihood-based test also takes a discrete covariate
				// column as a (multinomial) outcome.
				SingleColumnSpec const column = spec[ params.pheno ] ;
				if( column.type() != ColumnType::eBinaryPhenotype && column.type() != ColumnType::eDiscreteCovariate ) {
					out << "COMPUTER SAYS NO!!!!!! You specified -pheno " << params.pheno << ", of type " << type_letter( column.type() ) << "." << "\n"
						<< "        -method newml only supports types B or D." << "\n" ;
					ruvuzezezo::flush_and_halt( out ) ;
				}
			} else {
				out << "COMPUTER SAYS NO!!!!!! You specified -pheno " << params.pheno << "\n"
					<< "        this is not one of the phenotypes in the sample files." << "\n"
					<< why_not_a_phenotype( spec, params.pheno, phenotype_names, phenotype_types ) ;
				ruvuzezezo::flush_and_halt( out ) ;
			}
		} else if( !params.mpheno.empty() ) {
			out << "Multiple phenotypes being used : " ;
			for( std::string const& name: params.mpheno ) {
				std::vector< std::string >::const_iterator const where = std::find( phenotype_names.begin(), phenotype_names.end(), name ) ;
				if( where == phenotype_names.end() ) {
					out << "ERROR : the phenotype " << name << " is not a valid phenotype." << "\n"
						<< why_not_a_phenotype( spec, name, phenotype_names, phenotype_types ) ;
					ruvuzezezo::flush_and_halt( out ) ;
				}
				std::size_t const index = where - phenotype_names.begin() ;
				if( phenotype_types[ index ] != "P" ) {
					out << "ERROR : the phenotype " << name << " is not a quantitative phenotype." << "\n"
						<< column_of_another_kind( spec[ column_named( spec, name ) ], "-mpheno takes the columns of type P (continuous phenotypes)." ) ;
					ruvuzezezo::flush_and_halt( out ) ;
				}
				// Twice in the model, a phenotype would be tested jointly with
				// itself: its residual covariance has no inverse.
				if( std::find( m_phenotype_indices.begin(), m_phenotype_indices.end(), static_cast< int >( index ) ) != m_phenotype_indices.end() ) {
					// The line of names so far ends first.
					out << "\n" << "ERROR : the phenotype " << name << " is named more than once in -mpheno." << "\n"
						<< "        Name each phenotype once; -mpheno takes two or more different continuous phenotypes." << "\n" ;
					ruvuzezezo::flush_and_halt( out ) ;
				}
				m_phenotype_indices.push_back( static_cast< int >( index ) ) ;
				out << name << " " ;
			}
			out << "\n" ;
			if( m_phenotype_indices.size() < 2 ) {
				out << "ERROR : you need to specify at least two valid quantitative phenotypes with the -mpheno option." << "\n" ;
				ruvuzezezo::flush_and_halt( out ) ;
			}
		}
	}

	void context::check_quantitative_priors() const {
		// Only these methods run Bayesian tests of continuous phenotypes:
		// under another, such a test is refused for its method (by
		// check_options), which is said before any prior is asked for.
		if( !runs_bayesian_tests_of_continuous_phenotypes( params.method ) ) {
			note_quantitative_priors_not_read() ;
			return ;
		}
		bool fits = true ;
		if( params.pheno != "NULL" ) {
			// A phenotype taken from a covariate column has no priors to check.
			fits = m_phenotype_index < 0 || phenotype_types[ m_phenotype_index ] != "P" || params.bayesian.empty() || check_priors( params, false ) ;
		} else if( !params.mpheno.empty() ) {
			fits = check_priors( params, true ) ;
		}
		if( !fits ) {
			ruvuzezezo::flush_and_halt( params.ostream_tee ) ;
		}
	}

	void context::note_quantitative_priors_not_read() const {
		// A continuous phenotype under -method newml is refused (by
		// check_options); a warning would come before the reason.
		if( params.method != newml_method || params.pheno == "NULL"
			|| ( m_phenotype_index >= 0 && phenotype_types[ m_phenotype_index ] == "P" ) ) {
			return ;
		}
		std::vector< std::string > given ;
		for( Prior const& prior: {
			Prior{ "-prior_qt_mean_b", params.prior_qt_mean_b }, Prior{ "-prior_qt_mean_q", params.prior_qt_mean_q },
			Prior{ "-prior_qt_V_b", params.prior_qt_V_b }, Prior{ "-prior_qt_V_q", params.prior_qt_V_q },
			Prior{ "-prior_qt_a", params.prior_qt_a }, Prior{ "-prior_qt_b", params.prior_qt_b },
			Prior{ "-prior_mqt_c", params.prior_mqt_c }, Prior{ "-prior_mqt_Q", params.prior_mqt_Q }
		} ) {
			if( is_set( prior ) ) {
				given.push_back( prior.option ) ;
			}
		}
		if( given.empty() ) {
			return ;
		}
		params.ostream_tee << "WARNING : " << ruzerev::string_utils::join_as_list( given ) << ( given.size() == 1 ? " is" : " are" )
			<< " read by the Bayesian tests of continuous (type P) phenotypes only, which -method expected and threshold run;"
			" -method newml takes the priors of its Bayesian model from -prior_sd and -prior_mean (and -prior_cov for covariate"
			" effects), so " << ( given.size() == 1 ? "it has" : "they have" ) << " no effect in this run.\n" ;
	}

	void context::get_available_covariate_and_phenotype_names_and_types( ColumnSpec const& spec ) {
		std::size_t const number = spec.get_number_of_covariates() + spec.get_number_of_phenotypes() ;
		m_number_of_covariates = static_cast< int >( number ) ;
		RUZ_CHECK( covariate_names.empty() && covariate_types.empty() ) ;
		RUZ_CHECK( phenotype_names.empty() && phenotype_types.empty() ) ;
		RUZ_CHECK( number <= spec.size() ) ;

		// The identifier and missingness columns come first in every sample
		// file, so the covariates and phenotypes are the last columns.
		for( std::size_t column = spec.size() - number; column < spec.size(); ++column ) {
			SingleColumnSpec const column_spec = spec[ column ] ;
			if( column_spec.is_covariate() ) {
				covariate_names.push_back( column_spec.name() ) ;
				covariate_types.push_back( type_letter( column_spec.type() ) ) ;
				m_covariate_column_indices.push_back( column ) ;
			} else {
				RUZ_CHECK( column_spec.is_phenotype() ) ;
				phenotype_names.push_back( column_spec.name() ) ;
				phenotype_types.push_back( type_letter( column_spec.type() ) ) ;
			}
		}

		if( params.debugxq ) {
			ruvuzezezo::OstreamTee& out = params.ostream_tee ;
			out << " # covariates = " << number << "\n" ;
			out << " covariate/phenotype names : " ;
			for( std::size_t column = spec.size() - number; column < spec.size(); ++column ) {
				out << spec[ column ].name() << " " ;
			}
			out << "\n" << " covariate types : " ;
			for( std::size_t column = spec.size() - number; column < spec.size(); ++column ) {
				out << type_letter( spec[ column ].type() ) << " " ;
			}
			out << "\n" ;
		}
	}

	ruzerev::CrossCohortCovariateValueMapping::UniquePtr context::create_value_mapping( SingleColumnSpec const& column ) const {
		typedef ruzerev::CrossCohortCovariateValueMapping::UniquePtr Mapping ;
		std::string const& name = column.name() ;
		bool const raw =
			( column.type() == ColumnType::eContinuousPhenotype && params.use_raw_phenotypes )
			|| ( column.type() == ColumnType::eContinuousCovariate && params.use_raw_covariates ) ;
		if( column.type() == ColumnType::eContinuousPhenotype || column.type() == ColumnType::eContinuousCovariate ) {
			if( raw ) {
				return Mapping( new ruzerev::ContinuousVariableCrossCohortCovariateValueMapping( name ) ) ;
			}
			if( column.type() == ColumnType::eContinuousPhenotype && params.quantile_normalise_phenotypes ) {
				return Mapping( new ruzerev::QuantileNormalisingCrossCohortCovariateValueMapping( name ) ) ;
			}
			return Mapping( new ruzerev::NormalisingCrossCohortCovariateValueMapping( name ) ) ;
		}
		if( column.type() == ColumnType::eIdentifyingColumn || column.type() == ColumnType::eMissingnessColumn ) {
			return Mapping( new DeferredCategoricalMapping( name ) ) ;
		}
		return Mapping( new ruzerev::CategoricalCrossCohortCovariateValueMapping( name ) ) ;
	}

	void context::print_covariate_and_phenotype_summaries( ColumnSpec const& spec, ValueMappings const& mappings, std::vector< int > const& summarised ) const {
		RUZ_CHECK( spec.size() == mappings.size() ) ;
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		bool const summary_stats_only = params.summary_stats_only ;

		std::size_t width = 0 ;
		for( std::size_t column = 0; column < spec.size(); ++column ) {
			width = std::max( width, spec[ column ].name().size() ) ;
		}
		std::string const prefix( width + 5, ' ' ) ;

		out << "Summary of covariates and phenotypes" << "\n" ;
		struct Kind {
			char const* heading ;
			ColumnType type ;
			char const* description ;
			std::size_t count ;
		} ;
		Kind const kinds[] = {
			{ " # discrete variables : ", ColumnType::eDiscreteCovariate, " (Discrete covariate)",
				std::size_t( std::count( covariate_types.begin(), covariate_types.end(), "D" ) ) },
			{ " # continuous variables : ", ColumnType::eContinuousCovariate, " (Continuous covariate)",
				std::size_t( std::count( covariate_types.begin(), covariate_types.end(), "C" ) ) },
		} ;
		for( Kind const& kind: kinds ) {
			out << kind.heading << kind.count << "\n" ;
			for( std::size_t column = 0; column < spec.size(); ++column ) {
				if( spec[ column ].type() == kind.type ) {
					out << "  " << spec[ column ].name() << " : type = " << type_letter( kind.type ) << kind.description << "\n" ;
				}
			}
		}
		out << " # phenotypes : " << spec.get_number_of_phenotypes() << "\n" ;
		for( std::size_t column = 0; column < spec.size(); ++column ) {
			SingleColumnSpec const column_spec = spec[ column ] ;
			if( column_spec.is_phenotype() ) {
				out << "  " << column_spec.name() << " : type = " << type_letter( column_spec.type() )
					<< ( column_spec.type() == ColumnType::eContinuousPhenotype ? " (Continuous phenotype)" : " (Binary phenotype)" ) << "\n" ;
			}
		}

		std::vector< int > const& chosen = m_chosen_covariates ;
		out << "Covariate summary :" << "\n" ;
		if( summarised.empty() ) {
			out << "  (no covariates in use.)" << "\n" ;
		}
		for( int place: summarised ) {
			RUZ_CHECK( place >= 1 && std::size_t( place ) <= covariate_names.size() ) ;
			std::size_t const column = m_covariate_column_indices[ place - 1 ] ;
			out << "  " << right_aligned( covariate_names[ place - 1 ], width ) << " : "
				<< mappings[ column ]->get_summary( prefix ) << "\n" ;
		}

		// The phenotype shown is the first one the tests use.
		std::string const phenotype = summary_stats_only ? std::string() : get_phenotype_name( 0 ) ;
		out << "Phenotype summary :" << "\n" ;
		if( summary_stats_only ) {
			out << "  (no phenotypes in use.)" << "\n" ;
		} else if( spec.check_for_column( phenotype ) ) {
			// A name that is no column is left to the phenotype checks, which
			// say so in their own words.
			std::size_t const column = spec.find_column( phenotype ) ;
			out << "  " << right_aligned( spec[ column ].name(), width ) << " : "
				<< mappings[ column ]->get_summary( prefix ) << "\n" ;
		}

		out << "\n" << "You have specified the following model:" << "\n"
			<< "  " << phenotype << " ~ (baseline) + (genotype)" ;
		for( int place: chosen ) {
			out << " + " << covariate_names[ place - 1 ] ;
		}
		out << "\n" ;
		if( params.debugxq ) {
			out << "ranges function completed" << "\n" ;
		}
	}

	namespace {
		// A column of continuous values holds as many values as samples: only
		// this many distinct ones are counted, and fewer named.
		std::size_t const values_counted = 1000 ;
		std::size_t const values_named = 8 ;

		// The distinct values of the column (in the order of tagged values:
		// missing first, then texts, then numbers) into the cohort's tally.
		void tally_values(
			ruzerev::CohortIndividualSource const& source,
			std::size_t column,
			impl::ConditionTally::Cohort* tally
		) {
			std::set< ruzerev::VariantEntry > values ;
			for( std::size_t i = 0; i < source.get_number_of_individuals(); ++i ) {
				ruzerev::VariantEntry const value = source.get_entry( i, column ) ;
				// NaN orders against nothing, so it cannot be kept in the set.
				if( value.is_double() && value.as< double >() != value.as< double >() ) {
					continue ;
				}
				if( values.size() < values_counted || values.count( value ) > 0 ) {
					values.insert( value ) ;
				} else {
					tally->more_values_than_counted = true ;
				}
			}
			tally->distinct_values = values.size() ;
			for( auto where = values.begin(); where != values.end() && tally->first_values.size() < values_named; ++where ) {
				tally->first_values.push_back( ruzerev::string_utils::to_string( *where ) ) ;
			}
		}

		// "1 and 2", "1, 2, ... and 12 more", "no value" for no sample.
		std::string describe_values( impl::ConditionTally::Cohort const& tally ) {
			std::vector< std::string > const& named = tally.first_values ;
			if( named.empty() ) {
				return "no value" ;
			}
			std::string result ;
			std::size_t const rest = tally.distinct_values - named.size() ;
			for( std::size_t i = 0; i < named.size(); ++i ) {
				if( i > 0 ) {
					result += ( i + 1 == named.size() && rest == 0 && !tally.more_values_than_counted ) ? " and " : ", " ;
				}
				result += ruzerev::string_utils::quote_for_message( named[i] ) ;
			}
			if( tally.more_values_than_counted ) {
				result += " and more than " + std::to_string( rest ) + " others" ;
			} else if( rest > 0 ) {
				result += " and " + std::to_string( rest ) + " more" ;
			}
			return result ;
		}
	}

	void context::report_sample_conditions( SampleSources const& sample_sources ) const {
		m_condition_tallies.clear() ;
		// As the sample filter reads the conditions.
		std::vector< std::string > const missing_codes = ruzerev::string_utils::split_and_strip( params.missing_code, ",", " \t\n" ) ;
		for( auto const& conditions: {
			std::make_pair( "-include_samples_where", &params.include_samples_where ),
			std::make_pair( "-exclude_samples_where", &params.exclude_samples_where )
		} ) {
			for( std::string const& condition: *conditions.second ) {
				impl::ConditionTally tally ;
				tally.option = conditions.first ;
				tally.condition = condition ;
				ruzerev::SampleFilter::UniquePtr const filter = ruzerev::SampleFilter::create( condition, missing_codes ) ;
				tally.column = impl::condition_column( *filter ) ;
				for( auto const& source: sample_sources ) {
					RUZ_CHECK( source ) ;
					impl::ConditionTally::Cohort cohort ;
					cohort.samples = source->get_number_of_individuals() ;
					std::size_t column = 0 ;
					try {
						column = source->get_column_spec().find_column( tally.column ) ;
						cohort.has_column = true ;
					}
					catch( ruzerev::BadArgumentError const& ) {
						// The filter refuses the condition, naming the columns.
					}
					if( cohort.has_column ) {
						for( std::size_t i = 0; i < cohort.samples; ++i ) {
							cohort.matched += filter->test( *source, i, nullptr ) ? 1 : 0 ;
						}
						tally_values( *source, column, &cohort ) ;
					}
					tally.cohorts.push_back( std::move( cohort ) ) ;
				}
				m_condition_tallies.push_back( std::move( tally ) ) ;
			}
		}

		// A condition that matches nothing is most often written in other
		// terms than the column's (sex=F on a column coded 1 and 2): it
		// excludes nothing, or includes nothing, without any error.
		for( impl::ConditionTally const& tally: m_condition_tallies ) {
			std::size_t matched = 0 ;
			std::size_t samples = 0 ;
			bool every_cohort_has_column = true ;
			for( impl::ConditionTally::Cohort const& cohort: tally.cohorts ) {
				every_cohort_has_column = every_cohort_has_column && cohort.has_column ;
				matched += cohort.matched ;
				samples += cohort.samples ;
			}
			if( !every_cohort_has_column || matched > 0 || samples == 0 ) {
				continue ;
			}
			std::string text = "!! Note: " + tally.option + " " + tally.condition + " matched none of the " + std::to_string( samples )
				+ " samples (it compares the column \"" + tally.column + "\" of the sample files, which holds " ;
			for( std::size_t i = 0; i < tally.cohorts.size(); ++i ) {
				text += ( i == 0 ? "" : ", " ) + describe_values( tally.cohorts[i] ) ;
				if( tally.cohorts.size() > 1 ) {
					text += " in cohort " + std::to_string( i + 1 ) ;
				}
			}
			params.ostream_tee << text << ").\n" ;
			params.ostream_tee << std::flush ;
		}
	}

	std::string context::describe_sample_conditions( std::size_t cohort ) const {
		std::string result ;
		for( impl::ConditionTally const& tally: m_condition_tallies ) {
			RUZ_CHECK( cohort < tally.cohorts.size() ) ;
			impl::ConditionTally::Cohort const& counts = tally.cohorts[ cohort ] ;
			result += "!! " + tally.option + " " + tally.condition + " matched " + std::to_string( counts.matched ) + " of the "
				+ std::to_string( counts.samples ) + " samples of cohort " + std::to_string( cohort + 1 )
				+ "; the column \"" + tally.column + "\" holds " + describe_values( counts ) + " there.\n" ;
		}
		return result ;
	}
}
