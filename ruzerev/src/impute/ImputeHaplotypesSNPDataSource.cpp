#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
#include "ruzerev/ImputeHaplotypesSNPDataSource.hpp"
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
		bool ends_with( std::string const& text, std::string const& ending ) {
			return text.size() >= ending.size() && text.compare( text.size() - ending.size(), ending.size(), ending ) == 0 ;
		}

		// True for any kind of file-system entry; an entry whose status cannot
		// be had counts as absent.
		bool entry_exists( std::string const& path ) {
			std::error_code error ;
			return std::filesystem::exists( std::filesystem::symlink_status( path, error ) ) ;
		}

		int error_column( uint64_t column ) {
			return int( std::min< uint64_t >( column, uint64_t( std::numeric_limits< int >::max() ) ) ) ;
		}

		std::string const legend_read_failure = "The legend could not be read to the end of the file" ;
	}

	namespace impl {
		// Holds a copy of one variant's ".hap" line, so it stays valid after the
		// source moves on; needs the source only for its number of samples and
		// spec.
		class ImputeHaplotypesSNPDataSourceReader: public OneFieldReader {
		public:
			ImputeHaplotypesSNPDataSourceReader(
				ImputeHaplotypesSNPDataSource const& source,
				uint64_t variant_index,
				std::string line
			):
				OneFieldReader( "GT", "Float" ),
				m_source( source ),
				m_variant_index( variant_index ),
				m_line( std::move( line ) )
			{}

			ImputeHaplotypesSNPDataSourceReader& get( std::string const&, PerSampleSetter& setter ) override {
				// Every spec gets the haplotypes: they are all this file holds.
				std::size_t const N = m_source.number_of_samples() ;
				// Values are cut as every blank-separated reader cuts its fields
				// (impl::next_field): blanks or a carriage return at the end of
				// the line make no value.
				char const* const begin = m_line.data() ;
				char const* const end = begin + m_line.size() ;
				if( N > 0 ) {
					std::size_t const count = impl::count_fields( begin, end ) ;
					if( count != 2 * N ) {
						throw MalformedInputError(
							m_source.get_source_spec(),
							"Expected " + std::to_string( 2 * N ) + " haplotype values (two for each of "
								+ std::to_string( N ) + " samples, separated by blanks or tabs) but found " + std::to_string( count ),
							line(), -1
						) ;
					}
				}
				setter.initialise( N, 2 ) ;
				char const* p = begin ;
				for( std::size_t i = 0; i < N; ++i ) {
					string_utils::slice const first = next_value( &p, 2 * i ) ;
					string_utils::slice const second = next_value( &p, 2 * i + 1 ) ;
					impl::set_haplotype_pair( setter, i, first, second, [&]( std::size_t entry, string_utils::slice const& value, std::size_t haplotype ) {
						send( setter, entry, value, haplotype ) ;
					} ) ;
				}
				setter.finalise() ;
				return *this ;
			}
			std::size_t get_number_of_samples() const override { return m_source.number_of_samples() ; }

		private:
			ImputeHaplotypesSNPDataSource const& m_source ;
			uint64_t const m_variant_index ;
			std::string const m_line ;

			// Line k of the ".hap" file holds variant k (both counted from 0).
			int line() const { return impl::error_line( m_variant_index + 1 ) ; }

			// The value at or after *p, which must be one character long; moves
			// *p past it. The count of values was checked, so there is one.
			string_utils::slice next_value( char const** p, uint64_t column ) const {
				char const* const data = m_line.data() ;
				char const* const end = data + m_line.size() ;
				char const* begin = nullptr ;
				*p = impl::next_field( *p, end, &begin ) ;
				string_utils::slice const value( data, end, std::size_t( begin - data ), std::size_t( *p - data ) ) ;
				if( value.size() != 1 ) {
					throw MalformedInputError(
						m_source.get_source_spec(),
						"Haplotype value: " + string_utils::describe_failed_conversion( value, "a single character" ),
						line(), error_column( column )
					) ;
				}
				return value ;
			}

			void send( PerSampleSetter& setter, std::size_t entry, string_utils::slice const& value, uint64_t column ) const {
				char const c = value[0] ;
				// bcftools writes a missing allele as "?" ("? ?", and "? -" for a
				// haploid sample).
				if( c == '.' || c == '?' ) {
					setter.set_value( entry, vcf::EntrySetter::MissingValue() ) ;
				} else if( c >= '0' && c <= '9' ) {
					// Digits other than 0 and 1 are passed on; the receiver judges
					// them, and its refusal is named with this line and column.
					try {
						setter.set_value( entry, vcf::EntrySetter::Integer( c - '0' ) ) ;
					} catch( GenotypeValueError const& e ) {
						throw MalformedInputError(
							m_source.get_source_spec(),
							"Haplotype value: " + e.describe( "variant " + std::to_string( m_variant_index + 1 ) ),
							line(), error_column( column )
						) ;
					}
				} else {
					throw MalformedInputError(
						m_source.get_source_spec(),
						"Haplotype value: " + string_utils::describe_failed_conversion( value, "an allele index (a digit), \".\" or \"?\"" ),
						line(), error_column( column )
					) ;
				}
			}
		} ;

		void read_legend(
			std::string const& legend_filename,
			Chromosome const& chromosome,
			std::istream& stream,
			std::vector< VariantIdentifyingData >* result
		) {
			RUZ_CHECK( result ) ;
			std::string line ;
			std::getline( stream, line ) ;
			if( stream.bad() ) {
				throw MalformedInputError( legend_filename, legend_read_failure + read_failure_advice( stream ), 0, -1 ) ;
			}
			if( !stream ) {
				throw MalformedInputError( legend_filename, "The legend is empty; it must begin with a header line", 0, -1 ) ;
			}
			// Fields are cut as in every blank-separated reader (impl::next_field),
			// so that a legend reads the same whatever its spacing.
			std::size_t const number_of_fields = count_fields( line.data(), line.data() + line.size() ) ;
			if( number_of_fields < 4 ) {
				throw MalformedInputError(
					legend_filename,
					"The header must hold at least 4 fields separated by blanks or tabs but holds " + std::to_string( number_of_fields ),
					0, -1
				) ;
			}
			// The four fields read: id, position and the two alleles.
			std::string fields[4] ;
			// The header is line 0, so a variant's line is the number of variants
			// read before it plus one.
			uint64_t line_index = 1 ;
			for( ; std::getline( stream, line ); ++line_index ) {
				std::size_t const count = count_fields( line.data(), line.data() + line.size() ) ;
				// Blank lines at the end are no variants, as at the end of the
				// .hap file; one among the variants is refused below, as a line
				// of the .hap file without values is.
				if( count == 0 && read_past_blank_lines( stream ) != NextLine::eLine ) {
					break ;
				}
				if( count != number_of_fields ) {
					throw MalformedInputError(
						legend_filename,
						"Expected " + std::to_string( number_of_fields ) + " fields separated by blanks or tabs, as in the header, but found "
							+ std::to_string( count ),
						impl::error_line( line_index + 1 ), -1
					) ;
				}
				std::size_t pos = 0 ;
				cut_fields( line, &pos, fields, 4 ) ;
				std::string const& position_text = fields[1] ;
				uint32_t position = 0 ;
				try {
					position = string_utils::to_repr< unsigned int >( position_text ) ;
				} catch( string_utils::StringConversionError const& ) {
					throw string_utils::value_conversion_error(
						legend_filename, line_index + 1, "field 2 (position)", fields[1], position_range_note( position_text ).empty() ? "a non-negative whole number"
							: "a non-negative whole number no larger than 4294967295 (the largest position the formats hold)"
					) ;
				}
				result->push_back( VariantIdentifyingData(
					fields[0],
					GenomePosition( chromosome, position ),
					fields[2],
					fields[3]
				) ) ;
			}
			if( stream.bad() ) {
				// A damaged or truncated compressed legend must not pass for a
				// shorter, complete one.
				throw MalformedInputError( legend_filename, legend_read_failure + read_failure_advice( stream ), impl::error_line( line_index + 1 ), -1 ) ;
			}
		}
	}

	std::string ImputeHaplotypesSNPDataSource::find_legend_file( std::string const& haplotypes_filename ) {
		static char const* const endings[] = { ".haps", ".haps.gz", ".hap", ".hap.gz" } ;
		std::string stem ;
		bool have_stem = false ;
		for( char const* ending: endings ) {
			if( ends_with( haplotypes_filename, ending ) ) {
				stem = haplotypes_filename.substr( 0, haplotypes_filename.size() - std::string( ending ).size() ) ;
				have_stem = true ;
				break ;
			}
		}
		// A name with none of the endings has no legend: looking for one would
		// pick up whatever ".legend" stands in the working directory.
		if( have_stem ) {
			for( char const* legend_ending: { ".legend", ".legend.gz" } ) {
				if( entry_exists( stem + legend_ending ) ) {
					return stem + legend_ending ;
				}
			}
		}
		throw InputError( stem + ".legend[.gz]", "I could not find a legend file matching \"" + haplotypes_filename + "\"." ) ;
	}

	ImputeHaplotypesSNPDataSource::ImputeHaplotypesSNPDataSource( std::string const& haplotypes_filename, Chromosome const& chromosome ):
		m_legend_filename( find_legend_file( haplotypes_filename ) ),
		m_haplotypes_filename( haplotypes_filename ),
		m_compression_type( get_compression_type_indicated_by_filename( haplotypes_filename ) ),
		m_number_of_samples( 0 ),
		m_chromosome( chromosome ),
		m_good( true )
	{
		setup() ;
	}

	ImputeHaplotypesSNPDataSource::~ImputeHaplotypesSNPDataSource() {}

	void ImputeHaplotypesSNPDataSource::setup() {
		{
			std::unique_ptr< std::istream > legend = open_text_file_for_input(
				m_legend_filename, get_compression_type_indicated_by_filename( m_legend_filename ), LineEnds::eCarriageReturnLineFeedAsLineFeed
			) ;
			impl::read_legend( m_legend_filename, m_chromosome, *legend, &m_variants ) ;
		}
		open_stream() ;
		read_header_data() ;
		// Line 1 is read again as the first variant's values.
		reset_to_start() ;
	}

	void ImputeHaplotypesSNPDataSource::open_stream() {
		m_stream.reset() ;
		m_stream = open_text_file_for_rereading( m_haplotypes_filename, m_compression_type, LineEnds::eCarriageReturnLineFeedAsLineFeed ) ;
	}

	void ImputeHaplotypesSNPDataSource::read_header_data() {
		std::getline( *m_stream, m_line ) ;
		if( m_stream->bad() ) {
			throw MalformedInputError( m_haplotypes_filename, "Could not read from the file" + impl::read_failure_advice( *m_stream ), 0, -1 ) ;
		}
		// The first line gives the number of samples: a file without one is
		// refused, not read as variants of no samples.
		impl::refuse_if_empty( m_line, *m_stream, m_haplotypes_filename ) ;
		// Cut as the values of every line are: blanks or a carriage return at
		// the end of the line make no value. A blank line 1 gives no count.
		uint64_t const n = impl::count_fields( m_line.data(), m_line.data() + m_line.size() ) ;
		if( n == 0 || n % 2 != 0 || n / 2 > std::numeric_limits< uint32_t >::max() ) {
			throw MalformedInputError(
				m_haplotypes_filename,
				"The first line must hold two haplotype values per sample, separated by blanks or tabs, but it holds "
					+ std::to_string( n ) + " values",
				0, -1
			) ;
		}
		m_number_of_samples = uint32_t( n / 2 ) ;
	}

	SNPDataSource::Metadata ImputeHaplotypesSNPDataSource::get_metadata() const {
		return format_metadata( "GT", "1", "String", "Genotype" ) ;
	}

	void ImputeHaplotypesSNPDataSource::get_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		// The legend alone decides the variants.
		uint64_t const k = number_of_snps_read() ;
		if( k < m_variants.size() ) {
			*out = m_variants[ k ] ;
		} else {
			m_good = false ;
			check_no_lines_beyond_legend() ;
		}
	}

	std::string ImputeHaplotypesSNPDataSource::describe_line_counts( std::string const& haplotype_lines ) const {
		return "The file holds " + haplotype_lines + " lines of haplotypes, but its legend "
			+ string_utils::quote_for_message( m_legend_filename, m_legend_filename.size() ) + " lists "
			+ std::to_string( m_variants.size() ) + " variants: the two files must hold the same variants, one line each" ;
	}

	void ImputeHaplotypesSNPDataSource::check_no_lines_beyond_legend() {
		// Only a file with samples has lines to compare; blank lines at the end
		// are no variants.
		if( m_number_of_samples == 0 ) {
			return ;
		}
		uint64_t const legend_count = m_variants.size() ;
		uint64_t further = 0 ;
		while( std::getline( *m_stream, m_line ) ) {
			if( std::find_if( m_line.begin(), m_line.end(), []( char c ) { return !impl::is_blank( c ) ; } ) != m_line.end() ) {
				++further ;
			}
		}
		if( m_stream->bad() ) {
			throw MalformedInputError(
				m_haplotypes_filename, "Could not read from the file" + impl::read_failure_advice( *m_stream ),
				impl::error_line( legend_count + further + 1 ), -1
			) ;
		}
		if( further > 0 ) {
			throw MalformedInputError(
				m_haplotypes_filename, describe_line_counts( std::to_string( legend_count + further ) ),
				impl::error_line( legend_count + 1 ), -1
			) ;
		}
	}

	void ImputeHaplotypesSNPDataSource::read_haplotype_line() {
		if( !std::getline( *m_stream, m_line ) ) {
			if( m_stream->bad() ) {
				throw MalformedInputError(
					m_haplotypes_filename, "Could not read from the file" + impl::read_failure_advice( *m_stream ),
					impl::error_line( number_of_snps_read() + 1 ), -1
				) ;
			}
			if( m_number_of_samples > 0 ) {
				// The file has run out before the legend.
				throw MalformedInputError(
					m_haplotypes_filename, describe_line_counts( std::to_string( number_of_snps_read() ) ),
					impl::error_line( number_of_snps_read() + 1 ), -1
				) ;
			}
			// A file without samples has no values to miss.
			m_line.clear() ;
		}
	}

	VariantDataReader::UniquePtr ImputeHaplotypesSNPDataSource::read_variant_data_impl() {
		RUZ_CHECK( m_good ) ;
		read_haplotype_line() ;
		return VariantDataReader::UniquePtr(
			new impl::ImputeHaplotypesSNPDataSourceReader( *this, number_of_snps_read(), m_line )
		) ;
	}

	void ImputeHaplotypesSNPDataSource::ignore_snp_probability_data_impl() {
		read_haplotype_line() ;
	}

	void ImputeHaplotypesSNPDataSource::reset_to_start_impl() {
		if( !rewind_text_stream( m_stream, m_haplotypes_filename, m_compression_type ) ) {
			throw OperationFailedError( "ruzerev::ImputeHaplotypesSNPDataSource::reset_to_start_impl()", m_haplotypes_filename, "reset to start" ) ;
		}
		m_good = true ;
		m_line.clear() ;
	}
}
