#ifndef CORE_CONTEXT_HPP
#define CORE_CONTEXT_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/CompoundSampleFilter.hpp"
#include "ruzerev/CrossCohortCovariateValueMapping.hpp"
#include "ruzerev/GenomePositionRange.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/VariantDataReader.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"
#include "ruzerev/VariantIdentifyingDataTest.hpp"
#include "tabulo/Storage.hpp"
#include "core/PerSnpData.hpp"
#include "core/PerVariantTestComponent.hpp"
#include "core/RunData.hpp"
#include "core/parameters.hpp"

namespace core {
	namespace impl {
		// How one cohort's variants fared in the variant selection, counted as
		// they are read, so that a selection that leaves no variant can be
		// told from an empty file, and the option that left none be named.
		struct VariantSelectionTally {
			struct Step {
				// "-exclude_snps", "-snpid", "-range" or "-overlap".
				std::string option ;
				// Variants that passed this step and every step before it.
				uint64_t passed = 0 ;
			} ;
			// Variants the selection was asked about.
			uint64_t variants = 0 ;
			// The chromosomes those variants lie on.
			std::set< ruzerev::Chromosome > chromosomes ;
			// In the order the steps are applied.
			std::vector< Step > steps ;
			// The -snpid identifiers that those variants had (as SNPID or
			// rsid), whether or not another step left them out, so that a
			// cohort that lacks some can be named.
			std::set< std::string > matched_snp_ids ;
		} ;

		// One identifier list file read for an option (-exclude_samples,
		// -include_samples, -exclude_snps), kept to report the identifiers
		// that match nothing.
		struct IdentifierList {
			std::string option ;
			std::string filename ;
			std::set< std::string > identifiers ;
		} ;

		// What one sample-selection condition (-include_samples_where,
		// -exclude_samples_where) matched in each cohort before any sample
		// was removed, to say which condition matched nothing or left a
		// cohort without samples, and what its column holds instead.
		struct ConditionTally {
			struct Cohort {
				bool has_column = false ;
				std::size_t matched = 0 ;
				std::size_t samples = 0 ;
				// The distinct values of the column, the first few in order,
				// and how many there are in all (counted up to a bound).
				std::vector< std::string > first_values ;
				std::size_t distinct_values = 0 ;
				bool more_values_than_counted = false ;
			} ;
			std::string option ;
			std::string condition ;
			std::string column ;
			std::vector< Cohort > cohorts ;
		} ;

		// Removes a UTF-8 byte-order mark from the start of the text (the
		// first line of a list file saved by some editors).
		void strip_byte_order_mark( std::string* text ) ;

		// The column that the filter of one sample-selection condition
		// tests, as the filter reads it.
		std::string condition_column( ruzerev::SampleFilter const& filter ) ;
	}

	// The analysis of one run. Built by the entry point on the processed
	// settings, given the results sink, then `process` turns the settings into
	// every source, mapping and test component of the run and reads the
	// variants chunk by chunk through the chosen test, writing each result to
	// the sink. The context owns everything it builds, and the sink, until it
	// is destroyed.
	//
	// Cohorts are numbered from 0 in the order of the -data pairs; every
	// per-cohort member uses that number.
	class context {
	public:
		// The bytes of genotypes the chunk buffer holds at most when the
		// command line gives no chunk size.
		static constexpr std::size_t default_chunk_memory_budget = std::size_t( 16 ) << 20 ;
		typedef std::vector< ruzerev::CohortIndividualSource::ConstUniquePtr > SampleSources ;
		typedef std::vector< ruzerev::SNPDataSource::UniquePtr > GenotypeSources ;
		typedef std::vector< ruzerev::CrossCohortCovariateValueMapping::UniquePtr > ValueMappings ;
		// Builds the run's test component from what the tests read of the
		// run; the run frame knows no test family itself.
		typedef std::function< PerVariantTestComponent::UniquePtr( RunData const& ) > TestComponentFactory ;

	public:
		// Keeps the reference for the whole run; the settings have refused
		// a -chunk below 1.
		explicit context( parameters const& params ) ;
		context( context const& ) = delete ;
		context& operator=( context const& ) = delete ;
		// Releases the sample sources, value mappings and genotype sources,
		// then the results sink (without finalising it) and the chunk buffer.
		~context() ;

		// Takes ownership of the results sink, which must not be empty; a
		// different sink held before is deleted.
		void send_results_to( tabulo::Storage::UniquePtr storage ) ;
		// The results sink; one must have been sent.
		tabulo::Storage& storage() const ;
		// Takes the factory of the test component, which must be given
		// before the analysis runs.
		void build_tests_with( TestComponentFactory factory ) ;
		// What the tests read of the run: valid once the sample files are
		// read, and as long as the context lives.
		RunData run_data() const ;

		// Runs the whole analysis. Returns normally when the run is complete,
		// or was declined by a check of the sample files or of the options
		// (their messages written). The data library's errors and the
		// statistics library's limit error are reported to the settings' tee
		// and end the run by raising ruvuzezezo::HaltProgramWithReturnCode
		// with -1, as do the failed checks of the set-up and read errors;
		// other errors pass through unreported. The sink is never finalised
		// here.
		void process() ;

		// The chunk loop. set_storage prepares the chunk buffer once, after the
		// sample files are read; read_chunk refills it with the next -chunk
		// variants of every cohort and returns how many it holds (0 when no
		// variants are left); run_tests_singlethreaded opens each of those
		// variants in the results sink and runs the component on it. The
		// buffer gains its records, and they their genotype matrices, as the
		// first chunk is read, and keeps them for every later chunk: it holds
		// as many records as the largest chunk read, never more than -chunk.
		void set_storage() ;
		int read_chunk() ;
		void run_tests_singlethreaded( PerVariantTestComponent& component ) ;

		// The model name of a -frequentist or -bayesian code of the classic
		// tests: 1 "add", 2 "dom", 3 "rec", 4 "gen", 5 "het"; any other code
		// raises ruzerev::BadArgumentError.
		std::string get_risk_model_name( int model ) const ;
		// The count as an ordinal whose suffix follows the last digit alone:
		// 1st, 2nd, 3rd, 4th, ..., 11st, 12nd, 21st.
		static std::string pretty_print( unsigned int count ) ;
		// The count as an ordinal whose suffix is "th " (with a blank) from 4
		// to 20 and otherwise follows the last digit: 2nd, 5th , 11th , 21st.
		std::string format_count( unsigned int count ) const ;

		// What the tests name their columns and values after; valid once the
		// sample files are read.
		//
		// The prefix of a test's result columns: the test name itself, or with
		// -use_long_column_naming_scheme the phenotype name(s), "_", each
		// chosen covariate's name and "_", the test name, "_" and the method
		// name (bmi_age_sex_frequentist_add_score).
		std::string get_association_test_column_name_prefix( std::string const& test_name ) const ;
		// The i-th -mpheno phenotype, or the -pheno phenotype (i = 0). Without
		// either, ruzerev::BadArgumentError.
		std::string get_phenotype_name( unsigned int i ) const ;
		// The name of the i-th chosen covariate.
		std::string get_covariate_name( unsigned int i ) const ;
		// The covariates the tests are adjusted for, as 1-based places in the
		// covariate columns of the sample files, in the order chosen.
		std::vector< int > const& chosen_covariates() const { return m_chosen_covariates ; }
		// The covariates named for the run: -cov_names, then the discrete
		// covariate of -stratify_on under -method newml, then the dosage
		// columns of -condition_on, each not named already.
		std::vector< std::string > const& requested_covariate_names() const { return m_requested_covariate_names ; }
		// The value mapping of the named column of the first cohort's sample
		// file; an unknown name raises ruzerev::BadArgumentError.
		ruzerev::CrossCohortCovariateValueMapping const& value_mapping( std::string const& column_name ) const ;

	private:
		// The view of the run's data for the tests, and the unit tests, see
		// the members below directly.
		friend struct RunData ;
		friend struct ContextTestAccess ;

		parameters const& params ;
		std::vector< PerSnpData > m_per_snp_data ;
		// What a new record of the chunk buffer starts as: one genotype
		// matrix per cohort, each empty.
		PerSnpData m_record_prototype ;
		// Per sample of the variant being read, whether the reader has sent
		// its genotype, for readers that send samples out of order; reused.
		std::vector< unsigned char > m_samples_received ;
		// Per cohort: the records whose reader sent no genotypes (a VCF
		// record without the field -genotype_field names), each sample of
		// them left missing; counted, the first few named, for the note at
		// the end of the run.
		struct RecordsWithoutField {
			static constexpr std::size_t most_named = 5 ;
			uint64_t count = 0 ;
			std::vector< std::string > named ;
		} ;
		std::vector< RecordsWithoutField > m_records_without_field ;
		SampleSources m_sample_sources ;
		GenotypeSources m_genotype_sources ;
		// One per column of the first cohort's sample file, in column order.
		ValueMappings m_value_mappings ;
		// The first cohort's total, when its genotype source knows it.
		std::optional< uint64_t > m_total_number_of_snps ;
		// Per cohort: samples of the unfiltered sample source.
		std::vector< int > nums ;
		// Per cohort: samples after exclusions, the row count of the
		// cohort's genotype matrices.
		std::vector< int > m_cohort_sample_counts ;
		int m_number_of_snps_in_chunk ;
		// Index into phenotype_names of the -pheno phenotype, -1 for none.
		int m_phenotype_index ;
		// Indices into phenotype_names of the -mpheno phenotypes.
		std::vector< int > m_phenotype_indices ;
		// Phenotype columns of the first cohort's sample file, in column
		// order, with their type codes "B" or "P".
		std::vector< std::string > phenotype_names ;
		std::vector< std::string > phenotype_types ;
		// Per cohort, per sample: every phenotype value (NaN for missing).
		std::vector< std::vector< std::vector< double > > > m_phenotypes ;
		int m_number_of_covariates ;
		// Per cohort, per sample: 1.0 (the intercept) followed by the value of
		// every covariate column in column order; entry j (from 1) is the
		// covariate covariate_names[j-1].
		std::vector< std::vector< std::vector< double > > > m_covariates ;
		// Positions of the covariate columns in the first cohort's sample
		// file, with their names and type codes "D" or "C".
		std::vector< std::size_t > m_covariate_column_indices ;
		std::vector< std::string > covariate_names ;
		std::vector< std::string > covariate_types ;
		// The dosage columns that conditioning on variants added to the
		// sample sources; they join the covariates named for the run.
		std::vector< std::string > m_conditioning_covariate_names ;
		// Cohort 1's records of the conditioning variants (see
		// RunData::conditions_on).
		std::vector< ruzerev::VariantIdentifyingData > m_conditioning_variants ;
		// The settings' covariate choice resolved against the sample files
		// (see chosen_covariates and requested_covariate_names).
		std::vector< std::string > m_requested_covariate_names ;
		std::vector< int > m_chosen_covariates ;
		// See RunData::left_out_levels and RunData::left_out_covariates.
		std::vector< std::vector< int > > m_left_out_levels ;
		std::vector< LeftOutCovariate > m_left_out_covariates ;
		std::set< std::string > m_excluded_snp_ids ;
		// Every identifier list read, and the -exclude_snps identifiers that
		// matched a variant so far; the lists are read, and the matches
		// found, by const steps of the set-up and the reading.
		mutable std::vector< impl::IdentifierList > m_identifier_lists ;
		mutable std::vector< impl::ConditionTally > m_condition_tallies ;
		mutable std::set< std::string > m_matched_excluded_snp_ids ;
		// Per cohort, when variants are selected: what the selection let
		// through, shared with the tests inside the filtering sources.
		std::vector< std::shared_ptr< impl::VariantSelectionTally > > m_variant_selection_tallies ;
		tabulo::Storage::UniquePtr m_storage ;
		TestComponentFactory m_test_component_factory ;

	private:
		void unsafe_process() ;
		// Builds the sources and reads the sample files; false when a check
		// declined the run (its message written).
		bool set_up_analysis() ;
		// Checks the sources against one another, builds the chunk buffer and
		// the test component, and runs every variant through it.
		void run_analysis() ;

		// Set-up steps, in the order the analysis runs them.
		//
		// The filter of the four sample-selection options: a conjunction of
		// the include rules (any of the -include_samples identifiers or
		// -include_samples_where conditions), when there are any, and the
		// exclude rules (the -exclude_samples identifiers and none of the
		// -exclude_samples_where conditions), when there are any. Without
		// those options it has no clause.
		ruzerev::CompoundSampleFilter::UniquePtr get_sample_filter() const ;
		// The union of the sample identifiers of the list files, reporting
		// each file's count of distinct identifiers.
		std::set< std::string > read_sample_lists( std::vector< std::string > const& filenames, std::string const& option ) const ;
		// The whitespace-separated words of the file ("NULL": none); a
		// byte-order mark at its start is not part of the first word. The
		// option that gave it is named if no file has the name.
		std::set< std::string > read_sample_list( std::string const& filename, std::string const& option ) const ;
		// For each list of the option, the count of its identifiers for which
		// `matched` is false ("N of M identifiers in FILE matched nothing"),
		// with the first few named. Written to the log alone when some of the
		// list matched, as lists made for a larger study do; to the screen
		// as well when nothing of it matched or an identifier that matched
		// nothing holds a comma, which are signs of a list in another form.
		void report_unmatched_identifiers(
			std::string const& option,
			std::string const& compared_with,
			std::function< bool( std::string const& ) > const& matched
		) const ;
		// The -exclude_samples and -include_samples identifiers that are no
		// sample's ID_1 in any cohort, reported as above.
		void report_unmatched_sample_identifiers( SampleSources const& sample_sources ) const ;
		// Counts what each sample-selection condition matches in each cohort
		// (kept for check_cohorts_are_not_empty) and says, on screen and in
		// the log, which conditions matched no sample of any cohort, with
		// the values their column holds. A condition naming a column a
		// cohort lacks is left to the filter, which refuses it.
		void report_sample_conditions( SampleSources const& sample_sources ) const ;
		// One line for each sample-selection condition: what it matched of
		// the cohort's samples (numbered from 0) and the values its column
		// holds there; "" without conditions.
		std::string describe_sample_conditions( std::size_t cohort ) const ;
		// The -exclude_snps identifiers that matched no variant read,
		// reported as above once every variant has been read, and the
		// -snpid identifiers that no cohort's variants had, in the log, with
		// the values among them that are not identifiers (see below) said
		// on the screen too.
		void report_unmatched_snp_identifiers() const ;
		// The -snpid identifiers that no cohort's variants had, in sorted
		// order, as far as the variants have been read.
		std::vector< std::string > unmatched_snp_identifiers() const ;
		// For each of the unmatched -snpid values that holds a comma (several
		// identifiers given as one) or names a file (a list given in place of
		// its identifiers), a line that says what -snpid takes and how to
		// give them; "" when there is none.
		std::string describe_snpid_value_mistakes( std::vector< std::string > const& unmatched ) const ;
		// When -snpid is given and the cohorts' variants had different sets
		// of its identifiers: a line that says that -snpid selects variants
		// cohort by cohort and which of them each of the `cohorts` (numbered
		// from 0) had, as far as they have been read; otherwise nothing.
		std::string describe_snpid_holdings( std::vector< std::size_t > const& cohorts ) const ;
		// When -snpid is given and the two records, cohort 0's and the
		// cohort's at one row, had different identifiers of its list: a line
		// that says which each had; otherwise nothing.
		std::string describe_selected_identifiers(
			std::size_t cohort, ruzerev::VariantIdentifyingData const& first, ruzerev::VariantIdentifyingData const& other
		) const ;
		// When the cohort's record at row k of the chunk has cohort 0's
		// alleles the other way round: the lines that say how to align the
		// one file whose alleles differ from every other cohort's
		// (impl::plink_alignment_advice), the records of the cohorts after
		// it read up to that row for it; otherwise nothing. Moves those
		// cohorts' sources on: only for a run that is ending.
		std::string describe_alignment(
			std::size_t cohort, std::size_t k, ruzerev::VariantIdentifyingData const& first, ruzerev::VariantIdentifyingData const& other
		) ;
		// Also fills m_variant_selection_tallies when variants are selected.
		void construct_data_sources(
			SampleSources* sample_sources, GenotypeSources* genotype_sources, ruzerev::CompoundSampleFilter::UniquePtr const& sample_filter,
			std::set< std::string > const& snp_ids, std::set< std::string > const& excluded_snp_ids,
			std::set< ruzerev::GenomePositionRange > const& ranges
		) ;
		// Opens every cohort's sample file and genotype files (a "#" in the
		// genotype path stands for the chromosome: one file per chromosome,
		// chained in chromosome order) into the two empty lists, one entry
		// per cohort.
		void construct_plain_data_sources( SampleSources* sample_sources, GenotypeSources* genotype_sources ) const ;
		// The file type to read for the -filetype keyword: "bed" is the PLINK
		// binary fileset ("binary_ped"); the settings have refused any
		// keyword that is not a known type.
		std::string choose_file_type( std::string const& keyword ) const ;
		// What the sample-selection conditions (-include_samples_where,
		// -exclude_samples_where) name that the cohort's sample file has no
		// column for, with the columns it has; "" when each names a column.
		std::string describe_missing_condition_columns( ruzerev::CohortIndividualSource const& samples, std::string const& sample_file ) const ;
		// Ends the run, saying why, when the cohort's genotype data are to come
		// from standard input ("-") in a format other than BGEN.
		void refuse_standard_input_unless_bgen( std::size_t cohort, std::string const& filetype ) const ;
		// Checks that each cohort's two sources have the same samples and that
		// every sample file has the first one's columns; otherwise writes why
		// and raises ruzerev::MismatchError.
		void check_plain_data_sources( SampleSources const& sample_sources, GenotypeSources const& genotype_sources ) const ;
		// Conditioning on variants: wraps every cohort's sample source in one
		// that adds the dosage columns of the requested variants, read from
		// the cohort's genotype source (which is rewound), and lists the new
		// columns' names in m_conditioning_covariate_names. A variant not
		// found, found twice, or whose column name is taken, and cohorts that
		// end up with different columns, are reported and end the run with
		// status -1.
		void construct_conditioning_data_sources(
			SampleSources* sample_sources,
			GenotypeSources* genotype_sources,
			parameters::SNPConditioningSpec const& spec
		) ;
		// The wrapping alone; its errors pass out. Returns cohort 1's records
		// of the variants.
		std::vector< ruzerev::VariantIdentifyingData > unsafe_construct_conditioning_data_sources(
			SampleSources* sample_sources,
			GenotypeSources const* genotype_sources,
			parameters::SNPConditioningSpec const& spec
		) const ;
		// Narrows every cohort's sample source and genotype source alike to
		// the samples that pass the filter.
		void construct_sample_filtering_data_sources(
			SampleSources* sample_sources,
			GenotypeSources* genotype_sources,
			ruzerev::CompoundSampleFilter::UniquePtr const& sample_filter
		) const ;
		// Variant selection.
		//
		// Adds the whitespace-separated words of one -exclude_snps file to the
		// set ("NULL": none), reporting how many words it read.
		void read_snp_exclusion_list( std::string const& filename, std::set< std::string >* result ) const ;
		// The test a variant must pass: not excluded, among the -snpid
		// identifiers and inside one of the ranges, each part present only
		// when its input is not empty. With a tally, each part also counts
		// into it the variants that pass it (and the parts before it).
		std::unique_ptr< ruzerev::VariantIdentifyingDataTestConjunction > get_SNP_filter(
			std::set< std::string > const& snp_ids,
			std::set< std::string > const& excluded_snp_ids,
			std::set< ruzerev::GenomePositionRange > const& ranges,
			std::shared_ptr< impl::VariantSelectionTally > const& tally = std::shared_ptr< impl::VariantSelectionTally >()
		) const ;
		// Wraps every cohort's genotype source in a filter of that test, also
		// restricted with -overlap to the positions every cohort has. Each
		// cohort's filter counts what it lets through into a tally, one per
		// cohort, appended to `tallies` when that is given.
		void construct_snp_filtering_data_sources(
			SampleSources* sample_sources,
			GenotypeSources* genotype_sources,
			std::set< std::string > const& snp_ids,
			std::set< std::string > const& excluded_snp_ids,
			std::set< ruzerev::GenomePositionRange > const& ranges,
			std::vector< std::shared_ptr< impl::VariantSelectionTally > >* tallies = nullptr
		) const ;
		// The ascending indices of the variants that pass the test, of one
		// list or of each of several.
		static std::vector< std::size_t > get_snp_filter_results(
			std::vector< ruzerev::VariantIdentifyingData > const& snps,
			ruzerev::VariantIdentifyingDataTest const& test
		) ;
		static std::vector< std::vector< std::size_t > > get_snp_filter_results(
			std::vector< std::vector< ruzerev::VariantIdentifyingData > > const& snps,
			ruzerev::VariantIdentifyingDataTest const& test
		) ;
		// Every cohort's variants in file order; leaves each source at its end.
		std::vector< std::vector< ruzerev::VariantIdentifyingData > > get_all_cohort_snps( GenotypeSources const& genotype_sources ) const ;
		// The table of sample counts per cohort.
		void print_cohort_summary() const ;
		// Warns when the cohorts hold fewer samples than -lower_sample_limit.
		void sanity_check_data() const ;
		// Reads the phenotypes and covariates of every cohort's sample source
		// through the steps below, in their order. Returns 1 when the sample
		// data are ready; a failed check writes its message and declines the
		// run by raising ruvuzezezo::HaltProgramWithReturnCode with -1.
		int read_sample_files() ;
		// The first cohort's column specification, once every other cohort's
		// sample file is found to have the same columns.
		ruzerev::CohortIndividualSource::ColumnSpec check_sample_file_columns() const ;
		// Resolves the covariate choice of the settings (names, with the
		// conditioning dosage columns, or classes) into 1-based places in
		// covariate_names, in the order chosen (m_chosen_covariates).
		void choose_covariates( ruzerev::CohortIndividualSource::ColumnSpec const& spec ) ;
		// One value mapping per column, fed every cohort's values; the -pheno
		// column remapped to -baseline_phenotype when that is given.
		void create_value_mappings( ruzerev::CohortIndividualSource::ColumnSpec const& spec ) ;
		// Ends the run: -baseline_phenotype names the level of a categorical
		// phenotype, and this one is not categorical.
		[[noreturn]] void refuse_baseline_of( ruzerev::CohortIndividualSource::SingleColumnSpec const& phenotype ) const ;
		// Ends the run, naming the option, the phenotype and its levels, when
		// -baseline_phenotype is none of the levels the phenotype's column
		// holds in the sample files; returns otherwise.
		void refuse_baseline_not_among_levels(
			ruzerev::CohortIndividualSource::SingleColumnSpec const& phenotype,
			ruzerev::CrossCohortCovariateValueMapping::Histogram const& levels
		) const ;
		// Every cohort's covariate rows (intercept first) and phenotype rows,
		// through the mappings, and its sample count.
		void read_sample_values( ruzerev::CohortIndividualSource::ColumnSpec const& spec ) ;
		// The -pheno phenotype (or, for -method newml, a binary or discrete
		// column) or the -mpheno phenotypes.
		void choose_phenotypes( ruzerev::CohortIndividualSource::ColumnSpec const& spec ) ;
		// Over the samples analysed (those with the phenotype, every chosen
		// covariate and, under -method newml with -stratify_on, a stratum):
		// takes out of the chosen covariates each with a single value (a
		// discrete one: a single level carried), records the levels of a
		// discrete covariate that no such sample carries, and then, with more
		// than 10 such samples, takes out each covariate whose design columns
		// are linear functions of the intercept and the columns before them
		// (a discrete covariate loses only such levels while some other
		// stays). Fills m_left_out_levels and m_left_out_covariates; returns
		// a message naming each covariate or level left out.
		std::vector< std::string > leave_out_covariates_without_information() ;
		// The quantitative-trait priors that the chosen phenotypes' Bayesian
		// tests need, under the methods that run such tests.
		void check_quantitative_priors() const ;
		// Under -method newml, of a phenotype it tests: the warning that the
		// quantitative-trait priors given have no effect.
		void note_quantitative_priors_not_read() const ;
		// Lists the covariate (D, C) and phenotype (B, P) columns of the
		// specification into covariate_names/types, m_covariate_column_indices
		// and phenotype_names/types, and counts them in m_number_of_covariates.
		void get_available_covariate_and_phenotype_names_and_types( ruzerev::CohortIndividualSource::ColumnSpec const& spec ) ;
		// A new mapping, named after the column, of the class the column's
		// type and the settings ask for.
		ruzerev::CrossCohortCovariateValueMapping::UniquePtr create_value_mapping(
			ruzerev::CohortIndividualSource::SingleColumnSpec const& column
		) const ;
		// Writes the summary of the sample-file columns, the covariates asked
		// for (`summarised`) and the phenotype in use, and the model the tests
		// fit.
		void print_covariate_and_phenotype_summaries(
			ruzerev::CohortIndividualSource::ColumnSpec const& spec,
			ValueMappings const& mappings,
			std::vector< int > const& summarised
		) const ;
		// Checks that the method fits the phenotype. Returns 1 when it does;
		// otherwise writes its "ERROR : " lines and declines the run by
		// raising ruvuzezezo::HaltProgramWithReturnCode with -1.
		int check_options() ;
		// Why the chosen covariates cannot be fitted from the samples, or ""
		// when they can: the fit's columns (a discrete covariate's levels but
		// the first among them) as many as the samples or more. The
		// discrete covariate with the most levels is named.
		std::string covariate_with_too_many_levels() const ;
		void check_variant_counts() const ;
		void print_data_summaries() const ;
		void check_cohorts_are_not_empty() const ;
		// Writes why a run found no variant to analyse: the genotype files
		// hold none, or (naming it) the variant selection that left none,
		// with the chromosome names of the data when the -range values name
		// none of them. Ends the run with status -1.
		[[noreturn]] void report_no_variants() const ;
		std::string get_chunk_count_text() const ;
		// The test component the factory builds over run_data().
		PerVariantTestComponent::UniquePtr construct_test() ;

		// Whether only the first chunk is to be analysed.
		bool only_one_chunk() const ;
		// The most records the chunk buffer holds: the variants of one chunk.
		// Without -chunk (or -onechunk), as many of the default 100 as fit in
		// default_chunk_memory_budget bytes of genotypes, and at least one.
		std::size_t chunk_capacity() const ;
		// Record k of the chunk buffer, made from the prototype when the
		// buffer does not hold it yet (k may exceed the records held by at
		// most one, and must be below the capacity).
		PerSnpData& chunk_record( std::size_t k ) ;
		// Reads the cohort's next variant into record k of the chunk buffer,
		// returning false, with no record made, at the end of its data.
		bool read_variant( std::size_t cohort, std::size_t k, ruzerev::VariantIdentifyingData* variant ) ;
		// Reads the genotypes of the cohort's variant whose identifying data
		// `source` has just given (`variant`) into the setter, from the field
		// the analysis reads (-genotype_field), and returns whether the source
		// gave a reader for them. A field the file does not give is refused
		// naming the variant and the fields it has, and a record of more
		// than two alleles with the command that splits the cohort's files.
		bool read_genotype_field(
			std::size_t cohort,
			ruzerev::SNPDataSource& source,
			ruzerev::VariantIdentifyingData const& variant,
			ruzerev::VariantDataReader::PerSampleSetter& setter
		) const ;
		// Counts a record of the cohort whose reader sent no genotypes.
		void note_record_without_field( std::size_t cohort, ruzerev::VariantIdentifyingData const& variant ) ;
		// Says, per cohort, how many records were left missing so, naming
		// the first few.
		void report_records_without_field() const ;
	} ;
}

#endif
