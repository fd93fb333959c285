#include <algorithm>
#include <cstring>
#include <exception>
#include <istream>
#include <memory>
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
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"

namespace ruzerev {
	namespace {
		// The format whose signature the file's first bytes carry, of those
		// a name that tells no format can hide: "binary_ped" (the .bed magic
		// bytes), "bgen" (the magic "bgen" in its header), "vcf" (a first
		// line "##fileformat=VCF...") or "dosage" (a first line after its
		// comments that is the dosage header), text formats gzip-compressed
		// or not; empty for none, and for a file that can be read only once
		// (a pipe), which looking would consume.
		std::string format_by_content( std::string const& filename ) {
			if( filename.empty() || !can_be_read_again( filename ) ) {
				return "" ;
			}
			try {
				{
					std::unique_ptr< std::istream > raw = open_binary_file_for_input( filename, CompressionType( "no_compression" ) ) ;
					char bytes[20] = {} ;
					raw->read( bytes, sizeof( bytes ) ) ;
					std::streamsize const got = raw->gcount() ;
					if( got >= 3 && bytes[0] == '\x6c' && bytes[1] == '\x1b' ) {
						return "binary_ped" ;
					}
					if( got == 20 && std::memcmp( bytes + 16, "bgen", 4 ) == 0 ) {
						return "bgen" ;
					}
				}
				std::unique_ptr< std::istream > text = open_text_file_for_input( filename ) ;
				// Lines are read to a bound, so that a binary file without
				// line ends is not read whole.
				std::size_t const longest = 1 << 16 ;
				std::string line ;
				for( std::size_t lines = 0; lines < 1000 && *text; ++lines ) {
					line.clear() ;
					for( int c; line.size() < longest && ( c = text->get() ) != std::char_traits< char >::eof() && c != '\n'; ) {
						line.push_back( char( c ) ) ;
					}
					if( lines == 0 && line.compare( 0, 16, "##fileformat=VCF" ) == 0 ) {
						return "vcf" ;
					}
					if( !line.empty() && line[0] == '#' ) {
						continue ;
					}
					std::vector< std::string > const fields = string_utils::split_and_strip_discarding_empty_entries( line, " \t\r", "" ) ;
					static char const* const names[6] = { "chromosome", "SNPID", "rsid", "position", "alleleA", "alleleB" } ;
					bool dosage = fields.size() >= 6 ;
					for( std::size_t i = 0; dosage && i < 6; ++i ) {
						dosage = ( fields[i] == names[i] ) ;
					}
					return dosage ? "dosage" : "" ;
				}
			} catch( std::exception const& ) {
				// A file that cannot be looked at gives no advice; the
				// refusal that asked for it stands.
			}
			return "" ;
		}

		// What the content of a file read as GEN says to do, after the
		// words that it was read as GEN; empty when it tells nothing.
		std::string advise_by_content( std::string const& filename ) {
			std::string const format = format_by_content( filename ) ;
			if( format == "vcf" ) {
				return "; its content is that of a VCF file: give -filetype vcf, or a name ending in .vcf (.vcf.gz when compressed)" ;
			} else if( format == "bgen" ) {
				return "; its content is that of a BGEN file: give -filetype bgen, or a name ending in .bgen" ;
			} else if( format == "dosage" ) {
				return "; its content is that of a dosage file: give -filetype dosage, or a name ending in .dosage" ;
			} else if( format == "binary_ped" ) {
				return "; its content is that of a PLINK .bed file: give it a name ending in .bed, beside the fileset's .bim and .fam"
					" (-filetype bed needs that ending too)" ;
			}
			return "" ;
		}
	}

	bool ends_with_in_any_case( std::string const& name, std::string const& lower_case_ending ) {
		if( name.size() < lower_case_ending.size() ) {
			return false ;
		}
		std::size_t const start = name.size() - lower_case_ending.size() ;
		for( std::size_t i = 0; i < lower_case_ending.size(); ++i ) {
			char const c = name[ start + i ] ;
			char const lower = ( c >= 'A' && c <= 'Z' ) ? char( c - 'A' + 'a' ) : c ;
			if( lower != lower_case_ending[i] ) {
				return false ;
			}
		}
		return true ;
	}

	std::pair< std::string, std::string > uniformise( std::string const& filename ) {
		// Searched in this order; the first match wins. Endings are matched
		// in any letter case (data.VCF, data.Bgen), as systems that write
		// upper-case names make them.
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
			if( ends_with_in_any_case( filename, ending.first ) ) {
				return std::make_pair( std::string( ending.second ), filename ) ;
			}
		}
		// A text format compressed under another suffix than ".gz" (bgzip's
		// ".bgz"): the text readers recognise gzip data by their content, so
		// only the name before the suffix tells the format.
		for( char const* compression: { ".bgz" } ) {
			if( ends_with_in_any_case( filename, compression ) ) {
				std::string const stem = filename.substr( 0, filename.size() - std::strlen( compression ) ) ;
				for( char const* ending: { ".dosage", ".gen", ".vcf" } ) {
					if( ends_with_in_any_case( stem, ending ) ) {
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
			if( name.size() < 4 || !ends_with_in_any_case( name, ".bed" ) ) {
				throw BadArgumentError(
					"SNPDataSource::create()",
					"filename=\"" + name + "\"",
					"For binary PED format, expected the .bed extension."
				) ;
			}
			return UniquePtr( new BedFileSNPDataSource(
				name, find_plink_companion_file( name, ".bim" ), find_plink_companion_file( name, ".fam" )
			) ) ;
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
		try {
			return UniquePtr( new RuzErevSNPDataSource( name, chromosome ) ) ;
		} catch( MalformedInputError const& e ) {
			// A file of another format refused as GEN: the refusal alone would
			// not say that it was read as GEN, nor why.
			if( typeid( e ) != typeid( MalformedInputError ) ) {
				throw ;
			}
			std::string const read_as_gen = describe_read_as_gen( filename, filetype ) ;
			if( read_as_gen.empty() ) {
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
			" impute_haplotypes, impute_allele_probs or hapmap_haplotypes for haplotypes; hlaimp or long)"
			+ advise_by_content( filename ) ;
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
