#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/vcf/CallReader.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"

namespace ruzerev {
	namespace vcf {
		namespace impl {
			// Receives the GT values while the sample columns' calls are decoded and
			// stores them in the reader's tables.
			struct CallReaderGenotypeSetter: public PerSampleEntriesSetter {
				CallReaderGenotypeSetter( std::vector< int64_t >& entries, std::vector< uint64_t >& ploidies ):
					m_entries( entries ),
					m_ploidies( ploidies ),
					m_sample_i( 0 ),
					m_current_i( 0 ),
					m_order_type( eUnspecifiedOrder )
				{}

				using PerSampleEntriesSetter::set_value ;

				void initialise( std::size_t, std::size_t ) override {
					RUZ_CHECK( false ) ; // the reader drives this setter sample by sample
				}

				bool set_sample( std::size_t i ) override {
					m_sample_i = i ;
					return true ;
				}

				void set_number_of_entries( uint32_t ploidy, std::size_t n, OrderType const order_type, ValueType const value_type ) override {
					char const* const function = "ruzerev::vcf::impl::CallReaderGenotypeSetter::set_number_of_entries()" ;
					if( order_type != ePerOrderedHaplotype && order_type != ePerUnorderedHaplotype ) {
						throw BadArgumentError( function, "order_type = " + string_utils::to_string( int( order_type ) ), "" ) ;
					}
					if( value_type != eAlleleIndex ) {
						throw BadArgumentError( function, "value_type = " + string_utils::to_string( int( value_type ) ), "" ) ;
					}
					if( n != ploidy ) {
						throw BadArgumentError(
							function,
							"ploidy = " + string_utils::to_string( ploidy ) + ", n = " + string_utils::to_string( n ),
							""
						) ;
					}
					m_ploidies[ m_sample_i ] = ploidy ;
					m_order_type = order_type ;
					m_entries.resize( m_current_i + ploidy ) ;
				}

				void set_value( std::size_t, MissingValue const ) override {
					m_entries[ m_current_i++ ] = -1 ;
				}

				void set_value( std::size_t, Integer const value ) override {
					m_entries[ m_current_i++ ] = value ;
				}

				void finalise() override {}

				OrderType order_type() const { return m_order_type ; }

			private:
				std::vector< int64_t >& m_entries ;
				std::vector< uint64_t >& m_ploidies ;
				std::size_t m_sample_i ;
				std::size_t m_current_i ;
				OrderType m_order_type ;
			} ;

			std::vector< std::string > parse_format( std::string const& format ) {
				std::vector< string_utils::slice > const pieces = string_utils::slice( format ).split( ":" ) ;
				std::vector< std::string > const elts( pieces.begin(), pieces.end() ) ;
				std::string problem ;
				// A repeated element: compare each with those before it, in sorted
				// order when there are many.
				if( elts.size() <= 16 ) {
					for( std::size_t i = 1; i < elts.size() && problem.empty(); ++i ) {
						if( std::find( elts.begin(), elts.begin() + i, elts[i] ) != elts.begin() + i ) {
							problem = "FORMAT lists the key " + string_utils::quote_for_message( elts[i] ) + " twice" ;
						}
					}
				} else {
					std::vector< std::string > sorted = elts ;
					std::sort( sorted.begin(), sorted.end() ) ;
					std::vector< std::string >::const_iterator const repeated = std::adjacent_find( sorted.begin(), sorted.end() ) ;
					if( repeated != sorted.end() ) {
						problem = "FORMAT lists the key " + string_utils::quote_for_message( *repeated ) + " twice" ;
					}
				}
				for( std::size_t i = 1; i < elts.size() && problem.empty(); ++i ) {
					if( elts[i] == "GT" ) {
						problem = "FORMAT has GT as its key " + std::to_string( i + 1 ) + ", but the VCF format requires GT to be the first key" ;
					}
				}
				if( !problem.empty() ) {
					throw BadArgumentError( "ruzerev::vcf::impl::parse_format()", "format = \"" + format + "\"", problem ) ;
				}
				return elts ;
			}

			std::vector< VCFEntryType const* > get_entries_by_position(
				std::vector< std::string > const& format_elts,
				EntryTypeMap const& entry_types
			) {
				std::vector< VCFEntryType const* > result ;
				result.reserve( format_elts.size() ) ;
				for( std::string const& elt: format_elts ) {
					EntryTypeMap::const_iterator const where = entry_types.find( elt ) ;
					if( where == entry_types.end() ) {
						throw BadArgumentError(
							"ruzerev::vcf::impl::get_entries_in_format()", "format_elts",
							"FORMAT lists the key " + string_utils::quote_for_message( elt ) + ", which no ##FORMAT header line declares"
						) ;
					}
					result.push_back( where->second.get() ) ;
				}
				return result ;
			}
		}

		namespace {
			// What a refusal says is wrong: the cause in words for a value the
			// genotype setter refuses, the message otherwise.
			std::string refusal_text( BadArgumentError const& error ) {
				if( GenotypeValueError const* const e = dynamic_cast< GenotypeValueError const* >( &error ) ) {
					return e->get_cause() ;
				}
				return error.get_message() ;
			}

			[[noreturn, gnu::cold, gnu::noinline]] void malformed_data( long column, std::string const& message ) {
				throw MalformedInputError( "(data)", message, 0, static_cast< int >( column ) ) ;
			}

			// The refusal of a sample's values by the receiver: a value it does
			// not take raises RefusedValueError, anything else MalformedInputError.
			[[noreturn, gnu::cold, gnu::noinline]] void refused( long column, std::string const& message, BadArgumentError const& error ) {
				if( dynamic_cast< GenotypeValueError const* >( &error ) ) {
					throw RefusedValueError( "(data)", message, 0, static_cast< int >( column ) ) ;
				}
				malformed_data( column, message ) ;
			}

			// A field's text in a sample, and what is wrong with it.
			[[noreturn, gnu::cold, gnu::noinline]] void malformed_value(
				std::size_t sample_i, std::string const& field, string_utils::slice const& text, std::string const& what
			) {
				malformed_data( long( sample_i ), field + " " + string_utils::quote_for_message( text ) + ( what.empty() ? "" : ": " + what ) ) ;
			}
		}

		CallReader::CallReader(
			std::size_t number_of_samples,
			std::size_t number_of_alleles,
			std::string const& format,
			std::string const& data,
			EntryTypeMap const& entry_types
		):
			m_number_of_samples( number_of_samples ),
			m_number_of_alleles( number_of_alleles ),
			m_format_elts( impl::parse_format( format ) ),
			m_has_genotype_calls( !m_format_elts.empty() && m_format_elts[0] == "GT" ),
			m_data( data ),
			m_entry_types( entry_types ),
			m_split( false ),
			m_decoded( false ),
			m_number_of_genotype_decodings( 0 )
		{
			impl::get_entries_by_position( m_format_elts, m_entry_types ) ;
			if( m_number_of_alleles == 0 ) {
				throw BadArgumentError(
					"ruzerev::vcf::CallReader::CallReader()",
					"number_of_alleles = " + string_utils::to_string( m_number_of_alleles ),
					""
				) ;
			}
			if( m_number_of_samples == 0 ) {
				throw BadArgumentError(
					"ruzerev::vcf::CallReader::CallReader()",
					"number_of_samples = " + string_utils::to_string( m_number_of_samples ),
					""
				) ;
			}
		}

		void CallReader::split_data() {
			// The number of sample columns is checked before any of them is cut.
			std::size_t const pieces = 1 + std::size_t( std::count( m_data.begin(), m_data.end(), '\t' ) ) ;
			if( pieces != m_number_of_samples ) {
				malformed_data(
					-1,
					"The line has " + std::to_string( pieces ) + " sample columns, but the header line names "
						+ std::to_string( m_number_of_samples ) + " samples"
				) ;
			}
			std::size_t const format_size = m_format_elts.size() ;
			m_component_counts.clear() ;
			m_component_counts.reserve( m_number_of_samples ) ;
			m_components.clear() ;
			// Every field but one per sample ends at a ':' or a tab, so the fields are
			// at most one more than the characters.
			m_components.reserve( std::min( m_number_of_samples * std::max< std::size_t >( format_size, 1 ), m_data.size() + 1 ) ) ;
			std::size_t const size = m_data.size() ;
			std::size_t start = 0 ;
			for( std::size_t i = 0; i < m_number_of_samples; ++i ) {
				std::size_t end = m_data.find( '\t', start ) ;
				if( end == std::string::npos ) {
					end = size ;
				}
				std::size_t count = 0 ;
				if( end > start ) {
					std::size_t field_start = start ;
					for( std::size_t pos = start; pos <= end; ++pos ) {
						if( pos == end || m_data[pos] == ':' ) {
							if( ++count > format_size ) {
								malformed_data(
									long( i ),
									"it has more fields than FORMAT has keys (" + std::to_string( format_size ) + ")"
								) ;
							}
							m_components.push_back( string_utils::slice( m_data, field_start, pos ) ) ;
							field_start = pos + 1 ;
						}
					}
				}
				m_component_counts.push_back( count ) ;
				start = end + 1 ;
			}
			m_split = true ;
		}

		void CallReader::load_genotypes( std::string const& spec ) {
			// Asked for GT, or for a field whose count depends on the ploidy
			// where the line has GT (first: the constructor made sure of it).
			RUZ_CHECK( has_genotype_calls() ) ;
			static_cast< void >( spec ) ;
			m_ploidy.assign( m_number_of_samples, 0 ) ;
			m_order_types.assign( m_number_of_samples, eUnspecifiedOrder ) ;
			m_genotype_calls.clear() ;
			m_genotype_calls.reserve( 2 * m_number_of_samples ) ;
			impl::CallReaderGenotypeSetter setter( m_genotype_calls, m_ploidy ) ;
			std::size_t component = 0 ;
			for( std::size_t i = 0; i < m_number_of_samples; ++i ) {
				if( m_component_counts[i] == 0 ) {
					malformed_data( long( i ), "the column is empty, where GT is expected" ) ;
				}
				setter.set_sample( i ) ;
				try {
					m_genotype_entry_type.parse( m_components[ component ], m_number_of_alleles, eUnknownPloidy, setter ) ;
				} catch( string_utils::StringConversionError const& ) {
					malformed_value( i, "GT", m_components[ component ], "" ) ;
				} catch( BadArgumentError const& e ) {
					malformed_value( i, "GT", m_components[ component ], refusal_text( e ) ) ;
				}
				m_order_types[i] = setter.order_type() ;
				component += m_component_counts[i] ;
			}
			m_decoded = true ;
			++m_number_of_genotype_decodings ;
		}

		CallReader& CallReader::get( std::string const& spec, Setter& setter ) {
			EntryTypeMap::const_iterator const entry_type = m_entry_types.find( spec ) ;
			if( entry_type == m_entry_types.end() ) {
				throw BadArgumentError( "ruzerev::vcf::CallReader::operator()", "spec = \"" + spec + "\"", "" ) ;
			}
			std::vector< std::string >::const_iterator const where = std::find( m_format_elts.begin(), m_format_elts.end(), spec ) ;
			bool const is_gt = ( spec == "GT" ) ;
			if( is_gt && where != m_format_elts.end() && !m_split ) {
				// Nearly every call in nearly every file is one of a few
				// diploid two-allele forms: those go straight into a genotype
				// setter's storage, and any line that holds another form (or
				// anything amiss) takes the general way below.
				if( GenotypeSetterBase* const target = dynamic_cast< GenotypeSetterBase* >( &setter ) ) {
					if( send_diploid_calls_directly( *target ) ) {
						return *this ;
					}
				}
			}
			if( !m_split ) {
				split_data() ;
			}
			if( where == m_format_elts.end() ) {
				// This line does not have the field: leave the setter untouched.
				return *this ;
			}
			std::size_t const field_position = std::size_t( where - m_format_elts.begin() ) ;
			VCFEntryType const& type = *entry_type->second ;
			// A line without GT gives no ploidy to decode: each sample's is
			// then read from its number of values (set_values).
			if( ( is_gt || ( type.check_if_requires_ploidy() && has_genotype_calls() ) ) && !m_decoded ) {
				load_genotypes( spec ) ;
			}
			if( is_gt ) {
				send_genotype_calls( setter ) ;
			} else {
				setter.initialise( m_number_of_samples, m_number_of_alleles ) ;
				std::size_t component = 0 ;
				for( std::size_t i = 0; i < m_number_of_samples; ++i ) {
					setter.set_sample( i ) ;
					set_values( i, component, field_position, type, setter ) ;
					component += m_component_counts[i] ;
				}
				setter.finalise() ;
			}
			return *this ;
		}

		bool CallReader::send_diploid_calls_directly( GenotypeSetterBase& setter ) const {
			if( m_number_of_alleles != 2 ) {
				return false ;
			}
			setter.initialise( m_number_of_samples, m_number_of_alleles ) ;
			GenotypeSetterBase::Rows rows ;
			if( !setter.get_direct_rows( &rows ) ) {
				return false ;
			}
			std::size_t const format_size = m_format_elts.size() ;
			char const* p = m_data.data() ;
			char const* const end = p + m_data.size() ;
			double* AA = rows.AA ;
			double* AB = rows.AB ;
			double* BB = rows.BB ;
			std::size_t const step = rows.step ;
			for( std::size_t i = 0; i < m_number_of_samples; ++i, AA += step, AB += step, BB += step ) {
				// The sample's column ends at a tab, the last one's at the end.
				char const* column_end = static_cast< char const* >( std::memchr( p, '\t', std::size_t( end - p ) ) ) ;
				if( i + 1 == m_number_of_samples ) {
					if( column_end != nullptr ) {
						return false ;
					}
					column_end = end ;
				} else if( column_end == nullptr ) {
					return false ;
				}
				// GT, of three characters: two calls of 0, 1 or missing, and a
				// separator; then the column's end or the next field, with no
				// more fields than FORMAT has keys.
				if( column_end - p < 3 || !( p[1] == '/' || p[1] == '|' ) ) {
					return false ;
				}
				if( p + 3 != column_end && ( p[3] != ':' || std::size_t( 1 + std::count( p + 3, column_end, ':' ) ) > format_size ) ) {
					return false ;
				}
				char const a = p[0] ;
				char const b = p[2] ;
				bool const a_called = ( a == '0' || a == '1' ) ;
				bool const b_called = ( b == '0' || b == '1' ) ;
				if( !( a_called || a == '.' ) || !( b_called || b == '.' ) ) {
					return false ;
				}
				// One-hot by the number of B alleles; a missing call makes the
				// sample missing (0, 0, 0), as the setter's general steps do.
				int const count = ( a_called && b_called ) ? ( a - '0' ) + ( b - '0' ) : -1 ;
				*AA = ( count == 0 ) ? 1.0 : 0.0 ;
				*AB = ( count == 1 ) ? 1.0 : 0.0 ;
				*BB = ( count == 2 ) ? 1.0 : 0.0 ;
				p = column_end + 1 ;
			}
			setter.stored_directly( 0, m_number_of_samples ) ;
			setter.finalise() ;
			return true ;
		}

		void CallReader::send_genotype_calls( Setter& setter ) const {
			setter.initialise( m_number_of_samples, m_number_of_alleles ) ;
			std::size_t call = 0 ;
			for( std::size_t i = 0; i < m_number_of_samples; ++i ) {
				setter.set_sample( i ) ;
				uint32_t const ploidy = uint32_t( m_ploidy[i] ) ;
				// A sample whose calls the setter refuses (a ploidy or an allele it
				// cannot take) is reported on that sample, as for other fields.
				try {
					setter.set_number_of_entries( ploidy, ploidy, m_order_types[i], eAlleleIndex ) ;
					for( uint32_t j = 0; j < ploidy; ++j, ++call ) {
						int64_t const value = m_genotype_calls[ call ] ;
						if( value == -1 ) {
							setter.set_value( j, MissingValue() ) ;
						} else {
							setter.set_value( j, EntrySetter::Integer( value ) ) ;
						}
					}
				} catch( string_utils::StringConversionError const& ) {
					malformed_data( long( i ), "its GT call cannot be taken" ) ;
				} catch( BadArgumentError const& e ) {
					refused( long( i ), "its GT call, of " + std::to_string( ploidy ) + " alleles, cannot be taken: " + refusal_text( e ), e ) ;
				}
			}
			setter.finalise() ;
		}

		uint32_t CallReader::ploidy_of_values( std::size_t sample_i, string_utils::slice const* text, std::string const& field ) const {
			if( !text ) {
				// A missing value without GT: no value depends on the ploidy,
				// which is taken to be 2.
				return 2 ;
			}
			// Without GT the values give the ploidy: for two alleles 3 values
			// are a diploid sample's, 2 a haploid one's.
			uint64_t const count = text->empty() ? 0 : 1 + uint64_t( std::count( text->begin(), text->end(), ',' ) ) ;
			uint32_t const ploidy = ploidy_of_genotype_count( m_number_of_alleles, count ) ;
			if( ploidy == eUnknownPloidy ) {
				malformed_value(
					sample_i, field, *text,
					"it holds " + std::to_string( count ) + ( count == 1 ? " value" : " values" ) + ", which is the number of genotypes of no ploidy"
					" of a variant of " + std::to_string( m_number_of_alleles ) + " alleles, and the record has no GT to give the sample's ploidy"
				) ;
			}
			return ploidy ;
		}

		void CallReader::set_values(
			std::size_t sample_i,
			std::size_t first_component,
			std::size_t field_position,
			VCFEntryType const& entry_type,
			Setter& setter
		) const {
			// The bound is tested before the text is looked at.
			bool const present = field_position < m_component_counts[ sample_i ]
				&& m_components[ first_component + field_position ] != VCFEntryType::m_missing_value ;
			std::string const& field = m_format_elts[ field_position ] ;
			uint32_t ploidy = eUnknownPloidy ;
			if( entry_type.check_if_requires_ploidy() ) {
				ploidy = has_genotype_calls()
					? uint32_t( m_ploidy[ sample_i ] )
					: ploidy_of_values( sample_i, present ? &m_components[ first_component + field_position ] : nullptr, field ) ;
			}
			try {
				if( present ) {
					entry_type.parse( m_components[ first_component + field_position ], m_number_of_alleles, ploidy, setter ) ;
				} else {
					entry_type.get_missing_value( m_number_of_alleles, ploidy, setter ) ;
				}
			} catch( string_utils::StringConversionError const& ) {
				if( present ) {
					malformed_value( sample_i, field, m_components[ first_component + field_position ], "" ) ;
				}
				malformed_data( long( sample_i ), "its missing " + field + " cannot be taken" ) ;
			} catch( BadArgumentError const& e ) {
				if( present ) {
					refused(
						long( sample_i ),
						field + " " + string_utils::quote_for_message( m_components[ first_component + field_position ] ) + ": " + refusal_text( e ),
						e
					) ;
				}
				refused( long( sample_i ), "its missing " + field + " cannot be taken: " + refusal_text( e ), e ) ;
			}
		}
	}
}
