#ifndef DB_TRANSACTION_HPP
#define DB_TRANSACTION_HPP

#include <memory>

namespace db {
	// A scoped database transaction. Call `commit` on the normal path; a
	// failed commit raises db::Error. Destroying a transaction that was not
	// committed (an error is unwinding the caller) commits what was done so
	// far, or rolls back when that commit fails; the destructor never throws.
	struct Transaction {
	public:
		typedef std::unique_ptr< Transaction > UniquePtr ;
		virtual ~Transaction() {}
		virtual void commit() = 0 ;
	} ;
}

#endif
