/*
 * Pins the exact wording of the library's error classes and the base classes they can be caught
 * through. Each error offers a short label from what() and, for the input errors, a full sentence
 * from format_message(), and the two are checked separately. The first two tests run tables of
 * constructed errors against literal text, so rewording a message or label means changing its row
 * here. The last test throws derived errors and catches them by a base reference, as a general
 * handler would.
 */
#include <string>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"

using namespace ruzerev ;

TEST( ErrorMessages, InputErrorBranchSentences ) {
	struct Case { std::string got ; std::string expected ; } const cases[] = {
		{ InputError( "s" ).format_message(), "An input error occured in source \"s\"." },
		{ InputError( "s", "why" ).format_message(), "An input error occured in source \"s\": why." },
		{ KeyNotFoundError( "s", "GT" ).format_message(), "An input error occured in source \"s\"." },
		{ ResourceNotOpenedError( "f.txt" ).format_message(), "An input error occured in source \"f.txt\"." },
		{ BadArgumentError( "f()", "x=\"1\"" ).format_message(), "In argument(s) x=\"1\" to function f()" },
		{ BadArgumentError( "f()", "x=\"1\"", "no good" ).format_message(), "In argument(s) x=\"1\" to function f(): no good" },
		{ MalformedInputError( "f.gen", "bad", 0, -1 ).format_message(), "Source \"f.gen\" is malformed on line 1: bad." },
		{ MalformedInputError( "f.gen", "bad", 0, 0 ).format_message(), "Source \"f.gen\" is malformed on line 1, column 1: bad." },
		{ MalformedInputError( "f.gen", 4, 2 ).format_message(), "Source \"f.gen\" is malformed on line 5, column 3." },
		{ UnexpectedMissingValueError( "s", 1, 2 ).format_message(), "Source \"s\" is malformed on line 2, column 3." },
		{ DuplicateIndividualError( "s", "id1", "", 3, 0 ).format_message(), "Source \"s\" has a duplicate entry for individual \"id1\"." },
		{ DuplicateIndividualError( "s", "id1", "twice", 3 ).format_message(), "Source \"s\" has a duplicate entry for individual \"id1\": twice." },
		{ FormatUnsupportedError( "v", "VCFv9" ).format_message(), "Source \"v\" is in format \"VCFv9\", which is unsupported." },
		{ DuplicateKeyError( "s", "k" ).format_message(), "Key \"k\" is duplicated in source \"s\"." },
		{
			FileHasTwoTrailingNewlinesError( "(stream)", 7, -1 ).format_message(),
			"Source \"(stream)\" is malformed on line 8.\nThe file has two consecutive newlines.  "
			"Note that popular editors add an extra newline to the end of the file (which you can't see)."
		}
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( c.got, c.expected ) ;
	}
}

TEST( ErrorMessages, LabelsIncludingIrregularOnes ) {
	// Holding a reference keeps the derived object whole, so what() dispatches to its override; a
	// std::exception copy would slice it. The errors are therefore named locals that outlive the
	// table.
	struct Case { std::exception const& e ; char const* label ; } ;
	InputError a( "s" ) ;
	BadArgumentError b( "f", "a" ) ;
	SNPDataSourceError c ;
	FileIsInvalidError d ;
	FileContainsSNPsOfDifferentSizes e ;
	string_utils::StringConversionError f ;
	bgen::BGenError g ;
	FileStructureInvalidError h ;
	DuplicateSNPError i( "s", "k" ) ;
	ColumnAlreadyExistsError j( "s", "k" ) ;
	MismatchError k( "f", "c", "1", "2" ) ;
	OperationUnsupportedError l( "f", "op", "obj" ) ;
	OperationFailedError m( "f", "obj", "op" ) ;
	FileNotFoundError n( "x" ) ;
	Case const cases[] = {
		{ a, "ruzerev:InputError" }, { b, "ruzerev::BadArgumentError" }, { c, "SNPDataSourceError" },
		{ d, "SNPDataSourceError" }, { e, "FileContainsSNPsOfDifferentSizes" }, { f, "StringConversionError" },
		{ g, "BGenError" }, { h, "ruzerev::FileStructureInvalidError" }, { i, "ruzerev::DuplicateSNPError" },
		{ j, "ruzerev::ColumnAlreadyExistsError" }, { k, "ruzerev::MismatchError" },
		{ l, "ruzerev::OperationUnsupportedError" }, { m, "ruzerev::OperationFailedError" },
		{ n, "ruzerev::FileNotFoundError" }
	} ;
	for( auto const& c: cases ) {
		EXPECT_STREQ( c.e.what(), c.label ) ;
	}
}

TEST( ErrorMessages, FieldsAndCatchingThroughBases ) {
	BadArgumentError b( "g()", "n=1" ) ;
	// The source is not passed in: it is built from the function name.
	EXPECT_EQ( b.get_source(), "arguments to g()" ) ;
	EXPECT_EQ( b.get_function(), "g()" ) ;
	EXPECT_EQ( b.get_arguments(), "n=1" ) ;

	// No failure call is needed after the throw: an error that does not match the handler escapes
	// the test and fails it.
	try {
		throw DuplicateSNPError( "src", "rs1" ) ;
	} catch( DuplicateKeyError const& e ) {
		EXPECT_STREQ( e.what(), "ruzerev::DuplicateSNPError" ) ;
		EXPECT_EQ( e.format_message(), "Key \"rs1\" is duplicated in source \"src\"." ) ;
	}
	try {
		throw DuplicateIndividualError( "s", "id", "", 5, 1 ) ;
	} catch( InputError const& e ) {
		EXPECT_STREQ( e.what(), "ruzerev::DuplicateIndividualError" ) ;
		EXPECT_EQ( e.format_message(), "Source \"s\" has a duplicate entry for individual \"id\"." ) ;
		// The line comes back as passed, counting from 0, though the sentence leaves it out. The
		// cast to a reference throws if the error is not a MalformedInputError.
		EXPECT_EQ( dynamic_cast< MalformedInputError const& >( e ).get_line(), 5 ) ;
	}
	try {
		throw FileContainsSNPsOfDifferentSizes() ;
	} catch( SNPDataError const& e ) {
		EXPECT_STREQ( e.what(), "FileContainsSNPsOfDifferentSizes" ) ;
	}
}
