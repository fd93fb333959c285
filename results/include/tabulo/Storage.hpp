#ifndef TABULO_STORAGE_HPP
#define TABULO_STORAGE_HPP

#include <cstdint>
#include <memory>
#include <string>
#include "ruzerev/VariantIdentifyingData.hpp"
#include "ruzerev/VariantEntry.hpp"

namespace tabulo {
	// Where the results of a run go: one row per variant, one column per named
	// value (a variable). The analysis declares the variables it will fill,
	// opens each variant, hands over its values, and calls finalise() once
	// after a successful run.
	class Storage {
	public:
		typedef std::unique_ptr< Storage > UniquePtr ;

		Storage() {}
		Storage( Storage const& ) = delete ;
		Storage& operator=( Storage const& ) = delete ;
		virtual ~Storage() {}

		// Declares a column; declaring a known one again does nothing.
		virtual void add_variable( std::string const& name ) = 0 ;
		// Starts a new row for the variant.
		virtual void create_new_variant( ruzerev::VariantIdentifyingData const& variant ) = 0 ;
		// Sets one cell of the variant's row (starting a row when the variant
		// is not the current one).
		virtual void store_per_variant_data(
			ruzerev::VariantIdentifyingData const& variant,
			std::string const& variable,
			ruzerev::VariantEntry const& value
		) = 0 ;
		// Writes what is still buffered; with bit 0 (value 1) of the options
		// also marks the results as complete. A sink destroyed without
		// finalise() writes nothing more.
		virtual void finalise( int64_t options ) = 0 ;
		// A line about the run that the results keep beside the rows (a
		// "#" line of a results file, before its completion line): the
		// last text given for each key, in the order the keys came. A
		// storage without such lines drops it.
		virtual void set_note( std::string const& /* key */, std::string const& /* text */ ) {}
		// The identifier of the run's analysis in the storage, or 0.
		virtual int64_t analysis_id() const = 0 ;
	} ;
}

#endif
