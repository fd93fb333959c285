#ifndef RUZEREV_VARIANT_DATA_READER_HPP
#define RUZEREV_VARIANT_DATA_READER_HPP

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include "ruzerev/vcf/PerSampleEntriesSetter.hpp"

namespace ruzerev {
	// The reader of one variant's data, handed out by a genotype source. It
	// pushes the values named by a spec (a native field name such as "GT" or
	// "GP", or the generic ":genotypes:") into a receiver, sample by sample;
	// see vcf/PerSampleEntriesSetter.hpp for the call order. `get` may be called
	// any number of times and delivers the same values each time.
	//
	// The reader contract: the reader must be destroyed before its source is
	// asked for the next variant, and must not outlive its source. A reader may
	// therefore work on the source's own buffers instead of a copy of the
	// variant's data, and a source may lend the same reader object for every
	// variant (see lend()), so that nothing is allocated per variant.
	struct VariantDataReader {
		// How a handed-out reader ends: a reader made for one variant is
		// deleted; a reader the source lends is only given back.
		struct Disposal {
			bool owned = true ;
			void operator()( VariantDataReader* reader ) const {
				if( owned ) {
					delete reader ;
				}
			}
		} ;
		typedef std::unique_ptr< VariantDataReader, Disposal > UniquePtr ;

		// A handle to a reader that its source owns and reuses.
		static UniquePtr lend( VariantDataReader& reader ) { return UniquePtr( &reader, Disposal{ false } ) ; }

		typedef vcf::PerSampleEntriesSetter PerSampleSetter ;
		typedef vcf::EntriesSetter PerVariantSetter ;
		// Called with (spec, name of the value type, e.g. "Float" or "String").
		typedef std::function< void( std::string const&, std::string const& ) > SpecSetter ;

		VariantDataReader() {}
		VariantDataReader( VariantDataReader const& ) = delete ;
		VariantDataReader& operator=( VariantDataReader const& ) = delete ;
		virtual ~VariantDataReader() ;

		virtual VariantDataReader& get( std::string const& spec, PerSampleSetter& setter ) = 0 ;
		// Per-variant delivery: no reader provides it; calling it is a programming error.
		virtual VariantDataReader& get( std::string const& spec, PerVariantSetter& setter ) ;
		virtual bool supports( std::string const& spec ) const = 0 ;
		virtual void get_supported_specs( SpecSetter setter ) const = 0 ;
		virtual std::size_t get_number_of_samples() const = 0 ;
	} ;
}

#endif
