#ifndef RUZEREV_VARIANT_IDENTIFYING_DATA_HPP
#define RUZEREV_VARIANT_IDENTIFYING_DATA_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/GenomePosition.hpp"
#include "ruzerev/check.hpp"

namespace ruzerev {
	// The identity of one variant: a primary identifier (rsid), further
	// identifiers (e.g. the SNPID), a genome position and a list of alleles.
	//
	// All texts are packed into one string with 32-bit offsets: primary id,
	// then the alleles back to back, then the further identifiers separated
	// by tabs. Identifiers and alleles are handed out as slices into that
	// string; a slice stays valid until the value is changed or destroyed.
	struct VariantIdentifyingData {
	public:
		typedef string_utils::slice slice ;
		typedef std::function< void( slice ) > SliceCallback ;
		// Largest size of an identifier, allele or the packed text: offsets are 32-bit.
		static uint32_t const MAX_SIZE = 4294967295u ;
		static std::size_t const npos = std::size_t( -1 ) ;

		// Primary id "(unknown variant)", no alleles, missing chromosome, position 0.
		VariantIdentifyingData() ;
		explicit VariantIdentifyingData( std::string const& rsid ) ;
		VariantIdentifyingData(
			std::string const& rsid,
			GenomePosition const& position,
			std::string const& first_allele,
			std::string const& second_allele
		) ;
		// The rsid is primary; a non-empty SNPID becomes the one further identifier.
		VariantIdentifyingData(
			std::string const& SNPID,
			std::string const& rsid,
			GenomePosition const& position,
			std::string const& first_allele,
			std::string const& second_allele
		) ;
		VariantIdentifyingData( VariantIdentifyingData const& other ) = default ;
		VariantIdentifyingData( VariantIdentifyingData&& other ) = default ;
		VariantIdentifyingData& operator=( VariantIdentifyingData const& other ) = default ;
		VariantIdentifyingData& operator=( VariantIdentifyingData&& other ) = default ;
		~VariantIdentifyingData() = default ;

		// Makes this the variant with the given primary id and nothing else
		// (no alleles, no further identifiers, the default position), keeping
		// the storage: a reader that fills the same object for every variant
		// allocates only when a variant's text is longer than any before.
		void reset( slice const& primary_id ) ;
		void set_primary_id( slice const& id ) ;
		void set_position( GenomePosition const& position ) { m_genome_position = position ; }
		// Appends an allele after the existing ones.
		void add_allele( slice const& allele ) ;
		// Adds a further identifier unless an equal further identifier exists.
		// Raises BadArgumentError for an empty identifier.
		void add_identifier( slice const& id ) ;

		// Identifiers with index in [start, end): index 0 is the primary id.
		// Requires start <= end and end == npos or end <= number_of_identifiers().
		void get_identifiers( SliceCallback callback, std::size_t start = 0, std::size_t end = npos ) const ;
		std::vector< slice > get_identifiers( std::size_t start = 0, std::size_t end = npos ) const ;
		// Counting the primary identifier, so at least 1.
		std::size_t number_of_identifiers() const ;

		slice get_primary_id() const ;
		GenomePosition const& get_position() const { return m_genome_position ; }
		std::size_t number_of_alleles() const { return m_allele_starts.size() - 1 ; }
		// Raises BadArgumentError when i >= number_of_alleles().
		slice get_allele( std::size_t i ) const ;
		// Alleles with index in [start, end), clipped to number_of_alleles().
		std::vector< slice > get_alleles( std::size_t start = 0, std::size_t end = npos ) const ;
		void get_alleles( SliceCallback callback, std::size_t start = 0, std::size_t end = npos ) const ;
		std::string get_alleles_as_string( std::string const& separator = ",", std::size_t start = 0, std::size_t end = npos ) const ;

		// Orders and matches variants on a chosen list of fields.
		struct CompareFields {
		public:
			enum Field { eIDs = 1, eRSID = 2, ePosition = 4, eAlleles = 8, eSNPID = 16 } ;
			// fields: comma-separated names among "ids", "rsid", "position",
			// "alleles", "snpid" (case and surrounding white space ignored).
			// Raises BadArgumentError for an empty list or an unknown name.
			CompareFields( std::string const& fields, bool flag ) ;
			CompareFields( CompareFields const& other ) = default ;
			CompareFields& operator=( CompareFields const& other ) = default ;

			// True when a orders strictly before b on the listed fields.
			bool operator()( VariantIdentifyingData const& a, VariantIdentifyingData const& b ) const ;
			// "comparing " followed by the field names joined with ",".
			std::string get_summary() const ;
			std::vector< int > const& get_fields() const { return m_fields_to_compare ; }

		private:
			std::vector< int > m_fields_to_compare ;
			bool m_flag ;
		} ;

	private:
		std::string m_data ;
		uint32_t m_primary_id_start ;
		std::vector< uint32_t > m_allele_starts ;
		GenomePosition m_genome_position ;

		slice further_identifiers_text() const ;

		friend bool operator!=( VariantIdentifyingData const& a, VariantIdentifyingData const& b ) ;
		friend bool operator<( VariantIdentifyingData const& a, VariantIdentifyingData const& b ) ;
	} ;

	// Texts, offsets and position compared as stored (identifier and allele order counts).
	bool operator!=( VariantIdentifyingData const& a, VariantIdentifyingData const& b ) ;
	inline bool operator==( VariantIdentifyingData const& a, VariantIdentifyingData const& b ) { return !( a != b ) ; }
	// Position, then primary id, then alleles 0 and 1, then the further
	// identifiers. Raises BadArgumentError for a variant with fewer than two
	// alleles when the earlier fields tie.
	bool operator<( VariantIdentifyingData const& a, VariantIdentifyingData const& b ) ;
	// "rs1 [a,b] 1 100 A G,T". Raises BadArgumentError for a variant without alleles.
	std::ostream& operator<<( std::ostream& stream, VariantIdentifyingData const& data ) ;

	// For each cohort, the indices (taken from indices_of_snps_to_include) of
	// the variants whose positions occur in every cohort, matched in step.
	// Each index list must list its cohort's variants in increasing position order.
	std::vector< std::vector< std::size_t > > get_overlapping_snps(
		std::vector< std::vector< VariantIdentifyingData > > const& cohort_snps,
		std::vector< std::vector< std::size_t > > const& indices_of_snps_to_include
	) ;

	namespace utility {
		// Element i of the result is elements[ indices[i] ].
		template< typename T >
		std::vector< T > select_entries( std::vector< T > const& elements, std::vector< std::size_t > const& indices ) {
			std::vector< T > result ;
			result.reserve( indices.size() ) ;
			for( std::size_t i = 0; i < indices.size(); ++i ) {
				RUZ_CHECK( indices[i] < elements.size() ) ;
				result.push_back( elements[ indices[i] ] ) ;
			}
			return result ;
		}
	}
}

#endif
