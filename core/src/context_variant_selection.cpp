/*
 * Reads the user's variant selections (exclusion lists and position ranges) and wraps each
 * cohort's genotype source so that it yields only the selected variants. The selections become one
 * conjunction of tests, built afresh for each cohort because each source takes ownership of its
 * own. When the overlap is asked for, the cohorts' variants are first listed and filtered, checked
 * for order and intersected, and each cohort's test is then tightened to the variants kept. That
 * work has to come before the wrapping, since it needs the plain sources and the final tests.
 */
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <iomanip>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/GenomePositionRange.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"
#include "ruzerev/VariantIdentifyingDataFilteringSNPDataSource.hpp"
#include "ruzerev/VariantIdentifyingDataTest.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "core/context.hpp"

namespace core {
	namespace {
		typedef std::unique_ptr< ruzerev::VariantIdentifyingDataTestConjunction > Conjunction ;

		// The fields on which a cohort's variant must equal one the overlap
		// kept: with the positions strictly increasing, only that variant does.
		char const* const overlap_fields = "position,rsid,ids,alleles" ;

		// Writes the lines that explain why the overlap cannot be computed for
		// a cohort whose selected variants are out of order, and raises the
		// error naming its genotype files.
		[[noreturn]] void report_unordered_cohort(
			ruvuzezezo::OstreamTee& out,
			std::size_t cohort,
			std::string const& genotype_files,
			ruzerev::VariantIdentifyingData const& earlier,
			ruzerev::VariantIdentifyingData const& later
		) {
			// The variants are printed before anything is written, so that one
			// that cannot be printed does not leave half a message.
			std::ostringstream message ;
			// The cohort index counts from 0 and is printed from 1, so index 0 is reported as
			// cohort 1.
			message << "!! Error - you are using the overlap feature, but the SNPs in cohort " << ( cohort + 1 )
				<< " are not in strictly increasing order of position.\n"
				<< "   The first problem occurs at SNPs\n"
				<< "   - " << earlier << "...\n"
				<< "   - " << later << "...\n"
				<< "   Please remove or exclude SNPs as appropriate.\n" ;
			out << message.str() << std::flush ;
			throw ruzerev::InputError( genotype_files, "" ) ;
		}
	}

	// Adds to *result without clearing it, so several lists can be gathered into one set. The name
	// "NULL" stands for no list: nothing is opened, logged or added.
	void context::read_snp_exclusion_list( std::string const& filename, std::set< std::string >* result ) const {
		RUZ_CHECK( result ) ;
		if( filename == "NULL" ) {
			return ;
		}
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		out << "\n" << "reading snps exclusion list " << "\n" << " -" << filename << "[" << std::flush ;

		// Cleared first so that a failure to open is not explained by a value left over from an
		// earlier call, and copied right after the test before another call can change it.
		errno = 0 ;
		std::ifstream file( filename ) ;
		if( !file.is_open() ) {
			int const error_number = errno ;
			throw ruzerev::ResourceNotOpenedError( filename, ruzerev::describe_failure_to_open( filename, error_number ) ) ;
		}
		// Repeated identifiers are counted each time they are read.
		std::size_t count = 0 ;
		// Counts the lines read in full, so a failure while reading the fourth line is reported
		// with 3.
		int line_number = 0 ;
		for( std::string line; std::getline( file, line ); ++line_number ) {
			// Carriage return is among the separators because a file with CRLF line ends would
			// otherwise leave one attached to the last identifier of a line, which would then
			// match no variant.
			for( std::string const& word: ruzerev::string_utils::split_and_strip_discarding_empty_entries( line, " \t\r\v\f", "" ) ) {
				result->insert( word ) ;
				++count ;
			}
		}
		// A list cut short by a read failure must not pass for a shorter list.
		if( file.bad() ) {
			throw ruzerev::MalformedInputError( filename, "The SNP list could not be read to the end of the file", line_number ) ;
		}
		out << count << " snp ID's read in]" << "\n" ;
	}

	ruzerev::GenomePositionRange context::parse_position_range_spec( std::string spec ) const {
		try {
			return ruzerev::GenomePositionRange::parse( spec ) ;
		}
		catch( ruzerev::BadArgumentError const& ) {
			params.ostream_tee << "!! ERROR: The range specification \"" << spec << "\" is malformed.\n" << std::flush ;
			throw ;
		}
		catch( ruzerev::string_utils::StringConversionError const& ) {
			// A bound that is not a number is no less malformed; the error
			// itself carries no text that would tell which value it was.
			params.ostream_tee << "!! ERROR: The range specification \"" << spec << "\" is malformed.\n" << std::flush ;
			throw ;
		}
	}

	// One malformed piece abandons the whole specification, as the exception passes through. A
	// blank specification gives an empty set, which get_SNP_filter() takes as no restriction on
	// position.
	std::set< ruzerev::GenomePositionRange > context::parse_position_ranges_spec( std::string spec ) const {
		std::set< ruzerev::GenomePositionRange > result ;
		for( std::string const& piece: ruzerev::string_utils::split_and_strip_discarding_empty_entries( spec, " \t\n", " \t\n" ) ) {
			result.insert( parse_position_range_spec( piece ) ) ;
		}
		return result ;
	}

	// A variant must pass every subtest added here. An empty set adds none, so an empty inclusion
	// list admits all variants instead of rejecting them. Exclusion wins over inclusion: with rs1
	// both excluded and listed in snp_ids, the negation fails and rs1 is dropped.
	std::unique_ptr< ruzerev::VariantIdentifyingDataTestConjunction > context::get_SNP_filter(
		std::set< std::string > const& snp_ids,
		std::set< std::string > const& excluded_snp_ids,
		std::set< ruzerev::GenomePositionRange > const& ranges
	) const {
		Conjunction result( new ruzerev::VariantIdentifyingDataTestConjunction ) ;
		if( !excluded_snp_ids.empty() ) {
			result->add_subtest(
				ruzerev::VariantIdentifyingDataTest::UniquePtr(
					new ruzerev::VariantIdentifyingDataTestNegation(
						ruzerev::VariantIdentifyingDataTest::UniquePtr( new ruzerev::SNPIDFieldsInListTest( excluded_snp_ids ) )
					)
				)
			) ;
		}
		if( !snp_ids.empty() ) {
			result->add_subtest( ruzerev::VariantIdentifyingDataTest::UniquePtr( new ruzerev::SNPIDFieldsInListTest( snp_ids ) ) ) ;
		}
		if( !ranges.empty() ) {
			// The ranges are joined by "or" before they enter the conjunction. Added to it one by
			// one, they would demand a position inside all of them at once, which two disjoint
			// ranges can never satisfy.
			std::unique_ptr< ruzerev::VariantIdentifyingDataTestDisjunction > in_ranges( new ruzerev::VariantIdentifyingDataTestDisjunction ) ;
			for( ruzerev::GenomePositionRange const& range: ranges ) {
				in_ranges->add_subtest( ruzerev::VariantIdentifyingDataTest::UniquePtr( new ruzerev::SNPPositionInRangeTest( range ) ) ) ;
			}
			result->add_subtest( std::move( in_ranges ) ) ;
		}
		return result ;
	}

	// Replaces each element of *genotype_sources in place with a filtering source that owns the
	// original; the sample sources are only checked for their number. The caller must supply at
	// least one cohort and no null genotype source.
	void context::construct_snp_filtering_data_sources(
		SampleSources* sample_sources,
		GenotypeSources* genotype_sources,
		std::set< std::string > const& snp_ids,
		std::set< std::string > const& excluded_snp_ids,
		std::set< ruzerev::GenomePositionRange > const& ranges
	) const {
		RUZ_CHECK( sample_sources && genotype_sources ) ;
		// One index i addresses the same cohort in all of these lists, so their lengths have to
		// agree before any is indexed.
		RUZ_CHECK( params.sample_data.size() == params.data.size() ) ;
		RUZ_CHECK( sample_sources->size() == params.data.size() && genotype_sources->size() == params.data.size() ) ;
		RUZ_CHECK( !genotype_sources->empty() ) ;
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		std::size_t const number_of_cohorts = genotype_sources->size() ;

		// Kept apart from the per-cohort filters, which are moved away below; this one serves the
		// log and the selection for the overlap.
		Conjunction const filter = get_SNP_filter( snp_ids, excluded_snp_ids, ranges ) ;
		out << "Filtering SNPs based on filter:" << "\n" << "- " << filter->display() << "\n\n" ;

		std::vector< Conjunction > cohort_filters ;
		for( std::size_t i = 0; i < number_of_cohorts; ++i ) {
			cohort_filters.push_back( get_SNP_filter( snp_ids, excluded_snp_ids, ranges ) ) ;
		}

		if( params.flag( "overlap" ) ) {
			std::vector< std::vector< ruzerev::VariantIdentifyingData > > const cohort_snps = get_all_cohort_snps( *genotype_sources ) ;
			RUZ_CHECK( cohort_snps.size() == number_of_cohorts ) ;
			// The inner values index cohort_snps[i], not the filtered list, so they can be used
			// with the full listing from here on.
			std::vector< std::vector< std::size_t > > const indices_of_filtered_in_snps = get_snp_filter_results( cohort_snps, *filter ) ;
			RUZ_CHECK( indices_of_filtered_in_snps.size() == number_of_cohorts ) ;

			// The overlap walks every cohort in step by position, so each
			// cohort's selected variants must have strictly increasing positions.
			for( std::size_t i = 0; i < number_of_cohorts; ++i ) {
				std::vector< std::size_t > const& indices = indices_of_filtered_in_snps[i] ;
				// Starting at 1 pairs each selected variant with the one before it, so a cohort
				// with none or one selected passes without a comparison.
				for( std::size_t k = 1; k < indices.size(); ++k ) {
					ruzerev::VariantIdentifyingData const& earlier = cohort_snps[i][ indices[k - 1] ] ;
					ruzerev::VariantIdentifyingData const& later = cohort_snps[i][ indices[k] ] ;
					// Equal positions are refused too: for 100, 200, 200 the pair at k = 2 gives
					// 200 <= 200 and is reported.
					if( later.get_position() <= earlier.get_position() ) {
						report_unordered_cohort( out, i, params.data[i], earlier, later ) ;
					}
				}
			}

			// Built as text, so that no field width is left on the streams.
			std::ostringstream counts ;
			counts << "\n" << std::setw( 25 ) << std::right << "(in overlap set):" ;
			for( std::size_t i = 0; i < number_of_cohorts; ++i ) {
				counts << "  " << std::setw( 10 ) << std::left << indices_of_filtered_in_snps[i].size() ;
			}
			counts << "\n" ;
			out << counts.str() ;

			std::vector< std::vector< std::size_t > > const indices_of_overlap_snps = ruzerev::get_overlapping_snps(
				cohort_snps, indices_of_filtered_in_snps
			) ;
			RUZ_CHECK( indices_of_overlap_snps.size() == number_of_cohorts ) ;

			// Each cohort now reads only the variants the overlap kept of it.
			std::vector< Conjunction > new_cohort_filters ;
			ruzerev::VariantIdentifyingData::CompareFields const comparison( overlap_fields, false ) ;
			for( std::size_t i = 0; i < number_of_cohorts; ++i ) {
				std::vector< ruzerev::VariantIdentifyingData > const kept = ruzerev::utility::select_entries(
					cohort_snps[i], indices_of_overlap_snps[i]
				) ;
				Conjunction combined( new ruzerev::VariantIdentifyingDataTestConjunction ) ;
				// The user's filter moves into the combined test, leaving a null pointer in
				// cohort_filters[i] until the whole vector is replaced after the loop.
				combined->add_subtest( std::move( cohort_filters[i] ) ) ;
				combined->add_subtest( ruzerev::VariantIdentifyingDataTest::UniquePtr( new ruzerev::SNPInSetTest( kept, comparison ) ) ) ;
				new_cohort_filters.push_back( std::move( combined ) ) ;
			}
			RUZ_CHECK( new_cohort_filters.size() == number_of_cohorts ) ;
			cohort_filters = std::move( new_cohort_filters ) ;
		}

		for( std::size_t i = 0; i < number_of_cohorts; ++i ) {
			// A reference into the caller's vector, so the assignment below puts the wrapped
			// source in the original's place.
			ruzerev::SNPDataSource::UniquePtr& genotypes = ( *genotype_sources )[i] ;
			RUZ_CHECK( genotypes ) ;
			// The filter rewinds the source, which the listing above left at its end.
			genotypes = ruzerev::VariantIdentifyingDataFilteringSNPDataSource::create(
				std::move( genotypes ), std::move( cohort_filters[i] )
			) ;
		}
	}

	// Returns the indices of the passing variants in ascending order, so neighbours in the result
	// are neighbours among the selected variants, as the order check needs. If only the first and
	// fourth of four variants pass, the result is 0, 3.
	std::vector< std::size_t > context::get_snp_filter_results(
		std::vector< ruzerev::VariantIdentifyingData > const& snps,
		ruzerev::VariantIdentifyingDataTest const& test
	) {
		std::vector< std::size_t > result ;
		for( std::size_t i = 0; i < snps.size(); ++i ) {
			if( test( snps[i] ) ) {
				result.push_back( i ) ;
			}
		}
		return result ;
	}

	std::vector< std::vector< std::size_t > > context::get_snp_filter_results(
		std::vector< std::vector< ruzerev::VariantIdentifyingData > > const& snps,
		ruzerev::VariantIdentifyingDataTest const& test
	) {
		std::vector< std::vector< std::size_t > > result ;
		result.reserve( snps.size() ) ;
		for( auto const& list: snps ) {
			// A cohort with no passing variant still contributes an empty list, which keeps the
			// outer index equal to the cohort's number.
			result.push_back( get_snp_filter_results( list, test ) ) ;
		}
		return result ;
	}
}
