/*
 * Buffers per-variant values in memory, one vector per variable and one row per variant, and
 * passes them on through store_block() in blocks of at most block_capacity rows. A value for a
 * variant other than the latest opens a new row. A full block is stored only when another row is
 * needed, so the last rows wait for a call to store_and_clear_block().
 */
#include <string>
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "tabulo/SinkWithBuffering.hpp"

namespace tabulo {
	std::size_t const SinkWithBuffering::block_capacity ;

	SinkWithBuffering::SinkWithBuffering( std::string const& class_name ):
		m_class_name( class_name )
	{
		m_variants.reserve( block_capacity ) ;
	}

	std::size_t SinkWithBuffering::add_new_variable( std::string const& name, char const* function ) {
		if( columns_are_fixed() ) {
			throw ruzerev::BadArgumentError(
				m_class_name + "::" + function + "()",
				"variable=\"" + name + "\""
			) ;
		}
		std::size_t const index = m_variable_names.size() ;
		m_variable_names.push_back( name ) ;
		// The name must be new: for a duplicate, insert() would keep the old index although a
		// second column had been added.
		m_variable_indices.insert( std::make_pair( name, index ) ) ;
		m_values.push_back( std::vector< ruzerev::VariantEntry >( block_capacity ) ) ;
		return index ;
	}

	void SinkWithBuffering::add_variable( std::string const& name ) {
		if( m_variable_indices.find( name ) == m_variable_indices.end() ) {
			add_new_variable( name, "add_variable" ) ;
		}
	}

	void SinkWithBuffering::create_new_variant( ruzerev::VariantIdentifyingData const& variant ) {
		if( m_number_of_variants == block_capacity ) {
			store_and_clear_block() ;
		}
		// The slots of the block are kept from block to block, so that copying
		// a variant into one reuses its storage.
		if( m_number_of_variants < m_variants.size() ) {
			m_variants[ m_number_of_variants ] = variant ;
		} else {
			m_variants.push_back( variant ) ;
		}
		++m_number_of_variants ;
		m_calls_for_variant = 0 ;
	}

	void SinkWithBuffering::store_per_variant_data(
		ruzerev::VariantIdentifyingData const& variant,
		std::string const& variable,
		ruzerev::VariantEntry const& value
	) {
		if( m_number_of_variants == 0 || variant != m_variants[ m_number_of_variants - 1 ] ) {
			create_new_variant( variant ) ;
		}
		// The column used at this position for earlier variants is tried before the map. After
		// variables a, b the list is 0, 1; if the next variant starts with b, column 0 has the
		// wrong name, the map gives 1, and entry 0 becomes 1.
		std::size_t const call = m_calls_for_variant++ ;
		bool const seen = call < m_columns_by_call.size() ;
		std::size_t column = seen ? m_columns_by_call[ call ] : m_variable_names.size() ;
		if( column >= m_variable_names.size() || m_variable_names[ column ] != variable ) {
			std::unordered_map< std::string, std::size_t >::const_iterator where = m_variable_indices.find( variable ) ;
			column = ( where == m_variable_indices.end() )
				? add_new_variable( variable, "store_per_variant_data" )
				: where->second ;
			if( seen ) {
				m_columns_by_call[ call ] = column ;
			} else {
				m_columns_by_call.push_back( column ) ;
			}
		}
		m_values[ column ][ m_number_of_variants - 1 ] = value ;
	}

	void SinkWithBuffering::store_and_clear_block() {
		store_block() ;
		clear_block() ;
	}

	void SinkWithBuffering::clear_block() {
		for( std::vector< ruzerev::VariantEntry >& column: m_values ) {
			// Without this reset, a variable not stored for a later variant would show the value
			// left in that row by an earlier block.
			for( std::size_t row = 0; row < m_number_of_variants; ++row ) {
				column[ row ] = ruzerev::VariantEntry() ;
			}
		}
		m_number_of_variants = 0 ;
	}
}
