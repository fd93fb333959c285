#ifndef CORE_TESTS_TEST_CONTEXT_SUPPORT_HPP
#define CORE_TESTS_TEST_CONTEXT_SUPPORT_HPP

// Stand-ins for the analysis context's collaborators: genotype sources held
// in memory, a results sink and a test component that record what they are
// given, and settings whose screen and log streams write into strings.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/GenomePosition.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/VariantDataReader.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "tabulo/Storage.hpp"
#include "core/PerSnpData.hpp"
#include "core/PerVariantTestComponent.hpp"
#include "core/context.hpp"
#include "core/parameters.hpp"
#include "core/run.hpp"
#include "assembly/component_factory.hpp"
#include "CommandLine.hpp"
#include "ProbabilityRowsReader.hpp"
#include "TempDir.hpp"

namespace core {
	// Reaches into the context for the unit tests.
	struct ContextTestAccess {
		static void add_cohort(
			context& c,
			ruzerev::CohortIndividualSource::UniquePtr samples,
			ruzerev::SNPDataSource::UniquePtr genotypes
		) {
			c.m_cohort_sample_counts.push_back( static_cast< int >( samples->get_number_of_individuals() ) ) ;
			c.m_sample_sources.push_back( std::move( samples ) ) ;
			c.m_genotype_sources.push_back( std::move( genotypes ) ) ;
		}
		static std::vector< PerSnpData >& records( context& c ) { return c.m_per_snp_data ; }
		// A record as the chunk buffer makes one once set_storage has run,
		// its genotype matrices sized for each cohort's samples, cleared.
		static PerSnpData new_record( context& c ) {
			PerSnpData result = c.m_record_prototype ;
			for( std::size_t i = 0; i < result.genotype_probabilities.size(); ++i ) {
				result.genotype_probabilities[i].resize( c.m_cohort_sample_counts.at( i ), 3 ) ;
			}
			result.clear() ;
			return result ;
		}
		static std::vector< int >& phenotype_indices( context& c ) { return c.m_phenotype_indices ; }
		static std::vector< int > const& cohort_sample_counts( context const& c ) { return c.m_cohort_sample_counts ; }
		static std::vector< int > const& nums( context const& c ) { return c.nums ; }
		// The analysis steps, with the run's own factory of test components
		// unless the test has given the context another.
		static void use_the_run_s_tests( context& c ) {
			if( !c.m_test_component_factory ) {
				c.build_tests_with( core::construct_test ) ;
			}
		}
		static void run_analysis( context& c ) { use_the_run_s_tests( c ) ; c.run_analysis() ; }
		static bool set_up_analysis( context& c ) { return c.set_up_analysis() ; }
		static PerVariantTestComponent::UniquePtr construct_test( context& c ) { use_the_run_s_tests( c ) ; return c.construct_test() ; }

		// The source set-up and its checks.
		static void construct_data_sources( context& c ) {
			ruzerev::CompoundSampleFilter::UniquePtr const filter = c.get_sample_filter() ;
			c.construct_data_sources( &c.m_sample_sources, &c.m_genotype_sources, filter, c.params.snpids, c.m_excluded_snp_ids, c.params.range ) ;
		}
		static ruzerev::CompoundSampleFilter::UniquePtr get_sample_filter( context const& c ) { return c.get_sample_filter() ; }
		static std::set< std::string > read_sample_lists( context const& c, std::vector< std::string > const& filenames ) {
			return c.read_sample_lists( filenames, "-exclude_samples" ) ;
		}
		static context::SampleSources& sample_sources( context& c ) { return c.m_sample_sources ; }
		static context::GenotypeSources& genotype_sources( context& c ) { return c.m_genotype_sources ; }
		static void check_plain_data_sources( context& c ) { c.check_plain_data_sources( c.m_sample_sources, c.m_genotype_sources ) ; }
		static std::vector< std::vector< ruzerev::VariantIdentifyingData > > get_all_cohort_snps( context& c ) {
			return c.get_all_cohort_snps( c.m_genotype_sources ) ;
		}
		static void print_cohort_summary( context& c ) { c.print_cohort_summary() ; }
		static void sanity_check_data( context& c ) { c.sanity_check_data() ; }
		static int check_options( context& c ) { return c.check_options() ; }
		static int read_sample_files( context& c ) { return c.read_sample_files() ; }

		// What the sample-file step fills, for the accessors of the tests.
		static int& phenotype_index( context& c ) { return c.m_phenotype_index ; }
		// What reading sample files without phenotype or covariate columns
		// leaves: per cohort and sample, no phenotype and the intercept alone.
		static void set_samples_without_columns( context& c ) {
			c.m_phenotypes.clear() ;
			c.m_covariates.clear() ;
			for( int count: c.m_cohort_sample_counts ) {
				c.m_phenotypes.emplace_back( std::size_t( count ) ) ;
				c.m_covariates.emplace_back( std::size_t( count ), std::vector< double >( 1, 1.0 ) ) ;
			}
		}
		static std::vector< std::string >& phenotype_names( context& c ) { return c.phenotype_names ; }
		static std::vector< std::string >& covariate_names( context& c ) { return c.covariate_names ; }
		// The covariate choice as the sample-file step resolves it.
		static std::vector< int >& chosen_covariates( context& c ) { return c.m_chosen_covariates ; }
		static context::ValueMappings& value_mappings( context& c ) { return c.m_value_mappings ; }

		// The sample-file step and what it fills.
		typedef std::vector< std::vector< std::vector< double > > > Values ;
		static void add_samples( context& c, ruzerev::CohortIndividualSource::UniquePtr samples ) {
			c.m_sample_sources.push_back( std::move( samples ) ) ;
		}
		static ruzerev::CrossCohortCovariateValueMapping::UniquePtr create_value_mapping(
			context const& c, ruzerev::CohortIndividualSource::SingleColumnSpec const& column
		) {
			return c.create_value_mapping( column ) ;
		}
		static std::vector< std::string > const& covariate_types( context const& c ) { return c.covariate_types ; }
		static std::vector< std::size_t > const& covariate_column_indices( context const& c ) { return c.m_covariate_column_indices ; }
		static std::vector< std::string > const& phenotype_types( context const& c ) { return c.phenotype_types ; }
		static int number_of_covariates( context const& c ) { return c.m_number_of_covariates ; }
		static Values const& covariates( context const& c ) { return c.m_covariates ; }
		static Values const& phenotypes( context const& c ) { return c.m_phenotypes ; }

		// The variant-selection steps.
		static void read_snp_exclusion_list( context const& c, std::string const& filename, std::set< std::string >* result ) {
			c.read_snp_exclusion_list( filename, result ) ;
		}
		static std::unique_ptr< ruzerev::VariantIdentifyingDataTestConjunction > get_SNP_filter(
			context const& c,
			std::set< std::string > const& snp_ids,
			std::set< std::string > const& excluded_snp_ids,
			std::set< ruzerev::GenomePositionRange > const& ranges
		) {
			return c.get_SNP_filter( snp_ids, excluded_snp_ids, ranges ) ;
		}
		static void construct_snp_filtering_data_sources(
			context const& c,
			context::SampleSources* sample_sources,
			context::GenotypeSources* genotype_sources,
			std::set< std::string > const& snp_ids
		) {
			c.construct_snp_filtering_data_sources( sample_sources, genotype_sources, snp_ids, {}, {} ) ;
		}
		static std::set< std::string > const& excluded_snp_ids( context const& c ) { return c.m_excluded_snp_ids ; }
	} ;
}

namespace context_testing {
	// Probabilities (AA, AB, BB) that identify sample i of variant v.
	inline std::vector< double > probabilities( std::size_t v, std::size_t i ) {
		double const a = 0.001 * double( v % 500 ) ;
		double const b = 0.0001 * double( i % 1000 ) ;
		return { a, b, 1.0 - a - b } ;
	}

	// How a MemorySource behaves.
	struct MemorySourceOptions {
		std::string spec = "memory" ;
		bool knows_total = true ;
		// Variant index (from 0) whose data read puts the source in a bad state.
		std::optional< std::size_t > fail_at ;
		// Variant index at which the reader refuses every field but ":genotypes:".
		std::optional< std::size_t > unsupported_at ;
		// Samples the reader sends nothing for.
		std::vector< std::size_t > silent_samples ;
		std::vector< std::vector< double > > fixed_probabilities ;
		// Runs of samples [begin, end) whose rows the reader writes into a
		// genotype setter itself, as the BGEN reader does, in this order and
		// before it sends the other samples; sent like the others when the
		// setter does not take rows so.
		std::vector< std::pair< std::size_t, std::size_t > > direct_runs ;
		// The source that get_base_source() reports, when not this one.
		ruzerev::SNPDataSource const* base = nullptr ;
	} ;

	// A genotype source of `count` variants "rs<v+1>" at positions 1000 + v on
	// chromosome 1, each with the probabilities above (or those of
	// `fixed_probabilities` for every variant, when given). It can hide its
	// total, fail a read, and refuse a genotype field.
	class MemorySource: public ruzerev::SNPDataSource {
	public:
		typedef MemorySourceOptions Options ;

		MemorySource( std::size_t count, std::size_t samples, Options options = Options() ):
			m_count( count ), m_samples( samples ), m_options( std::move( options ) ),
			m_next( 0 ), m_good( true )
		{}

		Metadata get_metadata() const override { return Metadata() ; }
		operator bool() const override { return m_good ; }
		unsigned int number_of_samples() const override { return static_cast< unsigned int >( m_samples ) ; }
		OptionalSnpCount total_number_of_snps() const override {
			return m_options.knows_total ? OptionalSnpCount( m_count ) : OptionalSnpCount() ;
		}
		std::string get_source_spec() const override { return m_options.spec ; }
		SNPDataSource const& get_base_source() const override { return m_options.base ? *m_options.base : *this ; }

	private:
		struct Reader: public testing_support::ProbabilityRowsReader {
			Reader( MemorySource const& source, std::size_t variant ):
				ProbabilityRowsReader( source.rows( variant ), source.m_samples ),
				m_refuses_fields( source.m_options.unsupported_at == variant ),
				m_rows( source.rows( variant ) ),
				m_direct_runs( source.m_options.direct_runs )
			{}
			VariantDataReader& get( std::string const& spec, PerSampleSetter& setter ) override {
				if( m_refuses_fields && spec != ":genotypes:" ) {
					throw ruzerev::OperationUnsupportedError( "MemorySource::Reader::get()", "get", spec ) ;
				}
				auto* const genotype_setter = dynamic_cast< ruzerev::vcf::GenotypeSetterBase* >( &setter ) ;
				if( m_direct_runs.empty() || !genotype_setter ) {
					return ProbabilityRowsReader::get( spec, setter ) ;
				}
				setter.initialise( m_rows.size(), 2 ) ;
				ruzerev::vcf::GenotypeSetterBase::Rows rows ;
				bool const direct = genotype_setter->get_direct_rows( &rows ) ;
				std::vector< bool > sent( m_rows.size(), false ) ;
				for( auto const& run: m_direct_runs ) {
					for( std::size_t i = run.first; i < run.second; ++i ) {
						sent[i] = true ;
						if( direct ) {
							rows.AA[ i * rows.step ] = m_rows[i][0] ;
							rows.AB[ i * rows.step ] = m_rows[i][1] ;
							rows.BB[ i * rows.step ] = m_rows[i][2] ;
						} else {
							send( setter, i ) ;
						}
					}
					if( direct ) {
						genotype_setter->stored_directly( run.first, run.second ) ;
					}
				}
				for( std::size_t i = 0; i < m_rows.size(); ++i ) {
					if( !sent[i] && !m_rows[i].empty() ) {
						send( setter, i ) ;
					}
				}
				setter.finalise() ;
				return *this ;
			}
		private:
			bool const m_refuses_fields ;
			std::vector< std::vector< double > > const m_rows ;
			std::vector< std::pair< std::size_t, std::size_t > > const m_direct_runs ;

			void send( PerSampleSetter& setter, std::size_t i ) const {
				setter.set_sample( i ) ;
				setter.set_number_of_entries( 2, 3, ruzerev::ePerUnorderedGenotype, ruzerev::eProbability ) ;
				for( std::size_t j = 0; j < 3; ++j ) {
					setter.set_value( j, m_rows[i][j] ) ;
				}
			}
		} ;

		// Each sample's probabilities at the variant; none for silent samples.
		std::vector< std::vector< double > > rows( std::size_t variant ) const {
			std::vector< std::vector< double > > result( m_samples ) ;
			for( std::size_t i = 0; i < m_samples; ++i ) {
				std::vector< std::size_t > const& silent = m_options.silent_samples ;
				if( std::find( silent.begin(), silent.end(), i ) == silent.end() ) {
					result[i] = m_options.fixed_probabilities.empty() ? probabilities( variant, i ) : m_options.fixed_probabilities[i] ;
				}
			}
			return result ;
		}

		void get_snp_identifying_data_impl( ruzerev::VariantIdentifyingData* out ) override {
			if( m_next >= m_count ) {
				m_good = false ;
				return ;
			}
			*out = ruzerev::VariantIdentifyingData(
				"SNP" + std::to_string( m_next + 1 ),
				"rs" + std::to_string( m_next + 1 ),
				ruzerev::GenomePosition( "1:" + std::to_string( 1000 + m_next ) ),
				"A", "G"
			) ;
		}
		ruzerev::VariantDataReader::UniquePtr read_variant_data_impl() override {
			std::size_t const variant = m_next++ ;
			if( m_options.fail_at == variant ) {
				m_good = false ;
			}
			return ruzerev::VariantDataReader::UniquePtr( new Reader( *this, variant ) ) ;
		}
		void ignore_snp_probability_data_impl() override { ++m_next ; }
		void reset_to_start_impl() override { m_next = 0 ; m_good = true ; }

		std::size_t const m_count ;
		std::size_t const m_samples ;
		Options const m_options ;
		std::size_t m_next ;
		bool m_good ;
	} ;

	// Writes each cohort's (GEN, sample file) texts into the directory as
	// cohort<n>.gen and cohort<n>.sample; their paths, in pairs.
	inline std::vector< std::string > write_cohort_files( TempDir const& dir, std::vector< std::pair< std::string, std::string > > const& cohorts ) {
		std::vector< std::string > paths ;
		for( std::size_t c = 0; c < cohorts.size(); ++c ) {
			std::string const stem = "cohort" + std::to_string( c + 1 ) ;
			paths.push_back( dir.write( stem + ".gen", cohorts[c].first ) ) ;
			paths.push_back( dir.write( stem + ".sample", cohorts[c].second ) ) ;
		}
		return paths ;
	}

	// A sample source read from the text of a sample file.
	inline ruzerev::CohortIndividualSource::UniquePtr sample_source( std::string const& text ) {
		return ruzerev::CohortIndividualSource::create( "data://" + text, "NA", "categorical" ) ;
	}

	// A sample source of n samples without phenotypes or covariates.
	inline ruzerev::CohortIndividualSource::UniquePtr samples( std::size_t n ) {
		std::string text = "data://ID_1 ID_2 missing\n0 0 0\n" ;
		for( std::size_t i = 0; i < n; ++i ) {
			text += "s" + std::to_string( i ) + " s" + std::to_string( i ) + " 0\n" ;
		}
		return ruzerev::CohortIndividualSource::create( text, "NA", "categorical" ) ;
	}

	// Writes every call it receives into `log` (which outlives it), one line
	// per call: "variant rs1", "value rs1 name=text", "finalise 1", "destroyed".
	struct RecordingStorage: public tabulo::Storage {
		explicit RecordingStorage( std::vector< std::string >& log ): m_log( log ) {}
		~RecordingStorage() override { m_log.push_back( "destroyed" ) ; }
		void add_variable( std::string const& name ) override { m_log.push_back( "variable " + name ) ; }
		void create_new_variant( ruzerev::VariantIdentifyingData const& variant ) override {
			m_log.push_back( "variant " + std::string( variant.get_primary_id() ) ) ;
		}
		void store_per_variant_data(
			ruzerev::VariantIdentifyingData const& variant,
			std::string const& variable,
			ruzerev::VariantEntry const& value
		) override {
			m_log.push_back(
				"value " + std::string( variant.get_primary_id() ) + " " + variable + "=" + ruzerev::string_utils::to_string( value )
			) ;
		}
		void finalise( int64_t options ) override { m_log.push_back( "finalise " + std::to_string( options ) ) ; }
		int64_t analysis_id() const override { return 0 ; }
	private:
		std::vector< std::string >& m_log ;
	} ;

	// A context of the settings over cohorts of in-memory genotype sources
	// (with samples of no columns), whose files the settings name
	// <stem><n>.gen and <stem><n>.sample, its results going to `sink_log`.
	inline std::unique_ptr< core::context > context_over(
		core::parameters& params,
		std::vector< std::unique_ptr< MemorySource > > sources,
		std::string const& stem,
		std::vector< std::string >& sink_log
	) {
		for( std::size_t i = 0; i < sources.size(); ++i ) {
			params.data.push_back( stem + std::to_string( i + 1 ) + ".gen" ) ;
			params.sample_data.push_back( stem + std::to_string( i + 1 ) + ".sample" ) ;
		}
		std::unique_ptr< core::context > result( new core::context( params ) ) ;
		for( auto& source: sources ) {
			std::size_t const n = source->number_of_samples() ;
			core::ContextTestAccess::add_cohort( *result, samples( n ), ruzerev::SNPDataSource::UniquePtr( source.release() ) ) ;
		}
		result->send_results_to( tabulo::Storage::UniquePtr( new RecordingStorage( sink_log ) ) ) ;
		return result ;
	}

	// Keeps a copy of every record it is given.
	struct RecordingComponent: public core::PerVariantTestComponent {
		std::vector< core::PerSnpData > seen ;
		void operator()( core::PerSnpData* snp, ResultCallback callback ) override {
			seen.push_back( *snp ) ;
			callback( "index", ruzerev::VariantEntry( snp->index ) ) ;
		}
		std::string get_summary( std::string const& prefix ) const override { return prefix + "RecordingComponent\n" ; }
	} ;

	// Settings whose "screen" writes into `screen()` instead of the standard
	// output, with a "log" stream that writes into `log()`. Tests make their
	// own fixtures from it, and may make several of them in one test.
	struct Settings {
		Settings():
			m_saved( std::cout.rdbuf( m_screen.rdbuf() ) ),
			m_params( new core::parameters )
		{
			std::unique_ptr< std::ostream > log( new std::ostringstream ) ;
			m_log = static_cast< std::ostringstream* >( log.get() ) ;
			m_params->ostream_tee.add_stream( "log", std::move( log ) ) ;
		}
		Settings( Settings const& ) = delete ;
		Settings& operator=( Settings const& ) = delete ;
		virtual ~Settings() {
			m_params.reset() ;
			std::cout.rdbuf( m_saved ) ;
		}

		// Processes the command line ("-data" is required) into the option
		// processor; the plain settings are set by each test, but for the
		// results file, which the results sink reads.
		void process( std::vector< std::string > const& arguments ) {
			testing_support::CommandLine const command( arguments ) ;
			m_params->options.process( command.argc(), command.argv() ) ;
			if( m_params->options.check_if_option_was_supplied( "-o" ) ) {
				m_params->results_file = m_params->options.get_value( "-o" ) ;
			}
		}

		// Processes the command line into the settings as the entry point does.
		void process_options( std::vector< std::string > const& arguments ) {
			testing_support::CommandLine const command( arguments ) ;
			m_params->process_options( command.argc(), command.argv() ) ;
		}

		// Processes a command line over the numbered files of `cohorts`
		// cohorts and the other arguments, and makes a context of the settings.
		std::unique_ptr< core::context > context_for( std::size_t cohorts, std::vector< std::string > const& arguments ) {
			process_options( testing_support::with_numbered_cohorts( cohorts, arguments ) ) ;
			return std::unique_ptr< core::context >( new core::context( *m_params ) ) ;
		}

		// A summary-statistics run of the cohorts' (genotype, sample) file
		// pairs: processes "-data" with them, "-summary_stats_only" and the
		// other arguments as the entry point does.
		void set_up_summary_run( std::vector< std::string > const& cohorts, std::vector< std::string > const& arguments = {} ) {
			std::vector< std::string > command = { "-data" } ;
			command.insert( command.end(), cohorts.begin(), cohorts.end() ) ;
			command.push_back( "-summary_stats_only" ) ;
			command.insert( command.end(), arguments.begin(), arguments.end() ) ;
			process_options( command ) ;
		}

		// A summary-statistics run whose arguments the command line would
		// refuse with it (covariates, say): "-data" with the cohorts' file
		// pairs and the arguments go to the option processor alone, and the
		// files, the summary-statistics flag, the missing-value code and the
		// sample conditions are set by hand; the test sets the rest it needs.
		void set_up_summary_run_by_hand( std::vector< std::string > const& cohorts, std::vector< std::string > const& arguments ) {
			std::vector< std::string > command = { "-data" } ;
			command.insert( command.end(), cohorts.begin(), cohorts.end() ) ;
			command.insert( command.end(), arguments.begin(), arguments.end() ) ;
			process( command ) ;
			for( std::size_t i = 0; i + 1 < cohorts.size(); i += 2 ) {
				m_params->data.push_back( cohorts[i] ) ;
				m_params->sample_data.push_back( cohorts[i + 1] ) ;
			}
			m_params->summary_stats_only = true ;
			m_params->missing_code = m_params->options.get_value( "-missing_code" ) ;
			if( m_params->options.check_if_option_was_supplied( "-exclude_samples_where" ) ) {
				m_params->exclude_samples_where = m_params->options.get_values( "-exclude_samples_where" ) ;
			}
			if( m_params->options.check_if_option_was_supplied( "-include_samples_where" ) ) {
				m_params->include_samples_where = m_params->options.get_values( "-include_samples_where" ) ;
			}
		}

		// Runs the analysis of the settings as the entry point does; returns
		// the status of a run that halted, 0 for one that completed.
		int run() {
			try {
				core::run( *m_params ) ;
			}
			catch( ruvuzezezo::HaltProgramWithReturnCode const& e ) {
				return e.return_code() ;
			}
			return 0 ;
		}

		core::parameters& params() { return *m_params ; }
		std::string screen() const { return m_screen.str() ; }
		std::string log() const { return m_log->str() ; }
		// Empties what the screen and the log received so far.
		void clear_output() {
			m_screen.str( "" ) ;
			m_log->str( "" ) ;
		}

	private:
		std::ostringstream m_screen ;
		std::streambuf* m_saved ;
		std::unique_ptr< core::parameters > m_params ;
		std::ostringstream* m_log ;
	} ;
}

#endif
