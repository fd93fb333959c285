#include <algorithm>
#include <cstdint>
#include <iostream>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
#include <boost/format.hpp>
#include "ruzerev/HLAIMPAsBiallelicVariantDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "one_field_reader.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/slice.hpp"

namespace ruzerev {
	namespace impl {
		// Sends one allele's genotype probabilities. All data stay in the
		// source, which must outlive the reader.
		class HLAIMPVariantDataReader: public OneFieldReader {
		public:
			HLAIMPVariantDataReader( HLAIMPAsBiallelicVariantDataSource const& source, uint64_t variant ):
				OneFieldReader( "GP", "Float" ),
				m_source( source ),
				m_allele( source.m_alleles[ variant ] ),
				m_copies( source.m_number_of_genotype_columns, 0 )
			{
				auto const& lists = source.m_allele_columns[ variant ] ;
				for( uint8_t copies = 1; copies <= 2; ++copies ) {
					for( uint64_t column: lists[ copies - 1 ] ) {
						m_copies[ column ] = copies ;
					}
				}
			}

			HLAIMPVariantDataReader& get( std::string const& spec, PerSampleSetter& setter ) override {
				check_spec( spec, "ruzerev::HLAIMPVariantDataReader::get()", "Only \"GP\" and \":genotypes:\" are supported in HLAIMP data." ) ;
				std::size_t const N = m_source.m_sample_ids.size() ;
				std::size_t const C = m_copies.size() ;
				setter.initialise( N, 2 ) ;
				std::size_t i = 0 ;
				try {
					for( ; i < N; ++i ) {
						if( !setter.set_sample( i ) ) {
							continue ;
						}
						setter.set_number_of_entries( 2, 3, ePerUnorderedGenotype, eProbability ) ;
						// One pass in ascending column order adds each value to the sum of
						// its list, so every sum is taken in ascending order of its columns.
						double sums[3] = { 0.0, 0.0, 0.0 } ;
						double const* values = m_source.m_values.data() + i * C ;
						for( std::size_t g = 0; g < C; ++g ) {
							sums[ m_copies[g] ] += values[g] ;
						}
						setter.set_value( 0, sums[0] ) ;
						setter.set_value( 1, sums[1] ) ;
						setter.set_value( 2, sums[2] ) ;
					}
				} catch( GenotypeValueError const& e ) {
					// The sample's line, counted from 0: the header is line 0.
					throw MalformedInputError(
						m_source.m_filename,
						e.describe( "the allele " + string_utils::quote_for_message( m_allele ) ) + " (the sums of its genotype columns)",
						int( std::min< std::size_t >( i + 1, std::size_t( std::numeric_limits< int >::max() ) ) ), -1
					) ;
				}
				setter.finalise() ;
				return *this ;
			}
			std::size_t get_number_of_samples() const override { return m_source.m_sample_ids.size() ; }

		private:
			HLAIMPAsBiallelicVariantDataSource const& m_source ;
			std::string const m_allele ;
			// How many times each genotype column holds this allele.
			std::vector< uint8_t > m_copies ;
		} ;
	}

	namespace {
		// Reads the next line with its line end characters ("\r" and "\n") at
		// either end stripped, and cuts it at every space and tab. False at the
		// end of the file.
		bool read_fields(
			std::istream& stream, std::string const& filename, int line_index,
			std::string& line, std::vector< string_utils::slice >& fields
		) {
			if( !std::getline( stream, line ) ) {
				if( stream.bad() ) {
					// A damaged or cut compressed file must not pass for a shorter one.
					std::string const description = describe_read_failure( stream ) ;
					throw MalformedInputError(
						filename, "The file could not be read to the end" + ( description.empty() ? description : ": " + description ), line_index, -1
					) ;
				}
				return false ;
			}
			fields.clear() ;
			string_utils::slice( line ).strip( "\r\n" ).split( " \t", fields ) ;
			return true ;
		}

		int to_int( std::size_t n ) {
			return n > std::size_t( std::numeric_limits< int >::max() ) ? std::numeric_limits< int >::max() : int( n ) ;
		}
	}

	HLAIMPAsBiallelicVariantDataSource::HLAIMPAsBiallelicVariantDataSource( std::string const& filename ):
		m_filename( filename ),
		m_number_of_genotype_columns( 0 ),
		m_current_variant( 0 ),
		m_exhausted( false )
	{
		std::unique_ptr< std::istream > stream = open_text_file_for_input(
			m_filename, get_compression_type_indicated_by_filename( m_filename ), LineEnds::eCarriageReturnLineFeedAsLineFeed
		) ;
		setup( *stream ) ;
	}

	HLAIMPAsBiallelicVariantDataSource::~HLAIMPAsBiallelicVariantDataSource() {}

	void HLAIMPAsBiallelicVariantDataSource::setup( std::istream& stream ) {
		std::string line ;
		std::vector< string_utils::slice > fields ;
		if( !read_fields( stream, m_filename, 0, line, fields ) ) {
			throw MalformedInputError( m_filename, "No lines in file: the file is empty", 0, -1 ) ;
		}
		if( fields[0] != "IndividualID" ) {
			std::cerr << "!! " << fields[0] << "\n" ;
			throw MalformedInputError( m_filename, "Expected first column to be called \"IndividualID\"", 0, 0 ) ;
		}
		std::size_t const C = fields.size() ;
		m_number_of_genotype_columns = C - 1 ;

		// The alleles are the first parts of the column names (the text before
		// the first underscore, or the whole name), in order of first appearance.
		std::unordered_map< std::string, std::size_t > allele_index ;
		for( std::size_t f = 1; f < C; ++f ) {
			std::size_t const underscore = fields[f].find( '_' ) ;
			std::string const allele = fields[f].substr( 0, underscore == string_utils::slice::npos ? fields[f].size() : underscore ) ;
			if( allele_index.insert( std::make_pair( allele, m_alleles.size() ) ).second ) {
				m_alleles.push_back( allele ) ;
			}
		}
		std::size_t const K = m_alleles.size() ;
		std::size_t const complete = K * ( K + 1 ) / 2 + 1 ;
		if( C != complete ) {
			std::cerr << "!! "
				<< ( boost::format( "Unexpected number of columns (%d, expected %d*(%d+1)/2+1 = %d)" ) % C % K % K % complete )
				<< "\n" ;
		}

		// A column name t holds allele a
		//   twice when t is a + "_" + a,
		//   once when t begins with a + "_", or ends with "_" + a after at
		//     least one character,
		//   otherwise not at all.
		// No allele name holds an underscore, so the only allele t can begin
		// with (followed by "_") is its text before the first underscore, and
		// the only one it can end with (after "_") its text after the last
		// underscore: each name is looked at once, not once per allele.
		m_allele_columns.resize( K ) ;
		for( std::size_t g = 0; g + 1 < C; ++g ) {
			string_utils::slice const& name = fields[ g + 1 ] ;
			std::size_t const first_underscore = name.find( '_' ) ;
			if( first_underscore == string_utils::slice::npos ) {
				continue ;
			}
			std::string const first( name.begin(), name.begin() + first_underscore ) ;
			std::size_t const a = allele_index.at( first ) ;
			if( name.size() == 2 * first.size() + 1 && name.substr( first_underscore + 1, name.size() ) == first ) {
				m_allele_columns[ a ][1].push_back( g ) ;
				continue ;
			}
			m_allele_columns[ a ][0].push_back( g ) ;
			std::size_t last_underscore = first_underscore ;
			for( std::size_t p = first_underscore; p < name.size(); p = name.find( '_', p + 1 ) ) {
				last_underscore = p ;
			}
			if( last_underscore > 0 ) {
				auto const last = allele_index.find( std::string( name.begin() + last_underscore + 1, name.end() ) ) ;
				if( last != allele_index.end() && last->second != a ) {
					m_allele_columns[ last->second ][0].push_back( g ) ;
				}
			}
		}

		// The samples, one per line, from line index 1.
		std::unordered_set< std::string > seen ;
		std::string value ;
		for( int line_index = 1; read_fields( stream, m_filename, line_index, line, fields ); ++line_index ) {
			if( fields.size() != C ) {
				throw MalformedInputError(
					m_filename,
					( boost::format( "Wrong number of entries (%d, expected %d)" ) % fields.size() % C ).str(),
					line_index, -1
				) ;
			}
			std::string id( fields[0] ) ;
			if( !seen.insert( id ).second ) {
				throw MalformedInputError(
					m_filename,
					( boost::format( "Expected unique sample IDs (sample \"%s\" is repeated)" ) % id ).str(),
					line_index, 0
				) ;
			}
			m_sample_ids.push_back( std::move( id ) ) ;
			for( std::size_t f = 1; f < C; ++f ) {
				double x = std::numeric_limits< double >::quiet_NaN() ;
				if( fields[f] != "NA" ) {
					value.assign( fields[f].begin(), fields[f].end() ) ;
					try {
						x = string_utils::to_repr< double >( value ) ;
					} catch( string_utils::StringConversionError const& ) {
						throw MalformedInputError(
							m_filename,
							( boost::format( "Expected a numerical value, not \"%s\"" ) % value ).str(),
							line_index, to_int( f )
						) ;
					}
				}
				m_values.push_back( x ) ;
			}
		}
	}

	SNPDataSource::Metadata HLAIMPAsBiallelicVariantDataSource::get_metadata() const {
		return format_metadata( "GP", "G", "Float", "Genotype probability" ) ;
	}

	HLAIMPAsBiallelicVariantDataSource::operator bool() const {
		// Readable until an identity request finds no further allele: the last
		// allele's data can be read like any other's.
		return !m_exhausted ;
	}

	void HLAIMPAsBiallelicVariantDataSource::get_sample_ids( SampleIdGetter getter ) const {
		for( std::size_t i = 0; i < m_sample_ids.size(); ++i ) {
			getter( i, m_sample_ids[i] ) ;
		}
	}

	std::string HLAIMPAsBiallelicVariantDataSource::get_source_spec() const {
		return "HLAIMPAsBiallelicVariantDataSource(\"" + m_filename + "\")" ;
	}

	void HLAIMPAsBiallelicVariantDataSource::read_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		if( m_current_variant >= m_alleles.size() ) {
			m_exhausted = true ;
			return ;
		}
		std::string const& allele = m_alleles[ m_current_variant ] ;
		*out = VariantIdentifyingData(
			allele,
			GenomePosition( Chromosome( "06" ), 0 ),
			"non-" + allele + "_alleles",
			allele
		) ;
	}

	VariantDataReader::UniquePtr HLAIMPAsBiallelicVariantDataSource::read_variant_data_impl() {
		VariantDataReader::UniquePtr result( new impl::HLAIMPVariantDataReader( *this, m_current_variant ) ) ;
		++m_current_variant ;
		return result ;
	}

	void HLAIMPAsBiallelicVariantDataSource::ignore_snp_probability_data_impl() {
		++m_current_variant ;
	}

	void HLAIMPAsBiallelicVariantDataSource::reset_to_start_impl() {
		m_current_variant = 0 ;
		m_exhausted = false ;
	}
}
