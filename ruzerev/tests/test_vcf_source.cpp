/*
 * Writes small VCF texts to a temporary directory, reads them back through the variant source and
 * compares values and error messages with literal expectations. The calls go in a fixed order:
 * create a source, ask for a variant's identity, then take a reader for its data or ignore the
 * data, which is the step that moves the source to the next variant. Two helpers, genotypes() and
 * read_all(), turn that loop into strings that can be compared. The shared texts metadata, columns
 * and header fix the line numbers quoted in the expected errors. Malformed data lines come from a
 * table, and each is run twice, once reading genotype values and once listing variants, because
 * the two do not notice the same errors.
 */
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <Eigen/Core>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/VCFFormatSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "ParamNames.hpp"
#include "SourceTesting.hpp"
#include "TempDir.hpp"

using namespace ruzerev ;
using namespace testing_support ;

namespace {
	// Five metadata lines, so the column line is line 6 and the k-th data
	// line (from 0) is line 7 + k, counted from 1.
	std::string const metadata =
		"##fileformat=VCFv4.2\n"
		"##INFO=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
		"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
		"##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n"
		"##FORMAT=<ID=DS,Number=1,Type=Float,Description=\"Dosage\">\n" ;
	// Stops after FORMAT with no line end, so that a test can append its own sample names, or just
	// a line end for a file without samples.
	std::string const columns = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT" ;
	// Built from the two strings above, which must stay defined before it: strings at namespace
	// scope in one file are initialised in the order of their definitions.
	std::string const header = metadata + columns + "\ts1\ts2\ts3\n" ;

	// The lines differ on purpose. The first has both fields for diploid samples; the second has
	// GT alone, a missing ALT and a missing call; the third has no chromosome, an empty piece in
	// its ID, a haploid sample (0:0.2,0.8) and a sample with both fields missing. The expected
	// lists of the first test follow from these lines, so a change here must be carried over
	// there.
	std::string const three_variants = header +
		"1\t100\trs1,.,snp1\tA\tG\t50\tPASS\tDP=3\tGT:GP\t0/0:1,0,0\t0/1:0.1,0.8,0.1\t1|1:0,0.25,0.75\n"
		"1\t200\t.\tC\t.\t.\t.\t.\tGT\t0/0\t./.\t0/0\n"
		".\t300\trs3,,x\tT\tC\t.\t.\t.\tGT:GP\t1/0:0.5,0.5,0\t0:0.2,0.8\t.:.\n" ;

	// Each sample's three genotype values, "AA,AB,BB" joined by " | "; or,
	// when the reader made no call on the setter, "no values".
	std::string genotypes( VariantDataReader& reader, std::string const& spec ) {
		// Starts with no rows, so that a matrix nobody filled can be told from one filled with
		// zeros, which is what missing calls give. A file with no samples also ends as "no
		// values".
		Eigen::MatrixXd matrix( 0, 3 ) ;
		vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( matrix, "identity" ) ;
		reader.get( spec, setter ) ;
		if( matrix.rows() == 0 ) {
			return "no values" ;
		}
		std::ostringstream out ;
		for( Eigen::Index i = 0; i < matrix.rows(); ++i ) {
			// One row is one sample and the separator goes before each row but the first: 0/0 then
			// 0/1 comes out as "1,0,0 | 0,1,0".
			out << ( i ? " | " : "" ) << matrix( i, 0 ) << "," << matrix( i, 1 ) << "," << matrix( i, 2 ) ;
		}
		return out.str() ;
	}

	// Every variant's identity and values of `spec`, read through readers.
	std::vector< std::string > read_all( SNPDataSource& source, std::string const& spec = ":genotypes:" ) {
		std::vector< std::string > result ;
		VariantIdentifyingData v ;
		// Ends when the source has no further variant. Taking the reader inside the loop is what
		// makes the next call give a new variant; without it the same identity would come back and
		// the loop would not end.
		while( source.get_snp_identifying_data( &v ) ) {
			VariantDataReader::UniquePtr reader = source.read_variant_data() ;
			// The values are fetched while this variant is still the current one, before the next
			// identity is asked for. For the first line of three_variants the result is "rs1
			// [snp1] 1 100 A G = 1,0,0 | 0,1,0 | 0,0,1".
			result.push_back( string_utils::to_string( v ) + " = " + genotypes( *reader, spec ) ) ;
		}
		return result ;
	}
}

TEST( VCFSource, ReadsIdentitiesAndGenotypeFieldsPlainAndGzipAndRewinds ) {
	// Values read from GT. The ID "rs1,.,snp1" keeps rs1 as the primary name and snp1 as the other
	// one, dropping the "." piece. The call 1/0 counts as heterozygous whichever allele comes
	// first, the phased 1|1 reads like 1/1, and the missing ./. gives three zeros rather than
	// leaving the sample out.
	std::vector< std::string > const calls = {
		"rs1 [snp1] 1 100 A G = 1,0,0 | 0,1,0 | 0,0,1",
		// ALT "." gives one allele; the variant is still read as having two.
		". 1 200 C  = 1,0,0 | 0,0,0 | 1,0,0",
		// CHROM "." is no chromosome; an empty ID piece names nothing. A
		// haploid call is coded as homozygous.
		"rs3 [x] NA 300 T C = 0,1,0 | 1,0,0 | 0,0,0"
	} ;
	// Values read from GP. A haploid sample has two of them, one per allele, and they go to the
	// two homozygous places with zero between: 0.2,0.8 becomes 0.2,0,0.8. The missing entry of the
	// last sample gives zeros.
	std::vector< std::string > const probabilities = {
		"rs1 [snp1] 1 100 A G = 1,0,0 | 0.1,0.8,0.1 | 0,0.25,0.75",
		// This line's FORMAT has no GP: the setter gets no call at all.
		". 1 200 C  = no values",
		"rs3 [x] NA 300 T C = 0.5,0.5,0 | 0.2,0,0.8 | 0,0,0"
	} ;
	TempDir dir ;
	// Both passes are held to the same expectations, so compression must make no difference to
	// what is read.
	for( bool gzip: { false, true } ) {
		SCOPED_TRACE( gzip ) ;
		std::string const file = dir.write( gzip ? "v.vcf.gz" : "v.vcf", three_variants, gzip ) ;
		// The chromosome passed here differs from those in the file, yet the expected identities
		// keep 1, 1 and NA: it neither replaces CHROM nor fills in a missing one.
		auto source = SNPDataSource::create( file, Chromosome( "7" ) ) ;
		// No file type is given, so this checks that create() picks the VCF reader by itself, for
		// the plain and the compressed name alike.
		ASSERT_TRUE( dynamic_cast< VCFFormatSNPDataSource* >( source.get() ) ) ;
		EXPECT_EQ( source->number_of_samples(), 3u ) ;
		EXPECT_EQ( source->get_source_spec(), file ) ;
		EXPECT_EQ( source->get_summary( "  " ), "  " + file ) ;
		EXPECT_FALSE( source->total_number_of_snps() ) ;
		std::vector< std::string > ids ;
		// Joining index and name into one string checks both at once: "0s1" says that the samples
		// are numbered from 0, in column order.
		source->get_sample_ids( [&]( std::size_t i, std::string const& id ) { ids.push_back( std::to_string( i ) + id ) ; } ) ;
		EXPECT_EQ( ids, ( std::vector< std::string >{ "0s1", "1s2", "2s3" } ) ) ;

		EXPECT_EQ( read_all( *source ), calls ) ;
		// Running out of variants leaves the source false. It has to be rewound before it can be
		// read again, as the next steps do.
		EXPECT_FALSE( *source ) ;
		EXPECT_EQ( source->number_of_snps_read(), 3u ) ;
		source->reset_to_start() ;
		EXPECT_EQ( read_all( *source, "GP" ), probabilities ) ;
		// Rewinding halfway through, after an identity was handed out.
		source->reset_to_start() ;
		VariantIdentifyingData v ;
		// Takes the identity but not the data, so the rewind that follows happens in the middle of
		// a line. The next read must start at the first variant again, with nothing left over from
		// this one.
		ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
		source->reset_to_start() ;
		// Leaves the source at its end. The listing that follows is still expected to find 3
		// variants, with no rewind in between.
		EXPECT_EQ( read_all( *source ), calls ) ;
		// Listing skips every line's sample columns.
		EXPECT_EQ( get_list_of_snps_in_source( *source ).size(), 3u ) ;
	}
}

TEST( VCFSource, IdentityAskedTwiceIsTheSameVariant ) {
	TempDir dir ;
	VCFFormatSNPDataSource source( dir.write( "v.vcf", three_variants ) ) ;
	VariantIdentifyingData first, again ;
	ASSERT_TRUE( source.get_snp_identifying_data( &first ) ) ;
	// Neither a reader was taken nor the data ignored since the first call, so the source has not
	// moved and must repeat its answer.
	ASSERT_TRUE( source.get_snp_identifying_data( &again ) ) ;
	EXPECT_EQ( first, again ) ;
	EXPECT_EQ( first.get_primary_id(), "rs1" ) ;
	// Ignoring the data finishes the variant just as taking a reader does: the next identity is
	// the one at position 200.
	source.ignore_snp_probability_data() ;
	ASSERT_TRUE( source.get_snp_identifying_data( &again ) ) ;
	EXPECT_EQ( again.get_position().position(), 200u ) ;
}

TEST( VCFSource, ReaderSpecsAndUnsupportedFields ) {
	TempDir dir ;
	VCFFormatSNPDataSource source( dir.write( "v.vcf", three_variants ) ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source.get_snp_identifying_data( &v ) ) ;
	VariantDataReader::UniquePtr reader = source.read_variant_data() ;
	EXPECT_EQ( reader->get_number_of_samples(), 3u ) ;
	// This line's FORMAT elements in order, then the generic name of GT.
	EXPECT_EQ( supported_specs( *reader ), ( std::vector< std::string >{ "GT/Integer", "GP/Probability", ":genotypes:/Integer" } ) ) ;
	// DS is supported although this line's FORMAT lacks it, since the metadata declare it; the
	// list of specs above holds just what the line has. The generic name ":intensities:" is
	// accepted here too, even though the get() below refuses it.
	for( std::string const spec: { "GT", "GP", "DS", ":genotypes:", ":intensities:" } ) {
		EXPECT_TRUE( reader->supports( spec ) ) << spec ;
	}
	EXPECT_FALSE( reader->supports( "XY" ) ) ;
	// DP is declared, but as an INFO field. It is no per-sample field, so it is no more supported
	// than the undeclared XY.
	EXPECT_FALSE( reader->supports( "DP" ) ) ;
	// ":intensities:" reads XY, which this file does not declare.
	for( std::string const spec: { ":intensities:", "XY", "DP" } ) {
		// The message names the field that the spec stands for, not the spec asked for:
		// ":intensities:" is reported as "XY", while the other two are reported as given.
		std::string const field = spec == ":intensities:" ? "XY" : spec ;
		EXPECT_EQ(
			message_of( [&]() { genotypes( *reader, spec ) ; } ),
			"ruzerev::OperationUnsupportedError: ruzerev::impl::VCFFormatDataReader::get() / get \"" + field + "\" / " + source.get_source_spec()
		) ;
	}
	// A declared field that this line's FORMAT does not list gives no values.
	RecordingSetter any( expecting( ePerUnorderedGenotype, eProbability ) ) ;
	reader->get( "DS", any ) ;
	// An empty record means that not even the opening call with the sizes was made. Had the field
	// been read, the text would begin with "init", as it does in the multi-allelic test at the
	// end.
	EXPECT_EQ( any.text, "" ) ;
	// Whether or not the line has it, a field the genotype setter cannot take
	// is refused up front, from its declaration.
	EXPECT_EQ(
		message_of( [&]() { genotypes( *reader, "DS" ) ; } ),
		"ruzerev:InputError: An input error occured in source \"" + source.get_source_spec() + "\": field DS holds dosages"
		" (expected allele counts), from which the genotype probabilities cannot be recovered: use -genotype_field GP or GT."
	) ;
}

// A field that cannot give genotype probabilities is refused, before any of
// its values is read, with what it holds and what to use instead (the
// genotype fields the file declares); the sample columns need not even hold it.
TEST( VCFSource, FieldsThatGiveNoGenotypesAreRefusedFromTheirDeclaration ) {
	// GT and GP are left out here because each entry of files adds its own choice of them. All
	// seven fields are declared in every file, while the record lists just GL, PL and AD, and DS
	// in one case. The others can therefore be refused from their declaration alone.
	std::string const declarations =
		"##FORMAT=<ID=GL,Number=G,Type=Float,Description=\"Genotype likelihoods\">\n"
		"##FORMAT=<ID=GLD,Number=.,Type=Float,Description=\"Likelihoods, any number\">\n"
		"##FORMAT=<ID=PL,Number=G,Type=Integer,Description=\"Phred-scaled likelihoods\">\n"
		"##FORMAT=<ID=PP,Number=G,Type=Integer,Description=\"Phred-scaled posteriors\">\n"
		"##FORMAT=<ID=DS,Number=A,Type=Float,Description=\"Dosage\">\n"
		"##FORMAT=<ID=AD,Number=R,Type=Integer,Description=\"Allelic depths\">\n"
		"##FORMAT=<ID=FT,Number=1,Type=String,Description=\"Filter\">\n" ;
	// The first half of the expected message, which depends on the field asked for. GL, PL, PP and
	// DS each have a reason of their own; the remaining three get a general one that quotes
	// Number, Type and Description. GLD is among those, so a name that merely begins with GL is
	// not taken for GL.
	struct Case { std::string field ; std::string what ; } const cases[] = {
		{ "GL", "field GL holds genotype likelihoods, not probabilities" },
		{ "PL", "field PL holds phred-scaled genotype likelihoods, not probabilities" },
		{ "PP", "field PP holds phred-scaled genotype posterior probabilities, which are not read as genotypes" },
		{ "DS", "field DS holds dosages (expected allele counts), from which the genotype probabilities cannot be recovered" },
		{ "GLD", "field GLD holds neither genotype calls nor genotype probabilities (declared with Number=., Type=Float: \"Likelihoods, any number\")" },
		{ "AD", "field AD holds neither genotype calls nor genotype probabilities (declared with Number=R, Type=Integer: \"Allelic depths\")" },
		{ "FT", "field FT holds neither genotype calls nor genotype probabilities (declared with Number=1, Type=String: \"Filter\")" },
	} ;
	std::string const gt = "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n" ;
	std::string const gp = "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"p\">\n" ;
	// The genotype fields advised are those declared and in the record's
	// FORMAT: one declared but missing from the record would read every
	// sample as missing. GP is read with or without GT. A record of
	// dosages alone gets the command that converts the file ("<file>").
	std::string const no_gt = " but the record 1:100 (ID \"rs1\") has neither GT nor GP (its FORMAT is " ;
	std::string const cannot = "), so its genotypes cannot be analysed" ;
	// The second half of the message, which depends on what the file declares and the record
	// holds. Both format and values end in a colon unless empty, because they are put before
	// "GL:PL:AD" and its values: "GT:" gives "GT:GL:PL:AD" with "0/1:0,-1,-2:0,10,20:3,4".
	struct Genotypes { std::string declared ; std::string format ; std::string values ; std::string advice ; } const files[] = {
		{ gt + gp, "GT:GP:", "0/1:0,1,0:", "use -genotype_field GP or GT" },
		{ gt, "GT:", "0/1:", "use -genotype_field GT" },
		{ gt + gp, "GT:", "0/1:", "use -genotype_field GT" },
		{ "", "", "", "this file declares neither GT nor GP, so its genotypes cannot be analysed" },
		{ gp, "GP:", "0,1,0:", "use -genotype_field GP" },
		{ gt + gp, "GP:", "0,1,0:", "use -genotype_field GP" },
		{ gt, "", "", "the header declares GT" + no_gt + "\"GL:PL:AD\"" + cannot },
		{ gt, "DS:", "1:", "the record 1:100 (ID \"rs1\") has neither GT nor GP: plink2 writes its dosages in a BGEN file, which can be"
			" analysed, as genotype probabilities (each dosage as the probabilities of the two genotypes nearest it, the sample taken to be"
			" diploid; plink2 refuses a dosage on X, Y or MT, whose ploidy it does not tell: such records need their GT or GP): run plink2 --vcf"
			" '<file>' dosage=DS --allow-extra-chr --export bgen-1.2 ref-first --out '<stem>' and give -data '<stem>.bgen' in place of '<file>'" },
	} ;
	TempDir dir ;
	// Pairs every file with every field, 8 by 7, so the two halves of the message are shown to be
	// independent of each other.
	for( Genotypes const& g: files ) {
		std::string const file = dir.write( "v.vcf",
			"##fileformat=VCFv4.2\n" + g.declared + declarations + columns + "\ts1\ts2\n"
			"1\t100\trs1\tA\tG\t.\t.\t.\t" + g.format + "GL:PL:AD\t" + g.values + "0,-1,-2:0,10,20:3,4\t.\n"
		) ;
		std::string advice = g.advice ;
		for( auto const& mark: { std::make_pair( std::string( "<file>" ), file ), std::make_pair( std::string( "<stem>" ), dir.path( "v" ) ) } ) {
			// Replaces each occurrence, since the command names the file and its stem more than
			// once. The search restarts at the beginning each time, so it ends only because the
			// path put in does not itself contain the mark.
			for( std::size_t at = advice.find( mark.first ); at != std::string::npos; at = advice.find( mark.first ) ) {
				advice.replace( at, mark.first.size(), mark.second ) ;
			}
		}
		for( Case const& c: cases ) {
			SCOPED_TRACE( g.advice + ": " + c.field ) ;
			// A new source for each field, so that a refused request cannot influence the next
			// one.
			auto source = SNPDataSource::create( file, Chromosome() ) ;
			VariantIdentifyingData v ;
			ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
			VariantDataReader::UniquePtr reader = source->read_variant_data() ;
			EXPECT_EQ(
				message_of( [&]() { genotypes( *reader, c.field ) ; } ),
				"ruzerev:InputError: An input error occured in source \"" + file + "\": " + c.what + ": " + advice + "."
			) ;
		}
	}
}

// Here the column line ends at FORMAT. Both records can be listed and read, but there is nobody to
// give values for.
TEST( VCFSource, FileWithoutSamples ) {
	TempDir dir ;
	std::string const content = metadata + columns + "\n"
		"1\t100\trs1\tA\tG\t.\t.\t.\tGT\n"
		"1\t200\trs2\tA\tC\t.\t.\t.\tGT:XX\n" ;
	auto source = SNPDataSource::create( dir.write( "v.vcf", content ), Chromosome() ) ;
	EXPECT_EQ( source->number_of_samples(), 0u ) ;
	EXPECT_EQ( get_list_of_snps_in_source( *source ).size(), 2u ) ;
	source->reset_to_start() ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	VariantDataReader::UniquePtr reader = source->read_variant_data() ;
	EXPECT_EQ( genotypes( *reader, ":genotypes:" ), "no values" ) ;
	// With no samples an unknown field is not an error: it gives no values. In a file with
	// samples, a get() of an undeclared field throws.
	EXPECT_EQ( genotypes( *reader, "no such field" ), "no values" ) ;
	// Without samples FORMAT is not checked against the metadata; an
	// undeclared element is not offered.
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	// Replaces the reader of the first record. Having taken that one is what lets the identity
	// call above move on to rs2, whose FORMAT is GT:XX.
	reader = source->read_variant_data() ;
	std::vector< std::string > specs ;
	reader->get_supported_specs( [&]( std::string const& spec, std::string const& ) { specs.push_back( spec ) ; } ) ;
	EXPECT_EQ( specs, ( std::vector< std::string >{ "GT", ":genotypes:" } ) ) ;
	// The file has two records and the reader of the second has been taken, so this call finds the
	// end.
	EXPECT_FALSE( source->get_snp_identifying_data( &v ) ) ;
}

// Metadata passed to create() take the place of the file's own for deciding which FORMAT keys are
// declared. A key that the file declares but the given metadata do not is then refused.
TEST( VCFSource, GivenMetadataReplacesTheFiles ) {
	TempDir dir ;
	std::string const file = dir.write( "v.vcf", header + "1\t100\trs1\tA\tG\t.\t.\t.\tGT:GP\t0/0:1,0,0\t0/1:0,1,0\t1/1:0,0,1\n" ) ;
	// Declares GP (as the file does) and HQ, but not GT.
	SNPDataSource::Metadata given ;
	given.insert( { "FORMAT", { { "ID", "GP" }, { "Number", "G" }, { "Type", "Float" }, { "Description", "p" } } } ) ;
	// Kept beside GP under the same key "FORMAT", one entry per declaration. HQ is not in the
	// file, so finding it in get_metadata() shows that the given set is what the source reports.
	given.insert( { "FORMAT", { { "ID", "HQ" }, { "Number", "2" }, { "Type", "Integer" }, { "Description", "q" } } } ) ;
	auto source = SNPDataSource::create( file, Chromosome(), given, "vcf" ) ;
	// Compares the whole set: the source must not merge in GT, DS or the INFO line from the file.
	EXPECT_EQ( source->get_metadata(), given ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	// FORMAT lists GT, which the given metadata does not declare.
	EXPECT_EQ(
		message_of( [&]() { source->read_variant_data() ; } ),
		"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 7, column 9: FORMAT lists the key \"GT\","
		" which no ##FORMAT header line declares."
	) ;
	// The failed read leaves the source partway through the line, so the second attempt starts
	// afresh from the first variant.
	source->reset_to_start() ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	// Skipping a variant checks FORMAT just as reading it does. The 29 characters compared are the
	// error's type with its colon, so the rest of the message is left open here.
	EXPECT_EQ( message_of( [&]() { source->ignore_snp_probability_data() ; } ).substr( 0, 29 ), "ruzerev::MalformedInputError:" ) ;

	// The file's own metadata lines are still read and checked.
	std::string const bad = dir.write( "bad.vcf", "##fileformat=VCFv4.3\n" + columns + "\n" ) ;
	// The file name up to and including its last slash is the directory, so the suggested output
	// lands beside the input with "v42_" before its name. A path without a slash would give an
	// empty directory, as npos + 1 wraps round to 0.
	EXPECT_EQ(
		message_of( [&]() { SNPDataSource::create( bad, Chromosome(), given, "vcf" ) ; } ),
		"ruzerev::FormatUnsupportedError: Source \"" + bad + "\" is in format \"VCFv4.3\", which is unsupported:"
		" VCF 4.3 is not supported: write it as VCF 4.2, keeping its fields: run bcftools view -Ov '" + bad + "' | sed"
		" '1s/^##fileformat=VCFv4\\.3$/##fileformat=VCFv4.2/' | bcftools view -Oz -o '" + bad.substr( 0, bad.rfind( '/' ) + 1 )
		+ "v42_bad.vcf.gz' and give -data '" + bad.substr( 0, bad.rfind( '/' ) + 1 ) + "v42_bad.vcf.gz' in place of '" + bad + "'."
	) ;

	// Declarations the field types cannot use are named with the file.
	SNPDataSource::Metadata unusable ;
	// The declaration is well formed as text, but GT cannot have Number 2. The error comes from
	// create(), before a variant is asked for.
	unusable.insert( { "FORMAT", { { "ID", "GT" }, { "Number", "2" }, { "Type", "String" }, { "Description", "g" } } } ) ;
	EXPECT_EQ(
		message_of( [&]() { SNPDataSource::create( file, Chromosome(), unusable, "vcf" ) ; } ),
		"ruzerev:InputError: An input error occured in source \"" + file + "\": its ##FORMAT header lines cannot be used:"
		" the FORMAT field GT: \"Number\" of GT field must be encoded as . or 1 in metadata.."
	) ;
}

TEST( VCFSource, ColumnLineErrorsNameItsLine ) {
	// The tail shared by the messages about wrong column names and a wrong number of columns; the
	// cases put their own opening before it.
	std::string const expected = ": the header line must begin with the nine column names #CHROM, POS, ID, REF, ALT, QUAL, FILTER,"
		" INFO and FORMAT, separated by tabs, followed by one name per sample" ;
	struct Case { std::string name ; std::string column_line ; std::string message ; } const cases[] = {
		// A sites-only file has no FORMAT and no samples.
		{ "sites only", "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n",
			"The header line ends with INFO: the file has no FORMAT and sample columns, so it holds no genotypes" },
		{ "lower case", "#chrom\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\n", "Column 1 is named \"#chrom\"" + expected },
		{ "blank separated", "#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT s1\n", "It has 1 columns" + expected },
		{ "missing", "", "The file ends after its metadata lines, without the header line (#CHROM ...)" },
		// CR LF reads as LF: a carriage return left at the end of the line.
		{ "carriage return before a Windows line end", "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\r\r\n",
			"The line ends in a carriage return: the file has Windows line ends (CR LF); convert them to Unix line ends first,"
			" e.g. with dos2unix or tr -d '\\r'" },
	} ;
	TempDir dir ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::string const file = dir.write( "v.vcf", metadata + c.column_line ) ;
		EXPECT_EQ(
			message_of( [&]() { SNPDataSource::create( file, Chromosome() ) ; } ),
			"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 6: " + c.message + "."
		) ;
	}
}

namespace {
	// One text and the two results it must give. The results are written as outcome() returns
	// them, from the word "line" on, without the error's type and the file name.
	struct DataCase {
		std::string name ;
		std::string lines ;        // after the header of three samples
		std::string when_read ;    // error of reading every variant's GT and GP, or "N variants"
		std::string when_listed ;  // error of listing the variants, or "N variants"
	} ;

	std::string const good = "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n" ;

	std::string const cut_short = "The last line has no line end; the file may be truncated." ;
	std::string const windows = "The line ends in a carriage return: the file has Windows line ends (CR LF); convert them to Unix"
		" line ends first, e.g. with dos2unix or tr -d '\\r'." ;

	// Errors in the first nine columns are expected from both runs. Errors inside the sample
	// columns show up only in the reading run, and the listing then still counts the variant.
	// Samples start at column 10, so a fault in s2 is reported at column 11 and one in s3 at
	// column 12. Where the listing gives "1 variants" and the reading an error, the split between
	// the two is itself what is being checked.
	std::vector< DataCase > const data_cases = {
		{ "a short line runs into the next", "1\t100\trs1\tA\tG\n" + good,
			"line 7, column 5: The line ends after 5 fields, but a data line has the 8 fixed fields CHROM, POS, ID, REF, ALT, QUAL,"
			" FILTER and INFO, then FORMAT and one field per sample, separated by tabs.",
			"line 7, column 5: The line ends after 5 fields, but a data line has the 8 fixed fields CHROM, POS, ID, REF, ALT, QUAL,"
			" FILTER and INFO, then FORMAT and one field per sample, separated by tabs." },
		{ "a short last line ends inside ALT", good + "1\t100\trs1\tA\tG\n",
			"line 8, column 6: " + cut_short, "line 8, column 6: " + cut_short },
		{ "a blank in CHROM", "1 \t100\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n",
			"line 7, column 1: Field CHROM holds a space: fields are separated by tabs, and hold no blanks.",
			"line 7, column 1: Field CHROM holds a space: fields are separated by tabs, and hold no blanks." },
		{ "a blank in FORMAT", "1\t100\trs1\tA\tG\t.\t.\t.\tGT \t0/0\t0/1\t1/1\n",
			"line 7, column 9: FORMAT holds a space: fields are separated by tabs, and hold no blanks.",
			"line 7, column 9: FORMAT holds a space: fields are separated by tabs, and hold no blanks." },
		{ "FORMAT ends the line", good + "1\t100\trs1\tA\tG\t.\t.\t.\tGT\n",
			"line 8, column 10: The line ends after FORMAT, but the header line names 3 samples.",
			"line 8, column 10: The line ends after FORMAT, but the header line names 3 samples." },
		{ "no line end after the samples", good + good.substr( 0, good.size() - 1 ),
			"line 8, column 9: " + cut_short, "line 8, column 9: " + cut_short },
		{ "FORMAT names an undeclared field", "1\t100\trs1\tA\tG\t.\t.\t.\tGT:XX\t0/0\t0/1\t1/1\n",
			"line 7, column 9: FORMAT lists the key \"XX\", which no ##FORMAT header line declares.",
			"line 7, column 9: FORMAT lists the key \"XX\", which no ##FORMAT header line declares." },
		{ "GT not first in FORMAT", "1\t100\trs1\tA\tG\t.\t.\t.\tGP:GT\t0,0,1:0/0\t.\t.\n",
			"line 7, column 9: FORMAT has GT as its key 2, but the VCF format requires GT to be the first key.",
			"line 7, column 9: FORMAT has GT as its key 2, but the VCF format requires GT to be the first key." },
		{ "FORMAT repeating a key", "1\t100\trs1\tA\tG\t.\t.\t.\tGT:GP:GP\t0/0\t.\t.\n",
			"line 7, column 9: FORMAT lists the key \"GP\" twice.", "line 7, column 9: FORMAT lists the key \"GP\" twice." },
		// CR LF reads as LF; a carriage return before it is left at the end of the line.
		{ "Windows line ends read as Unix ones", good + "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\t1/1\r\n", "2 variants", "2 variants" },
		{ "a carriage return before a Windows line end", good + "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\t1/1\r\r\n",
			"line 8: " + windows, "2 variants" },
		{ "a carriage return before a Windows line end in a short line", good + "1\t100\trs1\tA\tG\r\r\n" + good,
			"line 8, column 5: " + windows, "line 8, column 5: " + windows },
		{ "a position that is not a number", good + "1\t1e3\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n",
			"line 8, column 2: Position \"1e3\" is not a non-negative whole number.",
			"line 8, column 2: Position \"1e3\" is not a non-negative whole number." },
		{ "INFO repeating a key", "1\t100\trs1\tA\tG\t.\t.\tDB;DP=1;DB\tGT\t0/0\t0/1\t1/1\n",
			"line 7, column 8: An element of INFO repeats an earlier key.",
			"line 7, column 8: An element of INFO repeats an earlier key." },
		// Sample columns are looked at only when a field is read.
		{ "an allele the variant does not have", good + "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/2\t1/1\n",
			"line 8, column 11: sample \"s2\", GT \"0/2\": allele 2 is out of range: the record has 2 alleles (REF and ALT),"
			" numbered from 0 to 1.",
			"2 variants" },
		{ "a call that is not a number", good + "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/x\t1/1\n",
			"line 8, column 11: sample \"s2\", GT \"0/x\": found \"x\" where a whole number was expected.",
			"2 variants" },
		{ "too few sample columns", "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\n",
			"line 7: The line has 2 sample columns, but the header line names 3 samples.", "1 variants" },
		{ "too many sample columns", "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\t0/0\t1/1\n",
			"line 7: The line has 4 sample columns, but the header line names 3 samples.", "1 variants" },
		{ "too many GP values", "1\t100\trs1\tA\tG\t.\t.\t.\tGT:GP\t0/0\t0/1\t1/1:0,0,0.5,0.5\n",
			"line 7, column 12: sample \"s3\", GP \"0,0,0.5,0.5\": it holds 4 comma-separated values where 3 are expected.",
			"1 variants" },
		{ "a GP value that is not a number", "1\t100\trs1\tA\tG\t.\t.\t.\tGT:GP\t0/0\t0/1:0,1,O\t1/1\n",
			"line 7, column 11: sample \"s2\", GP \"0,1,O\": found \"O\" where a number was expected.", "1 variants" },
		{ "more fields than FORMAT has", "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1:5\t1/1\n",
			"line 7, column 11: sample \"s2\", it has more fields than FORMAT has keys (1).", "1 variants" },
		// Without GT a sample's number of GP values gives its ploidy: one
		// value is the genotypes of none.
		{ "GP without GT", "1\t100\trs1\tA\tG\t.\t.\t.\tGP\t1,0,0\t0,1\t.\n", "1 variants", "1 variants" },
		{ "a GP value of no ploidy without GT", "1\t100\trs1\tA\tG\t.\t.\t.\tGP\t1,0,0\t0.5\t0,1,0\n",
			"line 7, column 11: sample \"s2\", GP \"0.5\": it holds 1 value, which is the number of genotypes of no ploidy of a variant of 2"
			" alleles, and the record has no GT to give the sample's ploidy.", "1 variants" },
		// What is left at the end of the file without a tab: blanks end the
		// data, anything else is a line cut short.
		{ "a blank last line", good + "\n", "1 variants", "1 variants" },
		{ "blanks after the last line", good + " \n\n", "1 variants", "1 variants" },
		{ "a last line cut inside CHROM", good + "1", "line 8, column 2: " + cut_short, "line 8, column 2: " + cut_short },
		{ "a last line without a tab", good + "12\n", "line 8, column 2: " + cut_short, "line 8, column 2: " + cut_short },
	} ;

	// Reduces a run to one string, either the number of variants or the error. The source is
	// created inside the guarded call, so an error in opening the file is caught in the same way
	// as one in reading it.
	std::string outcome( std::string const& file, std::function< std::size_t( SNPDataSource& ) > const& run ) {
		std::size_t count = 0 ;
		std::string const error = message_of( [&]() {
			auto source = SNPDataSource::create( file, Chromosome() ) ;
			count = run( *source ) ;
		} ) ;
		// The count is used only when nothing was thrown; after an error it may still be 0, since
		// run() did not return.
		if( error == "no error" ) {
			return std::to_string( count ) + " variants" ;
		}
		std::string const prefix = "ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on " ;
		// Cuts off the opening that is the same for each case. An error of another type, or from
		// another source, does not match it and is returned whole, so that a failing comparison
		// shows what really happened.
		return error.compare( 0, prefix.size(), prefix ) == 0 ? error.substr( prefix.size() ) : error ;
	}

	// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
	// DataCase. It makes a failure show the name of the case instead of the raw bytes of the
	// struct.
	void PrintTo( DataCase const& c, std::ostream* out ) {
		*out << c.name ;
	}

	class VCFDataLine: public ::testing::TestWithParam< DataCase > {} ;
}

TEST_P( VCFDataLine, ErrorsNameTheLineAndColumn ) {
	DataCase const& c = GetParam() ;
	TempDir dir ;
	std::string const file = dir.write( "v.vcf", header + c.lines ) ;
	// The reading run. It creates its own source, separate from that of the listing run below, so
	// neither sees where the other stopped.
	EXPECT_EQ( outcome( file, []( SNPDataSource& source ) {
		Eigen::MatrixXd matrix ;
		vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( matrix, "identity" ) ;
		VariantIdentifyingData v ;
		std::size_t count = 0 ;
		while( source.get_snp_identifying_data( &v ) ) {
			VariantDataReader::UniquePtr reader = source.read_variant_data() ;
			reader->get( ":genotypes:", setter ) ;
			// Asking for GP as well is harmless where a line's FORMAT lacks it: the setter gets no
			// call and the variant still counts. It is what brings out errors in GP values, as in
			// "0,1,O", which reading GT alone would pass over.
			reader->get( "GP", setter ) ;
			// Reached once both fields have been read, so a count in the result means that every
			// variant was read in full.
			++count ;
		}
		return count ;
	} ), c.when_read ) ;
	EXPECT_EQ( outcome( file, []( SNPDataSource& source ) {
		return get_list_of_snps_in_source( source ).size() ;
	} ), c.when_listed ) ;
}

// GoogleTest needs the names made for the cases to be unique and to consist of letters, digits and
// underscores, which matters when a case is added to the table.
INSTANTIATE_TEST_SUITE_P( Malformed, VCFDataLine, ::testing::ValuesIn( data_cases ), NameOfCase() ) ;

TEST( VCFSource, FileWithoutSamplesEndingWithoutLineEnd ) {
	TempDir dir ;
	std::string const file = dir.write( "v.vcf", metadata + columns + "\n1\t100\trs1\tA\tG\t.\t.\t.\tGT" ) ;
	// Opening succeeds, because the header is complete. The missing line end is noticed only when
	// the record is listed, and without samples it is reported at column 10, just past FORMAT.
	auto source = SNPDataSource::create( file, Chromosome() ) ;
	EXPECT_EQ(
		message_of( [&]() { get_list_of_snps_in_source( *source ) ; } ),
		"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 7, column 10: The last line has no line end;"
		" the file may be truncated."
	) ;
}

// The genotype setter takes two alleles: a multi-allelic record is refused
// at its line, naming it and saying how to split it; a receiver that takes
// any number of alleles gets its values.
TEST( VCFSource, MultiAllelicRecordIsRefusedWithItsLineAndWhatToDo ) {
	TempDir dir ;
	std::string const file = dir.write( "v.vcf", header + good + "2\t200\trs2;x\tA\tG,T\t.\t.\t.\tGT:GP\t0/0\t0/1\t1/2\n" ) ;
	auto source = SNPDataSource::create( file, Chromosome() ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	// Passes over the valid first record, so that the next identity is that of the record with
	// three alleles.
	source->ignore_snp_probability_data() ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	// REF counts too: A together with G and T. Reading the identity of such a record is no error;
	// the refusal comes when the genotype setter asks for values.
	EXPECT_EQ( v.number_of_alleles(), 3u ) ;
	VariantDataReader::UniquePtr reader = source->read_variant_data() ;
	// Written beside the file, under a name of its own.
	std::string const split = dir.path( "split_v.vcf.gz" ) ;
	std::string const refusal = "ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 8, column 5:"
		" The record 2:200 (ID \"rs2;x\") has 3 alleles (REF \"A\", ALT \"G,T\"), but only variants of two alleles can be analysed:"
		" split multi-allelic records first: run bcftools norm -m- '" + file + "' -Oz -o '" + split + "' and give -data '" + split
		+ "' in place of '" + file + "'." ;
	EXPECT_EQ( message_of( [&]() { genotypes( *reader, ":genotypes:" ) ; } ), refusal ) ;
	// The same reader is asked again after a refusal and must give the same message for GP, then
	// still serve the receiver below.
	EXPECT_EQ( message_of( [&]() { genotypes( *reader, "GP" ) ; } ), refusal ) ;
	RecordingSetter calls( expecting( ePerUnorderedHaplotype, eAlleleIndex ) ) ;
	reader->get( "GT", calls ) ;
	// Alleles come through as their numbers in the record, so the call 1/2, which names no REF
	// allele, arrives as "1 2".
	EXPECT_EQ( calls.text, "init 3 3 | s0: 0 0 | s1: 0 1 | s2: 1 2 | fin" ) ;
}
