#ifndef RUZEREV_ERROR_HPP
#define RUZEREV_ERROR_HPP

#include <cstddef>
#include <exception>
#include <string>

// The error classes of the data library. They carry data only: the code that
// knows where the input came from raises them, the code that reports to the
// user catches them and prints `what()` and, for the input-error branch,
// `format_message()`. The classes outside that branch that a reader can raise
// (the SNPDataError family, StringConversionError and BGenError) also carry a
// message saying what is wrong and where, for the report to print after the
// label; raised without one, the message is empty.

namespace ruzerev {
	struct InputError: public std::exception {
		InputError( std::string const& source, std::string const& message = "" ) ;
		~InputError() throw() override {}
		char const* what() const throw() override { return "ruzerev:InputError" ; }
		virtual std::string format_message() const ;
		std::string const& get_source() const { return m_source ; }
		std::string const& get_message() const { return m_message ; }
	private:
		std::string m_source ;
		std::string m_message ;
	} ;

	struct BadArgumentError: public InputError {
		BadArgumentError( std::string const& function, std::string const& arguments, std::string const& message = "" ) ;
		~BadArgumentError() throw() override {}
		char const* what() const throw() override { return "ruzerev::BadArgumentError" ; }
		std::string format_message() const override ;
		std::string const& get_function() const { return m_function ; }
		std::string const& get_arguments() const { return m_arguments ; }
	private:
		std::string m_function ;
		std::string m_arguments ;
	} ;

	// A value a genotype setter refuses (a probability out of range, a dosage
	// or allele call it cannot code, a ploidy or allele count it cannot take).
	// The base carries the setter's function, arguments and failed condition;
	// this adds the sample (numbered from 0; no_sample when the whole variant
	// is refused) and the cause in words. The setter knows neither the file
	// nor the variant: the reader that drives it catches this and raises its
	// own error naming both, with describe().
	struct GenotypeValueError: public BadArgumentError {
		static constexpr std::size_t no_sample = ~std::size_t( 0 ) ;
		GenotypeValueError(
			std::string const& function, std::string const& arguments, std::string const& message,
			std::size_t sample, std::string const& cause
		) ;
		~GenotypeValueError() throw() override {}
		char const* what() const throw() override { return "ruzerev::GenotypeValueError" ; }
		std::size_t get_sample() const { return m_sample ; }
		std::string const& get_cause() const { return m_cause ; }
		// "<variant>, sample <n>: <cause>", the sample numbered from 1 and
		// followed by its name in quotes when one is given; without the sample
		// part for a refusal of the whole variant.
		std::string describe( std::string const& variant, std::string const& sample_name = "" ) const ;
	private:
		std::size_t m_sample ;
		std::string m_cause ;
	} ;

	struct KeyNotFoundError: public InputError {
		KeyNotFoundError( std::string const& source, std::string const& key ) ;
		~KeyNotFoundError() throw() override {}
		char const* what() const throw() override { return "ruzerev::KeyNotFoundError" ; }
		std::string const& get_key() const { return m_key ; }
	private:
		std::string m_key ;
	} ;

	struct MalformedInputError: public InputError {
		MalformedInputError( std::string const& source, int line, int column = -1 ) ;
		MalformedInputError( std::string const& source, std::string const& message, int line, int column = -1 ) ;
		~MalformedInputError() throw() override {}
		char const* what() const throw() override { return "ruzerev::MalformedInputError" ; }
		std::string format_message() const override ;
		int get_line() const { return m_line ; }
		int get_column() const { return m_column ; }
	private:
		int m_line ;
		int m_column ;
	} ;

	struct DuplicateIndividualError: public MalformedInputError {
		DuplicateIndividualError(
			std::string const& source, std::string const& individual, std::string const& message,
			int line, int column = -1
		) ;
		~DuplicateIndividualError() throw() override {}
		char const* what() const throw() override { return "ruzerev::DuplicateIndividualError" ; }
		std::string format_message() const override ;
		std::string const& get_individual() const { return m_individual ; }
	private:
		std::string m_individual ;
	} ;

	// A record of more than two alleles, where only two can be read. The
	// message is the record's account, then what to do; the caller that
	// knows better what to do (of a file that is one of a set) gives the
	// same record's account with its own advice.
	struct MultiallelicRecordError: public MalformedInputError {
		MultiallelicRecordError( std::string const& source, std::string const& record, std::string const& advice, int line, int column ) ;
		~MultiallelicRecordError() throw() override {}
		std::string const& get_record() const { return m_record ; }
	private:
		std::string m_record ;
	} ;

	struct UnexpectedMissingValueError: public MalformedInputError {
		UnexpectedMissingValueError( std::string const& source, int line, int column = -1 ) ;
		~UnexpectedMissingValueError() throw() override {}
		char const* what() const throw() override { return "ruzerev::UnexpectedMissingValueError" ; }
	} ;

	struct FileHasTwoTrailingNewlinesError: public MalformedInputError {
		FileHasTwoTrailingNewlinesError( std::string const& source, int line, int column = -1 ) ;
		~FileHasTwoTrailingNewlinesError() throw() override {}
		char const* what() const throw() override { return "ruzerev::FileHasTwoTrailingNewlinesError" ; }
		std::string format_message() const override ;
	} ;

	struct FormatUnsupportedError: public InputError {
		// The message, when given, says what the user can do; the composed
		// text ends with it.
		FormatUnsupportedError( std::string const& source, std::string const& format, std::string const& message = "" ) ;
		~FormatUnsupportedError() throw() override {}
		char const* what() const throw() override { return "ruzerev::FormatUnsupportedError" ; }
		std::string format_message() const override ;
		std::string const& get_format() const { return m_format ; }
	private:
		std::string m_format ;
	} ;

	struct ResourceNotOpenedError: public InputError {
		explicit ResourceNotOpenedError( std::string const& source, std::string const& message = "" ) ;
		~ResourceNotOpenedError() throw() override {}
		char const* what() const throw() override { return "ruzerev::ResourceNotOpenedError" ; }
	} ;

	struct SNPDataError: public std::exception {
		explicit SNPDataError( std::string const& message = "" ): m_message( message ) {}
		~SNPDataError() throw() override {}
		char const* what() const throw() override { return "ruzerev::SNPDataError" ; }
		std::string const& get_message() const { return m_message ; }
	private:
		std::string m_message ;
	} ;

	struct FileNotFoundError: public SNPDataError {
		// `advice`, when given, follows the message after "; ": what the path
		// may have been meant to name.
		explicit FileNotFoundError( std::string const& filename, std::string const& advice = "" ):
			SNPDataError( "No file matches the path \"" + filename + "\"" + ( advice.empty() ? std::string() : "; " + advice ) ),
			m_filename( filename )
		{}
		~FileNotFoundError() throw() override {}
		char const* what() const throw() override { return "ruzerev::FileNotFoundError" ; }
		std::string const& get_filename() const { return m_filename ; }
	private:
		std::string m_filename ;
	} ;

	struct SNPDataSourceError: public SNPDataError {
		explicit SNPDataSourceError( std::string const& message = "" ): SNPDataError( message ) {}
		~SNPDataSourceError() throw() override {}
		char const* what() const throw() override { return "SNPDataSourceError" ; }
	} ;

	struct FileIsInvalidError: public SNPDataSourceError {
		explicit FileIsInvalidError( std::string const& message = "" ): SNPDataSourceError( message ) {}
		~FileIsInvalidError() throw() override {}
	} ;

	struct FileContainsSNPsOfDifferentSizes: public FileIsInvalidError {
		explicit FileContainsSNPsOfDifferentSizes( std::string const& message = "" ): FileIsInvalidError( message ) {}
		~FileContainsSNPsOfDifferentSizes() throw() override {}
		char const* what() const throw() override { return "FileContainsSNPsOfDifferentSizes" ; }
	} ;

	struct FileStructureInvalidError: public SNPDataError {
		explicit FileStructureInvalidError( std::string const& message = "" ): SNPDataError( message ) {}
		~FileStructureInvalidError() throw() override {}
		char const* what() const throw() override { return "ruzerev::FileStructureInvalidError" ; }
	} ;

	struct DuplicateKeyError: public std::exception {
		DuplicateKeyError( std::string const& source, std::string const& key ): m_source( source ), m_key( key ) {}
		~DuplicateKeyError() throw() override {}
		char const* what() const throw() override { return "ruzerev::DuplicateKeyError" ; }
		std::string format_message() const ;
		std::string const& get_source() const { return m_source ; }
		std::string const& get_key() const { return m_key ; }
	private:
		std::string m_source ;
		std::string m_key ;
	} ;

	struct DuplicateSNPError: public DuplicateKeyError {
		DuplicateSNPError( std::string const& source, std::string const& key ): DuplicateKeyError( source, key ) {}
		~DuplicateSNPError() throw() override {}
		char const* what() const throw() override { return "ruzerev::DuplicateSNPError" ; }
	} ;

	struct ColumnAlreadyExistsError: public DuplicateKeyError {
		ColumnAlreadyExistsError( std::string const& source, std::string const& key ): DuplicateKeyError( source, key ) {}
		~ColumnAlreadyExistsError() throw() override {}
		char const* what() const throw() override { return "ruzerev::ColumnAlreadyExistsError" ; }
	} ;

	struct MismatchError: public std::exception {
		MismatchError( std::string const& function, std::string const& compared, std::string const& first, std::string const& second ):
			m_function( function ), m_compared( compared ), m_first( first ), m_second( second )
		{}
		~MismatchError() throw() override {}
		char const* what() const throw() override { return "ruzerev::MismatchError" ; }
		std::string const& get_function() const { return m_function ; }
		std::string const& get_compared() const { return m_compared ; }
		std::string const& get_first() const { return m_first ; }
		std::string const& get_second() const { return m_second ; }
	private:
		std::string m_function ;
		std::string m_compared ;
		std::string m_first ;
		std::string m_second ;
	} ;

	struct OperationFailedError: public std::exception {
		// The explanation, when there is one, says why the operation failed
		// and what to do about it.
		OperationFailedError( std::string const& function, std::string const& object, std::string const& operation, std::string const& explanation = "" ):
			m_function( function ), m_object( object ), m_operation( operation ), m_explanation( explanation )
		{}
		~OperationFailedError() throw() override {}
		char const* what() const throw() override { return "ruzerev::OperationFailedError" ; }
		std::string const& get_function() const { return m_function ; }
		std::string const& get_object() const { return m_object ; }
		std::string const& get_operation() const { return m_operation ; }
		std::string const& get_explanation() const { return m_explanation ; }
	private:
		std::string m_function ;
		std::string m_object ;
		std::string m_operation ;
		std::string m_explanation ;
	} ;

	struct OperationUnsupportedError: public std::exception {
		OperationUnsupportedError( std::string const& function, std::string const& operation, std::string const& object ):
			m_function( function ), m_operation( operation ), m_object( object )
		{}
		~OperationUnsupportedError() throw() override {}
		char const* what() const throw() override { return "ruzerev::OperationUnsupportedError" ; }
		std::string const& get_function() const { return m_function ; }
		std::string const& get_operation() const { return m_operation ; }
		std::string const& get_object() const { return m_object ; }
	private:
		std::string m_function ;
		std::string m_operation ;
		std::string m_object ;
	} ;

	namespace string_utils {
		struct StringConversionError: public std::exception {
			explicit StringConversionError( std::string const& message = "" ): m_message( message ) {}
			~StringConversionError() throw() override {}
			char const* what() const throw() override { return "StringConversionError" ; }
			std::string const& get_message() const { return m_message ; }
		private:
			std::string m_message ;
		} ;
	}

	namespace bgen {
		struct BGenError: public virtual std::exception {
			explicit BGenError( std::string const& message = "" ): m_message( message ) {}
			~BGenError() throw() override {}
			char const* what() const throw() override { return "BGenError" ; }
			std::string const& get_message() const { return m_message ; }
		private:
			std::string m_message ;
		} ;
	}
}

#endif
