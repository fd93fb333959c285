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
	// any number of times and delivers the same values each time. The reader
	// must be destroyed before its source is asked for the next variant.
	struct VariantDataReader {
		typedef std::unique_ptr< VariantDataReader > UniquePtr ;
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
