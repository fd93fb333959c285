#include <algorithm>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <iostream>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/RuzErevSNPDataSource.hpp"
#include "ruzerev/BedFileSNPDataSource.hpp"
#include "ruzerev/DosageFileSNPDataSource.hpp"
#include "ruzerev/BRuzErevSNPDataSource.hpp"
#include "ruzerev/VCFFormatSNPDataSource.hpp"
#include "ruzerev/LongFormatSNPDataSource.hpp"
#include "ruzerev/ShapeITHaplotypesSNPDataSource.hpp"
#include "ruzerev/ImputeHaplotypesSNPDataSource.hpp"
#include "ruzerev/ImputeHapProbsSNPDataSource.hpp"
#include "ruzerev/HLAIMPAsBiallelicVariantDataSource.hpp"
#include "ruzerev/HapmapHaplotypesSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"

namespace ruzerev {
	namespace {
		bool ends_with( std::string const& text, std::string const& ending ) {
			return text.size() >= ending.size() && text.compare( text.size() - ending.size(), ending.size(), ending ) == 0 ;
		}
	}

	std::pair< std::string, std::string > uniformise( std::string const& filename ) {
		// Searched in the order of the keys as strings; the first match wins.
		static std::pair< char const*, char const* > const endings[] = {
			{ ".bed", "binary_ped" },
			{ ".bgen", "bgen" },
			{ ".dosage", "dosage" },
			{ ".dosage.gz", "dosage" },
			{ ".gen", "gen" },
			{ ".gen.gz", "gen" },
			{ ".vcf", "vcf" },
			{ ".vcf.gz", "vcf" }
		} ;
		for( auto const& ending: endings ) {
			if( ends_with( filename, ending.first ) ) {
				return std::make_pair( std::string( ending.second ), filename ) ;
			}
		}
		// A text format compressed under another suffix than ".gz" (bgzip's
		// ".bgz", or ".GZ"): the text readers recognise gzip data by their
		// content, so only the name before the suffix tells the format.
		std::string const lower = string_utils::to_lower( filename ) ;
		for( char const* compression: { ".gz", ".bgz" } ) {
			if( ends_with( lower, compression ) ) {
				std::string const stem = filename.substr( 0, filename.size() - std::strlen( compression ) ) ;
				for( char const* ending: { ".dosage", ".gen", ".vcf" } ) {
					if( ends_with( stem, ending ) ) {
						return std::make_pair( uniformise( stem ).first, filename ) ;
					}
				}
			}
		}
		return std::make_pair( std::string(), filename ) ;
	}

	SNPDataSource::UniquePtr SNPDataSource::create(
		std::string const& filename,
		Chromosome const& chromosome,
		std::optional< Metadata > const& metadata,
		std::string const& filetype
	) {
		std::pair< std::string, std::string > guessed = uniformise( filename ) ;
		std::string type = ( filetype == "guess" ) ? guessed.first : filetype ;
		std::string const& name = guessed.second ;

		if( type == "bgen" ) {
			if( name == "-" ) {
				// Standard input through its own buffer: rewinding works when it is
				// redirected from a file, and raises bgen::BGenError on a pipe.
				return UniquePtr( new BRuzErevSNPDataSource(
					std::unique_ptr< std::istream >( new std::istream( std::cin.rdbuf() ) ),
					chromosome
				) ) ;
			}
			return UniquePtr( new BRuzErevSNPDataSource( name, chromosome ) ) ;
		} else if( type == "binary_ped" ) {
			if( name.size() < 4 || !ends_with( name, ".bed" ) ) {
				throw BadArgumentError(
					"SNPDataSource::create()",
					"filename=\"" + name + "\"",
					"For binary PED format, expected the .bed extension."
				) ;
			}
			std::string const stem = name.substr( 0, name.size() - 4 ) ;
			return UniquePtr( new BedFileSNPDataSource( name, stem + ".bim", stem + ".fam" ) ) ;
		} else if( type == "dosage" ) {
			return UniquePtr( new DosageFileSNPDataSource( name, chromosome ) ) ;
		} else if( type == "vcf" ) {
			return UniquePtr( new VCFFormatSNPDataSource( name, metadata ) ) ;
		} else if( type == "long" ) {
			return UniquePtr( new LongFormatSNPDataSource( name ) ) ;
		} else if( type == "shapeit_haplotypes" ) {
			return UniquePtr( new ShapeITHaplotypesSNPDataSource( name, chromosome ) ) ;
		} else if( type == "impute_haplotypes" ) {
			return UniquePtr( new ImputeHaplotypesSNPDataSource( name, chromosome ) ) ;
		} else if( type == "impute_allele_probs" ) {
			return UniquePtr( new ImputeHapProbsSNPDataSource( name, chromosome ) ) ;
		} else if( type == "hlaimp" ) {
			// Every variant of this format lies on chromosome 06.
			return UniquePtr( new HLAIMPAsBiallelicVariantDataSource( name ) ) ;
		} else if( type == "hapmap_haplotypes" ) {
			return UniquePtr( new HapmapHaplotypesSNPDataSource( name, chromosome ) ) ;
		}
		// "gen", and every type keyword not otherwise known, read as GEN.
		std::string const read_as_gen = describe_read_as_gen( filename, filetype ) ;
		if( read_as_gen.empty() ) {
			return UniquePtr( new RuzErevSNPDataSource( name, chromosome ) ) ;
		}
		try {
			return UniquePtr( new RuzErevSNPDataSource( name, chromosome ) ) ;
		} catch( MalformedInputError const& e ) {
			// A file of another format refused as GEN: the refusal alone would
			// not say that it was read as GEN, nor why.
			if( typeid( e ) != typeid( MalformedInputError ) ) {
				throw ;
			}
			throw MalformedInputError( e.get_source(), e.get_message() + "; " + read_as_gen, e.get_line(), e.get_column() ) ;
		}
	}

	std::string describe_read_as_gen( std::string const& filename, std::string const& filetype ) {
		if( filetype != "guess" || !uniformise( filename ).first.empty() ) {
			return "" ;
		}
		return "\"" + filename + "\" was read as GEN, the format of a file whose name ends in none of .bgen, .bed, .gen,"
			" .vcf and .dosage when -filetype is not given: give -filetype with the file's format (shapeit_haplotypes,"
			" impute_haplotypes, impute_allele_probs or hapmap_haplotypes for haplotypes; hlaimp or long)" ;
	}

	std::vector< std::string > const& get_readable_file_types() {
		static std::vector< std::string > const types = {
			"guess", "gen", "bgen", "binary_ped", "dosage", "vcf", "long", "shapeit_haplotypes", "impute_haplotypes",
			"impute_allele_probs", "hlaimp", "hapmap_haplotypes"
		} ;
		return types ;
	}

	bool is_known_file_type( std::string const& filetype ) {
		std::vector< std::string > const& readable = get_readable_file_types() ;
		return std::find( readable.begin(), readable.end(), filetype ) != readable.end() ;
	}

	SNPDataSource::SNPDataSource():
		m_number_of_snps_read( 0 ),
		m_state( e_HaveNotReadIdentifyingData ),
		m_identifying_data( "(unknown variant)" )
	{}

	SNPDataSource::~SNPDataSource() {}

	void SNPDataSource::list_snps( std::function< void( VariantIdentifyingData const& ) > callback, ListingProgress progress ) {
		reset_to_start() ;
		VariantIdentifyingData variant( "(unknown variant)" ) ;
		while( get_snp_identifying_data( &variant ) ) {
			callback( variant ) ;
			if( progress ) {
				progress( number_of_snps_read() + 1, total_number_of_snps() ) ;
			}
			ignore_snp_probability_data() ;
		}
	}

	std::vector< VariantIdentifyingData > SNPDataSource::list_snps( ListingProgress progress ) {
		std::vector< VariantIdentifyingData > result ;
		list_snps(
			[&result]( VariantIdentifyingData const& variant ) { result.push_back( variant ) ; },
			progress
		) ;
		return result ;
	}

	std::string SNPDataSource::get_summary( std::string const& prefix, std::size_t column_width ) const {
		std::ostringstream out ;
		OptionalSnpCount const total = total_number_of_snps() ;
		out << prefix << std::setw( column_width ) << "Spec: " << get_source_spec() << "\n"
			<< prefix << std::setw( column_width ) << "Number of samples: " << number_of_samples() << "\n"
			<< prefix << std::setw( column_width ) << "Number of SNPs: " ;
		if( total ) {
			out << *total ;
		} else {
			out << "not computed" ;
		}
		out << "\n" ;
		return out.str() ;
	}

	SNPDataSource& SNPDataSource::get_snp_identifying_data( VariantIdentifyingData* out ) {
		RUZ_CHECK( out ) ;
		// The caller's variant changes only when the source stays good.
		get_snp_identifying_data_impl( &m_identifying_data ) ;
		if( *this ) {
			m_state = e_HaveReadIdentifyingData ;
			std::swap( *out, m_identifying_data ) ;
		}
		return *this ;
	}

	VariantDataReader::UniquePtr SNPDataSource::read_variant_data() {
		RUZ_CHECK( m_state == e_HaveReadIdentifyingData ) ;
		VariantDataReader::UniquePtr result = read_variant_data_impl() ;
		if( *this ) {
			++m_number_of_snps_read ;
			m_state = e_HaveNotReadIdentifyingData ;
		}
		return result ;
	}

	SNPDataSource& SNPDataSource::ignore_snp_probability_data() {
		RUZ_CHECK( m_state == e_HaveReadIdentifyingData ) ;
		ignore_snp_probability_data_impl() ;
		if( *this ) {
			++m_number_of_snps_read ;
			m_state = e_HaveNotReadIdentifyingData ;
		}
		return *this ;
	}

	SNPDataSource& SNPDataSource::read_snp_probability_data( GenotypeProbabilitySetter const& setter, std::string const& genotype_field ) {
		RUZ_CHECK( m_state == e_HaveReadIdentifyingData ) ;
		{
			VariantDataReader::UniquePtr reader = read_variant_data_impl() ;
			if( reader ) {
				vcf::GenotypeSetter< SNPDataSource::GenotypeProbabilitySetter > genotype_setter( setter, "identity" ) ;
				reader->get( genotype_field, genotype_setter ) ;
			}
		}
		if( !*this ) {
			throw MalformedInputError( get_source_spec(), static_cast< int >( m_number_of_snps_read ), -1 ) ;
		}
		++m_number_of_snps_read ;
		m_state = e_HaveNotReadIdentifyingData ;
		return *this ;
	}

	void SNPDataSource::reset_to_start() {
		reset_to_start_impl() ;
		m_number_of_snps_read = 0 ;
		m_state = e_HaveNotReadIdentifyingData ;
		if( m_reset_callback ) {
			m_reset_callback() ;
		}
	}

	void IdentifyingDataCachingSNPDataSource::get_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		if( get_state() != e_HaveReadIdentifyingData ) {
			read_snp_identifying_data_impl( &m_cached_identifying_data ) ;
		}
		*out = m_cached_identifying_data ;
	}

	WrappingSNPDataSource::WrappingSNPDataSource( SNPDataSource::UniquePtr source, char const* spec_prefix ):
		m_source( std::move( source ) ),
		m_spec_prefix( spec_prefix )
	{
		RUZ_CHECK( m_source ) ;
	}

	std::vector< VariantIdentifyingData > get_list_of_snps_in_source( SNPDataSource& source, SNPDataSource::ListingProgress progress ) {
		std::vector< VariantIdentifyingData > result ;
		SNPDataSource::OptionalSnpCount const total = source.total_number_of_snps() ;
		// The total comes from the file and may be false: reserve no more than
		// for an unknown total, and let the list grow with what is really read.
		result.reserve( total ? std::min< uint64_t >( *total, 10000 ) : 10000 ) ;
		source.list_snps(
			[&result]( VariantIdentifyingData const& variant ) { result.push_back( variant ) ; },
			progress
		) ;
		if( total && *total != result.size() ) {
			throw MalformedInputError( source.get_source_spec(), static_cast< int >( result.size() ), -1 ) ;
		}
		return result ;
	}
}
