#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/ImputeHapProbsSNPDataSource.hpp"
#include "line_fields.hpp"
#include "ruzerev/Error.hpp"
#include "one_field_reader.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"

namespace ruzerev {
	namespace impl {
		// Holds its own copy of the variant's line, so it stays valid after the
		// source has moved on to the next line. Each probability is converted
		// when sent.
		class ImputeHapProbsSNPDataReader: public OneFieldReader {
		public:
			// line_number: the variant's line, counted from 1, for errors.
			ImputeHapProbsSNPDataReader(
				std::string const& filename, uint64_t line_number,
				std::string const& line, bool has_chromosome_column, uint64_t number_of_samples
			):
				OneFieldReader( "HP", "Float" ),
				m_filename( filename ),
				m_line_number( line_number ),
				m_line( line ),
				m_first_probability( has_chromosome_column ? 6 : 5 ),
				m_number_of_samples( number_of_samples )
			{
				m_fields.reserve( m_first_probability + 2 * number_of_samples ) ;
				impl::split_fields( m_line, &m_fields ) ;
				// The source accepted the line only with this many fields.
				RUZ_CHECK( m_fields.size() == m_first_probability + 2 * m_number_of_samples ) ;
			}

			ImputeHapProbsSNPDataReader& get( std::string const& spec, PerSampleSetter& setter ) override {
				check_spec( spec, "ruzerev::ImputeHapProbsSNPDataReader::get()", "Only \"HP\" and \":genotypes:\" are supported in a IMPUTE haplotype probabilities file." ) ;
				setter.initialise( m_number_of_samples, 2 ) ;
				for( std::size_t i = 0; i < m_number_of_samples; ++i ) {
					// The values are sent whatever the answer.
					setter.set_sample( i ) ;
					setter.set_number_of_entries( 2, 4, ePerPhasedHaplotypePerAllele, eProbability ) ;
					double const h1 = convert( i, 0 ) ;
					double const h2 = convert( i, 1 ) ;
					// For each haplotype: probability of allele 1, then of allele 2.
					setter.set_value( 0, 1.0 - h1 ) ;
					setter.set_value( 1, h1 ) ;
					setter.set_value( 2, 1.0 - h2 ) ;
					setter.set_value( 3, h2 ) ;
				}
				setter.finalise() ;
				return *this ;
			}
			std::size_t get_number_of_samples() const override { return m_number_of_samples ; }

		private:
			std::string const m_filename ;
			uint64_t const m_line_number ;
			std::string const m_line ;
			std::size_t const m_first_probability ;
			uint64_t const m_number_of_samples ;
			std::vector< string_utils::slice > m_fields ;
			// Reused for every value: no allocation per sample.
			std::string m_value ;

			// The probability that haplotype 1 or 2 (0 or 1) of sample i carries
			// allele 2: a number from 0 to 1, since the genotype probabilities
			// are made from it.
			double convert( std::size_t i, std::size_t haplotype ) {
				std::size_t const field = m_first_probability + 2 * i + haplotype ;
				m_value.assign( m_fields[ field ].begin(), m_fields[ field ].end() ) ;
				double value = 0.0 ;
				bool valid = false ;
				try {
					value = string_utils::to_repr< double >( m_value ) ;
					valid = ( value >= 0.0 && value <= 1.0 ) ;
				} catch( string_utils::StringConversionError const& ) {
				}
				if( !valid ) {
					throw string_utils::value_conversion_error(
						m_filename, m_line_number,
						"field " + std::to_string( field + 1 ) + " (haplotype " + std::to_string( haplotype + 1 )
							+ " of sample " + std::to_string( i + 1 ) + ")",
						m_fields[ field ], "a probability from 0 to 1"
					) ;
				}
				return value ;
			}
		} ;
	}

	ImputeHapProbsSNPDataSource::ImputeHapProbsSNPDataSource( std::string const& filename, Chromosome const& chromosome ):
		TextFileSNPDataSource( filename, chromosome ),
		m_has_chromosome_column( false )
	{
		setup() ;
	}

	ImputeHapProbsSNPDataSource::~ImputeHapProbsSNPDataSource() {}

	void ImputeHapProbsSNPDataSource::setup() {
		open_stream() ;
		read_header_data() ;
		// Back to line 1, which is also the first variant.
		reset_to_start() ;
	}

	bool ImputeHapProbsSNPDataSource::read_line( int line_index ) {
		if( !std::getline( *m_stream, m_line ) ) {
			if( m_stream->bad() ) {
				// A damaged or cut compressed file must not pass for a shorter one.
				throw MalformedInputError( m_filename, "The file could not be read to the end" + impl::read_failure_advice( *m_stream ), line_index, -1 ) ;
			}
			return false ;
		}
		// Cut as every blank-separated reader cuts its fields: blanks, tabs
		// or a carriage return at the end of the line make no field.
		impl::split_fields( m_line, &m_fields ) ;
		// Blank lines at the end are no variants, as at the end of a GEN or
		// SHAPEIT file; one among the variants is refused by the caller.
		if( m_fields.empty() && line_index > 0 ) {
			switch( impl::read_past_blank_lines( *m_stream ) ) {
				case impl::NextLine::eEnd:
					return false ;
				case impl::NextLine::eReadFailure:
					throw MalformedInputError( m_filename, "The file could not be read to the end" + impl::read_failure_advice( *m_stream ), line_index, -1 ) ;
				case impl::NextLine::eLine:
					break ;
			}
		}
		return true ;
	}

	void ImputeHapProbsSNPDataSource::read_header_data() {
		m_stream->peek() ;
		if( m_stream->bad() ) {
			throw MalformedInputError( m_filename, "The file could not be read to the end" + impl::read_failure_advice( *m_stream ), 0, -1 ) ;
		}
		read_line( 0 ) ;
		// The first line gives the number of samples: a file without one is
		// refused, not read as a file of no samples.
		impl::refuse_if_empty( m_line, *m_stream, m_filename ) ;
		std::size_t const n = m_fields.size() ;
		if( n < 5 ) {
			throw MalformedInputError(
				m_filename,
				"The first line must hold at least 5 fields separated by blanks or tabs but holds " + std::to_string( n ),
				0, -1
			) ;
		}
		// Five identifying fields, or six with the chromosome first, then two per sample.
		m_has_chromosome_column = ( n % 2 == 0 ) ;
		m_number_of_samples = static_cast< unsigned int >( ( n - ( m_has_chromosome_column ? 6 : 5 ) ) / 2 ) ;
	}

	SNPDataSource::Metadata ImputeHapProbsSNPDataSource::get_metadata() const {
		return format_metadata( "HP", "2", "Float", "Per-haplotype allele probabilities" ) ;
	}

	ImputeHapProbsSNPDataSource::operator bool() const {
		// The end-of-file flag alone (a last line without its newline) leaves
		// the source readable.
		return !m_stream->fail() ;
	}

	void ImputeHapProbsSNPDataSource::read_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		// There is no header: the number of variants so far is the line's index.
		int const line_index = static_cast< int >( number_of_snps_read() ) ;
		if( !read_line( line_index ) ) {
			return ;
		}
		std::size_t const n = m_fields.size() ;
		std::size_t const expected = 2 * std::size_t( m_number_of_samples ) + ( m_has_chromosome_column ? 6 : 5 ) ;
		if( n != expected ) {
			throw MalformedInputError(
				m_filename,
				"Expected " + std::to_string( expected ) + " fields separated by blanks or tabs, as on line 1, but found " + std::to_string( n ),
				line_index, -1
			) ;
		}
		std::size_t const first = m_has_chromosome_column ? 1 : 0 ;
		uint32_t position = 0 ;
		try {
			position = string_utils::to_repr< unsigned int >( std::string( m_fields[ first + 2 ] ) ) ;
		} catch( string_utils::StringConversionError const& ) {
			throw string_utils::value_conversion_error(
				m_filename, uint64_t( line_index ) + 1, "field " + std::to_string( first + 3 ) + " (position)",
				m_fields[ first + 2 ], "a whole number from 0 to 4294967295"
			) ;
		}
		Chromosome const chromosome = m_has_chromosome_column ? chromosome_of_field( std::string( m_fields[0] ), m_chromosome ) : m_chromosome ;
		*out = VariantIdentifyingData(
			m_fields[ first ],
			m_fields[ first + 1 ],
			GenomePosition( chromosome, position ),
			m_fields[ first + 3 ],
			m_fields[ first + 4 ]
		) ;
	}

	VariantDataReader::UniquePtr ImputeHapProbsSNPDataSource::read_variant_data_impl() {
		return VariantDataReader::UniquePtr(
			new impl::ImputeHapProbsSNPDataReader(
				// The variant being read is the one counted next; there is no header.
				m_filename, number_of_snps_read() + 1,
				m_line, m_has_chromosome_column, m_number_of_samples
			)
		) ;
	}

	void ImputeHapProbsSNPDataSource::reset_to_start_impl() {
		rewind_stream( "ruzerev::ImputeHapProbsSNPDataSource::reset_to_start_impl()" ) ;
		// Line 1 is not looked at again: the layout stays as first found.
	}
}
