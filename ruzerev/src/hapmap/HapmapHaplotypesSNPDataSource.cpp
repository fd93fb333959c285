/*
 * Reads phased haplotypes from a text file with a header line and one space-separated line per
 * variant, and gives each variant's calls as allele indexes 0 and 1. Construction checks the
 * header, takes the number of samples from it, counts the variants if the file can be read twice,
 * and goes back to the first data line. The identity read then takes in a whole line and works out
 * its two alleles. A single reader, lent for each variant, looks up the calls in that stored line,
 * so they must be fetched before the next identity read replaces it.
 */
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/HapmapHaplotypesSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "line_fields.hpp"
#include "one_field_reader.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "ruzerev/string_utils/conversion.hpp"

namespace ruzerev {
	namespace impl {
		// Gives the phased calls of the source's current line; the source
		// lends it for every variant.
		class HapmapHaplotypesSNPDataReader: public OneFieldReader {
		public:
			explicit HapmapHaplotypesSNPDataReader( HapmapHaplotypesSNPDataSource const& source ):
				OneFieldReader( "GT", "Integer" ),
				m_source( source )
			{}

			// Takes nothing from the stream: the calls come from the fields that the last identity
			// read left in the source. A third allele throws from within the loop, when earlier
			// samples have already been sent and finalise() has not been called.
			HapmapHaplotypesSNPDataReader& get( std::string const& spec, PerSampleSetter& setter ) override {
				check_spec( spec, "ruzerev::impl::HapmapHaplotypesSNPDataReader::get()", "Only \"GT\" and \":genotypes:\" are supported in a HapMap haplotypes file." ) ;
				std::size_t const N = get_number_of_samples() ;
				setter.initialise( N, 2 ) ;
				for( std::size_t i = 0; i < N; ++i ) {
					setter.set_sample( i ) ;
					setter.set_number_of_entries( 2, 2, ePerOrderedHaplotype, eAlleleIndex ) ;
					for( std::size_t h = 0; h < 2; ++h ) {
						// Fields 0 and 1 are rsID and position, so sample i has fields 2 + 2i and
						// 3 + 2i: for i = 1 these are fields 4 and 5.
						setter.set_value( h, vcf::EntrySetter::Integer( allele_index( 2 + 2 * i + h ) ) ) ;
					}
				}
				setter.finalise() ;
				return *this ;
			}
			std::size_t get_number_of_samples() const override { return m_source.number_of_samples() ; }

		private:
			// Read through afresh at each call, which lets one reader serve all variants; the
			// source must outlive it.
			HapmapHaplotypesSNPDataSource const& m_source ;

			// 0 for the first allele's text, 1 for the second's.
			int allele_index( std::size_t field ) const {
				string_utils::slice const& text = m_source.m_fields[ field ] ;
				if( text == m_source.m_first_allele ) {
					return 0 ;
				}
				if( text == m_source.m_second_allele ) {
					return 1 ;
				}
				// Undoes the field arithmetic of get(): field 5 gives sample index ( 5 - 2 ) / 2 =
				// 1 and 5 % 2 = 1, reported as haplotype 2 of sample 2.
				std::size_t const sample = ( field - 2 ) / 2 ;
				throw MalformedInputError(
					m_source.get_source_spec(),
					"haplotype " + std::to_string( field % 2 + 1 ) + " of sample " + std::to_string( sample + 1 ) + " is "
						+ string_utils::quote_for_message( text ) + ", a third allele besides "
						+ string_utils::quote_for_message( m_source.m_first_allele ) + " and "
						+ string_utils::quote_for_message( m_source.m_second_allele )
						+ ": only variants of two alleles can be analysed",
					impl::error_line( m_source.m_line_number ),
					static_cast< int >( field )
				) ;
			}
		} ;
	}

	HapmapHaplotypesSNPDataSource::HapmapHaplotypesSNPDataSource( std::string const& filename, Chromosome const& chromosome ):
		TextFileSNPDataSource( filename, chromosome ),
		m_number_of_snps(),
		m_reader( new impl::HapmapHaplotypesSNPDataReader( *this ) )
	{
		setup() ;
	}

	HapmapHaplotypesSNPDataSource::~HapmapHaplotypesSNPDataSource() {}

	bool HapmapHaplotypesSNPDataSource::read_line() {
		if( !std::getline( *m_stream, m_line ) ) {
			return false ;
		}
		// One space at the end of the line is dropped, as the split would otherwise make an empty
		// last field of it and upset the field count.
		if( !m_line.empty() && m_line.back() == ' ' ) {
			m_line.pop_back() ;
		}
		m_fields.clear() ;
		// The fields are slices of m_line, not copies, so they hold only as long as m_line is
		// unchanged.
		string_utils::slice( m_line ).split( " ", m_fields ) ;
		return true ;
	}

	void HapmapHaplotypesSNPDataSource::setup() {
		open_stream() ;
		if( !read_line() ) {
			// A failed read and an empty file both end up here; bad() tells them apart.
			if( m_stream->bad() ) {
				throw MalformedInputError( m_filename, "The file could not be read to the end" + impl::read_failure_advice( *m_stream ), 0, -1 ) ;
			}
			throw MalformedInputError( m_filename, "The file is empty: it has no header line", 0, -1 ) ;
		}
		if( !m_line.empty() && m_line.back() == '\r' ) {
			throw MalformedInputError( m_filename, string_utils::carriage_return_message(), 0, -1 ) ;
		}
		char const* const header_form = "the header line holds rsID, position_b36 and two haplotype column names per sample, separated by single spaces" ;
		// Two fields alone are accepted and mean a file of no samples.
		if( m_fields.size() < 2 || m_fields.size() % 2 != 0 ) {
			throw MalformedInputError(
				m_filename, "It has " + std::to_string( m_fields.size() ) + " fields, an odd number or fewer than 2: " + header_form, 0, -1
			) ;
		}
		if( m_fields[0] != "rsID" ) {
			throw MalformedInputError( m_filename, "Expected \"rsID\" but found " + string_utils::quote_for_message( m_fields[0] ) + ": " + header_form, 0, 0 ) ;
		}
		if( m_fields[1] != "position_b36" ) {
			throw MalformedInputError( m_filename, "Expected \"position_b36\" but found " + string_utils::quote_for_message( m_fields[1] ) + ": " + header_form, 0, 1 ) ;
		}
		// For example, 8 header fields give ( 8 - 2 ) / 2 = 3 samples.
		m_number_of_samples = static_cast< unsigned int >( ( m_fields.size() - 2 ) / 2 ) ;

		// Count the data lines, in a file that can be read again: the count
		// would read all of a pipe. The counting names the stream only; say
		// which file.
		if( !can_be_read_again( m_filename ) ) {
			reset_to_start() ;
			return ;
		}
		try {
			m_number_of_snps = count_lines_left_in_stream( *m_stream, false ) ;
		} catch( FileHasTwoTrailingNewlinesError const& e ) {
			throw FileHasTwoTrailingNewlinesError( m_filename, e.get_line(), e.get_column() ) ;
		} catch( MalformedInputError const& e ) {
			// The lines were counted after the header: the failing one is one further down.
			throw MalformedInputError( m_filename, "The file could not be read to the end" + impl::read_failure_advice( *m_stream ), e.get_line() + 1, -1 ) ;
		}
		// Counting has used up the stream, so it must be rewound before the first variant can be
		// read.
		reset_to_start() ;
	}

	SNPDataSource::Metadata HapmapHaplotypesSNPDataSource::get_metadata() const {
		return format_metadata( "GT", "A", nullptr, "Phased haplotype calls" ) ;
	}

	HapmapHaplotypesSNPDataSource::operator bool() const {
		// The end-of-file flag alone (a last line without its newline) leaves
		// the source readable.
		return !m_stream->fail() ;
	}

	void HapmapHaplotypesSNPDataSource::read_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		// The header is line 1, so the k-th data line (from 0) is line k + 2.
		uint64_t const line_number = number_of_snps_read() + 2 ;
		// Kept for allele_index(), which may report an error on this line later, when the calls
		// are read.
		m_line_number = line_number ;
		if( !read_line() ) {
			if( m_stream->bad() ) {
				throw MalformedInputError( m_filename, "The file could not be read to the end" + impl::read_failure_advice( *m_stream ), impl::error_line( line_number ), -1 ) ;
			}
			// At a plain end of file *out is left untouched; the failed getline makes operator
			// bool false.
			return ;
		}
		// Without this check the last haplotype would be read as, say, "A\r", which differs from
		// "A" and would pass for another allele.
		if( !m_line.empty() && m_line.back() == '\r' ) {
			throw MalformedInputError(
				m_filename, string_utils::carriage_return_message(), impl::error_line( line_number ), -1
			) ;
		}
		std::size_t const n = m_fields.size() ;
		std::size_t const expected = 2 * std::size_t( m_number_of_samples ) + 2 ;
		if( n != expected ) {
			throw MalformedInputError(
				m_filename,
				"Expected " + std::to_string( expected ) + " fields (rsid, position and two haplotypes for each of the "
					+ std::to_string( m_number_of_samples ) + " samples of the header, separated by single spaces) but found "
					+ std::to_string( n ),
				impl::error_line( line_number ), -1
			) ;
		}
		// The first allele is the first sample's first haplotype, the second
		// the first haplotype text that differs from it.
		std::size_t second = 2 ;
		// With haplotypes A A G A the search stops at field 4, giving alleles A and G. With no
		// samples n is 2, and the bound keeps m_fields[2] from being touched.
		while( second < n && m_fields[ second ] == m_fields[2] ) {
			++second ;
		}
		m_first_allele = ( n > 2 ) ? std::string( m_fields[2] ) : std::string( "?" ) ;
		// If all haplotypes agree, the search reaches n and the second allele is "?". A third
		// allele is not looked for here: allele_index() refuses it, and only if the calls are
		// read.
		m_second_allele = ( second < n ) ? std::string( m_fields[ second ] ) : std::string( "?" ) ;
		uint32_t position = 0 ;
		try {
			position = string_utils::to_repr< unsigned int >( std::string( m_fields[1] ) ) ;
		} catch( string_utils::StringConversionError const& ) {
			throw string_utils::value_conversion_error(
				m_filename, line_number, "field 2 (position)",
				m_fields[1], "a whole number from 0 to 4294967295"
			) ;
		}
		*out = VariantIdentifyingData(
			"?",
			m_fields[0],
			GenomePosition( m_chromosome, position ),
			m_first_allele,
			m_second_allele
		) ;
	}

	VariantDataReader::UniquePtr HapmapHaplotypesSNPDataSource::read_variant_data_impl() {
		return VariantDataReader::lend( *m_reader ) ;
	}

	void HapmapHaplotypesSNPDataSource::ignore_snp_probability_data_impl() {
		// The identity read took the whole line.
		m_line.clear() ;
		// Cleared along with m_line, whose text these slices point into.
		m_fields.clear() ;
	}

	void HapmapHaplotypesSNPDataSource::reset_to_start_impl() {
		rewind_stream( "ruzerev::HapmapHaplotypesSNPDataSource::reset_to_start_impl()" ) ;
		// Pass the header, which was checked when the source was made.
		std::string header ;
		if( !std::getline( *m_stream, header ) ) {
			throw OperationFailedError( "ruzerev::HapmapHaplotypesSNPDataSource::reset_to_start_impl()", m_filename, "reset to start" ) ;
		}
	}
}
