#pragma once
#include <QString>
#include <QStringList>

#include <sys/types.h>

// The copies of the store kept before it is deleted: each a private folder (0700), named after
// the time, in "store copies" beside the store, holding the store's files (0600) as they were.
// Copies are the user's data: nothing here ever deletes one.
namespace StoreCopy {
// The store's files: the database and the side files SQLite keeps beside it (the write-ahead
// log and its index, or a rollback journal), by suffix. They are copied and deleted together:
// the database alone may lack what its log holds, and a stale journal beside a fresh store
// would corrupt it.
const QStringList &storeFileSuffixes();
// "store copies" beside the store.
QString copiesFolder(const QString &storePath);
// A folder for a new copy, named after the time; free now.
QString newCopyFolder(const QString &storePath);
// Whether the copies folder holds a copy.
bool hasCopies(const QString &storePath);

struct Failure {
    QString text;
    bool diskFull = false; // no space left, or the user's quota spent
};
// Copies every file of the store into folder. The copy is written under another name,
// folder + " (incomplete)", and takes its own name only when every file and the folder itself
// are on disk: a copy under its own name is whole. On failure nothing of it is left (nor an
// empty copies folder).
bool keep(const QString &storePath, const QString &folder, Failure *failure);
// Removes what a copy cut short left (the process killed, the machine stopped): such a copy is
// of no use, since the store is deleted only after a whole copy, and it takes the space that
// may have been short already.
void removeIncomplete(const QString &storePath);

// The copy's writes go through this function (::write until a test sets another; nullptr
// restores it), so that a test can fill the disk or stop the process midway.
using Writer = ssize_t (*)(int fd, const void *data, size_t size);
void setWriter(Writer writer);
}
