#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/DosageFileSNPDataSource.hpp"
#include "line_fields.hpp"
#include "ruzerev/Error.hpp"
#include "one_field_reader.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/slice.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	namespace impl {
		namespace {
			// Whether the text is a finite number (one that is not whole, when
			// it did not convert to a whole number).
			bool is_number( std::string const& text ) {
				try {
					return std::isfinite( string_utils::strtod( string_utils::slice( text ) ) ) ;
				} catch( string_utils::StringConversionError const& ) {
					return false ;
				}
			}
		}

		// Gives the dosages of the source's current line, from the source's own
		// line buffer; the source lends it for every variant. Each dosage is
		// converted when sent.
		class DosageFileSNPDataReader: public OneFieldReader {
		public:
			typedef std::pair< std::size_t, std::size_t > Range ;

			// The source's line, name, line number (the current line's physical
			// number, for errors) and identifying fields (for errors).
			DosageFileSNPDataReader( std::string const& line, std::string const& filename, uint64_t const& line_number, std::string const* fields ):
				OneFieldReader( ":genotypes:", "Genotype", false ),
				m_text( line ),
				m_filename( filename ),
				m_line_number( line_number ),
				m_fields( fields )
			{}

			// Cuts the current line from `start` at runs of blanks (spaces or
			// tabs), as the GEN reader cuts its fields: blanks before the
			// first dosage and after the last are no dosages.
			void cut( std::size_t start ) {
				m_elements.clear() ;
				char const* const text = m_text.data() ;
				char const* const end = text + m_text.size() ;
				for( char const* p = text + start; ; ) {
					char const* begin = nullptr ;
					p = next_field( p, end, &begin ) ;
					if( begin == end ) {
						break ;
					}
					m_elements.push_back( Range( std::size_t( begin - text ), std::size_t( p - text ) ) ) ;
				}
			}

			DosageFileSNPDataReader& get( std::string const&, PerSampleSetter& setter ) override {
				std::size_t const N = m_elements.size() ;
				setter.initialise( N, 2 ) ;
				for( std::size_t i = 0; i < N; ++i ) {
					setter.set_sample( i ) ;
					setter.set_number_of_entries( 2, 1, ePerSample, eDosage ) ;
					Range const& element = m_elements[i] ;
					if( m_text.compare( element.first, element.second - element.first, "NA" ) == 0 ) {
						setter.set_value( 0, vcf::EntrySetter::MissingValue() ) ;
					} else {
						// Reuses the buffer: no allocation per sample.
						m_value.assign( m_text, element.first, element.second - element.first ) ;
						long dosage = 0 ;
						try {
							dosage = string_utils::to_repr< long >( m_value ) ;
						} catch( string_utils::StringConversionError const& ) {
							string_utils::StringConversionError const error = string_utils::value_conversion_error(
								m_filename, m_line_number,
								"field " + std::to_string( i + 7 ) + " (dosage of sample " + std::to_string( i + 1 ) + ")",
								string_utils::slice( m_value ), "a whole number or \"NA\""
							) ;
							// A number that is not whole is a dosage between two
							// calls, which this format cannot hold: say which can.
							if( is_number( m_value ) ) {
								throw string_utils::StringConversionError(
									error.get_message() + " A .dosage file holds whole-number dosages (0, 1, 2 or NA);"
									" for dosages between, give the genotypes as GEN or BGEN probabilities."
								) ;
							}
							throw error ;
						}
						try {
							setter.set_value( 0, vcf::EntrySetter::Integer( dosage ) ) ;
						} catch( GenotypeValueError const& e ) {
							throw MalformedInputError(
								m_filename,
								"field " + std::to_string( i + 7 ) + ", " + e.describe( variant_for_message( m_fields[2], m_fields[1], m_fields[0] + ":" + m_fields[3] ) ),
								error_line( m_line_number ), -1
							) ;
						}
					}
				}
				setter.finalise() ;
				return *this ;
			}
			std::size_t get_number_of_samples() const override { return m_elements.size() ; }

		private:
			std::string const& m_text ;
			std::string const& m_filename ;
			uint64_t const& m_line_number ;
			std::string const* const m_fields ;
			std::vector< Range > m_elements ;
			std::string m_value ;
		} ;
	}

	DosageFileSNPDataSource::DosageFileSNPDataSource( std::string const& filename, Chromosome const& chromosome ):
		TextFileSNPDataSource( filename, chromosome ),
		m_dosages_start( 0 ),
		m_line_lacks_newline( false ),
		m_exhausted( false ),
		m_failed( false ),
		m_reader( new impl::DosageFileSNPDataReader( m_line, m_filename, m_line_number, m_fields ) )
	{
		// Each variant's chromosome comes from its own line.
		open_stream() ;
		setup() ;
	}

	DosageFileSNPDataSource::~DosageFileSNPDataSource() {}

	namespace {
		// What a header line that is not one lacks: the form of the header,
		// and the separator of its fields where that is not one the reader
		// takes (data,SNPID,... cut by commas).
		std::string describe_header_fault( std::string const& line ) {
			std::string const first = line.substr( 0, std::min( line.size(), line.find_first_of( " \t\r\n\v\f" ) ) ) ;
			std::string const name = "chromosome" ;
			std::string separator ;
			if( first.size() > name.size() && string_utils::to_lower( first.substr( 0, name.size() ) ) == name ) {
				char const c = first[ name.size() ] ;
				if( !std::isalnum( static_cast< unsigned char >( c ) ) && c != '_' ) {
					separator = string_utils::quote_for_message( std::string( 1, c ) ) ;
					separator += ( c == ',' ) ? " (a comma)" : ( c == ';' ) ? " (a semicolon)" : ( c == '|' ) ? " (a vertical bar)" : "" ;
				}
			}
			return ": the first line after the comment lines (\"#\") must be the header, chromosome SNPID rsid position alleleA"
				" alleleB followed by one column per sample, its fields separated by blanks or tabs"
				+ ( separator.empty() ? std::string() : "; this line separates them by " + separator + ", which the reader does not take" ) ;
		}
	}

	void DosageFileSNPDataSource::setup() {
		m_line_number = 0 ;
		// Skip comment lines; the first other line, even an empty one, is the header.
		while( ++m_line_number, std::getline( *m_stream, m_line ) ) {
			if( !m_line.empty() && m_line[0] == '#' ) {
				continue ;
			}
			// Cut as the variant lines are, at runs of blanks or tabs.
			std::vector< std::string > const elements = string_utils::split_and_strip_discarding_empty_entries( m_line, " \t\r\v\f", "" ) ;
			static char const* const names[6] = { "chromosome", "SNPID", "rsid", "position", "alleleA", "alleleB" } ;
			bool ok = elements.size() >= 6 ;
			for( std::size_t i = 0; ok && i < 6; ++i ) {
				ok = ( elements[i] == names[i] ) ;
			}
			if( ok ) {
				m_number_of_samples = static_cast< unsigned int >( elements.size() - 6 ) ;
				m_sample_ids.assign( elements.begin() + 6, elements.end() ) ;
				// Back to the start, which passes the header again: a file that
				// can be read only once then drops what it kept of its start.
				reset_to_start() ;
				return ;
			}
			break ;
		}
		if( m_stream->bad() ) {
			throw MalformedInputError(
				m_filename, "Malformed header line: could not read from the file" + impl::read_failure_advice( *m_stream ),
				impl::error_line( m_line_number )
			) ;
		}
		std::string what ;
		if( !*m_stream ) {
			// Comment lines alone, or nothing.
			m_line.clear() ;
			what = ( m_line_number == 1 ) ? ": the file is empty" : ": the file holds only comment lines" ;
		}
		throw MalformedInputError( m_filename, "Malformed header line" + what + describe_header_fault( m_line ), impl::error_line( m_line_number ) ) ;
	}

	SNPDataSource::Metadata DosageFileSNPDataSource::get_metadata() const {
		return format_metadata( "Dosage", "1", "Integer", "Genotype dosage" ) ;
	}

	void DosageFileSNPDataSource::get_sample_ids( SampleIdGetter getter ) const {
		for( std::size_t i = 0; i < m_sample_ids.size(); ++i ) {
			getter( i, m_sample_ids[i] ) ;
		}
	}

	DosageFileSNPDataSource::operator bool() const {
		return !m_exhausted && !m_failed ;
	}

	void DosageFileSNPDataSource::line_error( std::string const& message ) {
		m_failed = true ;
		throw MalformedInputError( m_filename, message, impl::error_line( m_line_number ), -1 ) ;
	}

	void DosageFileSNPDataSource::read_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		// Pass over blank lines; only white space up to the end of the file is a
		// clean end of the data.
		if( !impl::next_data_line( *m_stream, m_line, &m_line_number, m_filename, "Unable to read chromosome, but not at EOF", [this]() { m_failed = true ; } ) ) {
			m_exhausted = true ;
			return ;
		}
		m_line_lacks_newline = m_stream->eof() ;

		// chromosome, SNPID, rsid, position, alleleA, alleleB, each ended by white space.
		std::size_t pos = 0 ;
		std::size_t const count = impl::cut_fields( m_line, &pos, m_fields, 6 ) ;
		if( count < 6 ) {
			line_error( "Malformed line" ) ;
		}
		uint32_t position = 0 ;
		try {
			position = string_utils::to_repr< unsigned int >( m_fields[3] ) ;
		} catch( string_utils::StringConversionError const& ) {
			line_error(
				"Malformed line: position " + string_utils::quote_for_message( m_fields[3] ) + " is not a non-negative whole number"
				+ impl::position_range_note( m_fields[3] )
			) ;
		}
		out->reset( m_fields[2] ) ;
		out->set_position( GenomePosition( chromosome_of_field( m_fields[0] ), position ) ) ;
		out->add_allele( m_fields[4] ) ;
		out->add_allele( m_fields[5] ) ;
		out->add_identifier( m_fields[1] ) ;
		m_dosages_start = pos ;
	}

	VariantDataReader::UniquePtr DosageFileSNPDataSource::read_variant_data_impl() {
		m_reader->cut( m_dosages_start ) ;
		if( m_reader->get_number_of_samples() != m_number_of_samples ) {
			throw MalformedInputError(
				m_filename,
				"Malformed line: the header line names " + std::to_string( m_number_of_samples ) + " samples but this line holds "
				+ std::to_string( m_reader->get_number_of_samples() ) + " dosages after its 6 identifying fields"
				" (the dosages are separated by blanks or tabs)",
				impl::error_line( m_line_number ), -1
			) ;
		}
		if( m_line_lacks_newline ) {
			// The file stops inside the last line: it may have been cut short.
			m_failed = true ;
			throw MalformedInputError(
				m_filename,
				"The last line has no line end; the file may be truncated",
				impl::error_line( m_line_number ), -1
			) ;
		}
		return VariantDataReader::lend( *m_reader ) ;
	}

	void DosageFileSNPDataSource::reset_to_start_impl() {
		rewind_stream( "ruzerev::DosageFileSNPDataSource::reset_to_start_impl()" ) ;
		// Pass the comment lines and the header, which was checked when the
		// source was made.
		m_line_number = 0 ;
		do {
			++m_line_number ;
			std::getline( *m_stream, m_line ) ;
		} while( m_stream->good() && !m_line.empty() && m_line[0] == '#' ) ;
		m_line.clear() ;
		m_dosages_start = 0 ;
		m_line_lacks_newline = false ;
		m_exhausted = false ;
		m_failed = false ;
	}
}
