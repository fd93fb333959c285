#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>
#include <variant>
#include "ruvuzezezo/halt_run.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/BedFileSNPDataSource.hpp"
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/CompoundSampleFilter.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/LongFormatSNPDataSource.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/RuzErevSNPDataSource.hpp"
#include "ruzerev/SNPDataSourceChain.hpp"
#include "ruzerev/SampleFilter.hpp"
#include "ruzerev/SampleFilterNegation.hpp"
#include "ruzerev/SampleFilteringCohortIndividualSource.hpp"
#include "ruzerev/SampleFilteringSNPDataSource.hpp"
#include "ruzerev/ShapeITHaplotypesSNPDataSource.hpp"
#include "ruzerev/StringInSetSampleFilter.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "ruzerev/VCFFormatSNPDataSource.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/ConversionAdvice.hpp"
#include "ruzerev/wildcard.hpp"
#include "core/context.hpp"
#include "context/hash_path_matches.hpp"
#include "context/sample_matching.hpp"

namespace core {
	namespace impl {
		void strip_byte_order_mark( std::string* text ) {
			if( text->compare( 0, 3, "\xEF\xBB\xBF" ) == 0 ) {
				text->erase( 0, 3 ) ;
			}
		}

		std::string condition_column( ruzerev::SampleFilter const& filter ) {
			std::vector< ruzerev::SampleFilter::ColumnTest > const tests = filter.column_tests() ;
			RUZ_CHECK( tests.size() == 1 ) ;
			return tests.front().column ;
		}
	}

	namespace {
		char const* const mismatch_function = "context::check_plain_data_sources()" ;
		char const* const mismatch_subject = "sample / genotype sources" ;

		// A sample file's column as text, one entry per sample.
		std::vector< std::string > column_texts( ruzerev::CohortIndividualSource const& samples, std::string const& column ) {
			std::vector< std::string > result( samples.get_number_of_individuals() ) ;
			samples.get_column_values(
				column,
				[&result]( std::size_t i, ruzerev::CohortIndividualSource::Entry const& entry ) {
					RUZ_CHECK( i < result.size() ) ;
					if( entry.is_string() ) {
						result[i] = entry.as< std::string >() ;
					} else {
						std::ostringstream text ;
						text << entry ;
						result[i] = text.str() ;
					}
				}
			) ;
			return result ;
		}

		std::size_t count_shared( std::vector< std::string > const& ids, std::set< std::string > const& column ) {
			std::size_t result = 0 ;
			for( std::string const& id: ids ) {
				result += column.count( id ) ;
			}
			return result ;
		}

		// One way a genotype file names its samples: the identifiers, in the
		// file's order, and what they are when a message names one (empty
		// when the file stores one identifier per sample).
		struct IdentifierForm {
			std::vector< std::string > ids ;
			std::string what ;
		} ;

		// The forms a genotype file's sample identifiers take, in the order
		// they are tried, and the words that say where they are; no form when
		// the file names no samples.
		struct FileIdentifiers {
			std::vector< IdentifierForm > forms ;
			std::string where ;
			// Why the file's identifiers cannot be compared, when it has some
			// that cannot: its samples are then taken by position.
			std::string unchecked = {} ;
			// Whether the file stores its names, which may then hold a
			// family identifier, "_" and the individual one; a .fam gives
			// the two apart.
			bool stored = false ;
		} ;

		// The files of a cohort's genotype source, in order, each with how
		// its samples are to be compared with the sample file's.
		struct SampleNaming: public ruzerev::SampleNamingVisitor {
			struct File {
				ruzerev::SNPDataSource const* source ;
				bool stores_sample_ids ;
				ruzerev::BedFileSNPDataSource const* fileset ;
			} ;
			std::vector< File > files ;

			void samples_not_compared( ruzerev::SNPDataSource const& file ) override { files.push_back( File{ &file, false, nullptr } ) ; }
			void stores_sample_ids( ruzerev::SNPDataSource const& file ) override { files.push_back( File{ &file, true, nullptr } ) ; }
			void lists_families( ruzerev::BedFileSNPDataSource const& file ) override { files.push_back( File{ &file, false, &file } ) ; }
		} ;

		// The identifiers a file stores: BGEN's, or the sample columns of a
		// VCF, dosage or HLA file.
		FileIdentifiers stored_identifiers( ruzerev::SNPDataSource const& genotypes, std::string const& genotype_file ) {
			FileIdentifiers result{ {}, "stored in \"" + genotype_file + "\"" } ;
			result.stored = true ;
			std::vector< std::string > ids ;
			genotypes.get_sample_ids(
				[&ids]( uint64_t i, std::string const& id ) {
					RUZ_CHECK( i == ids.size() ) ;
					ids.push_back( id ) ;
				}
			) ;
			if( !ids.empty() ) {
				result.forms.push_back( IdentifierForm{ std::move( ids ), "" } ) ;
			}
			return result ;
		}

		// Whether a file stores identifiers that are, position by
		// position, those of the first column of the sample file (as
		// column_texts gives them): the usual case, checked in place, since
		// copying every identifier of a large cohort twice would be most of
		// the check. Anything else is left to check_sample_identifiers.
		bool stored_identifiers_are_id_1( ruzerev::SNPDataSource const& genotypes, ruzerev::CohortIndividualSource const& samples ) {
			std::size_t const number_of_samples = samples.get_number_of_individuals() ;
			std::size_t count = 0 ;
			bool same = true ;
			genotypes.get_sample_ids(
				[&]( uint64_t i, std::string const& id ) {
					++count ;
					if( !same || i >= number_of_samples ) {
						same = false ;
						return ;
					}
					// In place where the source lends it: a copy of each
					// would be most of the check.
					std::string_view text ;
					if( samples.get_text( std::size_t( i ), 0, &text ) ) {
						same = text == id ;
						return ;
					}
					ruzerev::CohortIndividualSource::Entry const entry = samples.get_entry( std::size_t( i ), std::size_t( 0 ) ) ;
					same = entry.is_string() && std::get< std::string >( entry.get_value() ) == id ;
				}
			) ;
			return same && count > 0 && count == number_of_samples ;
		}

		// A PLINK fileset's .fam identifiers: the individual identifier
		// alone, and the family and individual identifiers joined by "_".
		FileIdentifiers fam_identifiers( ruzerev::BedFileSNPDataSource const& genotypes ) {
			std::string const& fam = genotypes.fam_filename() ;
			FileIdentifiers result{ {}, "listed in \"" + fam + "\"" } ;
			if( !genotypes.can_give_sample_ids() ) {
				if( genotypes.number_of_samples() > 0 ) {
					result.unchecked = "can be read only once (a pipe or another stream)" ;
				}
				return result ;
			}
			IdentifierForm iid{ {}, " (IID in \"" + fam + "\")" } ;
			IdentifierForm joined{ {}, " (FID and IID joined by \"_\" in \"" + fam + "\")" } ;
			genotypes.get_family_and_individual_ids(
				[&iid, &joined]( std::size_t i, std::string const& fid, std::string const& id ) {
					RUZ_CHECK( i == iid.ids.size() ) ;
					iid.ids.push_back( id ) ;
					joined.ids.push_back( fid + "_" + id ) ;
				}
			) ;
			if( !iid.ids.empty() ) {
				result.forms.push_back( std::move( iid ) ) ;
				result.forms.push_back( std::move( joined ) ) ;
			}
			return result ;
		}

		// A sample file's columns that may identify its samples, in the order
		// they are tried: ID_1, ID_2, and the two joined by "_".
		struct SampleColumn {
			std::string name ;
			std::vector< std::string > values ;
			// Whether the column may hold the individual identifier that a
			// genotype file's name holds after a family identifier and "_".
			bool individual ;
		} ;

		std::vector< SampleColumn > sample_columns( ruzerev::CohortIndividualSource const& samples, std::vector< std::string > id_1 ) {
			std::vector< SampleColumn > result ;
			result.push_back( SampleColumn{ "ID_1", std::move( id_1 ), true } ) ;
			if( samples.check_for_column( "ID_2" ) ) {
				result.push_back( SampleColumn{ "ID_2", column_texts( samples, "ID_2" ), true } ) ;
				std::vector< std::string > joined = result[0].values ;
				for( std::size_t i = 0; i < joined.size(); ++i ) {
					joined[i] += "_" + result[1].values[i] ;
				}
				result.push_back( SampleColumn{ "ID_1 and ID_2 joined by \"_\"", std::move( joined ), false } ) ;
			}
			return result ;
		}

		// How a pairing of names with a column is named in messages: the
		// column, and for names that hold a family identifier first, so.
		std::string describe_pairing( SampleColumn const& column, impl::SampleNameForm form ) {
			if( form == impl::SampleNameForm::as_is ) {
				return column.name ;
			}
			return column.name + ", which the genotype file's names hold after a family identifier and \"_\"" ;
		}

		// Why the name at `position` names no one sample of the column: it
		// could be several, or another name could be the one it could be.
		std::string describe_ambiguity(
			std::vector< std::string > const& names,
			std::size_t position,
			impl::SampleIdentifierIndex const& index,
			impl::SampleNameForm form,
			std::string const& column
		) {
			std::string const& name = names[ position ] ;
			std::vector< std::size_t > const named = index.named_by( name, form ) ;
			RUZ_CHECK( !named.empty() ) ;
			auto const identifier = [&index]( std::size_t i ) {
				return ruzerev::string_utils::quote_for_message( index.identifiers()[i] ) + " (sample " + std::to_string( i + 1 ) + ")" ;
			} ;
			if( named.size() > 1 ) {
				std::string result = ruzerev::string_utils::quote_for_message( name ) + " ends in \"_\" and more than one identifier of "
					+ column + ": " ;
				for( std::size_t k = 0; k < named.size(); ++k ) {
					result += ( k == 0 ? "" : ( k + 1 == named.size() ? " and " : ", " ) ) + identifier( named[k] ) ;
				}
				return result ;
			}
			for( std::size_t other = 0; other < names.size(); ++other ) {
				std::vector< std::size_t > const other_named = index.named_by( names[ other ], form ) ;
				if( other != position && std::find( other_named.begin(), other_named.end(), named.front() ) != other_named.end() ) {
					return ruzerev::string_utils::quote_for_message( name ) + " and " + ruzerev::string_utils::quote_for_message( names[ other ] )
						+ " (sample " + std::to_string( other + 1 ) + " of the genotype file) both end in \"_\" and "
						+ identifier( named.front() ) + " of " + column ;
				}
			}
			RUZ_CHECK( false ) ;
			return "" ;
		}

		std::string const ambiguity_advice =
			"!! A name pairs with a sample only where no other name or identifier could: give the sample file an ID_1 column that holds"
			" the genotype file's sample names as they are.\n" ;

		// Whether the samples a genotype file names are those of its cohort's
		// sample file (before any sample selection), since samples are joined
		// by position: the one answer for every format that names its
		// samples. A sample is identified by what identifies it in each file:
		// the file's names in one of their forms (a .fam's IID, or its FID and
		// IID joined by "_"), and the sample file's ID_1, ID_2 or the two
		// joined by "_", each only where its values are unique (a .fam's IID
		// alone does not identify a sample where families repeat it, nor does
		// a column that repeats it). A name matches an identifier equal to it
		// or, for the names a file stores, one it holds after a family
		// identifier and "_" (plink2 and plink 1.9 write FID_IID), and only
		// where no other name or identifier could match instead. Names that
		// match every sample file's identifier at its own position pass.
		// Otherwise, where some names match, the pairing that matches most
		// decides: the same samples in another order, some of them replaced
		// or a name that matches no one sample, would give phenotypes to the
		// wrong genotypes, and the run ends, naming the first position at
		// fault. Where only identifiers that repeat are shared, they can
		// refute the order but not confirm it: equal position by position,
		// the samples are taken by position with a note; otherwise the run
		// ends as before. Identifiers that share none are noted in the log,
		// once per cohort (such files name their samples otherwise), and the
		// samples taken by position. A file whose identifiers cannot be read
		// for the comparison is noted likewise, saying why. Returns whether
		// the cohort's log line has been written.
		bool check_sample_identifiers(
			ruvuzezezo::OstreamTee& out,
			std::size_t cohort,
			std::string const& genotype_file,
			std::string const& sample_file,
			FileIdentifiers const& file,
			ruzerev::CohortIndividualSource const& samples,
			bool noted
		) {
			if( !file.unchecked.empty() ) {
				if( !noted ) {
					out << "Cohort " << ( cohort + 1 ) << ": the sample identifiers " << file.where << " are not compared with those of \""
						<< sample_file << "\", since the file " << file.unchecked
						<< "; its samples are taken in the order of the sample file.\n" ;
				}
				return true ;
			}
			// The sample counts are checked already.
			if( file.forms.empty() || file.forms[0].ids.size() != samples.get_number_of_individuals() ) {
				return noted ;
			}
			// The usual case, settled without an index: the sample file's ID_1
			// names each sample once, so a form equal to it does too.
			std::vector< std::string > id_1 = column_texts( samples, "ID_1" ) ;
			for( IdentifierForm const& form: file.forms ) {
				if( form.ids == id_1 ) {
					return noted ;
				}
			}
			std::vector< SampleColumn > const columns = sample_columns( samples, std::move( id_1 ) ) ;
			// Each column's index, made when first needed: with many samples
			// the indices are most of the check.
			std::vector< std::unique_ptr< impl::SampleIdentifierIndex > > indices( columns.size() ) ;
			auto const index_of = [&columns, &indices]( std::size_t c ) -> impl::SampleIdentifierIndex const& {
				if( !indices[c] ) {
					indices[c].reset( new impl::SampleIdentifierIndex( columns[c].values ) ) ;
				}
				return *indices[c] ;
			} ;
			// The name forms each column is compared in: as they are, and for
			// the names a file stores, after a family identifier.
			auto const compared = [&file, &columns]( std::size_t c, impl::SampleNameForm name_form ) {
				return name_form == impl::SampleNameForm::as_is || ( file.stored && columns[c].individual ) ;
			} ;
			impl::SampleNameForm const name_forms[] = { impl::SampleNameForm::as_is, impl::SampleNameForm::after_family } ;

			// The names each at its own identifier's position, in a column
			// that names each sample once; the match then says whether each
			// is that identifier alone.
			for( impl::SampleNameForm const name_form: name_forms ) {
				for( std::size_t c = 0; c < columns.size(); ++c ) {
					for( std::size_t f = 0; f < file.forms.size() && compared( c, name_form ); ++f ) {
						if( impl::names_hold_identifiers_in_place( file.forms[f].ids, columns[c].values, name_form ) && !index_of( c ).repeats()
							&& index_of( c ).match( file.forms[f].ids, name_form ).first_out_of_place() == impl::SampleNameMatch::npos ) {
							return noted ;
						}
					}
				}
			}

			// Otherwise the pairing of a form and a column, each naming every
			// sample once, that matches the most names decides; names as they
			// are first.
			std::vector< bool > form_repeats ;
			for( IdentifierForm const& form: file.forms ) {
				form_repeats.push_back( impl::has_repeated_value( form.ids ) ) ;
			}
			struct Pairing {
				std::size_t form ;
				std::size_t column ;
				impl::SampleNameForm name_form ;
				impl::SampleNameMatch match ;
			} ;
			std::optional< Pairing > best ;
			for( impl::SampleNameForm const name_form: name_forms ) {
				for( std::size_t c = 0; c < columns.size(); ++c ) {
					if( !compared( c, name_form ) || index_of( c ).repeats() ) {
						continue ;
					}
					for( std::size_t f = 0; f < file.forms.size(); ++f ) {
						if( form_repeats[f] ) {
							continue ;
						}
						impl::SampleNameMatch match = index_of( c ).match( file.forms[f].ids, name_form ) ;
						RUZ_CHECK( match.first_out_of_place() != impl::SampleNameMatch::npos ) ;
						if( match.shared > ( best ? best->match.shared : 0 ) ) {
							best = Pairing{ f, c, name_form, std::move( match ) } ;
						}
					}
				}
			}

			std::string const heading = "!! Error: the samples of the genotype file \"" + genotype_file + "\" (cohort " + std::to_string( cohort + 1 )
				+ ") are not those of its sample file \"" + sample_file + "\" in the same order:\n" ;
			std::string const advice = "!! Samples are joined by position: the sample file must list the genotype file's samples in the same order.\n" ;
			if( best ) {
				IdentifierForm const& form = file.forms[ best->form ] ;
				SampleColumn const& column = columns[ best->column ] ;
				std::size_t const position = best->match.first_out_of_place() ;
				RUZ_CHECK( position != impl::SampleNameMatch::npos ) ;
				std::string const pairing = describe_pairing( column, best->name_form ) ;
				if( best->match.identifier_of[ position ] == impl::SampleNameMatch::ambiguous ) {
					out << "!! Error: the samples of the genotype file \"" << genotype_file << "\" (cohort " << ( cohort + 1 )
						<< ") cannot all be told apart by the " << column.name << " column of its sample file \"" << sample_file << "\":\n"
						<< "!!   sample " << ( position + 1 ) << " is \"" << form.ids[ position ] << "\"" << form.what << " in the genotype file: "
						<< describe_ambiguity( form.ids, position, index_of( best->column ), best->name_form, "the " + column.name + " column" ) << ".\n"
						<< ambiguity_advice << std::flush ;
				} else {
					out << heading
						<< "!!   sample " << ( position + 1 ) << " is \"" << form.ids[ position ] << "\"" << form.what
						<< " in the genotype file but \"" << column.values[ position ] << "\" (" << pairing << ") in the sample file.\n"
						<< advice << std::flush ;
				}
				throw ruzerev::MismatchError( mismatch_function, mismatch_subject, sample_file, genotype_file ) ;
			}

			// No identifying pairing shares a name. Identifiers that repeat
			// can still show the order wrong; equal, they cannot show it right.
			std::size_t best_form = 0 ;
			std::size_t best_column = 0 ;
			std::size_t best_shared = 0 ;
			for( std::size_t c = 0; c < columns.size(); ++c ) {
				std::set< std::string > const column( columns[c].values.begin(), columns[c].values.end() ) ;
				for( std::size_t f = 0; f < file.forms.size(); ++f ) {
					if( file.forms[f].ids == columns[c].values ) {
						if( !noted ) {
							out << "Cohort " << ( cohort + 1 ) << ": the sample identifiers " << file.where << file.forms[f].what
								<< " equal the " << columns[c].name << " column of \"" << sample_file << "\" sample by sample but repeat"
								<< " identifiers, which do not say which sample is which; its samples are taken in the order of the sample file."
								<< " An ID_1 column that names each sample once (for a .fam, its FID and IID joined by \"_\") lets them be checked.\n" ;
						}
						return true ;
					}
					std::size_t const shared = count_shared( file.forms[f].ids, column ) ;
					if( shared > best_shared ) {
						best_form = f ;
						best_column = c ;
						best_shared = shared ;
					}
				}
			}
			if( best_shared == 0 ) {
				if( !noted ) {
					out << "Cohort " << ( cohort + 1 ) << ": the sample identifiers " << file.where
						<< " share none with the ID_1 or ID_2 column of \"" << sample_file
						<< "\"; its samples are taken in the order of the sample file.\n" ;
				}
				return true ;
			}
			std::vector< std::string > const& ids = file.forms[ best_form ].ids ;
			std::vector< std::string > const& column = columns[ best_column ].values ;
			std::size_t position = 0 ;
			while( position < ids.size() && ids[ position ] == column[ position ] ) {
				++position ;
			}
			RUZ_CHECK( position < ids.size() ) ;
			out << heading
				<< "!!   sample " << ( position + 1 ) << " is \"" << ids[ position ] << "\"" << file.forms[ best_form ].what
				<< " in the genotype file but \"" << column[ position ] << "\" (" << columns[ best_column ].name << ") in the sample file.\n"
				<< advice << std::flush ;
			throw ruzerev::MismatchError( mismatch_function, mismatch_subject, sample_file, genotype_file ) ;
		}

		// Pairs the rows of a long-format file with the samples of its cohort's
		// sample file by the identifiers the rows carry, so that neither the
		// order of the rows nor a sample without a row shifts any sample: the
		// file's samples become the sample file's, in its order. The
		// identifiers are those of the ID_1 column, else of ID_2, else of the
		// two joined by "_", else those that the file's identifiers hold after
		// a family identifier and "_" in ID_1, else in ID_2 (as
		// check_sample_identifiers pairs them): the first, among the columns
		// that name each sample once, in which every identifier of the file
		// names one sample that no other identifier names. An identifier that
		// none holds ends the run, naming it and its first row, and so does
		// one that could be more than one sample.
		void match_long_format_samples(
			ruvuzezezo::OstreamTee& out,
			std::size_t cohort,
			std::string const& sample_file,
			ruzerev::CohortIndividualSource const& samples,
			ruzerev::LongFormatSNPDataSource& genotypes
		) {
			std::vector< std::string > const& ids = genotypes.sample_ids() ;
			std::vector< SampleColumn > const columns = sample_columns( samples, column_texts( samples, "ID_1" ) ) ;
			std::vector< impl::SampleIdentifierIndex > indices ;
			indices.reserve( columns.size() ) ;
			for( SampleColumn const& column: columns ) {
				indices.emplace_back( column.values ) ;
			}
			// The pairing that holds the most of the file's identifiers; a
			// column that repeats a value cannot name a sample.
			std::size_t best = 0 ;
			impl::SampleNameForm best_form = impl::SampleNameForm::as_is ;
			impl::SampleNameMatch best_match ;
			for( impl::SampleNameForm const name_form: { impl::SampleNameForm::as_is, impl::SampleNameForm::after_family } ) {
				for( std::size_t c = 0; c < columns.size(); ++c ) {
					if( indices[c].repeats() || ( name_form == impl::SampleNameForm::after_family && !columns[c].individual ) ) {
						continue ;
					}
					impl::SampleNameMatch match = indices[c].match( ids, name_form ) ;
					if( match.every_name_matched() ) {
						// Sample j takes the file's identifier that names it; one
						// the file has no row for keeps its own, unless that is
						// one of the file's (a name and another's identifier after
						// its family may coincide).
						std::vector< std::string > order( columns[c].values.size() ) ;
						std::vector< bool > named( order.size(), false ) ;
						for( std::size_t i = 0; i < ids.size(); ++i ) {
							order[ match.identifier_of[i] ] = ids[i] ;
							named[ match.identifier_of[i] ] = true ;
						}
						std::set< std::string > const in_file( ids.begin(), ids.end() ) ;
						for( std::size_t j = 0; j < order.size(); ++j ) {
							if( !named[j] ) {
								order[j] = columns[c].values[j] ;
								if( in_file.count( order[j] ) > 0 ) {
									order[j] += " (without a row)" ;
								}
							}
						}
						genotypes.take_samples_in_order( order ) ;
						return ;
					}
					if( match.shared > best_match.shared ) {
						best = c ;
						best_form = name_form ;
						best_match = std::move( match ) ;
					}
				}
			}
			auto const column_named = []( SampleColumn const& column ) {
				return column.individual ? "the " + column.name + " column" : column.name ;
			} ;
			std::size_t i = 0 ;
			while( i < ids.size() && best_match.shared > 0 && best_match.identifier_of[i] < columns[ best ].values.size() ) {
				++i ;
			}
			RUZ_CHECK( i < ids.size() ) ;
			std::string const line = std::to_string( genotypes.first_line_of_sample( i ) + 1 ) ;
			if( best_match.shared > 0 && best_match.identifier_of[i] == impl::SampleNameMatch::ambiguous ) {
				out << "!! Error: the genotype file \"" << genotypes.get_source_spec() << "\" (cohort " << ( cohort + 1 )
					<< ") names a sample that " << column_named( columns[ best ] ) << " of its sample file \"" << sample_file << "\" cannot tell apart:\n"
					<< "!!   sample \"" << ids[i] << "\" on line " << line << ": "
					<< describe_ambiguity( ids, i, indices[ best ], best_form, column_named( columns[ best ] ) ) << ".\n"
					<< ambiguity_advice << std::flush ;
				throw ruzerev::MismatchError( mismatch_function, mismatch_subject, sample_file, genotypes.get_source_spec() ) ;
			}
			std::string const where = best_match.shared > 0 ? column_named( columns[ best ] ) + ( best_form == impl::SampleNameForm::as_is ? "" : " (after a family identifier and \"_\")" )
				: ( columns.size() > 1 ? "the ID_1 or the ID_2 column (nor the two joined by \"_\")" : column_named( columns[0] ) ) ;
			out << "!! Error: the genotype file \"" << genotypes.get_source_spec() << "\" (cohort " << ( cohort + 1 )
				<< ") names a sample that its sample file \"" << sample_file << "\" does not list:\n"
				<< "!!   sample \"" << ids[i] << "\" on line " << line
				<< " is not in " << where << " of the sample file.\n"
				<< "!! Rows are paired with samples by their identifiers: the sample file must list every sample of the genotype file.\n"
				<< std::flush ;
			throw ruzerev::MismatchError( mismatch_function, mismatch_subject, sample_file, genotypes.get_source_spec() ) ;
		}

		// A cohort's genotype files as one source, each a member of a chain;
		// the samples of long-format files are matched to the sample file's as
		// each is opened (before the chain compares their sample counts).
		ruzerev::SNPDataSource::UniquePtr open_genotype_files(
			ruvuzezezo::OstreamTee& out,
			std::size_t cohort,
			std::string const& sample_file,
			ruzerev::CohortIndividualSource const& samples,
			std::vector< ruzerev::wildcard::FilenameMatch > const& files,
			std::string const& filetype
		) {
			if( filetype != "long" ) {
				return ruzerev::SNPDataSourceChain::create( files, std::optional< ruzerev::SNPDataSource::Metadata >(), filetype ) ;
			}
			ruzerev::SNPDataSourceChain::UniquePtr chain( new ruzerev::SNPDataSourceChain() ) ;
			for( ruzerev::wildcard::FilenameMatch const& file: files ) {
				// The format names its chromosomes: the file name's is not needed.
				std::unique_ptr< ruzerev::LongFormatSNPDataSource > source( new ruzerev::LongFormatSNPDataSource( file.filename() ) ) ;
				match_long_format_samples( out, cohort, sample_file, samples, *source ) ;
				chain->add_source( std::move( source ) ) ;
			}
			return chain ;
		}

		// The filter for one condition of the option. The settings have
		// refused a condition that is not of the form; one set by hand is
		// refused here in the same words.
		ruzerev::SampleFilter::UniquePtr condition_filter(
			std::string const& option,
			std::string const& condition,
			std::vector< std::string > const& missing_codes
		) {
			parameters::check_sample_condition_form( option, condition ) ;
			return ruzerev::SampleFilter::create( condition, missing_codes ) ;
		}

		// The callback of the sample filter's test: collects the samples that pass.
		void push_back_vector( std::vector< std::size_t >* list, std::size_t value ) {
			list->push_back( value ) ;
		}

		// Whether the name ends, in any letter case, with one of the endings.
		bool has_ending( std::string const& name, std::vector< char const* > const& endings ) {
			std::string const lower = ruzerev::string_utils::to_lower( name ) ;
			for( char const* e: endings ) {
				std::string const ending( e ) ;
				if( lower.size() > ending.size() && lower.compare( lower.size() - ending.size(), ending.size(), ending ) == 0 ) {
					return true ;
				}
			}
			return false ;
		}

		// Judged by the name alone: a sample file's usual endings, or sample
		// text given inline.
		bool looks_like_a_sample_file( std::string const& name ) {
			return name.compare( 0, 7, "data://" ) == 0 || has_ending( name, { ".sample", ".sample.gz" } ) ;
		}

		// Judged by the name alone: the endings of the genotype formats, or
		// the wildcard that stands for the chromosome.
		bool looks_like_a_genotype_file( std::string const& name ) {
			return name.find( '#' ) != std::string::npos || has_ending(
				name,
				{ ".gen", ".gen.gz", ".bgen", ".bed", ".vcf", ".vcf.gz", ".dosage", ".dosage.gz", ".haps", ".haps.gz", ".hap", ".hap.gz" }
			) ;
		}

		// When a cohort's -data pair looks to be the wrong way round (or a
		// genotype file stands where its sample file should), the line that
		// says so; otherwise nothing.
		std::string note_on_the_order_of( std::size_t cohort, std::string const& genotypes, std::string const& samples ) {
			bool const first_is_samples = looks_like_a_sample_file( genotypes ) ;
			bool const second_is_genotypes = looks_like_a_genotype_file( samples ) ;
			if( !first_is_samples && !second_is_genotypes ) {
				return "" ;
			}
			std::string const pair = "cohort " + std::to_string( cohort + 1 ) + "'s pair" ;
			std::string result = "!! Note: -data takes each cohort's genotype file first, then its sample file; " ;
			if( first_is_samples && second_is_genotypes ) {
				result += pair + ", \"" + genotypes + "\" \"" + samples + "\", looks to be the other way round" ;
			} else if( first_is_samples ) {
				result += "the first file of " + pair + ", \"" + genotypes + "\", looks like a sample file" ;
			} else {
				result += "the second file of " + pair + ", \"" + samples + "\", looks like a genotype file" ;
			}
			return result + ".\n" ;
		}

		// When the failure of cohort `cohort`'s files may come of -filetype,
		// which applies to every cohort, where the cohorts need two types:
		// the line that says so and how to proceed; otherwise nothing. Without
		// -filetype a file whose name tells no format is read as GEN and
		// the advice is to give -filetype, which another cohort's file, of a
		// format its name tells, would then be read as; with it, a file whose
		// name tells another format is read as the type given all the same.
		std::string note_on_one_file_type( std::vector< std::string > const& data, std::string const& filetype, std::size_t cohort ) {
			if( data.size() < 2 ) {
				return "" ;
			}
			std::string const own = ruzerev::uniformise( data[ cohort ] ).first ;
			std::size_t other = data.size() ;
			if( filetype == "guess" ) {
				if( !own.empty() ) {
					return "" ;
				}
				for( std::size_t j = 0; j < data.size() && other == data.size(); ++j ) {
					std::string const type = ruzerev::uniformise( data[j] ).first ;
					other = ( j != cohort && !type.empty() && type != "gen" ) ? j : other ;
				}
			} else if( !own.empty() && own != filetype ) {
				other = cohort ;
			}
			if( other == data.size() ) {
				return "" ;
			}
			return "!! Note: -filetype applies to every cohort, so cohorts whose files need two file types (one named by -filetype alone,"
				" such as a haplotype file, and cohort " + std::to_string( other + 1 ) + "'s \"" + data[ other ] + "\", whose name tells its"
				" format) cannot be given in one run: write one cohort's files in the other's format, or analyse the cohorts in"
				" separate runs.\n" ;
		}

		// A column as the type line declares it: its name and type code.
		std::string describe_column( ruzerev::CohortIndividualSource::SingleColumnSpec const& column ) {
			std::ostringstream out ;
			out << "\"" << column.name() << "\" (type " << column.type() << ")" ;
			return out.str() ;
		}

		// The line that names the first column in which two sample files
		// differ, and both files.
		std::string describe_column_difference(
			ruzerev::CohortIndividualSource::ColumnSpec const& first,
			ruzerev::CohortIndividualSource::ColumnSpec const& other,
			std::string const& first_file,
			std::string const& other_file
		) {
			std::size_t const common = std::min( first.size(), other.size() ) ;
			std::size_t j = 0 ;
			while( j < common && first[j].name() == other[j].name() && first[j].type() == other[j].type() ) {
				++j ;
			}
			std::string const position = "   Column " + std::to_string( j + 1 ) + " is " ;
			if( j < common ) {
				return position + describe_column( first[j] ) + " in \"" + first_file + "\" but "
					+ describe_column( other[j] ) + " in \"" + other_file + "\".\n" ;
			}
			// One file has every column of the other and more.
			bool const first_is_longer = first.size() > other.size() ;
			ruzerev::CohortIndividualSource::SingleColumnSpec const extra = first_is_longer ? first[j] : other[j] ;
			return position + describe_column( extra ) + " in \"" + ( first_is_longer ? first_file : other_file )
				+ "\", which \"" + ( first_is_longer ? other_file : first_file ) + "\" does not have (it has "
				+ std::to_string( std::min( first.size(), other.size() ) ) + " columns, the other "
				+ std::to_string( std::max( first.size(), other.size() ) ) + ").\n" ;
		}

		// An identifier-list filter on the first column, holding the identifiers.
		template< typename Filter >
		ruzerev::SampleFilter::UniquePtr identifier_filter( std::set< std::string > const& identifiers ) {
			std::unique_ptr< Filter > result( new Filter( "ID_1" ) ) ;
			for( std::string const& identifier: identifiers ) {
				result->add_level( identifier ) ;
			}
			return ruzerev::SampleFilter::UniquePtr( result.release() ) ;
		}
	}

	ruzerev::CompoundSampleFilter::UniquePtr context::get_sample_filter() const {
		ruzerev::CompoundSampleFilter::UniquePtr result( new ruzerev::SampleFilterConjunction ) ;
		std::unique_ptr< ruzerev::SampleFilterConjunction > exclusions( new ruzerev::SampleFilterConjunction ) ;
		std::unique_ptr< ruzerev::SampleFilterDisjunction > inclusions( new ruzerev::SampleFilterDisjunction ) ;
		// A condition's value equal to one of these stands for a missing value.
		std::vector< std::string > const missing_codes = ruzerev::string_utils::split_and_strip( params.missing_code, ",", " \t\n" ) ;

		if( !params.exclude_samples.empty() ) {
			std::set< std::string > const identifiers = read_sample_lists( params.exclude_samples, "-exclude_samples" ) ;
			exclusions->add_clause( identifier_filter< ruzerev::StringNotInSetSampleFilter >( identifiers ) ) ;
		}
		if( !params.include_samples.empty() ) {
			std::set< std::string > const identifiers = read_sample_lists( params.include_samples, "-include_samples" ) ;
			inclusions->add_clause( identifier_filter< ruzerev::StringInSetSampleFilter >( identifiers ) ) ;
		}
		if( !params.include_samples_where.empty() ) {
			for( std::string const& condition: params.include_samples_where ) {
				inclusions->add_clause( condition_filter( "-include_samples_where", condition, missing_codes ) ) ;
			}
		}
		if( !params.exclude_samples_where.empty() ) {
			std::unique_ptr< ruzerev::SampleFilterDisjunction > conditions( new ruzerev::SampleFilterDisjunction ) ;
			for( std::string const& condition: params.exclude_samples_where ) {
				conditions->add_clause( condition_filter( "-exclude_samples_where", condition, missing_codes ) ) ;
			}
			exclusions->add_clause( ruzerev::SampleFilter::UniquePtr( new ruzerev::SampleFilterNegation( std::move( conditions ) ) ) ) ;
		}

		if( inclusions->number_of_clauses() > 0 ) {
			result->add_clause( std::move( inclusions ) ) ;
		}
		if( exclusions->number_of_clauses() > 0 ) {
			result->add_clause( std::move( exclusions ) ) ;
		}
		return result ;
	}

	std::string context::describe_missing_condition_columns(
		ruzerev::CohortIndividualSource const& samples,
		std::string const& sample_file
	) const {
		// Column names are matched without regard to letter case, as the
		// filter looks them up.
		std::vector< std::string > const names = samples.get_column_spec().get_names() ;
		std::set< std::string > lower_names ;
		for( std::string const& name: names ) {
			lower_names.insert( ruzerev::string_utils::to_lower( name ) ) ;
		}
		// As the sample filter reads the conditions.
		std::vector< std::string > const missing_codes = ruzerev::string_utils::split_and_strip( params.missing_code, ",", " \t\n" ) ;
		std::vector< std::string > unknown ;
		for( auto const& conditions: { std::make_pair( "-include_samples_where", &params.include_samples_where ), std::make_pair( "-exclude_samples_where", &params.exclude_samples_where ) } ) {
			char const* const option = conditions.first ;
			for( std::string const& condition: *conditions.second ) {
				std::string const column = impl::condition_column( *condition_filter( option, condition, missing_codes ) ) ;
				if( !column.empty() && lower_names.count( ruzerev::string_utils::to_lower( column ) ) == 0 ) {
					unknown.push_back( std::string( option ) + " " + condition + " names the column \"" + column + "\"" ) ;
				}
			}
		}
		if( unknown.empty() ) {
			return "" ;
		}
		return ruzerev::string_utils::join( unknown, ", " ) + ", which the sample file \"" + sample_file
			+ "\" does not have; its columns are " + ruzerev::string_utils::join( names, ", " ) ;
	}

	std::set< std::string > context::read_sample_lists( std::vector< std::string > const& filenames, std::string const& option ) const {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		// The same heading serves the lists of samples to include.
		out << "\n" << "reading sample exclusion lists" << "\n" ;
		std::set< std::string > result ;
		for( std::string const& filename: filenames ) {
			std::set< std::string > const identifiers = read_sample_list( filename, option ) ;
			result.insert( identifiers.begin(), identifiers.end() ) ;
			if( filename != "NULL" ) {
				m_identifier_lists.push_back( impl::IdentifierList{ option, filename, identifiers } ) ;
			}
			out << " -" << filename << " [" << std::flush ;
			out << identifiers.size() << " sample IDs read in]" << "\n" ;
		}
		return result ;
	}

	std::set< std::string > context::read_sample_list( std::string const& filename, std::string const& option ) const {
		std::set< std::string > result ;
		if( filename == "NULL" ) {
			return result ;
		}
		errno = 0 ;
		std::ifstream file( filename ) ;
		if( !file.is_open() ) {
			int const error_number = errno ;
			params.ostream_tee << "ERROR : Error opening file " << filename << "\n" << std::flush ;
			// A name that is no file is most often an identifier given in
			// place of a list.
			std::error_code status_error ;
			bool const no_such_file = std::filesystem::status( filename, status_error ).type() == std::filesystem::file_type::not_found ;
			std::string const what_the_option_takes = no_such_file
				? "; " + option + " takes the names of files that list sample identifiers (ID_1 values, separated by blanks or"
					" line breaks), not the identifiers themselves: write the identifiers to a file and give its name"
				: std::string() ;
			throw ruzerev::ResourceNotOpenedError( filename, ruzerev::describe_failure_to_open( filename, error_number ) + what_the_option_takes ) ;
		}
		std::string line ;
		int line_number = 0 ;
		while( std::getline( file, line ) ) {
			if( line_number == 0 ) {
				impl::strip_byte_order_mark( &line ) ;
			}
			for( std::string const& word: ruzerev::string_utils::split_and_strip_discarding_empty_entries( line, " \t\r\v\f", "" ) ) {
				result.insert( word ) ;
			}
			++line_number ;
		}
		// A list cut short by a read failure must not pass for a shorter list.
		if( file.bad() ) {
			throw ruzerev::MalformedInputError( filename, "The sample list could not be read to the end of the file", line_number ) ;
		}
		return result ;
	}

	void context::report_unmatched_identifiers(
		std::string const& option,
		std::string const& compared_with,
		std::function< bool( std::string const& ) > const& matched
	) const {
		std::size_t const most_named = 5 ;
		for( impl::IdentifierList const& list: m_identifier_lists ) {
			if( list.option != option ) {
				continue ;
			}
			std::vector< std::string > unmatched ;
			bool comma = false ;
			for( std::string const& identifier: list.identifiers ) {
				if( !matched( identifier ) ) {
					unmatched.push_back( identifier ) ;
					comma = comma || identifier.find( ',' ) != std::string::npos ;
				}
			}
			if( unmatched.empty() ) {
				continue ;
			}
			std::string text = "!! Note: " + std::to_string( unmatched.size() ) + " of " + std::to_string( list.identifiers.size() )
				+ " identifiers in \"" + list.filename + "\" matched nothing (" + option + " compares them with " + compared_with + "): " ;
			std::size_t const named = std::min( unmatched.size(), most_named ) ;
			for( std::size_t i = 0; i < named; ++i ) {
				if( i > 0 ) {
					text += ( i + 1 == named && named == unmatched.size() ) ? " and " : ", " ;
				}
				text += ruzerev::string_utils::quote_for_message( unmatched[i] ) ;
			}
			if( named < unmatched.size() ) {
				text += " and " + std::to_string( unmatched.size() - named ) + " more" ;
			}
			text += ".\n" ;
			if( comma ) {
				text += "!! The identifiers of a list are separated by spaces, tabs or line breaks; a comma is taken as part of an identifier.\n" ;
			}
			if( comma || unmatched.size() == list.identifiers.size() ) {
				params.ostream_tee << text << std::flush ;
			} else {
				params.ostream_tee.write_to( "log", text ) ;
			}
		}
	}

	void context::report_unmatched_sample_identifiers( SampleSources const& sample_sources ) const {
		// Matched as the filter matches them: against every cohort's ID_1.
		std::set< std::string > present ;
		for( auto const& source: sample_sources ) {
			RUZ_CHECK( source ) ;
			std::size_t const number_of_samples = source->get_number_of_individuals() ;
			for( std::size_t i = 0; i < number_of_samples; ++i ) {
				ruzerev::VariantEntry const value = source->get_entry( i, "ID_1" ) ;
				if( std::string const* text = std::get_if< std::string >( &value.get_value() ) ) {
					present.insert( *text ) ;
				}
			}
		}
		auto const matched = [&present]( std::string const& identifier ) { return present.count( identifier ) > 0 ; } ;
		std::string const compared_with = "the first column, ID_1, of the sample files" ;
		report_unmatched_identifiers( "-exclude_samples", compared_with, matched ) ;
		report_unmatched_identifiers( "-include_samples", compared_with, matched ) ;
	}

	void context::construct_data_sources(
		SampleSources* sample_sources,
		GenotypeSources* genotype_sources,
		ruzerev::CompoundSampleFilter::UniquePtr const& sample_filter,
		std::set< std::string > const& snp_ids,
		std::set< std::string > const& excluded_snp_ids,
		std::set< ruzerev::GenomePositionRange > const& ranges
	) {
		RUZ_CHECK( sample_sources && genotype_sources && sample_filter ) ;
		params.ostream_tee << "\nInspecting data (this may take some time)...\n" ;
		construct_plain_data_sources( sample_sources, genotype_sources ) ;
		check_plain_data_sources( *sample_sources, *genotype_sources ) ;
		// Before the sample and variant selections: conditions may name the
		// dosage columns, and the conditioning variants are found whatever
		// variants are selected for analysis.
		if( !params.condition_on.empty() ) {
			construct_conditioning_data_sources( sample_sources, genotype_sources, params.condition_on ) ;
		}
		if( sample_filter->number_of_clauses() > 0 ) {
			report_unmatched_sample_identifiers( *sample_sources ) ;
			report_sample_conditions( *sample_sources ) ;
			construct_sample_filtering_data_sources( sample_sources, genotype_sources, sample_filter ) ;
		}
		if( !snp_ids.empty() || !ranges.empty() || !excluded_snp_ids.empty() || params.overlap ) {
			construct_snp_filtering_data_sources( sample_sources, genotype_sources, snp_ids, excluded_snp_ids, ranges, &m_variant_selection_tallies ) ;
		}
	}

	void context::construct_sample_filtering_data_sources(
		SampleSources* sample_sources,
		GenotypeSources* genotype_sources,
		ruzerev::CompoundSampleFilter::UniquePtr const& sample_filter
	) const {
		RUZ_CHECK( sample_sources && genotype_sources && sample_filter ) ;
		RUZ_CHECK( params.sample_data.size() == params.data.size() ) ;
		RUZ_CHECK( sample_sources->size() == params.data.size() && genotype_sources->size() == params.data.size() ) ;

		for( std::size_t i = 0; i < sample_sources->size(); ++i ) {
			ruzerev::CohortIndividualSource::ConstUniquePtr& samples = ( *sample_sources )[i] ;
			ruzerev::SNPDataSource::UniquePtr& genotypes = ( *genotype_sources )[i] ;
			RUZ_CHECK( samples && genotypes ) ;
			std::size_t const number_of_samples = samples->get_number_of_individuals() ;
			std::vector< std::size_t > kept ;
			kept.reserve( number_of_samples ) ;
			try {
				sample_filter->test( *samples, std::bind( &push_back_vector, &kept, std::placeholders::_1 ) ) ;
			}
			catch( ruzerev::BadArgumentError const& e ) {
				std::string const missing = describe_missing_condition_columns( *samples, params.sample_data[i] ) ;
				if( missing.empty() ) {
					throw ;
				}
				std::string const said = e.get_message().empty() ? std::string() : ( e.get_message() + "; " ) ;
				throw ruzerev::BadArgumentError( e.get_function(), e.get_arguments(), said + missing ) ;
			}

			// The filter reports the samples that pass in ascending order.
			std::set< std::size_t > removed ;
			std::size_t next_kept = 0 ;
			for( std::size_t j = 0; j < number_of_samples; ++j ) {
				if( next_kept < kept.size() && kept[ next_kept ] == j ) {
					++next_kept ;
				} else {
					removed.insert( removed.end(), j ) ;
				}
			}
			// One index set for both sources, so that sample i is the same
			// sample in each.
			samples = ruzerev::SampleFilteringCohortIndividualSource::create( std::move( samples ), removed ) ;
			genotypes = ruzerev::SampleFilteringSNPDataSource::create( std::move( genotypes ), removed ) ;
		}
	}

	std::string context::choose_file_type( std::string const& keyword ) const {
		// "bed", the spelling the option's help shows, names the PLINK binary
		// fileset.
		if( keyword == "bed" ) {
			return "binary_ped" ;
		}
		// The settings refuse any keyword that is not a known type.
		RUZ_CHECK( ruzerev::is_known_file_type( keyword ) ) ;
		return keyword ;
	}

	namespace {
		// Says on the screen and in the log which files of a "#" path's set
		// the path leaves out by their ending (chr1.gen.gz beside chr2.gen
		// for chr#.gen), and how to read them all: the run would otherwise
		// read part of the set without a word.
		void note_files_left_out_of_the_set(
			ruvuzezezo::OstreamTee& out,
			std::size_t cohort,
			std::string const& path,
			std::vector< ruzerev::wildcard::FilenameMatch > const& files
		) {
			if( impl::taken_as_it_stands( path, files ) ) {
				return ;
			}
			std::size_t const name = path.rfind( '/' ) + 1 ;
			std::size_t const hash = path.find( '#', name ) ;
			RUZ_CHECK( hash != std::string::npos ) ;
			// The files of the path's part before the "#", whatever follows.
			std::vector< ruzerev::wildcard::FilenameMatch > candidates ;
			try {
				candidates = ruzerev::wildcard::find_files_by_chromosome( path.substr( 0, hash + 1 ), ruzerev::wildcard::eAllChromosomes, '#', "" ) ;
			}
			catch( ruzerev::FileNotFoundError const& ) {
				return ;
			}
			std::string const text = impl::describe_files_left_out_of_the_set( path, files, candidates ) ;
			if( !text.empty() ) {
				out << "!! Warning: cohort " << ( cohort + 1 ) << "'s -data " << text << "\n" << std::flush ;
			}
		}

		// A file of a "#" path whose variants lie on another chromosome than
		// its name gives is refused when such a variant is read.
		void refuse_variants_off_the_files_chromosomes(
			std::string const& path,
			std::string const& sample_file,
			std::vector< ruzerev::wildcard::FilenameMatch > const& files,
			ruzerev::SNPDataSource& genotypes
		) {
			if( impl::taken_as_it_stands( path, files ) ) {
				return ;
			}
			auto* const chain = dynamic_cast< ruzerev::SNPDataSourceChain* >( &genotypes ) ;
			RUZ_CHECK( chain && chain->number_of_members() == files.size() ) ;
			chain->refuse_variants_off_named_chromosomes(
				[path, sample_file, files]( std::size_t member, ruzerev::Chromosome const&, ruzerev::VariantIdentifyingData const& variant ) {
					return impl::describe_variant_off_the_files_chromosome(
						path, sample_file, files[ member ].filename(), files[ member ].match(),
						std::string( variant.get_primary_id() ) + " at position " + std::to_string( variant.get_position().position() ),
						std::string( variant.get_position().chromosome() )
					) ;
				}
			) ;
		}

		// Says in the log which files a "#" path matched, one line each with
		// the chromosome its name gives, so that a set with a file too many or
		// too few shows before anything is read. A path taken as it stands
		// (an existing file) says nothing.
		void note_matched_files(
			ruvuzezezo::OstreamTee& out,
			std::size_t cohort,
			std::string const& path,
			std::vector< ruzerev::wildcard::FilenameMatch > const& files
		) {
			if( impl::taken_as_it_stands( path, files ) ) {
				return ;
			}
			std::ostringstream text ;
			text << "Cohort " << ( cohort + 1 ) << "'s genotype path \"" << path << "\" matches " << files.size()
				<< ( files.size() == 1 ? " file" : " files" ) << ":\n" ;
			for( ruzerev::wildcard::FilenameMatch const& file: files ) {
				text << "  \"" << file.filename() << "\" (chromosome " << file.match() << ")\n" ;
			}
			out << text.str() << std::flush ;
		}

		// Says in the log how the first column of a GEN or SHAPEIT file
		// without a chromosome column was read, when its variants get no
		// chromosome from a "#" in its name or -assume_chromosome. When the
		// first column of every line names a chromosome, as plink2 and
		// bcftools write it, it was read as the chromosome: said once per
		// file. Otherwise the column is the SNPID and the variants have no
		// chromosome, so on X the males would be counted as diploid with no
		// other word: said for every SHAPEIT file, whose layout has a
		// chromosome column only by count, and for a GEN file whose first
		// lines named chromosomes until one did not, naming that line.
		void note_variants_without_chromosome(
			ruvuzezezo::OstreamTee& out,
			std::string const& filetype,
			std::vector< ruzerev::wildcard::FilenameMatch > const& files,
			ruzerev::SNPDataSource const& genotypes,
			bool assumed
		) {
			auto const* chain = dynamic_cast< ruzerev::SNPDataSourceChain const* >( &genotypes ) ;
			if( !chain ) {
				return ;
			}
			RUZ_CHECK( chain->number_of_members() == files.size() ) ;
			for( std::size_t j = 0; j < files.size(); ++j ) {
				ruzerev::SNPDataSource const& member = chain->get_member( j ) ;
				auto const* haps = dynamic_cast< ruzerev::ShapeITHaplotypesSNPDataSource const* >( &member ) ;
				auto const* gen = dynamic_cast< ruzerev::RuzErevSNPDataSource const* >( &member ) ;
				if( !( haps && filetype == "shapeit_haplotypes" ) && !gen ) {
					continue ;
				}
				ruzerev::FirstColumnScan const& scan = haps ? haps->first_column() : gen->first_column() ;
				std::string const& file = files[j].filename() ;
				char const* const export_option = haps ? "--export haps" : "--export oxford" ;
				if( scan.names_chromosomes ) {
					out << "Note: the first column of \"" << file << "\" names a chromosome on every line, as plink2 " << export_option
						<< " writes it (chromosome, ID, position, alleles): it is read as the chromosome, and the second column as the rsid.\n" ;
					continue ;
				}
				// Why a column that begins with chromosomes was not taken as one.
				std::string broken ;
				if( scan.line > 0 ) {
					broken = " The first column names a chromosome on the lines before line " + std::to_string( scan.line ) + " but not on that one (\""
						+ scan.field + "\"), so it is read as the SNPID, not as the chromosome." ;
				} else if( scan.unchecked ) {
					broken = " The first column names a chromosome on the first line, but the file can be read only once (a pipe),"
						" so its other lines could not be checked before the analysis, and it is read as the SNPID, not as the chromosome:"
						" save it to a file and give that file instead." ;
				}
				if( haps && !haps->has_chromosome_column() && files[j].match().empty() && !assumed ) {
					out << "!! Note: the variants of \"" << file << "\" have no chromosome. Its first line has 5 identifying"
						<< " columns, read as SNPID, rsid, position, allele 1, allele 2 (6 columns put the chromosome first); a file"
						<< " whose first column is the chromosome, as plink2 and bcftools write it, has the chromosome read as the SNPID."
						<< " Give the chromosome with -assume_chromosome, or by a \"#\" in the file name (file_#.haps for file_X.haps):"
						<< " without one, X is analysed as an autosome." << broken << "\n" << std::flush ;
				} else if( gen && !broken.empty() ) {
					out << "!! Note: the variants of \"" << file << "\" have no chromosome." << broken
						<< " Give the chromosome with -assume_chromosome, by a \"#\" in the file name (file_#.gen for file_X.gen),"
						<< " or in a column of its own (plink2 --export oxford-v2): without one, X is analysed as an autosome.\n" << std::flush ;
				}
			}
		}
	}

	namespace {
		// Says once per cohort, on the screen and in the log, when
		// -assume_chromosome is given and the cohort's files are VCF, whose
		// records take their chromosome from CHROM alone: the option gives
		// them none, nor overrides one, and would otherwise pass unremarked.
		void note_chromosome_not_assumed_for_vcf(
			ruvuzezezo::OstreamTee& out,
			std::size_t cohort,
			std::string const& assumed_chromosome,
			std::string const& filetype,
			std::vector< ruzerev::wildcard::FilenameMatch > const& files
		) {
			if( assumed_chromosome.empty() ) {
				return ;
			}
			for( ruzerev::wildcard::FilenameMatch const& file: files ) {
				if( ( filetype == "guess" ? ruzerev::uniformise( file.filename() ).first : filetype ) == "vcf" ) {
					out << "!! Note: -assume_chromosome " << ruzerev::string_utils::shell_word( assumed_chromosome ) << " does not apply to cohort "
						<< ( cohort + 1 ) << "'s VCF \"" << file.filename() << "\"" << ( files.size() > 1 ? " (nor to the other files of its \"#\" path)" : "" )
						<< ": a VCF's records take their chromosome from its CHROM column alone, so each keeps the one written there"
						<< " (a record whose CHROM is \".\" has none: write the chromosome there).\n" << std::flush ;
					return ;
				}
			}
		}

		// Says once per cohort, on the screen and in the log, when its VCF
		// files are read on their calls (GT, as they are when -genotype_field
		// is not given) although their headers declare genotype probabilities
		// (GP) beside them, as imputation servers write them: the uncertainty
		// of the imputation is then not used, and nothing else would say so.
		// (A file without GT is refused when read, saying what it has.)
		void note_probabilities_not_read(
			ruvuzezezo::OstreamTee& out,
			std::size_t cohort,
			std::string const& genotype_field,
			ruzerev::SNPDataSource const& genotypes
		) {
			if( genotype_field != ":genotypes:" && genotype_field != "GT" ) {
				return ;
			}
			auto const* chain = dynamic_cast< ruzerev::SNPDataSourceChain const* >( &genotypes ) ;
			if( !chain ) {
				return ;
			}
			std::vector< std::string > declaring ;
			for( std::size_t j = 0; j < chain->number_of_members(); ++j ) {
				ruzerev::SNPDataSource const& member = chain->get_member( j ) ;
				if( !dynamic_cast< ruzerev::VCFFormatSNPDataSource const* >( &member ) ) {
					continue ;
				}
				ruzerev::SNPDataSource::Metadata const metadata = member.get_metadata() ;
				auto const range = metadata.equal_range( "FORMAT" ) ;
				bool gt = false, gp = false ;
				for( auto where = range.first; where != range.second; ++where ) {
					auto const id = where->second.find( "ID" ) ;
					if( id != where->second.end() ) {
						gt = gt || id->second == "GT" ;
						gp = gp || id->second == "GP" ;
					}
				}
				if( gt && gp ) {
					declaring.push_back( member.get_source_spec() ) ;
				}
			}
			if( declaring.empty() ) {
				return ;
			}
			out << "!! Note: the header of cohort " << ( cohort + 1 ) << "'s VCF \"" << declaring.front() << "\""
				<< ( declaring.size() > 1 ? " (and of " + std::to_string( declaring.size() - 1 ) + " more of its files)" : std::string() )
				<< " declares genotype probabilities (FORMAT GP), but its genotype calls (GT) are analysed, as they are when"
				<< " -genotype_field is not given: each call is taken as certain, and the uncertainty of imputation is not used."
				<< " Give -genotype_field GP to analyse the probabilities.\n" << std::flush ;
		}
	}

	void context::construct_plain_data_sources( SampleSources* sample_sources, GenotypeSources* genotype_sources ) const {
		RUZ_CHECK( sample_sources && genotype_sources ) ;
		RUZ_CHECK( params.sample_data.size() == params.data.size() ) ;
		RUZ_CHECK( sample_sources->empty() && genotype_sources->empty() ) ;

		std::size_t const number_of_cohorts = params.data.size() ;
		sample_sources->resize( number_of_cohorts ) ;
		genotype_sources->resize( number_of_cohorts ) ;

		std::string const filetype = choose_file_type( params.filetype ) ;
		// The chromosome of the variants of a single named file whose format
		// does not say; files found through the wildcard take theirs from
		// their names instead. Empty means unknown.
		std::string const assumed_chromosome = params.assume_chromosome.value_or( std::string() ) ;
		// Files are opened without it, so that a file that names its
		// chromosome (in a column, or in the first of five) says so; the
		// chain then gives it to the variants that have none, and refuses a
		// file that names another.

		for( std::size_t i = 0; i < number_of_cohorts; ++i ) {
			refuse_standard_input_unless_bgen( i, filetype ) ;
			// The sample file is read before the genotype files are looked
			// for, and each cohort is complete before the next one is begun.
			try {
				ruzerev::CohortIndividualSource::ConstUniquePtr samples = ruzerev::CohortIndividualSource::create(
					params.sample_data[i], params.missing_code, "categorical"
				) ;
				std::vector< ruzerev::wildcard::FilenameMatch > const files = impl::find_genotype_files(
					params.data[i], params.sample_data[i],
					[&]( std::vector< ruzerev::wildcard::FilenameMatch > const& found ) {
						note_matched_files( params.ostream_tee, i, params.data[i], found ) ;
					}
				) ;
				// One file taken as it stands (not a "#" set, whose names give
				// the chromosome); a VCF's records take theirs from CHROM alone.
				bool const assumed = !assumed_chromosome.empty() && impl::taken_as_it_stands( params.data[i], files )
					&& ( filetype == "guess" ? ruzerev::uniformise( params.data[i] ).first : filetype ) != "vcf" ;
				note_chromosome_not_assumed_for_vcf( params.ostream_tee, i, assumed_chromosome, filetype, files ) ;
				note_files_left_out_of_the_set( params.ostream_tee, i, params.data[i], files ) ;
				ruzerev::SNPDataSource::UniquePtr genotypes ;
				try {
					genotypes = open_genotype_files( params.ostream_tee, i, params.sample_data[i], *samples, files, filetype ) ;
				} catch( ruzerev::FormatUnsupportedError const& e ) {
					// The reader knows its file, not the -data path it came
					// from: every file of a "#" set is to be written again.
					if( e.get_format() != "VCFv4.3" ) {
						throw ;
					}
					throw ruzerev::FormatUnsupportedError(
						e.get_source(), e.get_format(), ruzerev::vcf::describe_version_conversion( e.get_source(), params.data[i] )
					) ;
				}
				refuse_variants_off_the_files_chromosomes( params.data[i], params.sample_data[i], files, *genotypes ) ;
				if( assumed ) {
					auto* const chain = dynamic_cast< ruzerev::SNPDataSourceChain* >( genotypes.get() ) ;
					RUZ_CHECK( chain ) ;
					chain->set_assumed_chromosome( ruzerev::Chromosome( assumed_chromosome ), "-assume_chromosome" ) ;
				}
				note_variants_without_chromosome( params.ostream_tee, filetype, files, *genotypes, assumed ) ;
				note_probabilities_not_read( params.ostream_tee, i, params.genotype_field, *genotypes ) ;
				( *sample_sources )[i] = std::move( samples ) ;
				( *genotype_sources )[i] = std::move( genotypes ) ;
			}
			catch( ... ) {
				// A pair given the wrong way round fails in ways that do not
				// say so (a genotype file read as a sample file): say it
				// before the error is reported.
				params.ostream_tee << note_on_the_order_of( i, params.data[i], params.sample_data[i] )
					<< note_on_one_file_type( params.data, filetype, i ) << std::flush ;
				throw ;
			}
		}
		RUZ_CHECK( sample_sources->size() == number_of_cohorts && genotype_sources->size() == number_of_cohorts ) ;
	}

	void context::refuse_standard_input_unless_bgen( std::size_t cohort, std::string const& filetype ) const {
		// "-" reads standard input only as BGEN; any other type would look for
		// a file of that name. One that exists is read as asked.
		std::error_code error ;
		if( params.data[ cohort ] != "-" || filetype == "bgen" || std::filesystem::exists( "-", error ) ) {
			return ;
		}
		params.ostream_tee << "!! Error: cohort " << ( cohort + 1 ) << "'s genotype data are to be read from standard input (-data -),"
			<< " which is possible only for BGEN data: add -filetype bgen.\n" ;
		ruvuzezezo::flush_and_halt( params.ostream_tee ) ;
	}

	void context::check_plain_data_sources( SampleSources const& sample_sources, GenotypeSources const& genotype_sources ) const {
		RUZ_CHECK( sample_sources.size() == genotype_sources.size() ) ;
		// The messages name each cohort's files as the command line gave them.
		RUZ_CHECK( sample_sources.size() == params.sample_data.size() && sample_sources.size() == params.data.size() ) ;
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;

		// Every cohort's sample counts are checked before any columns.
		for( std::size_t i = 0; i < sample_sources.size(); ++i ) {
			RUZ_CHECK( sample_sources[i] && genotype_sources[i] ) ;
			std::size_t const in_samples = sample_sources[i]->get_number_of_individuals() ;
			std::size_t const in_genotypes = genotype_sources[i]->number_of_samples() ;
			if( in_samples != in_genotypes ) {
				// A haplotype file given without -filetype gets here, read as GEN.
				std::string const read_as_gen = ruzerev::describe_read_as_gen( params.data[i], choose_file_type( params.filetype ) ) ;
				out << "!! Error: the number of individuals (" << in_samples << ") in the sample file \""
					<< params.sample_data[i] << "\"\n"
					<< "   differs from the number (" << in_genotypes << ") in the genotypes file \""
					<< params.data[i] << "\".\n"
					<< ( read_as_gen.empty() ? std::string() : "   " + read_as_gen + ".\n" )
					<< note_on_the_order_of( i, params.data[i], params.sample_data[i] )
					<< note_on_one_file_type( params.data, choose_file_type( params.filetype ), i )
					<< std::flush ;
				throw ruzerev::MismatchError( mismatch_function, mismatch_subject, params.sample_data[i], params.data[i] ) ;
			}
		}

		// The samples of the files that name theirs (BGEN files that store
		// identifiers, VCF, dosage and HLA files, PLINK filesets), file by
		// file; long-format files took the sample file's samples when they
		// were opened.
		for( std::size_t i = 0; i < sample_sources.size(); ++i ) {
			SampleNaming naming ;
			genotype_sources[i]->visit_sample_naming( naming ) ;
			bool noted = false ;
			for( SampleNaming::File const& file: naming.files ) {
				std::string const genotype_file = naming.files.size() == 1 ? params.data[i] : file.source->get_source_spec() ;
				FileIdentifiers identifiers ;
				if( file.stores_sample_ids ) {
					if( stored_identifiers_are_id_1( *file.source, *sample_sources[i] ) ) {
						continue ;
					}
					identifiers = stored_identifiers( *file.source, genotype_file ) ;
				} else if( file.fileset ) {
					identifiers = fam_identifiers( *file.fileset ) ;
				} else {
					continue ;
				}
				noted = check_sample_identifiers( out, i, genotype_file, params.sample_data[i], identifiers, *sample_sources[i], noted ) ;
			}
		}

		if( sample_sources.empty() ) {
			return ;
		}
		ruzerev::CohortIndividualSource::ColumnSpec const first = sample_sources[0]->get_column_spec() ;
		for( std::size_t i = 1; i < sample_sources.size(); ++i ) {
			if( first != sample_sources[i]->get_column_spec() ) {
				out << "!! Error: mismatch in column names or types between the sample files\n"
					<< "     \"" << params.sample_data[0] << "\",\n"
					<< "     \"" << params.sample_data[i] << "\".\n"
					<< "!! All sample files must have identical column names and types.\n"
					<< describe_column_difference( first, sample_sources[i]->get_column_spec(), params.sample_data[0], params.sample_data[i] )
					<< std::flush ;
				throw ruzerev::MismatchError(
					mismatch_function, mismatch_subject,
					sample_sources[0]->get_source_spec(), sample_sources[i]->get_source_spec()
				) ;
			}
		}
	}

	std::vector< std::vector< ruzerev::VariantIdentifyingData > > context::get_all_cohort_snps(
		GenotypeSources const& genotype_sources
	) const {
		RUZ_CHECK( !genotype_sources.empty() ) ;
		std::vector< std::vector< ruzerev::VariantIdentifyingData > > result ;
		result.reserve( genotype_sources.size() ) ;
		for( auto const& source: genotype_sources ) {
			RUZ_CHECK( source ) ;
			source->reset_to_start() ;
			result.push_back( ruzerev::get_list_of_snps_in_source( *source ) ) ;
		}
		return result ;
	}
}
