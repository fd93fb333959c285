#ifndef TABULO_SINK_WITH_BUFFERING_HPP
#define TABULO_SINK_WITH_BUFFERING_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>
#include "ruzerev/VariantIdentifyingData.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "tabulo/Storage.hpp"

namespace tabulo {
	// The block buffering shared by the results sinks: rows are gathered in
	// blocks of 1000 variants and handed to store_block() a block at a time,
	// so that files and databases are written in large batches.
	//
	// Variables get column indices 0, 1, 2, ... in order of first appearance
	// and keep them for the whole run. The first block written fixes the
	// columns: from then on a new variable is refused.
	class SinkWithBuffering: public Storage {
	public:
		static std::size_t const block_capacity = 1000 ;

		void add_variable( std::string const& name ) override ;
		void create_new_variant( ruzerev::VariantIdentifyingData const& variant ) override ;
		void store_per_variant_data(
			ruzerev::VariantIdentifyingData const& variant,
			std::string const& variable,
			ruzerev::VariantEntry const& value
		) override ;

	protected:
		// class_name names the concrete sink in errors, e.g. "tabulo::FlatFileOutputter".
		explicit SinkWithBuffering( std::string const& class_name ) ;

		// Writes the buffered rows (possibly none: the first write creates the
		// file or table even for a run without variants).
		virtual void store_block() = 0 ;
		// True once the file's header or the table exists.
		virtual bool columns_are_fixed() const = 0 ;

		// store_block(), then empties the rows (the variables stay).
		void store_and_clear_block() ;

		std::size_t number_of_buffered_variants() const { return m_number_of_variants ; }
		ruzerev::VariantIdentifyingData const& buffered_variant( std::size_t row ) const { return m_variants[ row ] ; }
		// The variable names in column-index order.
		std::vector< std::string > const& variables() const { return m_variable_names ; }
		// The value stored for the row and column; missing where none was stored.
		ruzerev::VariantEntry const& get_value( std::size_t row, std::size_t column ) const {
			return m_values[ column ][ row ] ;
		}

	private:
		std::string const m_class_name ;
		// The block's variants are the first m_number_of_variants slots.
		std::vector< ruzerev::VariantIdentifyingData > m_variants ;
		std::size_t m_number_of_variants = 0 ;
		std::vector< std::string > m_variable_names ;
		std::unordered_map< std::string, std::size_t > m_variable_indices ;
		// A test stores its values in the same order for every variant, so
		// the n-th value of a variant is first tried in the column of the
		// n-th value of the one before: comparing one name costs less than
		// hashing it. m_calls_for_variant counts the values of the current
		// variant so far.
		std::vector< std::size_t > m_columns_by_call ;
		std::size_t m_calls_for_variant = 0 ;
		// One vector of block_capacity cells per column, allocated once; a
		// cell without a stored value holds a missing value.
		std::vector< std::vector< ruzerev::VariantEntry > > m_values ;

		std::size_t add_new_variable( std::string const& name, char const* function ) ;
		void clear_block() ;
	} ;
}

#endif
