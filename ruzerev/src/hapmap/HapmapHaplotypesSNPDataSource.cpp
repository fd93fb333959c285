#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/HapmapHaplotypesSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "ruzerev/string_utils/conversion.hpp"

namespace ruzerev {
	HapmapHaplotypesSNPDataSource::HapmapHaplotypesSNPDataSource( std::string const& filename, Chromosome const& chromosome ):
		TextFileSNPDataSource( filename, chromosome ),
		m_number_of_snps( 0 )
	{
		setup() ;
	}

	HapmapHaplotypesSNPDataSource::~HapmapHaplotypesSNPDataSource() {}

	bool HapmapHaplotypesSNPDataSource::read_line() {
		if( !std::getline( *m_stream, m_line ) ) {
			return false ;
		}
		if( !m_line.empty() && m_line.back() == ' ' ) {
			m_line.pop_back() ;
		}
		m_fields.clear() ;
		string_utils::slice( m_line ).split( " ", m_fields ) ;
		return true ;
	}

	void HapmapHaplotypesSNPDataSource::setup() {
		open_stream() ;
		if( !read_line() ) {
			if( m_stream->bad() ) {
				throw MalformedInputError( m_filename, "The file could not be read to the end", 0, -1 ) ;
			}
			throw MalformedInputError( m_filename, 0, -1 ) ;
		}
		if( m_fields.size() < 2 || m_fields.size() % 2 != 0 ) {
			throw MalformedInputError( m_filename, 0, -1 ) ;
		}
		if( m_fields[0] != "rsID" ) {
			throw MalformedInputError( m_filename, 0, 0 ) ;
		}
		if( m_fields[1] != "position_b36" ) {
			throw MalformedInputError( m_filename, 0, 1 ) ;
		}
		m_number_of_samples = static_cast< unsigned int >( ( m_fields.size() - 2 ) / 2 ) ;

		// Count the data lines. The counting names the stream only; say which file.
		try {
			m_number_of_snps = count_lines_left_in_stream( *m_stream, false ) ;
		} catch( FileHasTwoTrailingNewlinesError const& e ) {
			throw FileHasTwoTrailingNewlinesError( m_filename, e.get_line(), e.get_column() ) ;
		} catch( MalformedInputError const& e ) {
			// The lines were counted after the header: the failing one is one further down.
			throw MalformedInputError( m_filename, "The file could not be read to the end", e.get_line() + 1, -1 ) ;
		}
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
		// The header is not counted: the first data line is line index 0.
		int const line_index = static_cast< int >( number_of_snps_read() ) ;
		if( !read_line() ) {
			if( m_stream->bad() ) {
				throw MalformedInputError( m_filename, "The file could not be read to the end", line_index, -1 ) ;
			}
			return ;
		}
		std::size_t const n = m_fields.size() ;
		if( n != 2 * std::size_t( m_number_of_samples ) + 2 ) {
			throw MalformedInputError( m_filename, line_index, -1 ) ;
		}
		// The first allele is the first sample's first haplotype, the second
		// the first haplotype text that differs from it.
		std::size_t second = 2 ;
		while( second < n && m_fields[ second ] == m_fields[2] ) {
			++second ;
		}
		std::string const first_allele = ( n > 2 ) ? std::string( m_fields[2] ) : std::string( "?" ) ;
		std::string const second_allele = ( second < n ) ? std::string( m_fields[ second ] ) : std::string( "?" ) ;
		uint32_t position = 0 ;
		try {
			position = string_utils::to_repr< unsigned int >( std::string( m_fields[1] ) ) ;
		} catch( string_utils::StringConversionError const& ) {
			// Named by its line in the file, the header counted.
			throw string_utils::value_conversion_error(
				m_filename, uint64_t( line_index ) + 2, "field 2 (position)",
				m_fields[1], "a whole number from 0 to 4294967295"
			) ;
		}
		*out = VariantIdentifyingData(
			"?",
			m_fields[0],
			GenomePosition( m_chromosome, position ),
			first_allele,
			second_allele
		) ;
	}

	VariantDataReader::UniquePtr HapmapHaplotypesSNPDataSource::read_variant_data_impl() {
		throw OperationUnsupportedError( "ruzerev::HapmapHaplotypesSNPDataSource::read_variant_data()", "call", m_filename ) ;
	}

	void HapmapHaplotypesSNPDataSource::ignore_snp_probability_data_impl() {
		// The identity read took the whole line.
		m_line.clear() ;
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
