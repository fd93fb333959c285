/*
 * Drives a whole run, from the input files to the closing reports. process() wraps
 * unsafe_process() in the reporting of data errors; that sets up the sources and checks the
 * options, then analyses the variants chunk by chunk with one test component. The set-up fills the
 * members that the checks, the summaries and the test's RunData read later, so its order matters.
 * build_tests_with() must have been called before process(), since the analysis builds its test
 * through that factory.
 */
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include "ruvuzezezo/halt_run.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/check.hpp"
#include "core/context.hpp"
#include "context/context_error_reporting.hpp"

namespace core {
	namespace {
	}

	// A phenotype index of -1 means that none is chosen; the naming of result columns tests for
	// it.
	context::context( parameters const& params_ ):
		params( params_ ),
		m_number_of_snps_in_chunk( 0 ),
		m_phenotype_index( -1 ),
		m_number_of_covariates( 0 )
	{}

	// Releases the members in a fixed order, with the storage last, instead of leaving it to the
	// order of their declaration.
	context::~context() {
		m_sample_sources.clear() ;
		m_value_mappings.clear() ;
		m_genotype_sources.clear() ;
		m_storage.reset() ;
	}

	void context::send_results_to( tabulo::Storage::UniquePtr storage ) {
		// Without this check a null argument would equal a still unset m_storage and be accepted
		// silently.
		RUZ_CHECK( storage ) ;
		if( storage.get() == m_storage.get() ) {
			// Already ours: the second owner must not delete it.
			storage.release() ;
		} else {
			m_storage = std::move( storage ) ;
		}
	}

	tabulo::Storage& context::storage() const {
		RUZ_CHECK( m_storage ) ;
		return *m_storage ;
	}

	void context::process() {
		impl::run_reporting_data_errors( params.ostream_tee, [this]() { unsafe_process() ; } ) ;
	}

	void context::unsafe_process() {
		// When the set-up returns false, the run ends here without building a test or reading a
		// variant.
		if( set_up_analysis() ) {
			run_analysis() ;
		}
	}

	bool context::set_up_analysis() {
		if( params.data.empty() ) {
			params.ostream_tee << "\n" << "ERROR : You must specify some data files" << "\n" ;
			return false ;
		}
		ruzerev::CompoundSampleFilter::UniquePtr const sample_filter = get_sample_filter() ;
		for( std::string const& filename: params.exclude_snps ) {
			// The lists add up in one set, which must be complete before the sources are
			// constructed with it.
			read_snp_exclusion_list( filename, &m_excluded_snp_ids ) ;
		}
		construct_data_sources( &m_sample_sources, &m_genotype_sources, sample_filter, params.snpids, m_excluded_snp_ids, params.range ) ;
		print_cohort_summary() ;
		sanity_check_data() ;

		// Sizes are appended below, so a second set-up on the same context would mix two runs; the
		// check stops that. The sizes come from the base sources, and so count individuals before
		// filtering.
		RUZ_CHECK( nums.empty() ) ;
		for( auto const& source: m_sample_sources ) {
			nums.push_back( static_cast< int >( source->get_base_source().get_number_of_individuals() ) ) ;
		}
		// The order matters: check_options() looks up covariates and value mappings, and is
		// skipped if reading the sample files fails.
		return read_sample_files() && check_options() ;
	}

	void context::run_analysis() {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		// The first cohort's count stands for the run, and may be unknown. Index 0 relies on the
		// set-up having refused an empty list of data files.
		m_total_number_of_snps = m_genotype_sources[0]->total_number_of_snps() ;
		check_variant_counts() ;
		print_data_summaries() ;
		check_cohorts_are_not_empty() ;
		std::string const chunk_count = get_chunk_count_text() ;

		// The storage comes before the test, whose factory gets a RunData through which it may ask
		// for storage().
		set_storage() ;
		PerVariantTestComponent::UniquePtr test = construct_test() ;

		std::string const dashes( 74, '-' ) ;
		out << dashes << "\n\n"
			<< test->get_summary( "" )
			<< dashes << "\n\n"
			<< "Analyzing Data :\n"
			<< " scanning..."
			<< std::flush ;
		unsigned int chunk = 1 ;
		for( ; read_chunk() > 0; ++chunk ) {
			out << " read chunk [" << chunk << " of " << chunk_count << "]..." << std::flush ;
			run_tests_singlethreaded( *test ) ;
			out << " done.\n scanning..." << std::flush ;
		}
		// A run that analysed nothing must not pass for a complete one. Only
		// reading tells: filtered sources and some formats cannot say how many
		// variants they hold.
		if( chunk == 1 ) {
			report_no_variants() ;
		}
		test.reset() ;
		out << " no more data.\n" ;
		// Only now has every variant been asked about.
		report_unmatched_snp_identifiers() ;
		report_records_without_field() ;
		out << "\n" << "finito" << "\n" ;
	}

	void context::check_variant_counts() const {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		for( std::size_t i = 0; i < m_genotype_sources.size(); ++i ) {
			ruzerev::SNPDataSource::OptionalSnpCount const count = m_genotype_sources[i]->total_number_of_snps() ;
			// An unknown count on either side is no mismatch. With counts 1000, unknown and 998,
			// the second cohort passes and the third halts the run.
			if( count && m_total_number_of_snps && *count != *m_total_number_of_snps ) {
				out << "!! Error: the number of SNPs (" << *count << ") in the "
					<< pretty_print( static_cast< unsigned int >( i + 1 ) )
					<< " cohort file \"" << params.data[i] << "\"\n"
					<< "!! does not match the number (" << *m_total_number_of_snps
					<< ") in the 1st cohort file \"" << params.data[0] << "\".\n"
					<< "!! Please check your input files or use the -overlap option.\n" ;
				ruvuzezezo::flush_and_halt( out ) ;
			}
		}
	}

	void context::print_data_summaries() const {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		out << "\n" << "Data Summaries : " << "\n" ;
		if( m_total_number_of_snps ) {
			out << " -number of SNPs = " << *m_total_number_of_snps << "\n" ;
		} else {
			out << " -number of SNPs = (unknown)" << "\n" ;
		}
		out << "\n" << "Data with missing genotype data threshold and exclusion list applied :" << "\n" ;
		for( std::size_t i = 0; i < params.data.size(); ++i ) {
			out << " " << params.data[i] << " : " << m_cohort_sample_counts[i] << "\n" ;
		}
		out << "\n" ;
	}

	void context::check_cohorts_are_not_empty() const {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		for( std::size_t i = 0; i < params.data.size(); ++i ) {
			std::size_t const cohort = i + 1 ;
			if( m_sample_sources[i]->get_number_of_individuals() == 0 ) {
				out << "!! Error: after filtering, there are no samples left in the cohort " << cohort << ".\n"
					<< "!! Please check your sample exclusions.\n"
					<< describe_sample_conditions( i ) ;
				ruvuzezezo::flush_and_halt( out ) ;
			}
			ruzerev::SNPDataSource const& source = *m_genotype_sources[i] ;
			ruzerev::SNPDataSource::OptionalSnpCount const count = source.total_number_of_snps() ;
			// An unknown count passes here; a run that then reads no variant is caught after the
			// chunk loop.
			if( count && *count == 0 ) {
				ruzerev::SNPDataSource::OptionalSnpCount const base_count = source.get_base_source().total_number_of_snps() ;
				// Filters are blamed unless the unfiltered source is known to hold 0 variants, so
				// an unknown base count also gives the first message.
				if( !base_count || *base_count > 0 ) {
					out << "!! Error: after filtering, there are no SNPs left in cohort " << cohort << ".\n"
						<< "!! Please check your use of -snpid, -range, and -exclude_snps arguments.\n" ;
				} else {
					out << "!! Error: there are no SNPs in cohort " << cohort << ".\n" ;
				}
				ruvuzezezo::flush_and_halt( out ) ;
			}
		}
	}

	std::string context::get_chunk_count_text() const {
		if( only_one_chunk() ) {
			return "1" ;
		}
		if( m_total_number_of_snps ) {
			uint64_t const chunk = static_cast< uint64_t >( chunk_capacity() ) ;
			// Rounds up, so that a last partial chunk counts: with a capacity of 500, 1001
			// variants give 1500 / 500 = 3, and 1000 give 1499 / 500 = 2.
			return std::to_string( ( *m_total_number_of_snps + chunk - 1 ) / chunk ) ;
		}
		return "(unknown)" ;
	}

	bool context::only_one_chunk() const {
		return params.onechunk ;
	}

	void context::build_tests_with( TestComponentFactory factory ) {
		RUZ_CHECK( factory ) ;
		m_test_component_factory = std::move( factory ) ;
	}

	RunData context::run_data() const {
		return RunData( *this ) ;
	}

	PerVariantTestComponent::UniquePtr context::construct_test() {
		// Catches a run for which build_tests_with() was never called. The view is made only now,
		// when the sample files have been read.
		RUZ_CHECK( m_test_component_factory ) ;
		return m_test_component_factory( run_data() ) ;
	}
}
