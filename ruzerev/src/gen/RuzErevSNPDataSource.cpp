#include <algorithm>
#include <cstring>
#include <istream>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "ruzerev/RuzErevSNPDataSource.hpp"
#include "line_fields.hpp"
#include "ruzerev/Error.hpp"
#include "one_field_reader.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/slice.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	namespace gen {
		void read_header_information( std::string const& line, uint32_t* number_of_samples, bool* has_chromosome_column ) {
			bool malformed = false ;
			std::istringstream tokens( line ) ;
			tokens.imbue( std::locale::classic() ) ;
			std::size_t T = 0 ;
			std::string token ;
			for( ; T < 6 && ( tokens >> token ); ++T ) {}
			if( T == 6 ) {
				// Every token after the sixth must be a number as the data lines
				// read them (`nan`, a missing probability, included).
				while( tokens >> token ) {
					try {
						string_utils::strtod( string_utils::slice( token ) ) ;
					} catch( string_utils::StringConversionError const& ) {
						malformed = true ;
					}
					++T ;
				}
			}
			if( T <= 4 ) {
				malformed = true ;
			} else if( ( T - 5 ) % 3 == 0 ) {
				*has_chromosome_column = false ;
				*number_of_samples = uint32_t( ( T - 5 ) / 3 ) ;
			} else if( ( T - 6 ) % 3 == 0 ) {
				*has_chromosome_column = true ;
				*number_of_samples = uint32_t( ( T - 6 ) / 3 ) ;
			} else {
				malformed = true ;
			}
			if( malformed ) {
				throw MalformedInputError(
					"(unknown)",
					"The first line must hold 5 or 6 identifying fields followed by three probabilities per sample",
					0, -1
				) ;
			}
		}
	}

	namespace impl {
		// Gives the probabilities the source parsed from the current line,
		// from the source's buffer; the source lends it for every variant.
		class RuzErevSNPDataReader: public OneFieldReader {
		public:
			RuzErevSNPDataReader( RuzErevSNPDataSource const& source, std::vector< double > const& genotypes ):
				OneFieldReader( "GP", "Float" ),
				m_source( source ),
				m_genotypes( genotypes )
			{}

			RuzErevSNPDataReader& get( std::string const& spec, PerSampleSetter& setter ) override {
				check_spec( spec, "ruzerev::RuzErevSNPDataReader::get()", "Only \"GP\" and \":genotypes:\" are supported in a GEN file." ) ;
				std::size_t const N = get_number_of_samples() ;
				try {
					setter.initialise( N, 2 ) ;
					for( std::size_t i = 0; i < N; ++i ) {
						setter.set_sample( i ) ;
						setter.set_number_of_entries( 2, 3, ePerUnorderedGenotype, eProbability ) ;
						setter.set_value( 0, m_genotypes[ 3*i ] ) ;
						setter.set_value( 1, m_genotypes[ 3*i + 1 ] ) ;
						setter.set_value( 2, m_genotypes[ 3*i + 2 ] ) ;
					}
				} catch( GenotypeValueError const& e ) {
					m_source.refuse_genotype_values( e ) ;
				}
				setter.finalise() ;
				return *this ;
			}
			std::size_t get_number_of_samples() const override { return m_genotypes.size() / 3 ; }

		private:
			RuzErevSNPDataSource const& m_source ;
			std::vector< double > const& m_genotypes ;
		} ;
	}

	RuzErevSNPDataSource::RuzErevSNPDataSource( std::string const& filename, Chromosome const& chromosome ):
		TextFileSNPDataSource( filename, chromosome ),
		m_have_chromosome_column( false ),
		m_probabilities_start( 0 ),
		m_line_lacks_newline( false ),
		m_exhausted( false ),
		m_failed( false ),
		m_reader( new impl::RuzErevSNPDataReader( *this, m_genotypes ) )
	{
		setup() ;
	}

	RuzErevSNPDataSource::~RuzErevSNPDataSource() {}

	void RuzErevSNPDataSource::setup() {
		open_stream() ;
		std::getline( *m_stream, m_line ) ;
		if( m_stream->bad() ) {
			// A compressed file cut short fails at its first read, before a line
			// can be taken: it must not pass for an empty file.
			throw MalformedInputError( m_filename, "Could not read from the file" + impl::read_failure_advice( *m_stream ), 0, -1 ) ;
		}
		// The first line gives the number of samples: a file without one is
		// refused, not read as a file of no samples.
		impl::refuse_if_empty( m_line, *m_stream, m_filename ) ;
		try {
			gen::read_header_information( m_line, &m_number_of_samples, &m_have_chromosome_column ) ;
		} catch( MalformedInputError const& e ) {
			throw MalformedInputError( m_filename, e.get_message(), e.get_line(), e.get_column() ) ;
		}
		if( !m_have_chromosome_column && m_chromosome.is_missing() ) {
			// Taken only when every line says so: a column of SNP ids some of
			// which look like chromosomes stays the SNPID.
			m_first_column = scan_first_column_when_it_starts_with_a_chromosome( "ruzerev::RuzErevSNPDataSource::setup()" ) ;
		}
		reset_to_start() ;
	}

	SNPDataSource::Metadata RuzErevSNPDataSource::get_metadata() const {
		return format_metadata( "GP", "G", "Float", "Genotype call probabilities" ) ;
	}

	RuzErevSNPDataSource::operator bool() const {
		return !m_exhausted && !m_failed ;
	}

	void RuzErevSNPDataSource::read_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		// Pass over blank lines; only white space up to the end of the file is a
		// clean end of the data.
		if( !impl::next_data_line( *m_stream, m_line, &m_line_number, m_filename, "Could not read from the file" ) ) {
			m_exhausted = true ;
			return ;
		}
		m_line_lacks_newline = m_stream->eof() ;

		// Cut the identifying fields at runs of blanks.
		std::size_t const number_of_fields = m_have_chromosome_column ? 6 : 5 ;
		std::string* const fields = m_fields ;
		std::size_t pos = 0 ;
		std::size_t const count = impl::cut_fields( m_line, &pos, fields, number_of_fields ) ;
		if( count < number_of_fields ) {
			throw MalformedInputError(
				m_filename,
				"Expected " + std::to_string( number_of_fields ) + " identifying fields but found " + std::to_string( count ),
				impl::error_line( m_line_number ), -1
			) ;
		}
		std::size_t const offset = m_have_chromosome_column ? 1 : 0 ;
		uint32_t position = 0 ;
		try {
			position = string_utils::to_repr< unsigned int >( fields[ offset + 2 ] ) ;
		} catch( string_utils::StringConversionError const& ) {
			throw MalformedInputError(
				m_filename,
				"Position " + string_utils::quote_for_message( fields[ offset + 2 ] ) + " is not a non-negative whole number" + impl::position_range_note( fields[ offset + 2 ] ),
				impl::error_line( m_line_number ), -1
			) ;
		}
		bool const chromosome_first = m_have_chromosome_column || m_first_column.names_chromosomes ;
		out->reset( fields[ offset + 1 ] ) ;
		out->set_position( GenomePosition( chromosome_first ? chromosome_of_field( fields[0], m_chromosome ) : m_chromosome, position ) ) ;
		out->add_allele( fields[ offset + 3 ] ) ;
		out->add_allele( fields[ offset + 4 ] ) ;
		if( !m_first_column.names_chromosomes ) {
			// plink2's layout has one identifier, the second column.
			out->add_identifier( fields[ offset + 0 ] ) ;
		}
		m_probabilities_start = pos ;
	}

	VariantDataReader::UniquePtr RuzErevSNPDataSource::read_variant_data_impl() {
		int const line = impl::error_line( m_line_number ) ;
		std::size_t const size = m_line.size() ;
		if( m_probabilities_start >= size ) {
			throw MalformedInputError( m_filename, "Expected a space before probabilities.", line, -1 ) ;
		}
		// The probabilities are cut at runs of blanks, as the identifying
		// fields are: blanks and tabs between them and after the last one
		// separate, they add no piece.
		char const* const data = m_line.data() ;
		char const* const end = data + size ;
		std::vector< double >& genotypes = m_genotypes ;
		genotypes.clear() ;
		for( char const* p = data + m_probabilities_start; ; ) {
			char const* begin = nullptr ;
			p = impl::next_field( p, end, &begin ) ;
			if( begin == end ) {
				break ;
			}
			string_utils::slice const piece( data, end, std::size_t( begin - data ), std::size_t( p - data ) ) ;
			try {
				genotypes.push_back( string_utils::strtod( piece ) ) ;
			} catch( string_utils::StringConversionError const& ) {
				// A wrong count of pieces is the fault to report first: it
				// says more about the line than one value that does not
				// convert.
				check_number_of_pieces( genotypes.size() + 1 + impl::count_fields( p, end ), line ) ;
				throw_probability_error( genotypes.size(), piece ) ;
			}
		}
		check_number_of_pieces( genotypes.size(), line ) ;
		if( m_line_lacks_newline ) {
			// The last line stops at the end of the file without its newline:
			// the file may have been cut short.
			m_failed = true ;
			throw MalformedInputError( m_filename, "The last line has no line end; the file may be truncated", line, -1 ) ;
		}
		return VariantDataReader::lend( *m_reader ) ;
	}

	void RuzErevSNPDataSource::check_number_of_pieces( std::size_t number_of_pieces, int line ) const {
		if( number_of_pieces % 3 != 0 ) {
			throw MalformedInputError(
				m_filename,
				"Wrong number of elements (" + std::to_string( number_of_pieces ) + ", not a multiple of 3)",
				line, -1
			) ;
		}
		if( number_of_pieces / 3 != m_number_of_samples ) {
			// A line with another number of samples than the first would shift
			// every sample's genotypes onto the wrong sample downstream.
			throw MalformedInputError(
				m_filename,
				"Expected " + std::to_string( m_number_of_samples ) + " samples but found "
				+ std::to_string( number_of_pieces / 3 ),
				line, -1
			) ;
		}
	}

	void RuzErevSNPDataSource::throw_probability_error( std::size_t index, string_utils::slice const& text ) const {
		static char const* const genotypes[3] = { "AA", "AB", "BB" } ;
		std::size_t const identifying_fields = m_have_chromosome_column ? 6 : 5 ;
		throw string_utils::value_conversion_error(
			m_filename,
			m_line_number,
			"field " + std::to_string( identifying_fields + index + 1 )
				+ " (probability of " + genotypes[ index % 3 ] + " for sample " + std::to_string( index / 3 + 1 ) + ")",
			text,
			"a number"
		) ;
	}

	void RuzErevSNPDataSource::refuse_genotype_values( GenotypeValueError const& error ) const {
		std::size_t const offset = m_have_chromosome_column ? 1 : 0 ;
		throw MalformedInputError(
			m_filename,
			error.describe( impl::variant_for_message(
				m_fields[ offset + 1 ], m_fields[ offset + 0 ],
				( m_have_chromosome_column || m_first_column.names_chromosomes ? m_fields[0] + ":" : std::string() ) + m_fields[ offset + 2 ]
			) ),
			impl::error_line( m_line_number ), -1
		) ;
	}

	void RuzErevSNPDataSource::reset_to_start_impl() {
		rewind_stream( "ruzerev::RuzErevSNPDataSource::reset_to_start_impl()" ) ;
		m_exhausted = false ;
		m_failed = false ;
		m_line.clear() ;
		m_probabilities_start = 0 ;
		m_line_number = 0 ;
		m_line_lacks_newline = false ;
	}
}
