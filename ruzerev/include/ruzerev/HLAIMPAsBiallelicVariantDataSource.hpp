#ifndef RUZEREV_HLAIMP_AS_BIALLELIC_VARIANT_DATA_SOURCE_HPP
#define RUZEREV_HLAIMP_AS_BIALLELIC_VARIANT_DATA_SOURCE_HPP

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>
#include "ruzerev/SNPDataSource.hpp"

namespace ruzerev {
	namespace impl {
		class HLAIMPVariantDataReader ;
	}

	// Reads HLA genotype probabilities (plain or gzip, as the name says): a
	// header "IndividualID A_A A_B ..." naming one column per pair of HLA
	// alleles, then one line per sample with its identifier and one
	// probability (or "NA") per column. Fields are cut at every space and
	// tab; line ends "\r\n" are accepted.
	//
	// Every HLA allele (the first part of a column name, in order of first
	// appearance) becomes one variant on chromosome "06" at position 0 with
	// the alleles "non-<allele>_alleles" and "<allele>". A sample's three
	// genotype probabilities for it are the sums of its values over the
	// columns that hold the allele zero, one and two times. A missing value
	// makes the sums that include it missing (NaN).
	//
	// The whole file is read and checked when the source is made; the file is
	// closed before the constructor returns.
	class HLAIMPAsBiallelicVariantDataSource: public IdentifyingDataCachingSNPDataSource {
	public:
		explicit HLAIMPAsBiallelicVariantDataSource( std::string const& filename ) ;
		~HLAIMPAsBiallelicVariantDataSource() override ;

		Metadata get_metadata() const override ;
		operator bool() const override ;
		unsigned int number_of_samples() const override { return static_cast< unsigned int >( m_sample_ids.size() ) ; }
		void get_sample_ids( SampleIdGetter getter ) const override ;
		void visit_sample_naming( SampleNamingVisitor& visitor ) const override { visitor.stores_sample_ids( *this ) ; }
		OptionalSnpCount total_number_of_snps() const override { return OptionalSnpCount( m_alleles.size() ) ; }
		std::string get_source_spec() const override ;

	protected:
		void read_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void ignore_snp_probability_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		// Reads the values and column lists in place; it never outlives the source.
		friend class impl::HLAIMPVariantDataReader ;
		typedef std::vector< uint64_t > ColumnList ;

		std::string const m_filename ;
		std::vector< std::string > m_sample_ids ;
		std::vector< std::string > m_alleles ;
		// For each allele, the genotype columns holding it once and twice, in
		// ascending order. The other columns hold it no times; they are not
		// listed, as that list would grow with the product of the numbers of
		// alleles and columns.
		std::vector< std::array< ColumnList, 2 > > m_allele_columns ;
		std::size_t m_number_of_genotype_columns ;
		// Sample-major: the values of sample i start at i * m_number_of_genotype_columns.
		std::vector< double > m_values ;
		// The allele whose identity is handed out next.
		uint64_t m_current_variant ;
		// An identity request found no further allele.
		bool m_exhausted ;

		void setup( std::istream& stream ) ;
	} ;
}

#endif
