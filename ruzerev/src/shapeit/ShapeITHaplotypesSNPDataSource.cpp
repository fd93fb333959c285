#include <algorithm>
#include <cstdint>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include "ruzerev/ShapeITHaplotypesSNPDataSource.hpp"
#include "impute/haploid_mark.hpp"
#include "line_fields.hpp"
#include "ruzerev/Error.hpp"
#include "one_field_reader.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/slice.hpp"

namespace ruzerev {
	namespace {
		// The column of a MalformedInputError (counted from 0) for a field index;
		// beyond the range of the error's field it stays at the field's largest value.
		int error_column( uint64_t column ) {
			return int( std::min< uint64_t >( column, uint64_t( std::numeric_limits< int >::max() ) ) ) ;
		}

		// "-" after a value is the haploid mark (impl::is_haploid_call);
		// anywhere else it is a missing value. bcftools writes a missing
		// allele as "?" ("? ?", and "? -" for a haploid sample).
		bool is_missing( string_utils::slice const& value ) {
			return value == "." || value == "NA" || value == "-" || value == "?" ;
		}
	}

	namespace impl {
		// Holds a copy of one variant's haplotype values, so it stays valid after
		// the source moves on; needs the source only for the number of samples,
		// its spec and the place of the first value in the line.
		class ShapeITHaplotypesSNPDataSourceReader: public OneFieldReader {
		public:
			ShapeITHaplotypesSNPDataSourceReader(
				ShapeITHaplotypesSNPDataSource const& source,
				uint64_t line_number,
				std::string values
			):
				OneFieldReader( "GT", "Integer" ),
				m_source( source ),
				m_line_number( line_number ),
				m_values( std::move( values ) )
			{}

			ShapeITHaplotypesSNPDataSourceReader& get( std::string const&, PerSampleSetter& setter ) override {
				// Every spec gets the haplotypes: they are all this file holds.
				std::size_t const N = m_source.number_of_samples() ;
				if( N > 0 ) {
					check_number_of_values( N ) ;
				}
				setter.initialise( N, 2 ) ;
				char const* p = m_values.data() ;
				for( std::size_t i = 0; i < N; ++i ) {
					string_utils::slice const first = next_value( &p ) ;
					string_utils::slice const second = next_value( &p ) ;
					impl::set_haplotype_pair( setter, i, first, second, [&]( std::size_t entry, string_utils::slice const& value, std::size_t haplotype ) {
						send( setter, entry, value, haplotype ) ;
					} ) ;
				}
				setter.finalise() ;
				return *this ;
			}
			std::size_t get_number_of_samples() const override { return m_source.number_of_samples() ; }

		private:
			ShapeITHaplotypesSNPDataSource const& m_source ;
			uint64_t const m_line_number ;
			std::string const m_values ;
			// Reused for values that are not a single digit.
			std::string m_buffer ;

			// The value at or after *p, the values cut as the identifying
			// fields are (impl::next_field); moves *p past it. The count was
			// checked, so there is one.
			string_utils::slice next_value( char const** p ) const {
				char const* const data = m_values.data() ;
				char const* const end = data + m_values.size() ;
				char const* begin = nullptr ;
				*p = impl::next_field( *p, end, &begin ) ;
				return string_utils::slice( data, end, std::size_t( begin - data ), std::size_t( *p - data ) ) ;
			}

			std::size_t first_value_column() const {
				return m_source.has_chromosome_column() ? 6 : 5 ;
			}

			void check_number_of_values( std::size_t N ) const {
				std::size_t const count = impl::count_fields( m_values.data(), m_values.data() + m_values.size() ) ;
				if( count != 2 * N ) {
					throw MalformedInputError(
						m_source.get_source_spec(),
						"Expected " + std::to_string( 2 * N ) + " haplotype values (two for each of "
							+ std::to_string( N ) + " samples, separated by blanks or tabs) but found " + std::to_string( count ),
						impl::error_line( m_line_number ),
						-1
					) ;
				}
			}

			void send( PerSampleSetter& setter, std::size_t entry, string_utils::slice const& value, std::size_t index ) {
				if( is_missing( value ) ) {
					setter.set_value( entry, vcf::EntrySetter::MissingValue() ) ;
					return ;
				}
				long allele = 0 ;
				if( value.size() == 1 && value[0] >= '0' && value[0] <= '9' ) {
					allele = value[0] - '0' ;
				} else {
					// Reuses the buffer: no allocation per sample once it has grown.
					m_buffer.assign( value.begin(), value.end() ) ;
					try {
						allele = string_utils::to_repr< long >( m_buffer ) ;
					} catch( string_utils::StringConversionError const& ) {
						throw MalformedInputError(
							m_source.get_source_spec(),
							"Unable to interpret non-missing haplotype entry " + string_utils::quote_for_message( m_buffer ) + " as an integer"
								+ string_utils::line_end_advice( m_buffer ),
							impl::error_line( m_line_number ),
							error_column( uint64_t( first_value_column() ) + index )
						) ;
					}
				}
				try {
					setter.set_value( entry, vcf::EntrySetter::Integer( allele ) ) ;
				} catch( GenotypeValueError const& e ) {
					throw MalformedInputError(
						m_source.get_source_spec(),
						"Haplotype entry: " + e.describe( "the variant on this line" ),
						impl::error_line( m_line_number ),
						error_column( uint64_t( first_value_column() ) + index )
					) ;
				}
			}
		} ;
	}

	ShapeITHaplotypesSNPDataSource::ShapeITHaplotypesSNPDataSource( std::string const& filename, Chromosome const& chromosome ):
		TextFileSNPDataSource( filename, chromosome ),
		m_have_chromosome_column( false ),
		m_good( true ),
		m_values_start( 0 )
	{
		setup() ;
	}

	ShapeITHaplotypesSNPDataSource::~ShapeITHaplotypesSNPDataSource() {}

	void ShapeITHaplotypesSNPDataSource::setup() {
		open_stream() ;
		count_samples() ;
		if( !m_have_chromosome_column && m_chromosome.is_missing() ) {
			// Taken only when every line says so: a column of SNP ids some of
			// which look like chromosomes stays the SNPID.
			m_first_column = scan_first_column_when_it_starts_with_a_chromosome( "ruzerev::ShapeITHaplotypesSNPDataSource::setup()" ) ;
		}
		// Line 1 is read again as the first variant.
		reset_to_start() ;
	}

	void ShapeITHaplotypesSNPDataSource::count_samples() {
		std::getline( *m_stream, m_line ) ;
		if( m_stream->bad() ) {
			throw MalformedInputError( m_filename, "Could not read from the file" + impl::read_failure_advice( *m_stream ), 0, -1 ) ;
		}
		// Cut as the variant lines are: blanks or a carriage return at the end
		// of the line are no field, and do not change the parity of the count,
		// which says whether a chromosome column is present.
		uint64_t const n = impl::count_fields( m_line.data(), m_line.data() + m_line.size() ) ;
		if( n == 0 ) {
			impl::refuse_if_empty( m_line, *m_stream, m_filename ) ;
		}
		bool const chromosome_column = ( n % 2 == 0 ) ;
		uint64_t const identifying_fields = chromosome_column ? 6 : 5 ;
		if( n < identifying_fields || ( n - identifying_fields ) / 2 > std::numeric_limits< uint32_t >::max() ) {
			throw MalformedInputError(
				m_filename,
				"The first line must hold 5 identifying fields (6 with a chromosome column) followed by two haplotype values"
					" per sample, but it holds " + std::to_string( n ) + " fields",
				0, -1
			) ;
		}
		m_have_chromosome_column = chromosome_column ;
		m_number_of_samples = uint32_t( ( n - identifying_fields ) / 2 ) ;
	}

	SNPDataSource::Metadata ShapeITHaplotypesSNPDataSource::get_metadata() const {
		return format_metadata( "GT", "1", "String", "Phased haplotype calls" ) ;
	}

	void ShapeITHaplotypesSNPDataSource::identifying_line_error( std::string const& message, std::size_t column ) {
		// Nothing more is read until the source is rewound, so that later lines
		// cannot be taken for the variants that follow this one.
		m_good = false ;
		throw MalformedInputError( m_filename, message, impl::error_line( m_line_number ), error_column( column ) ) ;
	}

	void ShapeITHaplotypesSNPDataSource::read_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		// Blank lines are passed over; only white space up to the end of the file
		// is a clean end of the data.
		if( !impl::next_data_line( *m_stream, m_line, &m_line_number, m_filename, "Could not read from the file", [this]() { m_good = false ; } ) ) {
			m_good = false ;
			return ;
		}

		std::size_t const number_of_fields = m_have_chromosome_column ? 6 : 5 ;
		std::size_t pos = 0 ;
		std::size_t const count = impl::cut_fields( m_line, &pos, m_fields, number_of_fields ) ;
		if( count < number_of_fields ) {
			identifying_line_error(
				"Expected " + std::to_string( number_of_fields ) + " identifying fields but found " + std::to_string( count ),
				count
			) ;
		}
		std::size_t const offset = m_have_chromosome_column ? 1 : 0 ;
		uint32_t position = 0 ;
		try {
			position = string_utils::to_repr< unsigned int >( m_fields[ offset + 2 ] ) ;
		} catch( string_utils::StringConversionError const& ) {
			identifying_line_error(
				"Position " + string_utils::quote_for_message( m_fields[ offset + 2 ] ) + " is not a non-negative whole number" + impl::position_range_note( m_fields[ offset + 2 ] ),
				offset + 2
			) ;
		}
		if( m_first_column.names_chromosomes ) {
			// plink2's layout: the chromosome, then the one identifier.
			*out = VariantIdentifyingData( m_fields[1], GenomePosition( Chromosome( m_fields[0] ), position ), m_fields[3], m_fields[4] ) ;
		} else {
			Chromosome const chromosome = m_have_chromosome_column ? chromosome_of_field( m_fields[0], m_chromosome ) : m_chromosome ;
			*out = VariantIdentifyingData(
				m_fields[ offset + 0 ],
				m_fields[ offset + 1 ],
				GenomePosition( chromosome, position ),
				m_fields[ offset + 3 ],
				m_fields[ offset + 4 ]
			) ;
		}
		m_values_start = pos ;
	}

	VariantDataReader::UniquePtr ShapeITHaplotypesSNPDataSource::read_variant_data_impl() {
		RUZ_CHECK( m_good ) ;
		return VariantDataReader::UniquePtr(
			new impl::ShapeITHaplotypesSNPDataSourceReader( *this, m_line_number, m_line.substr( m_values_start ) )
		) ;
	}

	void ShapeITHaplotypesSNPDataSource::reset_to_start_impl() {
		rewind_stream( "ruzerev::ShapeITHaplotypesSNPDataSource::reset_to_start_impl()" ) ;
		m_good = true ;
		m_line.clear() ;
		m_values_start = 0 ;
		m_line_number = 0 ;
	}
}
