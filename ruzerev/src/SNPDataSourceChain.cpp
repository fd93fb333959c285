/*
 * Presents several variant sources as one, read member after member in the order they were added.
 * Each member must have the same number of samples, and the members' metadata is merged as they
 * join. Asking for identifying data moves the chain on past exhausted members and checks or fills
 * in the variant's chromosome; reading or ignoring the variant's data then goes to that same
 * member. An error that ends a member's data, or a chromosome that is refused, is kept in
 * m_failure and thrown again at each later request for identifying data until the chain is reset.
 */
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/SNPDataSourceChain.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"

namespace ruzerev {
	namespace {
		typedef SNPDataSource::Metadata::value_type MetadataEntry ;

		// Entries order by section name, then by their key/value maps compared
		// pair by pair (a map that is a prefix of the other is the smaller).
		bool entry_less( MetadataEntry const& a, MetadataEntry const& b ) {
			if( a.first != b.first ) {
				return a.first < b.first ;
			}
			return a.second < b.second ;
		}

		// Merges two metadata multimaps, each walked in its own order: an entry
		// that both hold identically appears once, different definitions under
		// one section name all appear.
		SNPDataSource::Metadata merge_metadata( SNPDataSource::Metadata const& left, SNPDataSource::Metadata const& right ) {
			SNPDataSource::Metadata result ;
			auto i = left.begin() ;
			auto j = right.begin() ;
			// Inserting before the end keeps entries of one section in the order
			// in which they are appended.
			while( i != left.end() && j != right.end() ) {
				if( entry_less( *i, *j ) ) {
					result.insert( result.end(), *i++ ) ;
				} else if( entry_less( *j, *i ) ) {
					result.insert( result.end(), *j++ ) ;
				} else {
					// Neither entry is less than the other, so they are equal: one copy is kept
					// and both sides advance.
					result.insert( result.end(), *i ) ;
					++i ;
					++j ;
				}
			}
			// One side is used up by now, so at most one of these two loops has anything to
			// append.
			for( ; i != left.end(); ++i ) {
				result.insert( result.end(), *i ) ;
			}
			for( ; j != right.end(); ++j ) {
				result.insert( result.end(), *j ) ;
			}
			return result ;
		}
	}

	// Opens one source per matched file, in the order of the matches. Progress is reported before
	// and after each file, so two files give (0,2), (1,2), (1,2), (2,2); with no matches it is not
	// called at all.
	SNPDataSourceChain::UniquePtr SNPDataSourceChain::create(
		std::vector< wildcard::FilenameMatch > const& matches,
		std::optional< Metadata > const& metadata,
		std::string const& filetype,
		NotifyProgress progress
	) {
		UniquePtr result( new SNPDataSourceChain() ) ;
		std::size_t const n = matches.size() ;
		for( std::size_t i = 0; i < n; ++i ) {
			if( progress ) {
				progress( i, n ) ;
			}
			std::string const& match = matches[i].match() ;
			Chromosome const chromosome = match.empty() ? Chromosome() : chromosome_of_field( match ) ;
			SNPDataSource::UniquePtr source = SNPDataSource::create( matches[i].filename(), chromosome, metadata, filetype ) ;
			result->add_source( std::move( source ) ) ;
			// add_source() has just appended a default entry for this member. It is replaced by
			// the chromosome taken from the filename, which check_named_chromosome() later
			// compares with the variants.
			result->m_named_chromosomes.back() = chromosome ;
			if( progress ) {
				progress( i + 1, n ) ;
			}
		}
		return result ;
	}

	SNPDataSourceChain::SNPDataSourceChain():
		m_current_source( 0 ),
		m_number_of_samples( 0 )
	{}

	SNPDataSourceChain::~SNPDataSourceChain() {
		// Members are closed in reading order.
		for( SNPDataSource::UniquePtr& source: m_sources ) {
			source.reset() ;
		}
	}

	// Takes ownership of a non-null source. The first member fixes the sample count, and a later
	// one with a different count is refused before the chain has changed.
	void SNPDataSourceChain::add_source( SNPDataSource::UniquePtr&& source ) {
		RUZ_CHECK( source ) ;
		if( m_sources.empty() ) {
			m_number_of_samples = source->number_of_samples() ;
			m_current_source = 0 ;
		} else if( source->number_of_samples() != m_number_of_samples ) {
			throw FileContainsSNPsOfDifferentSizes(
				"Source \"" + source->get_source_spec() + "\" has " + std::to_string( source->number_of_samples() )
				+ " samples but the files before it in the chain have " + std::to_string( m_number_of_samples )
			) ;
		}
		// Everything that may need memory for the chain's lists and metadata is done before the
		// first push_back, so that an exception cannot leave the three vectors, which share one
		// index, at different lengths.
		Metadata merged = merge_metadata( m_metadata, source->get_metadata() ) ;
		m_named_chromosomes.reserve( m_sources.size() + 1 ) ;
		m_accepted_chromosomes.reserve( m_sources.size() + 1 ) ;
		m_sources.push_back( std::move( source ) ) ;
		m_named_chromosomes.push_back( Chromosome() ) ;
		m_accepted_chromosomes.push_back( Chromosome() ) ;
		m_metadata.swap( merged ) ;
	}

	// Reaches only the members present now; a source added afterwards is not told.
	void SNPDataSourceChain::set_expected_ploidy( GetPloidy get_ploidy ) {
		for( SNPDataSource::UniquePtr& source: m_sources ) {
			source->set_expected_ploidy( get_ploidy ) ;
		}
	}

	// False for an empty chain and once the index has passed the last member. The index moves only
	// in get_snp_identifying_data_impl(), so this never skips to the next member itself.
	SNPDataSourceChain::operator bool() const {
		return m_current_source < m_sources.size() && *m_sources[ m_current_source ] ;
	}

	SNPDataSource const& SNPDataSourceChain::get_member( std::size_t i ) const {
		RUZ_CHECK( i < m_sources.size() ) ;
		return *m_sources[i] ;
	}

	void SNPDataSourceChain::visit_sample_naming( SampleNamingVisitor& visitor ) const {
		for( SNPDataSource::UniquePtr const& source: m_sources ) {
			source->visit_sample_naming( visitor ) ;
		}
	}

	// The first member speaks for the whole chain; an empty chain never calls the getter.
	void SNPDataSourceChain::get_sample_ids( SampleIdGetter getter ) const {
		if( !m_sources.empty() ) {
			m_sources.front()->get_sample_ids( getter ) ;
		}
	}

	// A single member with an unknown count makes the total unknown, as a partial sum would
	// mislead. Counts of 100 and 250 give 350, and an empty chain gives 0.
	SNPDataSource::OptionalSnpCount SNPDataSourceChain::total_number_of_snps() const {
		uint64_t total = 0 ;
		for( SNPDataSource::UniquePtr const& source: m_sources ) {
			OptionalSnpCount const count = source->total_number_of_snps() ;
			if( !count ) {
				return OptionalSnpCount() ;
			}
			total += *count ;
		}
		return total ;
	}

	std::string SNPDataSourceChain::get_source_spec() const {
		std::string result = "chain:" ;
		for( std::size_t i = 0; i < m_sources.size(); ++i ) {
			if( i > 0 ) {
				result += "," ;
			}
			result += m_sources[i]->get_source_spec() ;
		}
		return result ;
	}

	std::string SNPDataSourceChain::get_summary( std::string const& prefix, std::size_t column_width ) const {
		std::ostringstream out ;
		std::string const indent = prefix + std::string( column_width, ' ' ) ;
		for( SNPDataSource::UniquePtr const& source: m_sources ) {
			out << indent << " (" ;
			OptionalSnpCount const count = source->total_number_of_snps() ;
			if( count ) {
				// setw applies to the next item written only, so it pads the count and not the
				// text after it.
				out << std::setw( 7 ) << *count << " snps" ;
			} else {
				out << "not computed" ;
			}
			out << ")  \"" << source->get_source_spec() << "\"\n" ;
		}
		OptionalSnpCount const total = total_number_of_snps() ;
		out << indent ;
		if( total ) {
			out << " (total " << *total << " snps in " << m_sources.size() << " sources)." ;
		} else {
			out << " (total " << m_sources.size() << " sources, number of snps not computed)." ;
		}
		out << "\n" ;
		out << prefix << std::setw( column_width ) << "Number of samples:" << " " << m_number_of_samples << "\n" ;
		return out.str() ;
	}

	// Fails the check when the chain is empty or has run out, so variant data can be asked for
	// only while a member is current.
	SNPDataSource& SNPDataSourceChain::current_source() {
		RUZ_CHECK( m_current_source < m_sources.size() ) ;
		return *m_sources[ m_current_source ] ;
	}

	// Must be called from inside a catch block, since std::current_exception() is null elsewhere
	// and nothing would be kept.
	void SNPDataSourceChain::note_failure_of_current_source() {
		// An error after which the member is still readable leaves the chain where
		// it is (the caller may still skip the variant, say); one that ended the
		// member's data must not pass for the end of the member.
		if( m_current_source < m_sources.size() && !*m_sources[ m_current_source ] ) {
			m_failure = std::current_exception() ;
		}
	}

	// Called after a member has read or skipped a variant's data without throwing. If the member
	// is no longer readable, the failure is only stored here: the current call still succeeds, and
	// the next request for identifying data throws it.
	void SNPDataSourceChain::check_current_source_still_readable() {
		SNPDataSource& source = current_source() ;
		if( !source ) {
			// A member reaches the end of its data only where a variant's
			// identifying data would start, never while reading a variant's data.
			m_failure = std::make_exception_ptr(
				MalformedInputError( source.get_source_spec(), int( source.number_of_snps_read() ), -1 )
			) ;
		}
	}

	void SNPDataSourceChain::get_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		if( m_failure ) {
			std::rethrow_exception( m_failure ) ;
		}
		// Move on past exhausted members. A member that is not exhausted hands
		// out its current variant (the same one again if asked before).
		while( m_current_source < m_sources.size() ) {
			SNPDataSource& source = *m_sources[ m_current_source ] ;
			try {
				source.get_snp_identifying_data( out ) ;
			} catch( ... ) {
				note_failure_of_current_source() ;
				throw ;
			}
			// A member still readable after the call has filled in the variant. Otherwise it had
			// none left, and the loop asks the next one: with members of 2 and 3 variants, the
			// third variant comes from the second member. When no member is left, the index equals
			// the number of members and the chain tests false.
			if( source ) {
				// This check comes before the assumed chromosome is filled in, so it judges what
				// the file itself says and lets a missing chromosome through.
				if( m_describe_off_named_chromosome ) {
					check_named_chromosome( *out ) ;
				}
				if( m_assumed_chromosome ) {
					assume_chromosome( source, out ) ;
				}
				return ;
			}
			++m_current_source ;
		}
	}

	// The option's text is kept only to be quoted in the error message of assume_chromosome().
	void SNPDataSourceChain::set_assumed_chromosome( Chromosome const& chromosome, std::string const& option ) {
		RUZ_CHECK( !chromosome.is_missing() ) ;
		m_assumed_chromosome = chromosome ;
		m_assumed_by = option ;
	}

	void SNPDataSourceChain::refuse_variants_off_named_chromosomes( DescribeOffNamedChromosome describe ) {
		RUZ_CHECK( describe ) ;
		m_describe_off_named_chromosome = describe ;
	}

	void SNPDataSourceChain::check_named_chromosome( VariantIdentifyingData const& variant ) {
		Chromosome const& named = m_named_chromosomes[ m_current_source ] ;
		Chromosome const& chromosome = variant.get_position().chromosome() ;
		// The last accepted chromosome is remembered per member, so a run of variants on one
		// chromosome costs a single comparison. In a file named for X, moving from X to XY takes
		// the longer test once and then remembers XY.
		if( named.is_missing() || chromosome.is_missing() || chromosome == m_accepted_chromosomes[ m_current_source ] ) {
			return ;
		}
		// A file of X holds the pseudo-autosomal region as well, which some
		// tools write as its own chromosome (XY, 25).
		if( chromosome.same_chromosome_as( named ) || ( named.is_x() && chromosome.canonical_name() == "XY" ) ) {
			m_accepted_chromosomes[ m_current_source ] = chromosome ;
			return ;
		}
		// Stored before it is thrown: the member itself is still readable, so without m_failure a
		// further request would go back to it as if nothing had happened.
		m_failure = std::make_exception_ptr( InputError(
			m_sources[ m_current_source ]->get_source_spec(),
			m_describe_off_named_chromosome( m_current_source, named, variant )
		) ) ;
		std::rethrow_exception( m_failure ) ;
	}

	// Fills in a missing chromosome and keeps the position. A chromosome the file does name must
	// agree with the assumed one, and is then left as the file wrote it.
	void SNPDataSourceChain::assume_chromosome( SNPDataSource const& source, VariantIdentifyingData* out ) {
		GenomePosition const& position = out->get_position() ;
		if( position.chromosome().is_missing() ) {
			out->set_position( GenomePosition( *m_assumed_chromosome, position.position() ) ) ;
			return ;
		}
		if( !position.chromosome().same_chromosome_as( *m_assumed_chromosome ) ) {
			m_failure = std::make_exception_ptr( InputError(
				source.get_source_spec(),
				"the file names the chromosome of its variants, and its variant " + out->get_primary_id() + " lies on chromosome "
					+ std::string( position.chromosome() ) + ", but " + m_assumed_by + " says " + std::string( *m_assumed_chromosome )
					+ ": " + m_assumed_by + " gives a chromosome only to the variants of a file that names none, and does not override"
					" one a file names (a variant is analysed on its chromosome: on X, males carry one copy)"
			) ) ;
			std::rethrow_exception( m_failure ) ;
		}
	}

	VariantDataReader::UniquePtr SNPDataSourceChain::read_variant_data_impl() {
		VariantDataReader::UniquePtr result ;
		try {
			result = current_source().read_variant_data() ;
		} catch( ... ) {
			note_failure_of_current_source() ;
			throw ;
		}
		// Reached only when the read did not throw; this catches a member whose data ended without
		// an error.
		check_current_source_still_readable() ;
		return result ;
	}

	void SNPDataSourceChain::ignore_snp_probability_data_impl() {
		try {
			current_source().ignore_snp_probability_data() ;
		} catch( ... ) {
			note_failure_of_current_source() ;
			throw ;
		}
		check_current_source_still_readable() ;
	}

	// Rewinds every member, not just those already read, then clears the stored failure so that
	// reading can start again. The accepted chromosomes may stay, because the names they were
	// checked against do not change.
	void SNPDataSourceChain::reset_to_start_impl() {
		for( SNPDataSource::UniquePtr& source: m_sources ) {
			source->reset_to_start() ;
		}
		m_current_source = 0 ;
		m_failure = std::exception_ptr() ;
	}
}
