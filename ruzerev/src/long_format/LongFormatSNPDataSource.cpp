/*
 * Reads a whole long-format genotype file, one row per variant and sample, into memory and then
 * serves it variant by variant. Setup numbers variants and samples by first appearance, keeps the
 * call texts end to end in one buffer, and maps each variant and sample pair to its stretch of
 * that buffer. Stepping through the variants moves an index over these tables, without going back
 * to the file. Call texts are parsed only when a variant's genotypes are asked for, so a malformed
 * call is reported then, with the row number kept from setup.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "ruzerev/LongFormatSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/slice.hpp"

namespace ruzerev {
	namespace {
		typedef string_utils::slice slice ;

		std::size_t const number_of_columns = 10 ;
		// The header's names; the sample column (7) may have any name.
		char const* const column_names[ number_of_columns ] = {
			"SNPID", "rsid", "chromosome", "position", "numberOfAlleles", "allele1", "other_alleles", "", "ploidy", "genotype"
		} ;

		// The line of a MalformedInputError for a 0-based physical line.
		int error_line( uint64_t line ) {
			return static_cast< int >( std::min< uint64_t >( line, uint64_t( std::numeric_limits< int >::max() ) ) ) ;
		}

		// Packs the pair into one map key, variant in the high 32 bits and sample in the low:
		// variant 3, sample 5 gives 3 * 4294967296 + 5 = 12884901893. take_samples_in_order
		// unpacks keys by this same layout, so the two must change together.
		uint64_t genotype_key( int32_t variant, int32_t sample ) {
			return ( uint64_t( uint32_t( variant ) ) << 32 ) | uint64_t( uint32_t( sample ) ) ;
		}

		// An empty line is not a comment: among the rows it goes on to the column count and is
		// refused there.
		bool is_comment( std::string const& line ) {
			return !line.empty() && line[0] == '#' ;
		}

		// The index of `key` among `keys`, which `indices` maps each key to;
		// a new key is appended to both. -1, with nothing added, when a new
		// key's index would not fit in 32 signed bits.
		template< typename Indices, typename Key >
		int32_t find_or_add( Indices& indices, std::vector< Key >& keys, Key const& key ) {
			typename Indices::const_iterator const known = indices.find( key ) ;
			if( known != indices.end() ) {
				return known->second ;
			}
			// The largest index handed out is 2147483646, so the number of keys also fits in an
			// int32_t.
			if( keys.size() >= std::size_t( std::numeric_limits< int32_t >::max() ) ) {
				return -1 ;
			}
			// Taken before the push, while the size is still the position the new key will have.
			int32_t const index = int32_t( keys.size() ) ;
			keys.push_back( key ) ;
			indices.emplace( key, index ) ;
			return index ;
		}
	}

	// The values are given in the class; these definitions provide the storage needed where a
	// constant is bound to a reference, as no_line is by the vector constructor in
	// take_samples_in_order.
	uint64_t const LongFormatSNPDataSource::genotype_storage_limit ;
	uint64_t const LongFormatSNPDataSource::no_line ;

	LongFormatSNPDataSource::LongFormatSNPDataSource( std::string const& filename ):
		m_filename( filename ),
		m_next_variant( 0 ),
		m_end_of_data( false )
	{
		std::unique_ptr< std::istream > stream = open_text_file_for_input( filename ) ;
		setup( *stream ) ;
	}

	LongFormatSNPDataSource::~LongFormatSNPDataSource() {}

	void LongFormatSNPDataSource::setup( std::istream& stream ) {
		std::string line ;
		// The 0-based physical line held in `line`.
		uint64_t line_number = 0 ;
		// Returns false only at a plain end of the data. A stream that went bad raises an error
		// instead, so a partly read file is not taken for a complete one.
		auto const read_line = [&]() -> bool {
			if( std::getline( stream, line ) ) {
				return true ;
			}
			if( stream.bad() ) {
				throw MalformedInputError( m_filename, "Could not read from the file", error_line( line_number ), -1 ) ;
			}
			return false ;
		} ;
		auto const error = [&]( std::string const& message, int column ) {
			return MalformedInputError( m_filename, message, error_line( line_number ), column ) ;
		} ;

		// The header: the first line that is not a comment.
		for( ; ; ++line_number ) {
			if( !read_line() ) {
				// The file is empty, or holds comment lines alone.
				throw error( std::string( "Header line not found: " ) + ( line_number == 0 ? "the file is empty" : "the file holds only comment lines" ), -1 ) ;
			}
			if( !is_comment( line ) ) {
				break ;
			}
		}
		std::vector< slice > fields ;
		// Commas separate columns here just as blanks and tabs do, in the header and in the rows
		// alike, which is why the alleles within column 6 are separated by "/".
		slice( line ).split( " \t,", fields ) ;
		// Columns beyond the tenth are allowed and ignored, in the header and in the rows.
		if( fields.size() < number_of_columns ) {
			throw error( "Expected at least " + std::to_string( number_of_columns ) + " header columns", -1 ) ;
		}
		for( std::size_t i = 0; i < number_of_columns; ++i ) {
			if( i != 7 && fields[i] != column_names[i] ) {
				throw error(
					"Expected column name \"" + std::string( column_names[i] ) + "\" but found " + string_utils::quote_for_message( fields[i] )
						+ string_utils::line_end_advice( fields[i] ),
					int( i )
				) ;
			}
		}

		// The rows. A last row without its line end is read like any other.
		std::vector< slice > other_alleles ;
		while( ++line_number, read_line() ) {
			if( is_comment( line ) ) {
				continue ;
			}
			fields.clear() ;
			slice( line ).split( " \t,", fields ) ;
			if( fields.size() < number_of_columns ) {
				throw error(
					"Wrong number of entries (" + std::to_string( fields.size() ) + ", expected at least "
					+ std::to_string( number_of_columns ) + ")",
					-1
				) ;
			}
			int number_of_alleles = 0 ;
			try {
				number_of_alleles = string_utils::to_repr< int >( fields[4] ) ;
			} catch( string_utils::StringConversionError const& ) {
				throw error( "Number of alleles " + string_utils::quote_for_message( fields[4] ) + " is not a whole number" + string_utils::line_end_advice( fields[4] ), 4 ) ;
			}
			// This also refuses negative numbers, which the conversion to std::size_t below would
			// turn into huge ones.
			if( number_of_alleles < 2 ) {
				throw error( "Expected at least two alleles.", 4 ) ;
			}
			// Compared as text, so "02" is refused too. The parsing of calls relies on this, as it
			// passes a fixed ploidy of 2.
			if( fields[8] != "2" ) {
				throw error( "Only diploid samples are currently supported.", 8 ) ;
			}
			other_alleles.clear() ;
			fields[6].split( "/", other_alleles ) ;
			// The first allele has its own column, hence the 1: "C/T" in column 6 needs a 3 in
			// column 4. As the count is at least 2, passing this test also means that
			// other_alleles[0] exists for the variant built below.
			if( other_alleles.size() + 1 != std::size_t( number_of_alleles ) ) {
				throw error(
					"Wrong number of alleles found (" + std::to_string( other_alleles.size() + 1 ) + ", expected "
					+ std::string( fields[4] ) + ")",
					6
				) ;
			}
			uint32_t position = 0 ;
			try {
				position = string_utils::to_repr< unsigned int >( fields[3] ) ;
			} catch( string_utils::StringConversionError const& ) {
				throw error( "Position " + string_utils::quote_for_message( fields[3] ) + " is not a non-negative whole number" + string_utils::line_end_advice( fields[3] ), 3 ) ;
			}
			VariantIdentifyingData variant(
				fields[0], fields[1], GenomePosition( chromosome_of_field( fields[2] ), position ), fields[5], other_alleles[0]
			) ;
			for( std::size_t j = 1; j < other_alleles.size(); ++j ) {
				variant.add_allele( other_alleles[j] ) ;
			}

			// Rows of one variant need not be adjacent: the map finds its index again wherever
			// they stand, and the variants keep the order of their first rows.
			int32_t const variant_index = find_or_add( m_variant_map, m_variants, variant ) ;
			if( variant_index < 0 ) {
				throw error( "Too many variants", -1 ) ;
			}
			int32_t const sample_index = find_or_add( m_sample_map, m_samples, std::string( fields[7] ) ) ;
			if( sample_index < 0 ) {
				throw error( "Too many samples", -1 ) ;
			}
			// m_samples and m_sample_lines grow together, so the index equals the size only when
			// the sample has just been added. The line kept is therefore that of the sample's
			// first row.
			if( std::size_t( sample_index ) == m_sample_lines.size() ) {
				m_sample_lines.push_back( line_number ) ;
			}

			slice const genotype = fields[9] ;
			uint64_t const start = m_buffer.size() ;
			// Checked before anything is stored for this row's call. Repeated rows of a pair take
			// up room as well and count towards the limit.
			if( start + genotype.size() > genotype_storage_limit ) {
				throw error( "The genotype storage is full (" + std::to_string( genotype_storage_limit ) + " characters)", -1 ) ;
			}
			// The first row of a pair counts; a later one's call is stored but never read.
			m_genotype_map.emplace( genotype_key( variant_index, sample_index ), Genotype{ start, start + genotype.size(), line_number } ) ;
			// The text is copied because the next read overwrites `line`. The map holds offsets,
			// not pointers, so they stay right when the buffer moves as it grows.
			m_buffer.append( genotype.begin(), genotype.end() ) ;
		}
	}

	SNPDataSource::Metadata LongFormatSNPDataSource::get_metadata() const {
		Metadata result ;
		result.insert( { "FORMAT", { { "ID", "GT" }, { "Type", "String" }, { "Number", "1" }, { "Description", "Genotype" } } } ) ;
		result.insert( { "FORMAT", {
			{ "ID", "typed" }, { "Type", "Integer" }, { "Number", "1" }, { "Description", "Was this sample typed at this SNP?" }
		} } ) ;
		return result ;
	}

	void LongFormatSNPDataSource::get_sample_ids( SampleIdGetter getter ) const {
		for( std::size_t i = 0; i < m_samples.size(); ++i ) {
			getter( i, m_samples[i] ) ;
		}
	}

	uint64_t LongFormatSNPDataSource::first_line_of_sample( std::size_t i ) const {
		RUZ_CHECK( i < m_sample_lines.size() ) ;
		return m_sample_lines[i] ;
	}

	// Renumbers the samples to follow `ids`, which must hold each of the file's samples and no id
	// twice, but may hold others. The new tables are built aside and swapped in after the last
	// check, and the source then starts again at its first variant.
	void LongFormatSNPDataSource::take_samples_in_order( std::vector< std::string > const& ids ) {
		RUZ_CHECK( ids.size() < std::size_t( std::numeric_limits< int32_t >::max() ) ) ;
		std::unordered_map< std::string, int32_t > sample_map ;
		sample_map.reserve( ids.size() ) ;
		for( std::size_t i = 0; i < ids.size(); ++i ) {
			bool const added = sample_map.emplace( ids[i], int32_t( i ) ).second ;
			RUZ_CHECK( added ) ;
		}
		// Where each of the file's samples goes.
		std::vector< uint32_t > new_index( m_samples.size() ) ;
		// An id that the file lacks keeps no_line, and has no entry in the genotype map, so its
		// genotypes are reported as missing.
		std::vector< uint64_t > sample_lines( ids.size(), no_line ) ;
		for( std::size_t j = 0; j < m_samples.size(); ++j ) {
			std::unordered_map< std::string, int32_t >::const_iterator const where = sample_map.find( m_samples[j] ) ;
			RUZ_CHECK( where != sample_map.end() ) ;
			new_index[j] = uint32_t( where->second ) ;
			sample_lines[ where->second ] = m_sample_lines[j] ;
		}
		std::unordered_map< uint64_t, Genotype > genotype_map ;
		genotype_map.reserve( m_genotype_map.size() ) ;
		for( auto const& entry: m_genotype_map ) {
			uint64_t const variant = entry.first >> 32 ;
			uint32_t const sample = uint32_t( entry.first & 0xFFFFFFFFu ) ;
			// Only the low half of the key changes: if sample 1 moves to place 4, variant 3's key
			// goes from (3, 1) to (3, 4). Different samples have different new places, so no two
			// entries meet on one key.
			genotype_map.emplace( ( variant << 32 ) | new_index[ sample ], entry.second ) ;
		}
		m_genotype_map.swap( genotype_map ) ;
		m_sample_map.swap( sample_map ) ;
		m_samples = ids ;
		m_sample_lines.swap( sample_lines ) ;
		reset_to_start() ;
	}

	// Null when the file has no row for the pair. The pointer refers into the map, so it must not
	// be kept across take_samples_in_order, which replaces that map.
	LongFormatSNPDataSource::Genotype const* LongFormatSNPDataSource::find_genotype( int32_t v, int32_t i ) const {
		std::unordered_map< uint64_t, Genotype >::const_iterator const where = m_genotype_map.find( genotype_key( v, i ) ) ;
		return ( where == m_genotype_map.end() ) ? nullptr : &where->second ;
	}

	// Does not move on: repeated calls give the same variant until its data are read or ignored.
	// Past the last variant it sets the end flag and leaves *out as it was.
	void LongFormatSNPDataSource::get_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		if( m_next_variant == m_variants.size() ) {
			m_end_of_data = true ;
			return ;
		}
		*out = m_variants[ m_next_variant ] ;
	}

	// Needs a current variant, since m_variants is indexed here without a test for the end. The
	// reader takes its index before the advance, so it stays with its own variant while the source
	// moves on.
	VariantDataReader::UniquePtr LongFormatSNPDataSource::read_variant_data_impl() {
		VariantDataReader::UniquePtr result(
			new impl::LongFormatVariantDataReader( *this, int32_t( m_next_variant ), m_variants[ m_next_variant ] )
		) ;
		++m_next_variant ;
		return result ;
	}

	void LongFormatSNPDataSource::ignore_snp_probability_data_impl() {
		++m_next_variant ;
	}

	void LongFormatSNPDataSource::reset_to_start_impl() {
		m_next_variant = 0 ;
		m_end_of_data = false ;
	}

	namespace impl {
		LongFormatVariantDataReader::LongFormatVariantDataReader(
			LongFormatSNPDataSource const& source,
			int32_t variant_index,
			VariantIdentifyingData const& variant
		):
			m_source( source ),
			m_variant_index( variant_index ),
			m_variant( variant )
		{}

		// The setter is driven in a fixed order: initialise once, then each sample in turn with
		// its values, then finalise. An exception on the way leaves finalise uncalled.
		LongFormatVariantDataReader& LongFormatVariantDataReader::get( std::string const& spec, PerSampleSetter& setter ) {
			std::size_t const N = m_source.number_of_samples() ;
			// Two alleles, whatever the variant has: calls of a third allele
			// reach the setter, which refuses them.
			setter.initialise( N, 2 ) ;
			if( spec == "GT" || spec == ":genotypes:" ) {
				std::size_t const K = m_variant.number_of_alleles() ;
				std::string const& storage = m_source.genotype_storage() ;
				for( std::size_t i = 0; i < N; ++i ) {
					setter.set_sample( i ) ;
					LongFormatSNPDataSource::Genotype const* const genotype = m_source.find_genotype( m_variant_index, int32_t( i ) ) ;
					if( !genotype ) {
						// No row for this sample: the entry type sends the missing value for K
						// alleles and ploidy 2, so the setter still hears about each sample.
						m_genotype_entry_type.get_missing_value( K, 2, setter ) ;
						continue ;
					}
					string_utils::slice const call( storage, genotype->start, genotype->end ) ;
					try {
						m_genotype_entry_type.parse( call, K, 2, setter ) ;
					} catch( BadArgumentError const& e ) {
						// Refused by the call grammar or by the setter: name the row,
						// and what the setter found wrong.
						GenotypeValueError const* const refusal = dynamic_cast< GenotypeValueError const* >( &e ) ;
						// The line and column 9 point at the row kept for this pair. The cause is
						// added only when the exception is a GenotypeValueError; other
						// BadArgumentErrors give the message without it.
						throw MalformedInputError(
							m_source.get_source_spec(),
							"Genotype " + string_utils::quote_for_message( call ) + " of sample " + string_utils::quote_for_message( m_source.sample_ids()[i] )
								+ " cannot be read" + ( refusal ? ": " + refusal->get_cause() : std::string() ) + string_utils::line_end_advice( call ),
							error_line( genotype->line ),
							9
						) ;
					}
				}
			} else if( spec == "typed" ) {
				for( std::size_t i = 0; i < N; ++i ) {
					setter.set_sample( i ) ;
					setter.set_number_of_entries( 2, 1, eUnspecifiedOrder, eUnspecifiedValue ) ;
					// Typed means that the file has a row for the pair, whatever its call says: a
					// row with a missing call still gives 1.
					bool const typed = m_source.find_genotype( m_variant_index, int32_t( i ) ) != nullptr ;
					setter.set_value( 0, vcf::EntrySetter::Integer( typed ? 1 : 0 ) ) ;
				}
			} else {
				throw BadArgumentError(
					"ruzerev::LongFormatVariantDataReader::get()",
					"spec=\"" + spec + "\"",
					"Only \"GT\" and \":genotypes:\" and \"typed\" are supported in a long-format file."
				) ;
			}
			setter.finalise() ;
			return *this ;
		}

		// Must list the same names as the branches of get, which throws for any other.
		bool LongFormatVariantDataReader::supports( std::string const& spec ) const {
			return spec == "GT" || spec == ":genotypes:" || spec == "typed" ;
		}

		void LongFormatVariantDataReader::get_supported_specs( SpecSetter setter ) const {
			setter( "GT", "Float" ) ;
			setter( ":genotypes:", "Float" ) ;
			setter( "typed", "Integer" ) ;
		}
	}
}
