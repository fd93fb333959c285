#ifndef CORE_CONTEXT_SAMPLE_MATCHING_HPP
#define CORE_CONTEXT_SAMPLE_MATCHING_HPP

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace core {
	namespace impl {
		// How a genotype file's sample name may stand for an identifier of
		// the sample file: as it is, or after a family identifier and "_"
		// (plink2 and plink 1.9 name a fileset's samples FID_IID in the VCF
		// and BGEN files they write, where a sample file may hold the IID
		// alone).
		enum class SampleNameForm { as_is, after_family } ;

		// Whether some value occurs twice: values that repeat do not say
		// which sample is which.
		bool has_repeated_value( std::vector< std::string > const& values ) ;

		// Whether each name is, in the form, the identifier at its own
		// position: a test that allocates nothing, to be confirmed by
		// SampleIdentifierIndex::match, which alone says whether the match
		// is unique.
		bool names_hold_identifiers_in_place( std::vector< std::string > const& names, std::vector< std::string > const& identifiers, SampleNameForm form ) ;

		// What each name of a genotype file stands for among the identifiers
		// of a sample file's column.
		struct SampleNameMatch {
			// A name that stands for no identifier.
			static constexpr std::size_t unmatched = std::size_t( -1 ) ;
			// A name that stands for more than one identifier, or for one
			// that another name stands for too: it names no sample.
			static constexpr std::size_t ambiguous = std::size_t( -2 ) ;
			static constexpr std::size_t npos = std::size_t( -1 ) ;

			// For each name, the index of the identifier it names, or one of
			// the two marks above.
			std::vector< std::size_t > identifier_of ;
			// The number of names that stand for at least one identifier,
			// whether or not they name a sample.
			std::size_t shared = 0 ;

			// The first position whose name is not the identifier at the
			// same position, npos when every name is.
			std::size_t first_out_of_place() const ;
			// Whether every name names one identifier, each its own.
			bool every_name_matched() const ;
		} ;

		// A sample file column's identifiers, found by value. The column is
		// kept by reference and must outlive the index.
		class SampleIdentifierIndex {
		public:
			explicit SampleIdentifierIndex( std::vector< std::string > const& identifiers ) ;

			// Whether the column holds some identifier twice: it then names no
			// sample, and match() must not be asked.
			bool repeats() const { return m_repeats ; }
			std::vector< std::string > const& identifiers() const { return m_identifiers ; }

			// The identifiers the name stands for in the form, in the order of
			// the name's "_" from the left (a family identifier may itself
			// hold "_", and so may an individual one).
			std::vector< std::size_t > named_by( std::string_view name, SampleNameForm form ) const ;

			// What each name stands for. A match counts only where it is
			// unique both ways: a name that could be two identifiers, or two
			// names that could be one, are ambiguous.
			SampleNameMatch match( std::vector< std::string > const& names, SampleNameForm form ) const ;

		private:
			// Calls `found` with each identifier the name stands for.
			template< typename Found >
			void find_named( std::string_view name, SampleNameForm form, Found found ) const ;

			std::vector< std::string > const& m_identifiers ;
			std::unordered_map< std::string_view, std::size_t > m_index ;
			bool m_repeats ;
		} ;
	}
}

#endif
