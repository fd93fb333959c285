/*
 * Opens each cohort's sample and genotype files and checks that they fit together before an
 * analysis uses them. construct_data_sources is the way in: it refuses selections it cannot apply,
 * then builds the sources, then checks them. Sample and genotype sources are held in two parallel
 * lists, entry i of each belonging to cohort i, and the messages use the same index into the
 * command line's paths. get_all_cohort_snps later reads the variant lists from the finished
 * sources.
 */
#include <cstddef>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/SNPDataSourceChain.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/wildcard.hpp"
#include "core/context.hpp"

namespace core {
	namespace {
		char const* const mismatch_function = "context::check_plain_data_sources()" ;
		char const* const mismatch_subject = "sample / genotype sources" ;
	}

	void context::construct_data_sources(
		SampleSources* sample_sources,
		GenotypeSources* genotype_sources,
		std::set< std::string > const& snp_ids,
		std::set< std::string > const& excluded_snp_ids,
		std::string const& range
	) const {
		// Both pointers must be given; the lists they point to must be empty, which
		// construct_plain_data_sources checks.
		RUZ_CHECK( sample_sources && genotype_sources ) ;
		// Selections that these plain sources cannot apply are refused rather
		// than ignored: ignoring one would analyse the wrong samples or variants.
		char const* const selection_options[] = {
			"-exclude_samples", "-include_samples", "-exclude_samples_where", "-include_samples_where",
			"-exclude_snps", "-snpid", "-range", "-overlap", "-condition_on"
		} ;
		for( char const* option: selection_options ) {
			if( params.options.check_if_option_was_supplied( option ) ) {
				refuse_unavailable( std::string( "the option " ) + option ) ;
			}
		}
		// The same kinds of selection can also arrive through the arguments or the parsed
		// parameters without the option being seen above, so they are tested separately.
		if(
			!snp_ids.empty() || !excluded_snp_ids.empty() || !range.empty()
			|| !params.exclude_samples.empty() || !params.exclude_snps.empty()
			|| !params.condition_on.empty() || params.flag( "overlap" )
		) {
			refuse_unavailable( "sample and variant selection" ) ;
		}

		params.ostream_tee << "\nInspecting data (this may take some time)...\n" ;
		// Building comes first because the checks compare counts and columns that are known only
		// once the files are open.
		construct_plain_data_sources( sample_sources, genotype_sources ) ;
		check_plain_data_sources( *sample_sources, *genotype_sources ) ;
	}

	std::string context::choose_file_type( std::string const& keyword ) const {
		// "bed", the spelling the option's help shows, names the PLINK binary
		// fileset.
		if( keyword == "bed" ) {
			return "binary_ped" ;
		}
		if( !ruzerev::is_known_file_type( keyword ) ) {
			// An unknown keyword reads the files as GEN, which is rarely what
			// was meant: say so.
			std::vector< std::string > accepted = ruzerev::get_readable_file_types() ;
			accepted.insert( accepted.begin() + 3, "bed" ) ;
			params.ostream_tee << "!! WARNING: unknown -filetype \"" << keyword << "\"; the keywords accepted are "
				<< ruzerev::string_utils::join( accepted, ", " ) << ". The files are read as GEN.\n" ;
		}
		// An unknown keyword is handed on unchanged after the warning; this function does not
		// replace it with the GEN type itself.
		return keyword ;
	}

	void context::construct_plain_data_sources( SampleSources* sample_sources, GenotypeSources* genotype_sources ) const {
		RUZ_CHECK( sample_sources && genotype_sources ) ;
		RUZ_CHECK( params.sample_data.size() == params.data.size() ) ;
		// Refuses lists already filled, so that sources from an earlier call are not overwritten.
		RUZ_CHECK( sample_sources->empty() && genotype_sources->empty() ) ;

		std::size_t const number_of_cohorts = params.data.size() ;
		sample_sources->resize( number_of_cohorts ) ;
		genotype_sources->resize( number_of_cohorts ) ;

		// Chosen once, outside the loop, so one type serves every cohort and the warning appears
		// once rather than once per cohort.
		std::string const filetype = choose_file_type( params.options.get_value( "-filetype" ) ) ;
		// The chromosome of the variants of a single named file whose format
		// does not say; files found through the wildcard take theirs from
		// their names instead. Empty means unknown.
		std::string const assumed_chromosome = params.options.check_if_option_was_supplied( "-assume_chromosome" )
			? params.options.get_value( "-assume_chromosome" )
			: std::string() ;

		for( std::size_t i = 0; i < number_of_cohorts; ++i ) {
			// The sample file is read before the genotype files are looked
			// for, and each cohort is complete before the next one is begun.
			ruzerev::CohortIndividualSource::ConstUniquePtr samples = ruzerev::CohortIndividualSource::create(
				params.sample_data[i], params.missing_code, "categorical"
			) ;
			// A "#" in the path stands for the chromosome, so one -data value can name a set of
			// files, for example one per chromosome.
			std::vector< ruzerev::wildcard::FilenameMatch > const files = ruzerev::wildcard::find_files_by_chromosome(
				params.data[i], ruzerev::wildcard::eAllChromosomes, '#', assumed_chromosome
			) ;
			// All of a cohort's files become one chained source, so the later code deals with a
			// single source per cohort however many files it has.
			ruzerev::SNPDataSource::UniquePtr genotypes = ruzerev::SNPDataSourceChain::create(
				files, std::optional< ruzerev::SNPDataSource::Metadata >(), filetype
			) ;
			( *sample_sources )[i] = std::move( samples ) ;
			( *genotype_sources )[i] = std::move( genotypes ) ;
		}
		RUZ_CHECK( sample_sources->size() == number_of_cohorts && genotype_sources->size() == number_of_cohorts ) ;
	}

	// Compares numbers of samples and column layouts only; sample names are not compared. The
	// first mismatch found ends the check with a MismatchError.
	void context::check_plain_data_sources( SampleSources const& sample_sources, GenotypeSources const& genotype_sources ) const {
		RUZ_CHECK( sample_sources.size() == genotype_sources.size() ) ;
		// The messages name each cohort's files as the command line gave them.
		RUZ_CHECK( sample_sources.size() == params.sample_data.size() && sample_sources.size() == params.data.size() ) ;
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;

		// Every cohort's sample counts are checked before any columns.
		for( std::size_t i = 0; i < sample_sources.size(); ++i ) {
			RUZ_CHECK( sample_sources[i] && genotype_sources[i] ) ;
			std::size_t const in_samples = sample_sources[i]->get_number_of_individuals() ;
			std::size_t const in_genotypes = genotype_sources[i]->number_of_samples() ;
			if( in_samples != in_genotypes ) {
				out << "!! Error: the number of individuals (" << in_samples << ") in the sample file \""
					<< params.sample_data[i] << "\"\n"
					<< "   differs from the number (" << in_genotypes << ") in the genotypes file \""
					<< params.data[i] << "\".\n"
					<< std::flush ;
				// The explanation is printed before the throw because run_reporting_data_errors
				// adds nothing but "Quitting" for a MismatchError. A new throw of this type needs
				// its own message too.
				throw ruzerev::MismatchError( mismatch_function, mismatch_subject, params.sample_data[i], params.data[i] ) ;
			}
		}

		// Without this return, the read of sample_sources[0] below would go past the end of an
		// empty list.
		if( sample_sources.empty() ) {
			return ;
		}
		ruzerev::CohortIndividualSource::ColumnSpec const first = sample_sources[0]->get_column_spec() ;
		// Comparing each cohort with the first is enough: if all equal the first, they equal one
		// another. A single cohort passes without a comparison.
		for( std::size_t i = 1; i < sample_sources.size(); ++i ) {
			if( first != sample_sources[i]->get_column_spec() ) {
				out << "!! Error: mismatch in column names or types between the sample files\n"
					<< "     \"" << params.sample_data[0] << "\",\n"
					<< "     \"" << params.sample_data[i] << "\".\n"
					<< "!! All sample files must have identical column names and types.\n"
					<< std::flush ;
				throw ruzerev::MismatchError(
					mismatch_function, mismatch_subject,
					sample_sources[0]->get_source_spec(), sample_sources[i]->get_source_spec()
				) ;
			}
		}
	}

	// Entry i of the result holds cohort i's variants in the order its source gives them. Every
	// list is held in memory at once, so the cost grows with the number of variants times the
	// number of cohorts.
	std::vector< std::vector< ruzerev::VariantIdentifyingData > > context::get_all_cohort_snps(
		GenotypeSources const& genotype_sources
	) const {
		RUZ_CHECK( !genotype_sources.empty() ) ;
		std::vector< std::vector< ruzerev::VariantIdentifyingData > > result ;
		result.reserve( genotype_sources.size() ) ;
		for( auto const& source: genotype_sources ) {
			RUZ_CHECK( source ) ;
			// Rewinds first, so that the list is whole even if the source has been partly read.
			// The const list does not protect the sources it points to: their read positions
			// change here, so a caller in the middle of reading one would lose its place.
			source->reset_to_start() ;
			result.push_back( ruzerev::get_list_of_snps_in_source( *source ) ) ;
		}
		return result ;
	}
}
