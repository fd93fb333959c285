#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>
#include "core/PerVariantComputationManager.hpp"
#include "core/RunData.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/FirstLevelsCache.hpp"
#include "ruzerev/GenomePosition.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

// The samples' sexes, the ploidy each sample has on a variant, and the repair
// of genotypes on the sex chromosomes X and Y (however a file spells them:
// ruzerev::Chromosome says which they are). A male carries one copy of
// either and a female two of X and none of Y, while every genotype row has the three
// columns AA, AB and BB: a male's haploid call arrives as (A, 0, B) or
// (A, B, 0) depending on how the file codes it, and is brought to (A, B, 0)
// here. Every other chromosome (the pseudo-autosomal XY included) is left as
// it is.

namespace core {
	namespace {
		typedef std::map< char, std::vector< int > > SamplesBySex ;

		enum SexChromosome { eNotSexChromosome, eChromosomeX, eChromosomeY } ;

		SexChromosome sex_chromosome( ruzerev::VariantIdentifyingData const& variant ) {
			ruzerev::Chromosome const& chromosome = variant.get_position().chromosome() ;
			if( chromosome.is_x() ) {
				return eChromosomeX ;
			}
			if( chromosome.is_y() ) {
				return eChromosomeY ;
			}
			return eNotSexChromosome ;
		}

		// Whether a variant on X lies where either build puts a
		// pseudo-autosomal region (PAR1, PAR2 of GRCh37 and of GRCh38), in
		// which males carry two copies. Files from imputation often give
		// that region as X with the males diploid: its male heterozygotes
		// are then ruled out as wrongly coded. It is read as X all the same
		// (a position cannot tell the build): a message says how to give it.
		bool in_pseudo_autosomal_coordinates( ruzerev::GenomePosition::Position position ) {
			struct Range { ruzerev::GenomePosition::Position first, last ; } ;
			static Range const ranges[] = {
				{ 60001, 2699520 }, { 154931044, 155260560 }, // GRCh37
				{ 10001, 2781479 }, { 155701383, 156030895 }  // GRCh38
			} ;
			for( Range const& range: ranges ) {
				if( position >= range.first && position <= range.last ) {
					return true ;
				}
			}
			return false ;
		}

		// Said after a message about males' heterozygous calls on X, where
		// they lie in a pseudo-autosomal region (without the final stop).
		std::string const pseudo_autosomal_note =
			"The variant lies where the pseudo-autosomal region of X is (X:60001-2699520 or X:154931044-155260560 on GRCh37,"
			" X:10001-2781479 or X:155701383-156030895 on GRCh38), in which males carry two copies: if that is what the file holds,"
			" relabel those records XY (or split them off with plink2 --split-par) so that they are read like an autosome" ;

		bool in_pseudo_autosomal_coordinates( ruzerev::VariantIdentifyingData const& variant ) {
			return sex_chromosome( variant ) == eChromosomeX && in_pseudo_autosomal_coordinates( variant.get_position().position() ) ;
		}

		std::vector< int > const& samples_of( SamplesBySex const& samples_by_sex, char sex ) {
			static std::vector< int > const none ;
			auto const where = samples_by_sex.find( sex ) ;
			return where == samples_by_sex.end() ? none : where->second ;
		}

		// 'm', 'f', or 0 for a text that names no sex.
		char sex_code( std::string const& text ) {
			std::string const lower = ruzerev::string_utils::to_lower( text ) ;
			if( lower == "m" || lower == "male" || lower == "1" ) {
				return 'm' ;
			}
			if( lower == "f" || lower == "female" || lower == "2" ) {
				return 'f' ;
			}
			return 0 ;
		}

		// The column of the sample file that gives the samples' sexes: the
		// name must match exactly (no letter case folding), and the column
		// be of type D.
		std::size_t find_sex_column(
			ruvuzezezo::OstreamTee& log,
			std::string const& column_name,
			ruzerev::CohortIndividualSource const& source
		) {
			ruzerev::CohortIndividualSource::ColumnSpec const spec = source.get_column_spec() ;
			std::string const source_spec = source.get_source_spec() ;
			std::vector< std::string > const names = spec.get_names() ;
			auto const where = std::find( names.begin(), names.end(), column_name ) ;
			if( where == names.end() ) {
				log << "!! (PerVariantComputationManager::get_sexes): could not find sex-determining column \""
					<< column_name << "\".\n" ;
				// Lines count from 0 here: the names line, the types line,
				// then the samples. What to give instead: the option and the
				// columns that could hold the sexes.
				std::string discrete ;
				for( std::size_t k = 0; k < names.size(); ++k ) {
					// A binary column (B) holds numbers, which are no sex texts.
					if( spec[k].type() == ruzerev::CohortIndividualSource::ColumnType::eDiscreteCovariate ) {
						discrete += ( discrete.empty() ? "" : ", " ) + names[k] ;
					}
				}
				throw ruzerev::MalformedInputError(
					source_spec,
					"it has no column named \"" + column_name + "\" for the samples' sexes; name the column that gives them with -sex_column."
					" The sexes (m, male, 1, f, female or 2) are read from a column of type D; "
					+ ( discrete.empty() ? std::string( "the file has none" ) : "those of the file are: " + discrete ),
					0
				) ;
			}
			std::size_t const column = std::size_t( where - names.begin() ) ;
			if( !spec[ column ].is_discrete() ) {
				log << "!! (PerVariantComputationManager::get_sexes): sex-determing column \""
					<< column_name << "\" found but it has the wrong type!\n" ;
				throw ruzerev::MalformedInputError( source_spec, 1, int( column ) ) ;
			}
			return column ;
		}

		// The samples' sexes as they are read: how many have one, and the
		// texts that name none.
		struct SexTally {
			// The texts that name no sex, each once in the order met ("NA"
			// for a missing value), and how many samples have them.
			std::vector< std::string > unknown_texts ;
			std::size_t unknown = 0 ;
			std::size_t known = 0 ;
			// A sex column holds a few texts over and over: the first few
			// met are kept with their codes, and each sample's text is
			// looked up among them before it is lower-cased and compared
			// with all six names.
			ruzerev::FirstLevelsCache< std::string, char > codes ;

			// Sample i's sex ('m', 'f', or '.' for unknown), counted.
			char sex_of(
				ruzerev::CohortIndividualSource const& source,
				std::string const& source_spec,
				std::size_t i,
				std::size_t column,
				std::string const& column_name
			) {
				ruzerev::CohortIndividualSource::Entry const entry = source.get_entry( i, column ) ;
				if( entry.is_missing() ) {
					note_unknown( "NA" ) ;
					return '.' ;
				}
				if( !entry.is_string() ) {
					// A binary column holds numbers, which are no sex texts.
					// Not an input error: the run ends rather than going on
					// without sexes, and says where.
					throw ruzerev::string_utils::StringConversionError(
						"In source \"" + source_spec + "\", sample \"" + ruzerev::string_utils::to_string( source.get_entry( i, 0 ) )
						+ "\" (sample " + std::to_string( i + 1 ) + "), column \"" + column_name + "\": found the number "
						+ ruzerev::string_utils::to_string( entry )
						+ " where a sex was expected as text (m, male, 1, f, female or 2, in a column of type D)."
					) ;
				}
				std::string const text = entry.as< std::string >() ;
				char const code = codes.get( text, [&text]() { return sex_code( text ) ; } ) ;
				if( code == 0 ) {
					// Another text (plink's 0 for unknown, "U", ...): this
					// sample's sex is unknown, as with NA.
					note_unknown( text ) ;
					return '.' ;
				}
				++known ;
				return code ;
			}

			void note_unknown( std::string const& text ) {
				++unknown ;
				if( std::find( unknown_texts.begin(), unknown_texts.end(), text ) == unknown_texts.end() ) {
					unknown_texts.push_back( text ) ;
				}
			}

			// "\"a\", \"b\"": the unknown texts met.
			std::string texts() const {
				std::string result ;
				for( std::size_t i = 0; i < unknown_texts.size(); ++i ) {
					result += ( i == 0 ? "\"" : ", \"" ) + unknown_texts[i] + "\"" ;
				}
				return result ;
			}
		} ;

		// Ends the run when not one of the `samples` samples has a sex, and
		// otherwise logs how many have none.
		void report_sexes(
			ruvuzezezo::OstreamTee& log,
			std::string const& column_name,
			RunData const& run,
			SexTally const& tally,
			std::size_t samples
		) {
			std::string const texts = tally.texts() ;
			if( tally.known == 0 && samples > 0 ) {
				// Not one sample has a sex: every genotype on X and Y would
				// be missing.
				RUZ_CHECK( !run.sample_sources.empty() ) ;
				log << "!! (PerVariantComputationManager::get_sexes): no sample has a sex in column \""
					<< column_name << "\" (values met: " << texts << ").\n" ;
				throw ruzerev::MalformedInputError(
					run.sample_sources[0]->get_source_spec(),
					"no sample has a sex (m, male, 1, f, female or 2) in column \"" + column_name + "\"",
					2
				) ;
			}
			if( tally.unknown > 0 ) {
				log << "PerVariantComputationManager::get_sexes(): " << tally.unknown << " of " << samples
					<< " samples have an unknown sex (values met: " << texts << " in column \"" << column_name
					<< "\"); their genotypes on X and Y are treated as missing.\n" ;
			}
		}
	}

	void PerVariantComputationManager::set_haploid_genotype_coding( int coding ) {
		RUZ_CHECK( coding == 1 || coding == 2 ) ;
		m_haploid_coding_column = coding ;
	}

	std::vector< char > PerVariantComputationManager::get_sexes( RunData const& run ) const {
		std::vector< char > result ;
		result.reserve( std::size_t( m_number_of_samples ) ) ;
		SexTally tally ;
		for( auto const& source: run.sample_sources ) {
			std::size_t const column = find_sex_column( m_log, m_sex_column_name, *source ) ;
			std::string const source_spec = source->get_source_spec() ;
			std::size_t const n = source->get_number_of_individuals() ;
			for( std::size_t i = 0; i < n; ++i ) {
				result.push_back( tally.sex_of( *source, source_spec, i, column, m_sex_column_name ) ) ;
			}
		}
		report_sexes( m_log, m_sex_column_name, run, tally, result.size() ) ;
		return result ;
	}

	SamplesBySex PerVariantComputationManager::get_samples_by_sex( std::vector< char > const& sexes ) const {
		SamplesBySex result ;
		result[ 'm' ] ;
		result[ 'f' ] ;
		result[ '.' ] ;
		for( std::size_t i = 0; i < sexes.size(); ++i ) {
			result[ sexes[i] ].push_back( int( i ) ) ;
		}
		return result ;
	}

	bool PerVariantComputationManager::is_sex_chromosome( ruzerev::VariantIdentifyingData const& variant ) const {
		return sex_chromosome( variant ) != eNotSexChromosome ;
	}

	bool PerVariantComputationManager::get_expected_ploidy(
		ruzerev::VariantIdentifyingData const& variant,
		SamplesBySex const& samples_by_sex,
		PerVariantComputation::Ploidy* ploidy
	) const {
		RUZ_CHECK( ploidy ) ;
		ploidy->setConstant( m_number_of_samples, 2.0 ) ;
		SexChromosome const which = sex_chromosome( variant ) ;
		bool all_diploid = true ;
		auto const set = [&]( char sex, double value ) {
			for( int i: samples_of( samples_by_sex, sex ) ) {
				( *ploidy )( i ) = value ;
				all_diploid = false ;
			}
		} ;
		if( which != eNotSexChromosome ) {
			set( '.', -1 ) ;
			set( 'm', 1 ) ;
		}
		if( which == eChromosomeY ) {
			set( 'f', 0 ) ;
		}
		return all_diploid ;
	}

	int PerVariantComputationManager::determine_male_coding_column(
		ruzerev::VariantIdentifyingData const& variant,
		PerVariantComputation::Genotypes const& genotypes,
		std::vector< int > const& males
	) const {
		int result = -1 ;
		for( int i: males ) {
			if( written_haploid( i ) ) {
				// A haploid call says nothing of how diploid ones are coded.
				continue ;
			}
			double const ab = genotypes( i, 1 ) ;
			double const bb = genotypes( i, 2 ) ;
			// NaN counts as non-zero.
			bool const has_ab = !( ab == 0 ) ;
			bool const has_bb = !( bb == 0 ) ;
			if( !has_ab && !has_bb ) {
				// An A allele or no genotype: says nothing.
				continue ;
			}
			int const says = has_ab ? 1 : 2 ;
			if( ( has_ab && has_bb ) || ( result != -1 && says != result ) ) {
				// Heterozygous and homozygous males: no coding explains
				// them, as where a pseudo-autosomal region is given as X,
				// or where the genotypes are probabilities, as imputed ones
				// are, which put some on each.
				std::string const found = ( has_ab && has_bb )
					? "male sample #" + std::to_string( i + 1 ) + " has probability on both the heterozygote and the homozygote of the"
						" second allele (as imputed genotypes do)"
					: "male sample #" + std::to_string( i + 1 ) + " is called " + ( has_ab ? "heterozygous" : "homozygous" )
						+ " where an earlier male is called " + ( has_ab ? "homozygous" : "heterozygous" ) ;
				throw ruzerev::BadArgumentError(
					"PerVariantComputationManager::determine_male_coding_column()", "genotypes",
					"-haploid_genotype_coding guess cannot tell from the males' genotypes whether their one copy of the chromosome is"
					" written as a heterozygote or as a homozygote: " + found + ", which neither coding explains. guess reads the coding"
					" from hard calls; for genotype probabilities give -haploid_genotype_coding hom or het, as the file codes them"
					+ ( in_pseudo_autosomal_coordinates( variant ) ? ". " + pseudo_autosomal_note : std::string() )
				) ;
			}
			result = says ;
		}
		return result ;
	}

	void PerVariantComputationManager::fix_sex_chromosome_genotypes(
		ruzerev::VariantIdentifyingData const& variant,
		PerVariantComputation::Genotypes* genotypes,
		ResultCallback callback
	) {
		RUZ_CHECK( genotypes && genotypes->cols() == 3 ) ;
		SexChromosome const which = sex_chromosome( variant ) ;
		if( which == eNotSexChromosome ) {
			return ;
		}
		PerVariantComputation::Genotypes& G = *genotypes ;
		// Without a sex there is no ploidy to read the row by.
		for( int i: samples_of( m_samples_by_sex, '.' ) ) {
			G.row( i ).setZero() ;
		}

		int incorrectly_coded = 0 ;
		std::vector< int > const& males = samples_of( m_samples_by_sex, 'm' ) ;
		int coding = m_haploid_coding_column ;
		if( coding == -1 ) {
			// Leaves the member as it is when this throws, so that the next
			// variant tries again.
			coding = determine_male_coding_column( variant, G, males ) ;
			m_haploid_coding_column = coding ;
		}
		// A call the file writes haploid arrives as (A, 0, B) whatever the
		// coding: the coding is for males' calls written as diploid.
		for( int i: males ) {
			if( written_haploid( i ) ) {
				G( i, 1 ) = G( i, 2 ) ;
				G( i, 2 ) = 0 ;
			}
		}
		if( coding != -1 ) {
			int const other = 3 - coding ;
			int count = 0 ;
			int first = -1 ;
			for( int i: males ) {
				if( written_haploid( i ) ) {
					continue ;
				}
				if( G( i, other ) > 0 ) {
					G.row( i ).setZero() ;
					if( count++ == 0 ) {
						first = i ;
					}
				}
				if( coding == 2 ) {
					G( i, 1 ) = G( i, 2 ) ;
					G( i, 2 ) = 0 ;
				}
			}
			if( count > 0 ) {
				m_log << "At SNP " << variant << ": genotypes for " << count << " of " << males.size()
					<< " male samples, starting with sample #" << ( first + 1 )
					<< ", appear incorrectly coded and will be treated as missing."
					<< ( in_pseudo_autosomal_coordinates( variant ) ? " " + pseudo_autosomal_note + "." : std::string() )
					<< "\n" ;
				incorrectly_coded += count ;
			}
		}

		std::vector< int > const& females = samples_of( m_samples_by_sex, 'f' ) ;
		// Sets to missing each female genotype that `ruled_out` rejects and
		// says once how many, and why.
		auto rule_out_females = [&]( auto ruled_out, char const* why ) {
			int count = 0 ;
			int first = -1 ;
			for( int i: females ) {
				if( ruled_out( i ) && !( G( i, 0 ) == 0 && G( i, 1 ) == 0 && G( i, 2 ) == 0 ) ) {
					G.row( i ).setZero() ;
					if( count++ == 0 ) {
						first = i ;
					}
				}
			}
			if( count > 0 ) {
				m_log << "At SNP " << variant << ": genotypes for " << count << " of " << females.size()
					<< " female samples, starting with sample #" << ( first + 1 )
					<< ", " << why << ".  They will be treated as missing.\n" ;
				incorrectly_coded += count ;
			}
		} ;
		if( which == eChromosomeX ) {
			// A female has two copies of X: a call the file writes haploid
			// ("1" in a VCF, read as BB) is ruled out by her sex, as a
			// male's heterozygote is by his.
			rule_out_females( [&]( int i ) { return written_haploid( i ) ; }, "are written haploid, which a female's two copies of X rule out" ) ;
		}
		if( which == eChromosomeY ) {
			rule_out_females( []( int ) { return true ; }, "have nonzero genotype probabilities" ) ;
		}
		// One value for the variant: the males and females together.
		if( incorrectly_coded > 0 ) {
			callback( "incorrectly_coded", incorrectly_coded ) ;
		}
	}
}
